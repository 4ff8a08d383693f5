#ifndef ETIQUETTEOPAQUE_H
#define ETIQUETTEOPAQUE_H

class QLabel;

// Le courant et la puissance changent à chaque réponse. Transparente, une étiquette fait
// repeindre derrière elle le groupe « Mesures » (son cadre en image, son titre) et ce que le
// formulaire lui fait chevaucher d'un pixel : l'autre étiquette, le bouton « Rafraichir ».
// Ici l'étiquette garde une copie de ce qu'il y a derrière elle et la peint pour fond, opaque ;
// sa mise à jour laisse un pixel en haut, en bas et à droite, où son texte, à gauche et centré
// en hauteur, ne va pas (le centre ne bouge pas). Elle ne fait plus repeindre qu'elle-même, pour
// les mêmes pixels. Dès que ce qui est derrière peut changer (place, taille, palette, style,
// état, écran), elle redevient transparente jusqu'à la copie suivante. Ce que cela vaut se lit
// dans bench/run : « CPU per line at 5/s vs CuteCom ».
void peindreSurFondCopie(QLabel *etiquette);

#endif
