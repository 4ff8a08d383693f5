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

// Sans borne, la mémoire grandirait tout le jour, et passé un certain nombre de paragraphes Qt
// remet tout le document en page à chaque ligne. Un retrait en tête fait replacer par Qt chaque
// ligne gardée : la réponse qui tombe dessus attend d'autant plus que le journal garde de lignes,
// et l'opérateur ne doit pas voir la fenêtre figée. La borne tient tant que ce retard reste sous
// son but dans bench/run : « longest delay at a removal », face à la réponse médiane.
constexpr int kLignesJournalMax = 20000;
// Retirées d'un coup, les plus anciennes d'abord : le coût d'une ligne reste le même.
constexpr int kLignesJournalRetirees = kLignesJournalMax / 10;

#endif
