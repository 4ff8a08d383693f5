#ifndef BARREOPAQUE_H
#define BARREOPAQUE_H

class QScrollBar;

// La barre du journal change à chaque ligne (plage, position) et se repeint entière ; Qt
// repeint d'abord ce qu'elle pourrait laisser voir derrière elle, le cadre du journal et le
// groupe « Debug ». Un style qui la peint sans transparence (Fusion) n'en laisse rien voir : on
// le dit à Qt, les pixels restent les mêmes, et ce repeint de trop disparaît à chaque réponse,
// pour un seul essai de la barre au démarrage. Ce que cela vaut se lit dans bench/run, sous
// callgrind : « instructions per reply, repaint after each » (bench/README.md le compare à une
// construction sans ce réglage).
bool rendreOpaqueSiPossible(QScrollBar *barre);

#endif
