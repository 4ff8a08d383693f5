// La fenêtre sur l'écran 7 pouces du Raspberry Pi (800 x 480), sur un vrai serveur X : elle
// tient dans l'écran, et chaque contrôle de « Mesures » se fait défiler jusqu'à la vue et se
// clique avec de vrais événements X.

#include "mainwindow.h"

#include "console.h"
#include "pseudoterminal.h"
#include "serveurx.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>

namespace {

// Note les clics que chaque contrôle reçoit.
class Clics : public QObject
{
public:
    QStringList recus;

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override
    {
        if (evenement->type() == QEvent::MouseButtonRelease)
            recus.append(objet->objectName());
        return false;
    }
};

} // namespace

class TestEcran : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fenetreDansLEcran();
    void mesuresAtteintes();

private:
    // Un vrai clic du serveur X, au point donné de l'écran.
    void cliquer(const QPoint &point)
    {
        XTestFakeMotionEvent(mAffichage, -1, point.x(), point.y(), CurrentTime);
        XTestFakeButtonEvent(mAffichage, 1, True, CurrentTime);
        XTestFakeButtonEvent(mAffichage, 1, False, CurrentTime);
        XFlush(mAffichage);
    }

    Display *mAffichage = nullptr;
};

void TestEcran::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    mAffichage = XOpenDisplay(qgetenv("DISPLAY").constData());
    QVERIFY(mAffichage);
    int evenement, erreur, majeure, mineure;
    QVERIFY2(XTestQueryExtension(mAffichage, &evenement, &erreur, &majeure, &mineure),
        "le serveur X n'a pas l'extension XTEST");
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 800, 480));
}

void TestEcran::cleanupTestCase()
{
    if (mAffichage)
        XCloseDisplay(mAffichage);
}

void TestEcran::fenetreDansLEcran()
{
    MainWindow fenetre;
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));

    const QRect ecran = fenetre.screen()->availableGeometry();
    QVERIFY2(ecran.contains(fenetre.frameGeometry()),
        qPrintable(QString("%1,%2 %3x%4")
                       .arg(fenetre.frameGeometry().x())
                       .arg(fenetre.frameGeometry().y())
                       .arg(fenetre.frameGeometry().width())
                       .arg(fenetre.frameGeometry().height())));
    // Le formulaire reste tel quel, dans une zone qui défile.
    auto *defilement = qobject_cast<QScrollArea *>(fenetre.centralWidget());
    QVERIFY(defilement);
    QWidget *formulaire = fenetre.findChild<QWidget *>("centralWidget");
    QVERIFY(formulaire && defilement->widget() == formulaire);
    QCOMPARE(formulaire->size(), QSize(701, 535));
    QCOMPARE(fenetre.findChild<QGroupBox *>("gbMesures")->geometry(), QRect(10, 450, 331, 80));
    QCOMPARE(fenetre.findChild<QGroupBox *>("gbDebug")->geometry(), QRect(350, 170, 341, 361));
}

void TestEcran::mesuresAtteintes()
{
    PseudoTerminal lampadaire;
    Console console;
    QVERIFY(console.connecter(lampadaire));
    MainWindow &fenetre = console.fenetre;
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));

    auto *defilement = qobject_cast<QScrollArea *>(fenetre.centralWidget());
    QVERIFY(defilement);
    QWidget *vue = defilement->viewport();
    auto *mesures = fenetre.findChild<QGroupBox *>("gbMesures");
    const auto visible = [vue](const QWidget *controle) {
        const QRect global(controle->mapToGlobal(QPoint(0, 0)), controle->size());
        return QRect(vue->mapToGlobal(QPoint(0, 0)), vue->size()).contains(global);
    };
    QVERIFY2(!visible(mesures), "l'écran devait être trop petit pour « Mesures »");

    // L'opérateur clique dans la barre de défilement, sous la poignée, jusqu'en bas.
    QScrollBar *barre = defilement->verticalScrollBar();
    QVERIFY(barre->isVisible());
    const QPoint basDeBarre = barre->mapToGlobal(QPoint(barre->width() / 2, barre->height() - 30));
    for (int i = 0; i < 10 && barre->value() < barre->maximum(); ++i) {
        const int avant = barre->value();
        cliquer(basDeBarre);
        QTRY_VERIFY(barre->value() > avant);
    }
    QCOMPARE(barre->value(), barre->maximum());

    Clics clics;
    QStringList attendus;
    for (QWidget *controle : mesures->findChildren<QWidget *>()) {
        QVERIFY2(visible(controle), qPrintable(controle->objectName()));
        controle->installEventFilter(&clics);
        attendus.append(controle->objectName());
        cliquer(controle->mapToGlobal(controle->rect().center()));
        QTRY_COMPARE(clics.recus, attendus);
    }
    QCOMPARE(attendus.size(), 5);
    // Le clic sur « Rafraichir » est arrivé au bouton : la demande de mesure part.
    QCOMPARE(lampadaire.lireLignes(1), QList<QByteArray> { "1;AMP;0;66\n" });
}

int main(int argc, char **argv)
{
    // Avant l'application : Qt se connecte à l'affichage à sa création.
    static ServeurX serveur;
    const QString affichage = serveur.demarrer("800x480x24");
    if (affichage.isEmpty()) {
        std::fprintf(stderr, "Xvfb n'a pas démarré : %s\n", qPrintable(serveur.erreurs()));
        return 1;
    }
    qputenv("DISPLAY", affichage.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Comme le programme livré : pas d'intégration GLX pour des contrôles ordinaires.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication application(argc, argv);
    TestEcran test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ecran.moc"
