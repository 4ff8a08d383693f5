#ifndef LIMITES_H
#define LIMITES_H

// Les bornes du lien et du journal, en un seul endroit : les tests et le fuzzing les lisent ici.

// Le port n'annonce que les octets nouveaux : on lit par morceaux tout ce qui attend.
constexpr int kTailleLectureMax = 100;
// Au-delà (fin de ligne non comprise), une ligne ne peut venir que d'une radio défaillante.
constexpr int kTailleLigneMax = 1024;

// Au-delà d'environ 1,5 million de paragraphes, Qt remet tout le document en page à chaque
// ligne. Un retrait en tête fait replacer par Qt chaque ligne gardée : la réponse qui tombe
// dessus attendait 150 à 185 ms avec 100 000 lignes, 30 à 45 avec 20 000 (bench/run, même
// machine, même passage), quand l'opérateur ne doit pas voir la fenêtre figée.
constexpr int kLignesJournalMax = 20000;
// Retirées d'un coup, les plus anciennes d'abord : le coût d'une ligne reste le même.
constexpr int kLignesJournalRetirees = kLignesJournalMax / 10;

// Au plus une peinture du journal et des mesures par intervalle quand les réponses se suivent :
// dix images par seconde suffisent à l'œil, et chaque réponse attend au plus un intervalle.
constexpr int kIntervallePeintureMs = 100;

#endif
