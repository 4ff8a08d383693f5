#include "mainwindow.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QWindow>
#include <QtGlobal>

namespace {

// Le nom du lanceur et l'icône du lampadaire : les docks et barres des tâches rattachent la
// fenêtre au lanceur au lieu d'une icône générique. Décoder les six images coûte autant que
// tout le reste de ce qui sépare la console d'une fenêtre nue à sa première peinture : elles
// attendent que la fenêtre soit peinte une première fois.
class IconeApresPeinture : public QObject
{
public:
    bool eventFilter(QObject *objet, QEvent *evenement) override
    {
        // Qt peint la fenêtre et en remet les pixels au serveur X pendant l'exposition.
        if (evenement->type() == QEvent::Expose && static_cast<QWindow *>(objet)->isExposed()) {
            objet->removeEventFilter(this);
            QMetaObject::invokeMethod(this, &IconeApresPeinture::poser, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void poser()
    {
        QIcon icone;
        for (int taille : { 16, 24, 32, 48, 64, 128 })
            icone.addFile(QStringLiteral(":/icones/%1.png").arg(taille), QSize(taille, taille));
        QApplication::setWindowIcon(icone);
    }
};

}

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
    QGuiApplication::setDesktopFileName(QStringLiteral("org.lanterno.lanterno"));
    MainWindow w;
    IconeApresPeinture icone;
    w.show();
    w.windowHandle()->installEventFilter(&icone);
    return a.exec();
}
