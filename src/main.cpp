#include "mainwindow.h"

#include <QApplication>
#include <QtGlobal>

int main(int argc, char *argv[])
{
    // La fenêtre n'a que des contrôles ordinaires, jamais d'OpenGL : sans cela, le greffon xcb
    // charge l'intégration GLX (Mesa, LLVM) à l'affichage, soit des dizaines de ms et de Mo.
    // Une valeur posée par l'utilisateur l'emporte ; Qt ne la lit qu'à la création de
    // l'application.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication a(argc, argv);
    MainWindow w;
    w.show();
    return a.exec();
}
