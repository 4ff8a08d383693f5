#ifndef LIMITES_H
#define LIMITES_H

// Les bornes du lien et du journal, en un seul endroit : les tests et le fuzzing les lisent ici.

// Le port n'annonce que les octets nouveaux : on lit par morceaux tout ce qui attend.
constexpr int kTailleLectureMax = 100;
// Au-delà (fin de ligne non comprise), une ligne ne peut venir que d'une radio défaillante.
constexpr int kTailleLigneMax = 1024;

// Un retrait en tête fait replacer par Qt chaque ligne gardée, environ 3 500 instructions
// chacune : la réponse qui tombe dessus en coûtait 67 millions avec 20 000 lignes (plus de
// 80 ms sur un Raspberry Pi 3), 22,8 millions avec 6 000 (bench/run, callgrind). L'opérateur
// garde ainsi de 5 400 à 6 000 lignes, 2 700 réponses au moins.
constexpr int kLignesJournalMax = 6000;
// Retirées d'un coup, les plus anciennes d'abord : le coût d'une ligne reste le même.
constexpr int kLignesJournalRetirees = kLignesJournalMax / 10;

// Au plus une peinture du journal et des mesures par intervalle quand les réponses se suivent :
// dix images par seconde suffisent à l'œil, et chaque réponse attend au plus un intervalle.
constexpr int kIntervallePeintureMs = 100;

#endif
