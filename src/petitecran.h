#ifndef PETITECRAN_H
#define PETITECRAN_H

class QMainWindow;

namespace Ui {
class MainWindow;
}

// Adapte le formulaire à son écran et à la police du bureau. À la police du formulaire, sur un
// écran qui le tient, rien ne change. Une police plus grande agrandit le formulaire. Sur un écran
// trop petit pour lui, la fenêtre prend la place que le bureau lui laisse et seule une partie des
// contrôles défile : « Lampadaires » et « Mesures » restent en vue, avec le journal, et
// « Connexion » tant que la hauteur le permet.
void ajusterAEcran(QMainWindow *fenetre, Ui::MainWindow *ui);

#endif
