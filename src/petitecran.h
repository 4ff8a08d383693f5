#ifndef PETITECRAN_H
#define PETITECRAN_H

class QMainWindow;
class QScrollArea;

namespace Ui {
class MainWindow;
}

// Sur un écran trop bas : la colonne de droite (connexion, mode, journal) et « Mesures » restent
// en place, ajustées à la hauteur de la fenêtre ; seuls l'adresse, les actions et l'horloge
// défilent. Rend la zone qui défile.
QScrollArea *disposerEnColonnes(QMainWindow *fenetre, Ui::MainWindow *ui);

#endif
