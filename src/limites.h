#ifndef LIMITES_H
#define LIMITES_H

// Les bornes du lien et du journal, en un seul endroit : les tests et le fuzzing les lisent ici.

// Le port n'annonce que les octets nouveaux : on lit par morceaux tout ce qui attend.
constexpr int kTailleLectureMax = 100;
// Au-delà (fin de ligne non comprise), une ligne ne peut venir que d'une radio défaillante.
constexpr int kTailleLigneMax = 1024;
// Octets qui peuvent attendre que la ligne les prenne, environ quatre secondes de ligne à
// 9600 bauds : un ordre de plus partirait quand l'opérateur ne le veut peut-être plus. Il est
// refusé, et le journal le dit.
constexpr int kAttenteEcritureMax = 4096;
// Ce qui arrive si tôt après l'ouverture était déjà en route : le reste d'une réponse de trente
// octets (31 ms à 9600 bauds), qu'un adaptateur USB garde jusqu'à 16 ms avant de le passer.
constexpr int kDebutCoupeMs = 50;
// Une ligne qui se dit prête à écrire et refuse pourtant est réessayée à ce rythme, sans
// prendre le processeur.
constexpr int kRepriseEcritureMs = 10;

// Sans borne, la mémoire grandirait tout le jour. Un retrait en tête fait replacer par Qt
// chaque ligne gardée, pour un coût qui suit le nombre de lignes gardées : la réponse qui tombe
// dessus doit rester sous son but dans bench/run (« reply that falls on a removal », compté par
// callgrind), que 6 000 lignes tiennent. L'opérateur garde ainsi de 5 400 à 6 000 lignes.
constexpr int kLignesJournalMax = 6000;
// Retirées d'un coup, les plus anciennes d'abord : le coût d'une ligne reste le même.
constexpr int kLignesJournalRetirees = kLignesJournalMax / 10;

// Au plus une peinture du journal et des mesures par intervalle quand les réponses se suivent :
// dix images par seconde suffisent à l'œil, et chaque réponse attend au plus un intervalle.
constexpr int kIntervallePeintureMs = 100;

#endif
