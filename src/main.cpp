#include "mainwindow.h"

#include <QApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QtGlobal>

int main(int argc, char *argv[])
{
    // Les traces de développement (qDebug) iraient sinon, toute la journée, dans le journal de
    // la session. QT_LOGGING_RULES="*.debug=true" les rallume : Qt fait passer ses règles
    // après celles-ci. Avertissements et erreurs sortent toujours.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // La fenêtre n'a que des contrôles ordinaires, jamais d'OpenGL : sans cela, le greffon xcb
    // charge l'intégration GLX (Mesa, LLVM) à l'affichage, soit des dizaines de ms et de Mo.
    // Une valeur posée par l'utilisateur l'emporte ; Qt ne la lit qu'à la création de
    // l'application.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication a(argc, argv);
    // Le nom du lanceur et l'icône du lampadaire : les docks et barres des tâches rattachent
    // la fenêtre au lanceur au lieu d'une icône générique.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.lanterno.lanterno"));
    QIcon icone;
    for (int taille : { 16, 24, 32, 48, 64, 128 })
        icone.addFile(QStringLiteral(":/icones/%1.png").arg(taille), QSize(taille, taille));
    QApplication::setWindowIcon(icone);
    MainWindow w;
    w.show();
    return a.exec();
}
