#ifndef LIMITES_H
#define LIMITES_H

// Les bornes du lien et du journal, en un seul endroit : les tests et le fuzzing les lisent ici.

// Le port n'annonce que les octets nouveaux : on lit par morceaux tout ce qui attend.
constexpr int kTailleLectureMax = 100;
// Au-delà (fin de ligne non comprise), une ligne ne peut venir que d'une radio défaillante.
constexpr int kTailleLigneMax = 1024;
// Octets qui attendent que la ligne les prenne : au-delà, environ quatre secondes de ligne à
// 9600 bauds, l'opérateur doit savoir que l'adaptateur ne suit plus. Rien n'est jeté.
constexpr int kAttenteEcritureMax = 4096;
// Une ligne qui se dit prête à écrire et refuse pourtant est réessayée à ce rythme, sans
// prendre le processeur.
constexpr int kRepriseEcritureMs = 10;

// Au-delà d'environ 1,5 million de paragraphes, Qt remet tout le document en page à chaque
// ligne. Un retrait en tête fait replacer par Qt chaque ligne gardée : la réponse qui tombe
// dessus attendait 150 à 185 ms avec 100 000 lignes, 30 à 45 avec 20 000 (bench/run, même
// machine, même passage), quand l'opérateur ne doit pas voir la fenêtre figée.
constexpr int kLignesJournalMax = 20000;
// Retirées d'un coup, les plus anciennes d'abord : le coût d'une ligne reste le même.
constexpr int kLignesJournalRetirees = kLignesJournalMax / 10;

#endif
