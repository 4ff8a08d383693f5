#ifndef BARREOPAQUE_H
#define BARREOPAQUE_H

class QScrollBar;

// La barre du journal change à chaque ligne (plage, position) et se repeint entière ; Qt
// repeint d'abord ce qu'elle pourrait laisser voir derrière elle, le cadre du journal et le
// groupe « Debug ». Un style qui la peint sans transparence (Fusion) n'en laisse rien voir : on
// le dit à Qt, les pixels restent les mêmes. Mesuré sous callgrind (bench/run) : 1,57 million
// d'instructions par réponse reçue et peinte avec, 1,90 million sans, soit 17 % de moins ; le
// test lui-même coûte 0,65 million d'instructions au démarrage.
void rendreOpaqueSiPossible(QScrollBar *barre);

#endif
