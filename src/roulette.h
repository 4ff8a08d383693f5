#ifndef ROULETTE_H
#define ROULETTE_H

class QWidget;

// La molette, le doigt et la tabulation sur les contrôles de `fenetre`, quelle que soit la
// disposition du formulaire, jugée au moment du geste :
// - tant que le formulaire défile, aucun tour de molette ne change une valeur (adresse, curseurs,
//   cases, saisies, liste des ports) : il fait défiler ce qui peut défiler, ou rien ;
// - sinon, un contrôle ne prend la molette que si l'opérateur lui a donné le clavier (clic,
//   tabulation, touche) et qu'il l'a encore ;
// - tant que le formulaire défile, un appui sur la glissière d'un curseur ne change rien (la
//   poignée se tire toujours), et la colonne se tire au doigt ou à la souris hors des contrôles ;
// - un contrôle atteint par Tab ou Maj+Tab se montre entier, avec ses étiquettes.
// Le journal et le calendrier gardent leur molette. S'installe une fois, la fenêtre construite.
void installerRoulette(QWidget *fenetre);

#endif
