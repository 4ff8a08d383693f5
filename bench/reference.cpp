// Le programme témoin du démarrage : la fenêtre témoin, montrée comme la console montre la
// sienne, sans rien d'autre.

#include "fenetre_reference.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    FenetreReference fenetre;
    fenetre.show();
    return application.exec();
}
