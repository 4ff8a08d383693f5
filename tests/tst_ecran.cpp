// La fenêtre sur l'écran 7 pouces du Raspberry Pi (800 x 480), sur un vrai serveur X, avec de
// vrais événements X (XTEST) : elle tient dans l'écran, même sous le panneau d'un bureau ;
// « Mesures » et la dernière ligne du journal restent en vue quelle que soit la partie du
// formulaire où l'on travaille ; la molette fait défiler le formulaire sans changer la lampe
// visée.

#include "console.h"
#include "pseudoterminal.h"
#include "serveurx.h"
#include "trame.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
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

QByteArray trameDe(int adresse, const char *ordre, const QByteArray &donnee)
{
    return QByteArray::fromStdString(segment::trame(adresse, ordre, donnee.toStdString()));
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

// Les contrôles qui tiennent une valeur de l'ordre à venir ou du port.
const char *const kValeurs[] = { "sbAdresse", "cbDiffusion", "cbRelais", "slDimmer", "leDate",
    "leHeure", "cbEST", "leOffset", "slMax", "rbManuel", "cbPorts" };

QStringList valeursDe(const Pilote &console)
{
    QStringList valeurs;
    for (const char *nom : kValeurs) {
        const auto *controle = console.controle<QWidget>(nom);
        if (const auto *saisie = qobject_cast<const QAbstractSpinBox *>(controle))
            valeurs.append(saisie->text());
        else if (const auto *curseur = qobject_cast<const QAbstractSlider *>(controle))
            valeurs.append(QString::number(curseur->value()));
        else if (const auto *bouton = qobject_cast<const QAbstractButton *>(controle))
            valeurs.append(bouton->isChecked() ? "coché" : "vide");
        else if (const auto *champ = qobject_cast<const QLineEdit *>(controle))
            valeurs.append(champ->text());
        else if (const auto *liste = qobject_cast<const QComboBox *>(controle))
            valeurs.append(liste->currentText());
    }
    return valeurs;
}

bool aLeClavier(const QWidget *controle)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == controle || controle->isAncestorOf(focus));
}

// Le milieu du contrôle au milieu de la vue.
void centrer(QScrollArea *zone, const QWidget *controle)
{
    const QPoint place = controle->mapTo(zone->widget(), controle->rect().center());
    zone->verticalScrollBar()->setValue(place.y() - zone->viewport()->height() / 2);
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
    void appuiSurLaGlissiere_data();
    void appuiSurLaGlissiere();
    void tirerLaColonne_data();
    void tirerLaColonne();
    void tabulationMontreLaLigne_data();
    void tabulationMontreLaLigne();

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
    const QRect actions = console.controle<QGroupBox>("gbActions")->geometry();
    const QRect horloge = console.controle<QGroupBox>("gbRTC")->geometry();
    QCOMPARE(actions.topLeft(), QPoint(0, 0));
    QCOMPARE(horloge, QRect(0, actions.height(), actions.width(), horloge.height()));
    QCOMPARE(colonne->size(), QSize(actions.width(), actions.height() + horloge.height()));
    for (const char *nom : { "gbActions", "gbRTC" })
        QCOMPARE(console.controle<QWidget>(nom)->parentWidget(), colonne);
    for (const char *nom : { "gbAdresse", "gbMesures", "gbConnexionXbee", "groupBox", "gbDebug" }) {
        QVERIFY2(!colonne->isAncestorOf(console.controle<QWidget>(nom)), nom);
        QVERIFY2(enVue(console.controle<QWidget>(nom)), nom);
    }
    for (const char *nom : { "gbAdresse", "gbMesures" })
        QCOMPARE(console.controle<QWidget>(nom)->width(), actions.width());
    QVERIFY(defilement->verticalScrollBar()->isVisible());
    // Chaque groupe à sa taille dans le formulaire, et le journal dans le cadre du sien aux mêmes
    // marges que sur un grand écran. Une police de bureau plus grande agrandit tout le
    // formulaire : ces places au pixel près ne valent qu'à sa police (tst_bureau juge les autres).
    if (!qEnvironmentVariableIsSet("QT_FONT_DPI")) {
        QCOMPARE(colonne->size(), QSize(331, 362));
        QCOMPARE(actions.size(), QSize(331, 121));
        QCOMPARE(horloge.size(), QSize(331, 241));
        QCOMPARE(console.controle<QGroupBox>("gbAdresse")->size(), QSize(331, 91));
        QCOMPARE(console.controle<QGroupBox>("gbMesures")->size(), QSize(331, 80));
        QCOMPARE(console.controle<QGroupBox>("gbDebug")->width(), 341);
        const QRect texte = console.controle<QWidget>("gridLayoutWidget")->geometry();
        QCOMPARE(texte.topLeft(), QPoint(10, 30));
        QCOMPARE(texte.width(), 321);
        QCOMPARE(console.controle<QGroupBox>("gbDebug")->height() - texte.bottom() - 1, 10);
    }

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
    // Comment l'opérateur a choisi le contrôle avant la molette : "" (pas du tout ; Qt donne
    // quand même le clavier à l'adresse à l'ouverture), "clic" (un vrai clic, puis 12 tapé dans
    // l'adresse), "tab".
    QTest::addColumn<QString>("choix");
    // La fenêtre assez haute pour que rien ne défile.
    QTest::addColumn<bool>("haute");
    // Parti du bas du formulaire, le pointeur là où le contrôle arrivera en haut (le contrôle
    // monte sous le pointeur pendant le défilement).
    QTest::addColumn<bool>("depuisLeBas");
    QTest::addColumn<bool>("valeurChange");

    // Le curseur revient sous le pointeur quand la colonne remonte : il laisse la molette à la
    // colonne. (« Lampadaires » ne défile pas : l'adresse ne revient jamais sous le pointeur.)
    QTest::newRow("Dimmer remonté sous le pointeur") << "slDimmer"
                                                     << "" << false << true << false;
    // Tant que le formulaire défile, même le contrôle qu'on vient de choisir, le pointeur encore
    // dessus, laisse la molette à la colonne.
    for (const char *nom : kValeurs)
        QTest::addRow("%s choisi d'un clic", nom) << nom << "clic" << false << false << false;
    for (const char *nom : { "sbAdresse", "slDimmer", "slMax", "leOffset" }) {
        QTest::addRow("%s sans focus", nom) << nom << "" << false << false << false;
        QTest::addRow("%s choisi par tabulation", nom) << nom << "tab" << false << false << false;
    }
    // Quand rien ne défile, seul le contrôle qui a le clavier prend la molette.
    for (const char *nom : { "sbAdresse", "slDimmer", "slMax" }) {
        QTest::addRow("%s, rien ne défile", nom) << nom << "" << true << false << false;
        QTest::addRow("%s choisi d'un clic, rien ne défile", nom)
            << nom << "clic" << true << false << true;
    }
}

// Trois crans au-dessus d'un contrôle : tant que le formulaire défile, aucune valeur ne change
// et la demande de mesure qui suit part vers la lampe affichée avant la molette.
void TestEcran::moletteSurUnControle()
{
    QFETCH(QString, nom);
    QFETCH(QString, choix);
    QFETCH(bool, haute);
    QFETCH(bool, depuisLeBas);
    QFETCH(bool, valeurChange);

    // La liste des ports ne se choisit qu'avant la connexion.
    const bool port = nom == "cbPorts";
    PseudoTerminal lampadaire;
    QVERIFY(lampadaire.estValide());
    Console console;
    if (port) {
        for (const char *nomPort : { "pts/a", "pts/b", "pts/c" })
            console.choisirPort(nomPort);
        console.controle<QComboBox>("cbPorts")->setCurrentIndex(1);
    } else {
        QVERIFY(console.connecter(lampadaire));
    }
    MainWindow &fenetre = console.fenetre;
    auto *adresse = console.controle<QSpinBox>("sbAdresse");
    const bool saisie = nom == "sbAdresse" && choix == "clic";
    adresse->setValue(saisie ? 7 : 12);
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
    auto *zone = console.controle<QScrollArea>("saDefilement");
    QScrollBar *barre = zone->verticalScrollBar();
    QWidget *colonne = zone->widget();
    const bool defilant = !haute && colonne->isAncestorOf(controle);
    QPoint point = controle->mapToGlobal(pointDeClic(controle));
    int bouton = 5;
    QCOMPARE(barre->maximum() == 0, haute);
    if (depuisLeBas) {
        QVERIFY(defilant && barre->maximum() > 0 && barre->value() == 0);
        const QRect vue(zone->viewport()->mapToGlobal(QPoint(0, 0)), zone->viewport()->size());
        QVERIFY2(vue.contains(point), "le contrôle n'est pas en vue en haut de la colonne");
        barre->setValue(barre->maximum());
        bouton = 4;
    } else if (defilant) {
        // Le contrôle au milieu de la vue : le formulaire peut défiler dans les deux sens.
        centrer(zone, controle);
        bouton = barre->value() < barre->maximum() ? 5 : 4;
        point = controle->mapToGlobal(pointDeClic(controle));
    }
    QApplication::processEvents();

    if (choix == "clic") {
        mGestes.cliquer(point);
        if (port) {
            QTRY_VERIFY(QApplication::activePopupWidget());
            mGestes.touche(XK_Escape);
            QTRY_VERIFY(!QApplication::activePopupWidget());
        }
        QTRY_VERIFY(aLeClavier(controle));
        if (saisie) {
            mGestes.touche(XK_a, XK_Control_L);
            mGestes.touche(XK_1);
            mGestes.touche(XK_2);
            QTRY_COMPARE(adresse->value(), 12);
        }
    } else if (choix == "tab") {
        // Depuis le contrôle qui le précède dans l'ordre de tabulation.
        QWidget *avant = controle->previousInFocusChain();
        while (!(avant->focusPolicy() & Qt::TabFocus) || !avant->isEnabled() || !avant->isVisible()
            || avant->isAncestorOf(controle))
            avant = avant->previousInFocusChain();
        avant->setFocus(Qt::TabFocusReason);
        mGestes.touche(XK_Tab);
        QTRY_VERIFY(aLeClavier(controle));
        point = controle->mapToGlobal(pointDeClic(controle));
    }

    const QStringList avant = valeursDe(console);
    const int lampe =
        console.controle<QCheckBox>("cbDiffusion")->isChecked() ? 0 : adresse->value();
    const int positionAvant = barre->value();
    Crans crans;
    qApp->installEventFilter(&crans);
    mGestes.molette(point, bouton == 4 ? 3 : -3);
    QTRY_COMPARE(crans.nombre, 3);
    QApplication::processEvents();
    qApp->removeEventFilter(&crans);

    if (valeurChange) {
        QVERIFY2(valeursDe(console) != avant, qPrintable(valeursDe(console).join(' ')));
        QCOMPARE(barre->value(), positionAvant);
    } else {
        QCOMPARE(valeursDe(console), avant);
        // Hors de la colonne, rien ne défile : la molette ne fait rien.
        if (defilant)
            QVERIFY2(barre->value() != positionAvant, "la colonne n'a pas défilé");
        else
            QCOMPARE(barre->value(), positionAvant);
    }

    // La lampe visée est celle que l'adresse montrait. Dans la fenêtre haute, « Rafraichir » est
    // sous le bas de l'écran.
    if (haute || port)
        return;
    const int envoyees = console.transmis().size();
    auto *rafraichir = console.controle<QWidget>("pbRaffraichirMesures");
    mGestes.cliquer(rafraichir->mapToGlobal(rafraichir->rect().center()));
    const QList<QByteArray> lignes = lampadaire.lireLignes(envoyees + 1);
    QCOMPARE(lignes.size(), envoyees + 1);
    QCOMPARE(lignes.last(), trameDe(lampe, "AMP", "0"));
}

void TestEcran::appuiSurLaGlissiere_data()
{
    QTest::addColumn<QString>("nom");
    QTest::newRow("Dimmer") << "slDimmer";
    QTest::newRow("Intensité Max") << "slMax";
}

// Un doigt posé sur la glissière d'un curseur, de part et d'autre de la poignée, comme pour
// tirer la page, ne change pas sa valeur ; la poignée se tire toujours.
void TestEcran::appuiSurLaGlissiere()
{
    QFETCH(QString, nom);
    Console console;
    auto *curseur = console.controle<QSlider>(qPrintable(nom));
    curseur->setValue(50);
    console.fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console.fenetre));
    auto *zone = console.controle<QScrollArea>("saDefilement");
    centrer(zone, curseur);
    QApplication::processEvents();
    const int position = zone->verticalScrollBar()->value();

    const QRect poignee = poigneeDe(curseur);
    const int y = poignee.center().y();
    for (const QPoint &point :
        { QPoint(poignee.left() / 2, y), QPoint((poignee.right() + curseur->width()) / 2, y) }) {
        mGestes.deplacer(curseur->mapToGlobal(point));
        mGestes.bouton(1, true);
        mGestes.bouton(1, false);
        QCOMPARE(curseur->value(), 50);
    }
    QCOMPARE(zone->verticalScrollBar()->value(), position);

    const QPoint depart = curseur->mapToGlobal(poignee.center());
    mGestes.glisser(depart, depart + QPoint(curseur->width() / 4, 0));
    QTRY_VERIFY2(curseur->value() > 50, qPrintable(QString::number(curseur->value())));
    QCOMPARE(zone->verticalScrollBar()->value(), position);
}

void TestEcran::tirerLaColonne_data()
{
    QTest::addColumn<QString>("nom");
    QTest::newRow("étiquette « Intensité Max : »") << "label_13";
    QTest::newRow("bord du cadre « Actions »") << "gbActions";
    QTest::newRow("glissière du Dimmer") << "slDimmer";
    QTest::newRow("case « Relais » inactive") << "cbRelais";
}

// Le doigt posé là où aucun contrôle ne le prend tire la colonne, pixel pour pixel, sans rien
// changer.
void TestEcran::tirerLaColonne()
{
    QFETCH(QString, nom);
    Console console;
    console.fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console.fenetre));
    auto *zone = console.controle<QScrollArea>("saDefilement");
    QScrollBar *barre = zone->verticalScrollBar();
    auto *sous = console.controle<QWidget>(qPrintable(nom));
    QVERIFY(zone->widget()->isAncestorOf(sous));
    centrer(zone, sous);
    QApplication::processEvents();

    QPoint point = sous->rect().center();
    if (auto *curseur = qobject_cast<QSlider *>(sous)) {
        const QRect poignee = poigneeDe(curseur);
        point = QPoint((poignee.right() + curseur->width()) / 2, poignee.center().y());
    } else if (qobject_cast<QGroupBox *>(sous)) {
        point = QPoint(4, sous->height() / 2);
        QVERIFY(!sous->childAt(point));
    }
    // Vers le côté qui a le plus de place : la colonne n'a que quelques dizaines de pixels à
    // défiler sur le petit écran sans bureau. Bien au-delà de ce qu'un doigt bouge en appuyant.
    const int position = barre->value();
    const bool versLeHaut = barre->maximum() - position >= position;
    const int ecart = qMin(60, versLeHaut ? barre->maximum() - position : position);
    QVERIFY2(ecart >= 2 * QApplication::startDragDistance(), qPrintable(QString::number(ecart)));
    const QStringList avant = valeursDe(console);
    const QPoint depart = sous->mapToGlobal(point);
    mGestes.glisser(depart, depart + QPoint(0, versLeHaut ? -ecart : ecart));
    QTRY_COMPARE(barre->value(), position + (versLeHaut ? ecart : -ecart));
    QCOMPARE(valeursDe(console), avant);
}

void TestEcran::tabulationMontreLaLigne_data()
{
    QTest::addColumn<bool>("arriere");
    QTest::newRow("Tab") << false;
    QTest::newRow("Maj+Tab") << true;
}

// « Intensité Max » atteint au clavier, la vue coupant la ligne de ses valeurs : il se montre
// entier avec son titre, son bouton et cette ligne (« 20 », la valeur, « 100% »).
void TestEcran::tabulationMontreLaLigne()
{
    QFETCH(bool, arriere);
    Console console;
    MainWindow &fenetre = console.fenetre;
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    fenetre.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&fenetre));

    auto *curseur = console.controle<QSlider>("slMax");
    // La touche part du voisin dans l'ordre de tabulation.
    QWidget *voisin = curseur;
    do
        voisin = arriere ? voisin->nextInFocusChain() : voisin->previousInFocusChain();
    while (!(voisin->focusPolicy() & Qt::TabFocus) || !voisin->isEnabled() || !voisin->isVisible());
    voisin->setFocus();
    QTRY_VERIFY(voisin->hasFocus());

    auto *zone = console.controle<QScrollArea>("saDefilement");
    const int bas = curseur->mapTo(zone->widget(), curseur->rect().bottomLeft()).y();
    zone->verticalScrollBar()->setValue(bas + 4 - zone->viewport()->height());
    QApplication::processEvents();
    auto *valeur = console.controle<QLabel>("lbMax");
    QVERIFY(enVue(curseur));
    QVERIFY(!enVue(valeur));

    mGestes.touche(XK_Tab, arriere ? XK_Shift_L : NoSymbol);
    QTRY_VERIFY(curseur->hasFocus());
    QApplication::processEvents();
    for (const char *nom : { "label_13", "pbMax", "slMax", "label_14", "lbMax", "label_15" })
        QVERIFY2(enVue(console.controle<QWidget>(nom)), nom);
}

int main(int argc, char **argv)
{
    return executerSurXvfb(argc, argv, "800x480x24", [](int argc, char **argv) {
        TestEcran test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_ecran.moc"
