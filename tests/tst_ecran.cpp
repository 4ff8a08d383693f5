// La fenêtre sur l'écran 7 pouces du Raspberry Pi (800 x 480), sur un vrai serveur X, avec de
// vrais événements X (XTEST) : elle tient dans l'écran, même sous le panneau d'un bureau ;
// « Mesures » et la dernière ligne du journal restent en vue quelle que soit la partie du
// formulaire où l'on travaille ; la molette fait défiler le formulaire sans changer la lampe
// visée.

#include "console.h"
#include "pseudoterminal.h"
#include "serveurx.h"
#include "trame.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>

#include "gestes.h"

#include <X11/Xatom.h>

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

// Compte les crans de molette venus du serveur X, une fois chacun : à leur arrivée sur le
// contrôle sous le pointeur (pas sur la fenêtre de Qt qui les lui passe, ni sur les parents qui
// les reçoivent quand il les refuse).
class Crans : public QObject
{
public:
    int nombre = 0;

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override
    {
        if (evenement->type() == QEvent::Wheel && evenement->spontaneous() && objet->isWidgetType())
            ++nombre;
        return false;
    }
};

QByteArray trameDe(int adresse, const char *ordre, const QByteArray &donnee)
{
    return QByteArray::fromStdString(segment::trame(adresse, ordre, donnee.toStdString()));
}

// Entier dans chacun de ses parents (la zone qui défile rogne ce qui en sort), dans la fenêtre
// et dans l'écran.
bool enVue(const QWidget *controle)
{
    if (!controle->isVisible())
        return false;
    QRect place = controle->rect();
    for (const QWidget *w = controle; !w->isWindow(); w = w->parentWidget()) {
        place.translate(w->pos());
        if (!w->parentWidget()->rect().contains(place))
            return false;
    }
    const QRect global(controle->mapToGlobal(QPoint(0, 0)), controle->size());
    return controle->screen()->geometry().contains(global);
}

// La dernière ligne du journal, entière dans sa vue.
bool derniereLigneEnVue(const QTextEdit *journal)
{
    const QTextBlock bloc = journal->document()->lastBlock();
    QRectF place = journal->document()->documentLayout()->blockBoundingRect(bloc);
    place.translate(
        -journal->horizontalScrollBar()->value(), -journal->verticalScrollBar()->value());
    return enVue(journal) && QRectF(journal->viewport()->rect()).contains(place);
}

QString decrire(const QRect &r)
{
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestEcran : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fenetreDansLEcran();
    void sousLePanneauDuBureau();
    void mesuresEtJournalEnVue();
    void moletteSurUnControle_data();
    void moletteSurUnControle();

private:
    Gestes mGestes;
    // Le serveur X lui-même, pour la zone de travail qu'un bureau y annonce.
    Display *const mAffichage = mGestes.affichage();
};

void TestEcran::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY2(mGestes.estValide(), "le serveur X n'a pas l'extension XTEST");
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 800, 480));
}

void TestEcran::fenetreDansLEcran()
{
    Console console;
    MainWindow &fenetre = console.fenetre;
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));

    // Sans gestionnaire de fenêtres, personne ne prend de place autour d'elle : une fois
    // montrée, la fenêtre prend toute la hauteur de l'écran.
    QTRY_COMPARE(fenetre.frameGeometry().height(), 480);
    const QRect ecran = fenetre.screen()->availableGeometry();
    QVERIFY2(ecran.contains(fenetre.frameGeometry()), qPrintable(decrire(fenetre.frameGeometry())));

    // Les actions et l'horloge défilent, l'une sous l'autre à leur taille ; le reste ne bouge
    // pas, « Lampadaires » compris.
    auto *defilement = console.controle<QScrollArea>("saDefilement");
    QVERIFY(defilement);
    QWidget *colonne = defilement->widget();
    QCOMPARE(colonne->size(), QSize(331, 362));
    QCOMPARE(console.controle<QGroupBox>("gbActions")->geometry(), QRect(0, 0, 331, 121));
    QCOMPARE(console.controle<QGroupBox>("gbRTC")->geometry(), QRect(0, 121, 331, 241));
    for (const char *nom : { "gbActions", "gbRTC" })
        QCOMPARE(console.controle<QWidget>(nom)->parentWidget(), colonne);
    for (const char *nom : { "gbAdresse", "gbMesures", "gbConnexionXbee", "groupBox", "gbDebug" }) {
        QVERIFY2(!colonne->isAncestorOf(console.controle<QWidget>(nom)), nom);
        QVERIFY2(enVue(console.controle<QWidget>(nom)), nom);
    }
    QCOMPARE(console.controle<QGroupBox>("gbAdresse")->size(), QSize(331, 91));
    QCOMPARE(console.controle<QGroupBox>("gbMesures")->size(), QSize(331, 80));
    QCOMPARE(console.controle<QGroupBox>("gbDebug")->width(), 341);
    // Le journal occupe le cadre de son groupe, aux mêmes marges que sur un grand écran.
    const QRect texte = console.controle<QWidget>("gridLayoutWidget")->geometry();
    QCOMPARE(texte.topLeft(), QPoint(10, 30));
    QCOMPARE(texte.width(), 321);
    QCOMPARE(console.controle<QGroupBox>("gbDebug")->height() - texte.bottom() - 1, 10);
    QVERIFY(defilement->verticalScrollBar()->isVisible());

    // Ouvert, le calendrier laisse voir le bas du journal.
    auto *calendrier = console.controle<QWidget>("calendarWidget");
    console.cliquer("pbCalendar");
    QVERIFY(calendrier->isVisible());
    QVERIFY2(enVue(calendrier), qPrintable(decrire(calendrier->geometry())));
    QVERIFY(calendrier->geometry().bottom()
        < console.controle<QWidget>("gbDebug")->geometry().bottom() - 40);
}

// Un bureau qui dit la place de son panneau (36 pixels en haut, comme celui de Raspberry Pi OS) :
// la fenêtre prend la hauteur qui reste, et tout y reste en vue.
void TestEcran::sousLePanneauDuBureau()
{
    QScreen *ecran = QGuiApplication::primaryScreen();
    const Atom zone = XInternAtom(mAffichage, "_NET_WORKAREA", False);
    const long panneau[] = { 0, 36, 800, 444 };
    XChangeProperty(mAffichage, DefaultRootWindow(mAffichage), zone, XA_CARDINAL, 32,
        PropModeReplace, reinterpret_cast<const unsigned char *>(panneau), 4);
    XFlush(mAffichage);
    const auto retirer = qScopeGuard([this, zone, ecran] {
        XDeleteProperty(mAffichage, DefaultRootWindow(mAffichage), zone);
        XFlush(mAffichage);
        QTRY_COMPARE(ecran->availableGeometry(), ecran->geometry());
    });
    QTRY_COMPARE(ecran->availableGeometry(), QRect(0, 36, 800, 444));

    Console console;
    MainWindow &fenetre = console.fenetre;
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    // Sans cadre autour d'elle, la fenêtre prend toute la zone de travail, une fois montrée.
    QTRY_COMPARE(fenetre.frameGeometry().height(), 444);
    QVERIFY2(QRect(0, 36, 800, 444).contains(fenetre.frameGeometry()),
        qPrintable(decrire(fenetre.frameGeometry())));
    for (const char *nom : { "gbMesures", "gbConnexionXbee", "groupBox", "gbDebug", "teDebug" })
        QVERIFY2(enVue(console.controle<QWidget>(nom)), nom);
}

// De haut en bas du formulaire, la réponse à un ordre se lit sans défiler : « Mesures » et la
// dernière ligne du journal restent en vue, et chaque contrôle de « Mesures » reçoit un vrai clic.
void TestEcran::mesuresEtJournalEnVue()
{
    PseudoTerminal lampadaire;
    QVERIFY(lampadaire.estValide());
    Console console;
    QVERIFY(console.connecter(lampadaire));
    MainWindow &fenetre = console.fenetre;
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));

    auto *journal = console.controle<QTextEdit>("teDebug");
    auto *mesures = console.controle<QGroupBox>("gbMesures");
    QScrollBar *barre = console.controle<QScrollArea>("saDefilement")->verticalScrollBar();
    QVERIFY(barre->maximum() > 0);
    // La molette au-dessus d'un titre de groupe fait défiler le formulaire.
    const QPoint titre = console.controle<QWidget>("gbActions")->mapToGlobal(QPoint(150, 8));

    int courant = 100;
    for (const int bouton : { 5, 4 }) {
        // Bouton 4 : un cran vers le haut ; 5 : vers le bas.
        mGestes.molette(titre, bouton == 4 ? 5 : -5);
        const int bout = bouton == 5 ? barre->maximum() : barre->minimum();
        QTRY_COMPARE(barre->value(), bout);

        Clics clics;
        QStringList attendus;
        for (QWidget *controle : mesures->findChildren<QWidget *>()) {
            QVERIFY2(enVue(controle), qPrintable(controle->objectName()));
            controle->installEventFilter(&clics);
            attendus.append(controle->objectName());
            mGestes.cliquer(controle->mapToGlobal(controle->rect().center()));
            QTRY_COMPARE(clics.recus, attendus);
        }
        QCOMPARE(attendus.size(), 5);
        // Le clic sur « Rafraichir » est arrivé au bouton : la demande de mesure part.
        QCOMPARE(lampadaire.lireLignes(1), QList<QByteArray> { trameDe(1, "AMP", "0") });

        // Assez de lignes pour que le journal défile : la réponse est la dernière, en vue.
        for (int i = 0; i < 10; ++i)
            QVERIFY(lampadaire.ecrire(trameDe(1, "AMP", QByteArray::number(courant + i))));
        courant += 10;
        const QByteArray reponse = trameDe(1, "AMP", QByteArray::number(courant));
        QVERIFY(lampadaire.ecrire(reponse));
        QTRY_COMPARE(console.courant(), QString("%1.00 mA").arg(courant));
        QVERIFY(console.attendreJournalAJour());
        QVERIFY(journal->verticalScrollBar()->maximum() > 0);
        QCOMPARE(journal->document()->lastBlock().text(), QString::fromLatin1(reponse.trimmed()));
        QVERIFY2(derniereLigneEnVue(journal), bouton == 5 ? "en bas" : "en haut");
        QVERIFY(enVue(console.controle<QLabel>("lbCourant")));
        QVERIFY(enVue(console.controle<QLabel>("lbPuissance")));
        QCOMPARE(barre->value(), bout);
        ++courant;
    }
}

void TestEcran::moletteSurUnControle_data()
{
    QTest::addColumn<QString>("nom");
    // Comment l'opérateur a choisi le contrôle avant la molette : "" (pas du tout), "clic", "tab".
    QTest::addColumn<QString>("choix");
    // La fenêtre assez haute pour que rien ne défile.
    QTest::addColumn<bool>("haute");
    // Parti du bas du formulaire, le pointeur là où le contrôle arrivera en haut (l'adresse
    // monte sous le pointeur pendant le défilement).
    QTest::addColumn<bool>("depuisLeBas");
    QTest::addColumn<bool>("valeurChange");

    for (const char *nom : { "sbAdresse", "slDimmer", "slMax", "leOffset" }) {
        // Une zone de texte ne prend jamais la molette : le formulaire défile, choisie ou non.
        const bool valeur = QByteArray(nom) != "leOffset";
        QTest::addRow("%s sans focus", nom) << nom << "" << false << false << false;
        QTest::addRow("%s choisi d'un clic", nom) << nom << "clic" << false << false << valeur;
        QTest::addRow("%s choisi par tabulation", nom) << nom << "tab" << false << false << valeur;
        QTest::addRow("%s, rien ne défile", nom) << nom << "" << true << false << valeur;
    }
}

// Trois crans au-dessus d'un contrôle : sans l'avoir choisi, c'est le formulaire qui défile, et
// la demande de mesure qui suit part vers la lampe affichée avant la molette.
void TestEcran::moletteSurUnControle()
{
    QFETCH(QString, nom);
    QFETCH(QString, choix);
    QFETCH(bool, haute);
    QFETCH(bool, depuisLeBas);
    QFETCH(bool, valeurChange);

    PseudoTerminal lampadaire;
    QVERIFY(lampadaire.estValide());
    Console console;
    QVERIFY(console.connecter(lampadaire));
    MainWindow &fenetre = console.fenetre;
    auto *adresse = console.controle<QSpinBox>("sbAdresse");
    adresse->setValue(12);
    console.controle<QSlider>("slDimmer")->setValue(50);
    console.controle<QSlider>("slMax")->setValue(60);
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    // Après que la fenêtre a pris la hauteur de l'écran, à sa première exposition.
    if (haute) {
        fenetre.resize(fenetre.width(), 600);
        QTRY_COMPARE(fenetre.height(), 600);
    }
    // Sans gestionnaire de fenêtres, personne ne donne le clavier à la fenêtre.
    fenetre.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&fenetre));
    QApplication::processEvents();

    auto *controle = console.controle<QWidget>(qPrintable(nom));
    QVERIFY(controle);
    QScrollBar *barre = console.controle<QScrollArea>("saDefilement")->verticalScrollBar();
    QWidget *colonne = console.controle<QScrollArea>("saDefilement")->widget();
    // « Lampadaires » reste en place : la molette au-dessus de l'adresse n'a rien à faire défiler.
    const bool defile = colonne->isAncestorOf(controle);
    const QPoint place = defile ? controle->mapTo(colonne, controle->rect().center()) : QPoint();
    QPoint point;
    int bouton = 5;
    if (haute || !defile) {
        QCOMPARE(barre->maximum() == 0, haute);
        point = controle->mapToGlobal(controle->rect().center());
    } else if (depuisLeBas) {
        QVERIFY(barre->maximum() > 0);
        const QPoint enHaut = colonne->mapToGlobal(place) + QPoint(0, barre->value());
        barre->setValue(barre->maximum());
        point = enHaut;
        bouton = 4;
    } else {
        // Le contrôle au milieu de la vue : le formulaire peut défiler dans les deux sens.
        QVERIFY(barre->maximum() > 0);
        barre->setValue(place.y() - barre->parentWidget()->height() / 2);
        bouton = barre->value() < barre->maximum() ? 5 : 4;
        point = controle->mapToGlobal(controle->rect().center());
    }
    QApplication::processEvents();

    if (choix == "clic") {
        // Sur la poignée d'un curseur : le clic ne change pas sa valeur.
        QPoint cible = controle->rect().center();
        if (auto *curseur = qobject_cast<QSlider *>(controle)) {
            QStyleOptionSlider option;
            option.initFrom(curseur);
            option.orientation = curseur->orientation();
            option.minimum = curseur->minimum();
            option.maximum = curseur->maximum();
            option.sliderPosition = curseur->sliderPosition();
            option.sliderValue = curseur->value();
            option.subControls = QStyle::SC_SliderHandle;
            cible =
                curseur->style()
                    ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, curseur)
                    .center();
        }
        mGestes.cliquer(controle->mapToGlobal(cible));
        QTRY_VERIFY(
            fenetre.focusWidget() == controle || controle->isAncestorOf(fenetre.focusWidget()));
    } else if (choix == "tab") {
        // Depuis le contrôle qui le précède dans l'ordre de tabulation.
        QWidget *avant = controle->previousInFocusChain();
        while (!(avant->focusPolicy() & Qt::TabFocus) || !avant->isEnabled() || !avant->isVisible()
            || avant->isAncestorOf(controle))
            avant = avant->previousInFocusChain();
        avant->setFocus(Qt::TabFocusReason);
        mGestes.touche(XK_Tab);
        QTRY_VERIFY(
            fenetre.focusWidget() == controle || controle->isAncestorOf(fenetre.focusWidget()));
        point = controle->mapToGlobal(controle->rect().center());
    }
    // Sans choix, l'adresse a quand même le focus : Qt le donne au premier contrôle de la fenêtre
    // à son ouverture, sans que l'opérateur y soit pour rien.

    const auto valeurs = [&console] {
        return QStringList { QString::number(console.controle<QSpinBox>("sbAdresse")->value()),
            QString::number(console.controle<QSlider>("slDimmer")->value()),
            QString::number(console.controle<QSlider>("slMax")->value()),
            console.controle<QLineEdit>("leOffset")->text() };
    };
    const QStringList avant = valeurs();
    const int positionAvant = barre->value();
    Crans crans;
    qApp->installEventFilter(&crans);
    mGestes.molette(point, bouton == 4 ? 3 : -3);
    QTRY_COMPARE(crans.nombre, 3);
    QApplication::processEvents();
    qApp->removeEventFilter(&crans);

    if (valeurChange) {
        QVERIFY2(valeurs() != avant, qPrintable(valeurs().join(' ')));
        QCOMPARE(barre->value(), positionAvant);
    } else {
        QCOMPARE(valeurs(), avant);
        if (!haute && defile)
            QVERIFY2(barre->value() != positionAvant, "le formulaire n'a pas défilé");
    }

    // La lampe visée est celle que l'adresse montre. Dans la fenêtre haute, « Rafraichir » est
    // sous le bas de l'écran.
    if (haute)
        return;
    const QPoint rafraichir = console.controle<QWidget>("pbRaffraichirMesures")->rect().center();
    mGestes.cliquer(console.controle<QWidget>("pbRaffraichirMesures")->mapToGlobal(rafraichir));
    QCOMPARE(lampadaire.lireLignes(1), QList<QByteArray> { trameDe(adresse->value(), "AMP", "0") });
    if (!valeurChange)
        QCOMPARE(adresse->value(), 12);
}

int main(int argc, char **argv)
{
    return executerSurXvfb(argc, argv, "800x480x24", [](int argc, char **argv) {
        TestEcran test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_ecran.moc"
