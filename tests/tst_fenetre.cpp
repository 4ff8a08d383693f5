// La fenêtre telle que l'opérateur la trouve au lancement : formulaire, état de départ,
// table des slots et liste des ports.

#include "console.h"
#include "mainwindow.h"

#include <QtTest>
#include <QAbstractButton>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPushButton>
#include <QRadioButton>
#include <QRegExpValidator>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QToolBar>

namespace {

// Une ligne du formulaire. Géométrie nulle : placée par la fenêtre ou par la grille du journal.
// Texte nul : le formulaire n'en pose pas (ou le démarrage le remplit).
struct Objet
{
    // Serves as lookup key and as test row name, so it has to be unique within the table and match
    // the objectName exactly, case included.
    const char *nom;
    // Compared as text with the class name in the meta-object, so a subclass declaring its own
    // Q_OBJECT fails here even though a qobject_cast to the base class would accept it.
    const char *classe;
    // objectName of the direct parent. A widget moved one level up or down fails even if its place
    // on screen stays the same.
    const char *parent;
    // Relative to the parent, as QWidget::geometry() gives it. That is why the window can be
    // anywhere on the screen when these values are compared.
    QRect geometrie;
    bool actif;
    // 0 expects an unchecked button and 1 a checked one; both also require the button to be
    // checkable.
    int coche; // -1 : pas une case à cocher
    // Null and "" differ: null skips the comparison, while "" is compared. cbDiffusion carries "",
    // so a caption appearing on that checkbox would fail its row.
    const char *texte;
    // Compared for each widget row, so "" means that no tooltip may be set. The null of
    // gridLayout_2 is never compared, because formulaire() returns early for a layout.
    const char *bulle;
};

// Shared by the slider, its title and its button, which must give the same hint wherever the
// pointer rests in that group of controls.
const char kBulleDimmer[] = "Action manuelle sur le Dimmer";
const char kBulleMax[] = "Intensité maximale d'éclairement en % en mode automatique";

// Read by two tests: formulaire() checks a whole row on a window never shown, and
// redimensionnement() rechecks the geometries after each resize. A moved control therefore needs
// one change here, but a new, removed or reordered one must also be reflected in enfants_data().
// Neighbouring groups overlap by a pixel on purpose of the layout's numbers: gbAdresse starts at 0
// with height 91, and gbActions starts at 90.
const Objet kObjets[] = {
    { "centralWidget", "QWidget", "MainWindow", QRect(), true, -1, nullptr, "" },
    { "gbAdresse", "QGroupBox", "centralWidget", QRect(10, 0, 331, 91), true, -1, "Lampadaires",
        "" },
    { "sbAdresse", "QSpinBox", "gbAdresse", QRect(270, 30, 50, 30), true, -1, nullptr, "" },
    { "label", "QLabel", "gbAdresse", QRect(10, 30, 181, 21), true, -1,
        "Adresse du lampadaire :", "" },
    { "label_2", "QLabel", "gbAdresse", QRect(10, 60, 251, 21), true, -1,
        "Tous les lampadaires du segment :", "" },
    { "cbDiffusion", "QCheckBox", "gbAdresse", QRect(270, 60, 31, 27), true, 0, "", "" },
    { "gbActions", "QGroupBox", "centralWidget", QRect(10, 90, 331, 121), true, -1, "Actions", "" },
    { "cbRelais", "QCheckBox", "gbActions", QRect(10, 30, 95, 27), false, 0, "Relais", "" },
    { "slDimmer", "QSlider", "gbActions", QRect(10, 80, 301, 16), true, -1, nullptr, kBulleDimmer },
    { "label_3", "QLabel", "gbActions", QRect(30, 60, 67, 21), true, -1, "Dimmer", kBulleDimmer },
    { "label_4", "QLabel", "gbActions", QRect(10, 90, 21, 21), true, -1, "0", "" },
    { "label_5", "QLabel", "gbActions", QRect(290, 90, 67, 21), true, -1, "100%", "" },
    { "label_6", "QLabel", "gbActions", QRect(10, 90, 301, 21), true, -1, "0", "" },
    { "pbDimmer", "QPushButton", "gbActions", QRect(110, 60, 161, 21), false, -1,
        "Actualiser Dimmer", kBulleDimmer },
    { "gbRTC", "QGroupBox", "centralWidget", QRect(10, 210, 331, 241), true, -1,
        "Horloge Temps Réel", "" },
    { "label_7", "QLabel", "gbRTC", QRect(10, 30, 141, 21), true, -1, "Date (jj/mm/aaaa):", "" },
    { "leDate", "QLineEdit", "gbRTC", QRect(152, 30, 121, 21), true, -1, nullptr, "" },
    { "label_8", "QLabel", "gbRTC", QRect(10, 60, 141, 21), true, -1, "Heure (hh:mm:ss) :", "" },
    { "leHeure", "QLineEdit", "gbRTC", QRect(150, 60, 121, 21), true, -1, nullptr, "" },
    { "pbCalendar", "QPushButton", "gbRTC", QRect(280, 30, 41, 21), true, -1, "...", "" },
    { "pbHorloge", "QPushButton", "gbRTC", QRect(90, 90, 161, 21), false, -1, "Mettre à jour", "" },
    { "cbEST", "QCheckBox", "gbRTC", QRect(10, 120, 301, 27), false, 1, "Utiliser l'heure d'été",
        "" },
    { "leOffset", "QLineEdit", "gbRTC", QRect(230, 150, 41, 21), true, -1, "30",
        "Durée en minutes entières" },
    { "label_12", "QLabel", "gbRTC", QRect(10, 150, 221, 21), true, -1,
        "Décalage avant lever/coucher : ",
        "Durée pendant laquelle le lampadaire s'allume ou s'éteint progressivement" },
    { "pbOffset", "QPushButton", "gbRTC", QRect(280, 150, 41, 21), false, -1, "Ok", "" },
    { "label_13", "QLabel", "gbRTC", QRect(10, 180, 111, 21), true, -1,
        "Intensité Max :", kBulleMax },
    { "slMax", "QSlider", "gbRTC", QRect(10, 200, 311, 16), true, -1, nullptr, kBulleMax },
    { "pbMax", "QPushButton", "gbRTC", QRect(130, 180, 151, 21), false, -1, "Actualiser Max",
        kBulleMax },
    { "label_14", "QLabel", "gbRTC", QRect(10, 210, 21, 21), true, -1, "20", "" },
    { "label_15", "QLabel", "gbRTC", QRect(290, 210, 41, 21), true, -1, "100%", "" },
    { "lbMax", "QLabel", "gbRTC", QRect(16, 210, 301, 21), true, -1, "20", "" },
    { "pbHeure", "QPushButton", "gbRTC", QRect(280, 60, 41, 21), true, -1, "...", "" },
    { "calendarWidget", "QCalendarWidget", "centralWidget", QRect(350, 240, 336, 203), true, -1,
        nullptr, "" },
    { "gbMesures", "QGroupBox", "centralWidget", QRect(10, 450, 331, 80), true, -1, "Mesures", "" },
    { "label_9", "QLabel", "gbMesures", QRect(10, 30, 81, 21), true, -1, "Courant :", "" },
    { "label_10", "QLabel", "gbMesures", QRect(10, 50, 91, 21), true, -1, "Puissance :", "" },
    { "lbCourant", "QLabel", "gbMesures", QRect(120, 30, 101, 21), true, -1, "0 mA", "" },
    { "lbPuissance", "QLabel", "gbMesures", QRect(120, 50, 101, 21), true, -1, "0 W", "" },
    { "pbRaffraichirMesures", "QPushButton", "gbMesures", QRect(220, 40, 91, 29), false, -1,
        "Rafraichir", "" },
    { "gbDebug", "QGroupBox", "centralWidget", QRect(350, 170, 341, 361), true, -1, "Debug", "" },
    { "gridLayoutWidget", "QWidget", "gbDebug", QRect(10, 30, 321, 321), true, -1, nullptr, "" },
    { "gridLayout_2", "QGridLayout", "gridLayoutWidget", QRect(), true, -1, nullptr, nullptr },
    { "teDebug", "QTextEdit", "gridLayoutWidget", QRect(), true, -1, nullptr, "" },
    { "gbConnexionXbee", "QGroupBox", "centralWidget", QRect(350, -1, 341, 91), true, -1,
        "Connexion", "" },
    { "label_11", "QLabel", "gbConnexionXbee", QRect(10, 30, 91, 21), true, -1, "Port Xbee :", "" },
    { "cbPorts", "QComboBox", "gbConnexionXbee", QRect(100, 30, 181, 21), true, -1, nullptr, "" },
    { "pbConnecterXbee", "QPushButton", "gbConnexionXbee", QRect(150, 60, 91, 21), true, -1,
        "Connecter", "" },
    { "pbRaffraichirListePorts", "QPushButton", "gbConnexionXbee", QRect(290, 30, 41, 21), true, -1,
        "...", "Raffraichir la liste des Ports disponibles" },
    { "groupBox", "QGroupBox", "centralWidget", QRect(350, 90, 341, 80), true, -1, "Mode", "" },
    { "rbManuel", "QRadioButton", "groupBox", QRect(20, 50, 114, 27), false, 0, "Manuel", "" },
    { "rbAutomatique", "QRadioButton", "groupBox", QRect(20, 30, 114, 27), false, 1, "Automatique",
        "" },
    { "menuBar", "QMenuBar", "MainWindow", QRect(0, 0, 701, 26), true, -1, nullptr, "" },
};

// Le texte que l'opérateur lit sur un objet, quelle que soit sa classe.
QString texteAffiche(const QObject *objet)
{
    // Each cast gives null when the class does not fit, so the first match decides.
    // QAbstractButton covers push buttons, checkboxes and radio buttons in one test.
    if (const auto *groupe = qobject_cast<const QGroupBox *>(objet))
        return groupe->title();
    if (const auto *etiquette = qobject_cast<const QLabel *>(objet))
        return etiquette->text();
    if (const auto *bouton = qobject_cast<const QAbstractButton *>(objet))
        return bouton->text();
    if (const auto *champ = qobject_cast<const QLineEdit *>(objet))
        return champ->text();
    // A class without a single caption, such as a spin box or a slider, ends up here. The rows for
    // those keep a null text, so formulaire() does not ask for it.
    return QString();
}

// Direct children only, in the order Qt holds them. raise() and lower() move a widget within that
// list, so it shows stacking as well as creation order. A child without a name adds an empty
// string, which makes an unexpected object visible in the comparison.
QStringList nomsDesEnfants(const QObject *parent)
{
    QStringList noms;
    for (const QObject *enfant : parent->children())
        noms.append(enfant->objectName());
    return noms;
}

// Queries the system at each call instead of keeping a list, because a port can come or go between
// two calls. The order Qt returns is kept, and the tests compare it with the order in the combo
// box.
QStringList nomsDesPortsPresents()
{
    QStringList noms;
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts())
        noms.append(port.portName());
    return noms;
}

// Keeps order and duplicates, so a refresh that appended to the old list instead of replacing it
// would be noticed.
QStringList elementsDe(const QComboBox *liste)
{
    QStringList elements;
    for (int i = 0; i < liste->count(); ++i)
        elements.append(liste->itemText(i));
    return elements;
}

// Used twice, to switch the category on and to recognise its messages. Both uses need the exact
// name, otherwise nothing is captured.
const char kCategorieNoms[] = "qt.core.qmetaobject.connectslotsbyname";
// Global because a Qt message handler is a plain function without a context pointer.
// connexionsParNom() empties it before each use.
QStringList gConnexions;
// Collects the connection messages for connexionsParNom(). It passes nothing on, so other messages
// are dropped while it is installed; it stays in place just for the construction of one window.
void capturerConnexion(QtMsgType type, const QMessageLogContext &contexte, const QString &message)
{
    // The category is compared by content with qstrcmp, since the pointers come from different
    // places. The prefix then keeps the lines that describe a connection, the ones the pattern in
    // connexionsParNom() is able to read.
    if (type == QtDebugMsg && qstrcmp(contexte.category, kCategorieNoms) == 0
        && message.startsWith(QLatin1String("QObject::connect(")))
        gConnexions.append(message);
}

} // namespace

// Tests that need a window build their own, so a value changed by one does not reach the next.
// What they do share is process-wide: the fontconfig setting made by initMain(), the desktop font
// taken in initTestCase(), the default locale and the message handler. A test that changes one of
// the last two puts it back before its first check, because a failed check leaves the function at
// once.
class TestFenetre : public QObject
{
    Q_OBJECT

public:
    // Found by QTEST_MAIN through its name and called before the QApplication exists. Renamed, it
    // would still compile but no longer run, and the font would no longer be excluded. As a
    // private slot it would run too late, as an ordinary test.
    static void initMain();

private slots:
    // Le formulaire à la police pour laquelle il a été dessiné.
    void initTestCase() { prendrePoliceDeBureau(); }
    void formulaire_data();
    void formulaire();
    void enfants_data();
    void enfants();
    void fenetre();
    void calendrierAuDessusDuJournal();
    void bornes_data();
    void bornes();
    void echos_data();
    void echos();
    void radiosExclusifs();
    void proprietesParticulieres();
    void polices();
    void calendrierEnFrancais();
    void grilleDuJournal();
    void redimensionnement();
    void etatAuDemarrage();
    void dateEtHeureDuDemarrage();
    void valideurs();
    void validation_data();
    void validation();
    void metaObjet();
    void tableDesSlots_data();
    void tableDesSlots();
    void connexionsParNom();
    void listeDesPortsAuDemarrage();
    void raffraichirListeDesPorts();
};

// Writes a small fontconfig file that includes the caller's configuration and then rejects one
// family, and points the environment at it. polices() depends on this to measure the fallback
// font.
void TestFenetre::initMain()
{
    oublierEchelleDuBureau();
    // Avant l'application : fontconfig lit sa configuration une fois. « Source Code Pro » y est
    // écartée, comme chez l'utilisateur du paquet qui ne l'a jamais installée. Les autres
    // polices sont celles de l'appelant : sa propre configuration (FONTCONFIG_FILE) s'il en
    // donne une, celle du système sinon.
    static QTemporaryDir dossier;
    // Read before the variable is overwritten at the end of this function; afterwards the caller's
    // own choice would be lost and the new file would include itself.
    const QByteArray appelant = qgetenv("FONTCONFIG_FILE");
    const QByteArray base = appelant.isEmpty() ? QByteArray("/etc/fonts/fonts.conf") : appelant;
    // The directory object is static because the file has to outlive this function: fontconfig
    // opens it later, once the application starts.
    const QString chemin = dossier.filePath("fonts.conf");
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly))
        qFatal("configuration fontconfig impossible à écrire");
    // The path goes into XML, so it is escaped: a folder named "a&b" is written as "a&amp;b",
    // without which the file would not parse. It is also converted from the local encoding to
    // UTF-8, the default encoding of an XML document.
    fichier.write(QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                             "<fontconfig>\n"
                             "  <include ignore_missing=\"yes\">")
        + QString::fromLocal8Bit(base).toHtmlEscaped().toUtf8()
        + "</include>\n"
          "  <selectfont><rejectfont><pattern><patelt name=\"family\">"
          "<string>Source Code Pro</string></patelt></pattern></rejectfont></selectfont>\n"
          "</fontconfig>\n");
    // Closing flushes the buffered text to disk, so the file is complete before the variable names
    // it.
    fichier.close();
    qputenv("FONTCONFIG_FILE", QFile::encodeName(chemin));
}

// One row per table entry, named after the object, so a failure report says which control is
// concerned. The column names and types must agree with the QFETCH lines of formulaire(), which
// are matched at run time and not by the compiler.
void TestFenetre::formulaire_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("classe");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometrie");
    QTest::addColumn<bool>("actif");
    QTest::addColumn<int>("coche");
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("bulle");

    for (const Objet &o : kObjets)
        QTest::newRow(o.nom) << QString::fromUtf8(o.nom) << QString::fromUtf8(o.classe)
                             << QString::fromUtf8(o.parent) << o.geometrie << o.actif << o.coche
                             << (o.texte ? QString::fromUtf8(o.texte) : QString())
                             << (o.bulle ? QString::fromUtf8(o.bulle) : QString());
}

// Checks from the general to the particular: the object exists once, has the right class and
// parent, then the right state. The window is not shown, so the geometry seen is the one set
// during construction, before a screen or a window manager has had a say.
void TestFenetre::formulaire()
{
    QFETCH(QString, nom);
    QFETCH(QString, classe);
    QFETCH(QString, parent);
    QFETCH(QRect, geometrie);
    QFETCH(bool, actif);
    QFETCH(int, coche);
    QFETCH(QString, texte);
    QFETCH(QString, bulle);

    MainWindow fenetre;
    // Searches through QObject, not QWidget, for two reasons: the layout is found too, and two
    // objects of different classes with the same name count as a duplicate.
    const QList<QObject *> trouves = fenetre.findChildren<QObject *>(nom);
    // Ni absent ni en double : les slots et les autres tests le trouvent par ce nom.
    QCOMPARE(trouves.size(), 1);
    QObject *objet = trouves.first();

    QCOMPARE(QString::fromLatin1(objet->metaObject()->className()), classe);
    QVERIFY(objet->parent());
    QCOMPARE(objet->parent()->objectName(), parent);

    // A layout is not a QWidget: it has neither tooltip nor checked state, and its row has no
    // geometry. The enabled flag is what remains to compare, and leaving here keeps the cast to
    // QWidget below from failing.
    if (auto *disposition = qobject_cast<QLayout *>(objet)) {
        QCOMPARE(disposition->isEnabled(), actif);
        return;
    }
    auto *controle = qobject_cast<QWidget *>(objet);
    QVERIFY(controle);
    // A default QRect has zero width and height, which is what isNull() tests. Such rows,
    // centralWidget and teDebug among them, leave the place to the layout code.
    if (!geometrie.isNull())
        QCOMPARE(controle->geometry(), geometrie);
    // isEnabled() takes the ancestors into account. A control expected to be active therefore also
    // fails if its group is disabled.
    QCOMPARE(controle->isEnabled(), actif);
    if (coche >= 0) {
        auto *bouton = qobject_cast<QAbstractButton *>(controle);
        QVERIFY(bouton && bouton->isCheckable());
        QCOMPARE(bouton->isChecked(), coche == 1);
    }
    if (!texte.isNull())
        QCOMPARE(texteAffiche(controle), texte);
    QCOMPARE(controle->toolTip(), bulle);
}

// Lists the complete content of each container, where formulaire() looks at objects one at a time.
// An added control goes unnoticed by the table but breaks the list of its container.
void TestFenetre::enfants_data()
{
    QTest::addColumn<QString>("conteneur");
    QTest::addColumn<QStringList>("attendus");

    // Pour le widget central, l'ordre des enfants est celui d'empilement, du dessous au dessus.
    QTest::newRow("centralWidget")
        << "centralWidget"
        << QStringList { "gbAdresse", "gbActions", "gbRTC", "gbMesures", "gbDebug",
               "calendarWidget", "gbConnexionXbee", "groupBox" };
    QTest::newRow("gbAdresse") << "gbAdresse"
                               << QStringList { "sbAdresse", "label", "label_2", "cbDiffusion" };
    QTest::newRow("gbActions") << "gbActions"
                               << QStringList { "cbRelais", "slDimmer", "label_3", "label_4",
                                      "label_5", "label_6", "pbDimmer" };
    QTest::newRow("gbRTC") << "gbRTC"
                           << QStringList { "label_7", "leDate", "label_8", "leHeure", "pbCalendar",
                                  "pbHorloge", "cbEST", "leOffset", "label_12", "pbOffset",
                                  "label_13", "slMax", "pbMax", "label_14", "label_15", "lbMax",
                                  "pbHeure" };
    QTest::newRow("gbMesures") << "gbMesures"
                               << QStringList { "label_9", "label_10", "lbCourant", "lbPuissance",
                                      "pbRaffraichirMesures" };
    QTest::newRow("gbDebug") << "gbDebug" << QStringList { "gridLayoutWidget" };
    // The layout is listed next to the text area because children() returns every QObject child,
    // not just the widgets.
    QTest::newRow("gridLayoutWidget")
        << "gridLayoutWidget" << QStringList { "gridLayout_2", "teDebug" };
    QTest::newRow("gbConnexionXbee")
        << "gbConnexionXbee"
        << QStringList { "label_11", "cbPorts", "pbConnecterXbee", "pbRaffraichirListePorts" };
    QTest::newRow("groupBox") << "groupBox" << QStringList { "rbManuel", "rbAutomatique" };
}

void TestFenetre::enfants()
{
    QFETCH(QString, conteneur);
    QFETCH(QStringList, attendus);

    MainWindow fenetre;
    const QWidget *parent = fenetre.findChild<QWidget *>(conteneur);
    QVERIFY(parent);
    // Dans un groupe, l'ordre de création est aussi l'ordre d'empilement : label_6 couvre
    // label_4 et label_5, lbMax couvre label_14 et label_15.
    QCOMPARE(nomsDesEnfants(parent), attendus);
}

// Checks the frame around the form: identity, size, and the absence of the menus and bars that a
// main window can carry.
void TestFenetre::fenetre()
{
    MainWindow fenetre;
    QCOMPARE(fenetre.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(fenetre.windowTitle(), QStringLiteral("Lanterno Gestion du Segment de Lampadaires"));
    QCOMPARE(fenetre.size(), QSize(701, 561));
    QVERIFY(fenetre.isWindow());
    QVERIFY(!fenetre.parent());
    QCOMPARE(fenetre.centralWidget(), fenetre.findChild<QWidget *>("centralWidget"));
    // menuBar() creates a bar when there is none, so a non-null result would prove nothing.
    // Comparing it with the bar found by name does, since a bar created on demand would not have
    // that name.
    QCOMPARE(fenetre.menuBar(), fenetre.findChild<QMenuBar *>("menuBar"));
    QVERIFY(fenetre.menuBar()->actions().isEmpty());
    // Searched among the children because QMainWindow::statusBar() creates a bar when there is
    // none: calling it would add the very object whose absence is checked.
    QVERIFY(fenetre.findChildren<QStatusBar *>().isEmpty());
    QVERIFY(fenetre.findChildren<QToolBar *>().isEmpty());

    // Le calendrier porte son propre menu des mois ; hors de lui, ni menu ni action.
    const QWidget *calendrier = fenetre.findChild<QCalendarWidget *>("calendarWidget");
    QVERIFY(calendrier);
    // Collected once with all its descendants, so that the loop can leave out the menu and the
    // actions that QCalendarWidget makes for itself.
    const QList<QObject *> duCalendrier = calendrier->findChildren<QObject *>();
    for (QObject *objet : fenetre.findChildren<QObject *>()) {
        if (duCalendrier.contains(objet))
            continue;
        QVERIFY2(!qobject_cast<QMenu *>(objet) && !qobject_cast<QAction *>(objet),
            qPrintable(objet->objectName()));
    }
}

void TestFenetre::calendrierAuDessusDuJournal()
{
    MainWindow fenetre;
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    auto *calendrier = fenetre.findChild<QCalendarWidget *>("calendarWidget");
    auto *journal = fenetre.findChild<QGroupBox *>("gbDebug");
    QVERIFY(calendrier && journal);
    // The calendar is hidden at start and childAt() ignores hidden widgets, so without this call
    // the point would fall on the journal.
    calendrier->show();

    // Un point commun aux deux : c'est le calendrier qui doit le recevoir.
    const QPoint commun(500, 300);
    // Guards the choice of the point. With the table's places, the calendar covers x 350 to 685
    // and y 240 to 442, and the journal x 350 to 690 and y 170 to 530, so (500, 300) is in both.
    // If either moved away, the hit test below would no longer prove anything about stacking.
    QVERIFY(calendrier->geometry().contains(commun) && journal->geometry().contains(commun));
    // childAt() returns the deepest widget under the point, usually a part inside the calendar and
    // not the calendar itself; hence the ancestor test that follows.
    QWidget *touche = fenetre.centralWidget()->childAt(commun);
    QVERIFY(touche);
    QVERIFY2(touche == calendrier || calendrier->isAncestorOf(touche),
        "le calendrier montré doit couvrir le groupe du journal");
}

void TestFenetre::bornes_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("depart");

    QTest::newRow("adresse") << "sbAdresse" << 1 << 100 << 1;
    QTest::newRow("variateur") << "slDimmer" << 0 << 100 << 0;
    QTest::newRow("intensité max") << "slMax" << 20 << 100 << 20;
}

// Goes through properties by name because a spin box and a slider share no base class offering
// minimum, maximum and value. One body then serves all three rows.
void TestFenetre::bornes()
{
    QFETCH(QString, nom);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, depart);

    MainWindow fenetre;
    QWidget *controle = fenetre.findChild<QWidget *>(nom);
    QVERIFY(controle);
    QCOMPARE(controle->property("minimum").toInt(), minimum);
    QCOMPARE(controle->property("maximum").toInt(), maximum);
    QCOMPARE(controle->property("value").toInt(), depart);

    // Hors bornes, la valeur s'arrête aux bornes : l'adresse 0 n'est jamais atteinte ainsi.
    controle->setProperty("value", minimum - 1);
    // The values tried are 0 for the address, -1 for slDimmer and 19 for slMax; they come back as
    // 1, 0 and 20.
    QCOMPARE(controle->property("value").toInt(), minimum);
    // All three maxima are 100, so 101 is tried each time and 100 is expected back.
    controle->setProperty("value", maximum + 1);
    QCOMPARE(controle->property("value").toInt(), maximum);
}

// The column "avant" is the text expected both at start and on return to the minimum. One value is
// enough because each slider starts at its minimum: "0" for slDimmer and "20" for slMax.
void TestFenetre::echos_data()
{
    QTest::addColumn<QString>("curseur");
    QTest::addColumn<QString>("etiquette");
    QTest::addColumn<QString>("avant");
    QTest::addColumn<int>("valeur");
    QTest::addColumn<QString>("apres");

    QTest::newRow("variateur à 42") << "slDimmer"
                                    << "label_6"
                                    << "0" << 42 << "42";
    // 250 is clamped by the slider before it announces its value, so the label must read "100". An
    // echo of the requested number instead of the slider's own value would show "250".
    QTest::newRow("variateur au-delà de 100") << "slDimmer"
                                              << "label_6"
                                              << "0" << 250 << "100";
    QTest::newRow("intensité à 57") << "slMax"
                                    << "lbMax"
                                    << "20" << 57 << "57";
    QTest::newRow("intensité au-delà de 100") << "slMax"
                                              << "lbMax"
                                              << "20" << 101 << "100";
}

void TestFenetre::echos()
{
    QFETCH(QString, curseur);
    QFETCH(QString, etiquette);
    QFETCH(QString, avant);
    QFETCH(int, valeur);
    QFETCH(QString, apres);

    MainWindow fenetre;
    auto *glissiere = fenetre.findChild<QSlider *>(curseur);
    auto *echo = fenetre.findChild<QLabel *>(etiquette);
    QVERIFY(glissiere && echo);
    // Checked before the slider moves: valueChanged is emitted only on a change, so the starting
    // text has to be there already without a signal.
    QCOMPARE(echo->text(), avant);

    glissiere->setValue(valeur);
    QCOMPARE(echo->text(), apres);

    // Retour au minimum : l'écho suit chaque changement, pas seulement le premier.
    glissiere->setValue(glissiere->minimum());
    QCOMPARE(echo->text(), avant);
}

void TestFenetre::radiosExclusifs()
{
    MainWindow fenetre;
    auto *manuel = fenetre.findChild<QRadioButton *>("rbManuel");
    auto *automatique = fenetre.findChild<QRadioButton *>("rbAutomatique");
    QVERIFY(manuel && automatique);

    // rbAutomatique is the one checked at start, so beginning with rbManuel makes a real change.
    // In the other order, the first step would do nothing and prove nothing.
    manuel->setChecked(true);
    QVERIFY(manuel->isChecked());
    QVERIFY(!automatique->isChecked());
    automatique->setChecked(true);
    QVERIFY(automatique->isChecked());
    QVERIFY(!manuel->isChecked());
}

// Covers properties that have no column in the table because they concern few controls.
void TestFenetre::proprietesParticulieres()
{
    MainWindow fenetre;
    auto *echoVariateur = fenetre.findChild<QLabel *>("label_6");
    auto *echoMax = fenetre.findChild<QLabel *>("lbMax");
    auto *minimumVariateur = fenetre.findChild<QLabel *>("label_4");
    auto *decalage = fenetre.findChild<QLabel *>("label_12");
    auto *variateur = fenetre.findChild<QSlider *>("slDimmer");
    auto *intensite = fenetre.findChild<QSlider *>("slMax");
    auto *ports = fenetre.findChild<QComboBox *>("cbPorts");
    QVERIFY(echoVariateur && echoMax && minimumVariateur && decalage && variateur && intensite
        && ports);

    QCOMPARE(echoVariateur->alignment(), Qt::Alignment(Qt::AlignCenter));
    QCOMPARE(echoMax->alignment(), Qt::Alignment(Qt::AlignCenter));
    // The default is taken from a fresh QLabel, so the check says "left untouched" without writing
    // Qt's default value into the test.
    QCOMPARE(minimumVariateur->alignment(), QLabel().alignment());
    QCOMPARE(decalage->contextMenuPolicy(), Qt::DefaultContextMenu);
    QCOMPARE(variateur->orientation(), Qt::Horizontal);
    QCOMPARE(intensite->orientation(), Qt::Horizontal);
    QVERIFY(!ports->isEditable());
}

// Separates three things that are easy to confuse: the font asked for, the attributes set
// explicitly, and the font the system really supplies.
void TestFenetre::polices()
{
    MainWindow fenetre;
    auto *offset = fenetre.findChild<QLineEdit *>("leOffset");
    auto *journal = fenetre.findChild<QTextEdit *>("teDebug");
    QVERIFY(offset && journal);

    // Seule la taille est demandée pour leOffset ; le reste suit la police héritée.
    const QFont policeOffset = offset->font();
    QCOMPARE(policeOffset.pointSize(), 11);
    // resolve() is a bit mask of the attributes set on this widget itself. Equality with the size
    // bit alone shows that family, weight and the others still come from the parent; setting a
    // whole QFont would raise more bits.
    QCOMPARE(policeOffset.resolve(), uint(QFont::SizeResolved));

    // La famille est celle demandée, pas celle que le système a pu lui substituer.
    const QFont policeJournal = journal->font();
    QCOMPARE(policeJournal.family(), QStringLiteral("Source Code Pro"));
    QCOMPARE(policeJournal.pointSize(), 8);
    QVERIFY(!policeJournal.italic());
    // Pas de famille de repli, mais l'indication « chasse fixe » pour le cas où elle manque.
    QCOMPARE(policeJournal.resolve(),
        uint(QFont::FamilyResolved | QFont::SizeResolved | QFont::StyleResolved
            | QFont::StyleHintResolved | QFont::StyleStrategyResolved));
    QCOMPARE(policeJournal.styleHint(), QFont::Monospace);
    // Ce programme de test écarte « Source Code Pro » (initMain) : la police que le journal
    // reçoit vraiment est celle de repli, et les trames s'y alignent. On mesure ce que voit
    // l'opérateur, l'avance des glyphes : fontconfig ne dit pas la chasse de toutes les polices
    // à chasse fixe (Noto Sans Mono), QFontInfo::fixedPitch() n'en sait donc rien.
    QVERIFY2(!QFontDatabase().families().contains(QStringLiteral("Source Code Pro")),
        "la police devait être écartée");
    // QFont keeps returning the requested name, while QFontInfo names the font matched by the
    // system, which is the one being measured below.
    const QString recue = QFontInfo(policeJournal).family();
    // Lu par scripts/tester-polices.sh, qui vérifie que chaque jeu de polices a pris.
    qInfo("police du journal : %s", qPrintable(recue));
    const QFontMetrics mesures = journal->fontMetrics();
    const int avance = mesures.horizontalAdvance(QLatin1Char('0'));
    // Without this guard, a font whose glyphs all had zero advance would pass the equality test in
    // the loop.
    QVERIFY2(avance > 0, qPrintable(recue));
    // The set mixes narrow glyphs (i, l, the point, the bar) with wide ones (W, M, m). A
    // proportional font gives these different advances and fails on the first that differs from
    // "0".
    for (const QChar glyphe : QStringLiteral("iWl;M. |m#")) {
        QVERIFY2(mesures.horizontalAdvance(glyphe) == avance,
            qPrintable(QStringLiteral("%1 : « %2 » avance de %3 px, « 0 » de %4 px")
                           .arg(recue, glyphe)
                           .arg(mesures.horizontalAdvance(glyphe))
                           .arg(avance)));
    }
}

void TestFenetre::calendrierEnFrancais()
{
    // La langue par défaut de Raspberry Pi OS : seul le calendrier passe au français.
    const QLocale avant;
    // QWidget takes the default locale when it is constructed, so the change has to come before
    // the window. The previous locale is restored right after, ahead of the checks: a failed one
    // returns immediately and would otherwise leave English to the tests that follow.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    MainWindow fenetre;
    QLocale::setDefault(avant);
    auto *calendrier = fenetre.findChild<QCalendarWidget *>("calendarWidget");
    QVERIFY(calendrier);
    QCOMPARE(fenetre.locale().language(), QLocale::English);

    const QLocale francais(QLocale::French, QLocale::France);
    QCOMPARE(calendrier->locale(), francais);
    QCOMPARE(calendrier->firstDayOfWeek(), Qt::Monday);
    // A fixed page makes the expected month independent of the day the test runs: month 1 must be
    // shown under its French name.
    calendrier->setCurrentPage(2024, 1);
    // These two object names belong to the inside of QCalendarWidget and are not part of its
    // public interface, so the pointers are verified before use.
    auto *mois = calendrier->findChild<QToolButton *>("qt_calendar_monthbutton");
    QVERIFY(mois);
    QCOMPARE(mois->text(), francais.standaloneMonthName(1));
    // La première ligne de la grille porte les noms des jours, lundi en tête.
    auto *grille = calendrier->findChild<QTableView *>("qt_calendar_calendarview");
    QVERIFY(grille && grille->model());
    QStringList jours;
    for (int colonne = 0; colonne < grille->model()->columnCount(); ++colonne) {
        // Empty header cells, such as the corner above the week numbers, are skipped. What remains
        // must be the seven day names, whether or not that column is present.
        const QString jour = grille->model()->index(0, colonne).data().toString();
        if (!jour.isEmpty())
            jours.append(jour);
    }
    QCOMPARE(jours.size(), 7);
    QCOMPARE(jours.first(), francais.dayName(Qt::Monday, QLocale::ShortFormat));
    QCOMPARE(jours.last(), francais.dayName(Qt::Sunday, QLocale::ShortFormat));
}

// With one item, no margins and no alignment, the journal fills its support entirely.
// redimensionnement() relies on this when it expects 321 x 321 for the text area, the size of
// gridLayoutWidget.
void TestFenetre::grilleDuJournal()
{
    MainWindow fenetre;
    auto *support = fenetre.findChild<QWidget *>("gridLayoutWidget");
    auto *grille = fenetre.findChild<QGridLayout *>("gridLayout_2");
    auto *journal = fenetre.findChild<QTextEdit *>("teDebug");
    QVERIFY(support && grille && journal);

    QCOMPARE(support->layout(), grille);
    QCOMPARE(grille->horizontalSpacing(), 6);
    QCOMPARE(grille->verticalSpacing(), 6);
    QCOMPARE(grille->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(grille->count(), 1);
    QCOMPARE(grille->itemAtPosition(0, 0)->widget(), journal);
    // Starting at -1, a value no valid cell can have, means an output left unwritten cannot pass
    // for row 0 or column 0.
    int ligne = -1, colonne = -1, lignes = -1, colonnes = -1;
    grille->getItemPosition(0, &ligne, &colonne, &lignes, &colonnes);
    QCOMPARE(ligne, 0);
    QCOMPARE(colonne, 0);
    QCOMPARE(lignes, 1);
    QCOMPARE(colonnes, 1);
    // No alignment flag means the widget stretches over the whole cell; with one, it would shrink
    // to its size hint.
    QCOMPARE(grille->itemAt(0)->alignment(), Qt::Alignment());
}

// The window is made larger, then smaller than its 701 x 561 design. The controls have to keep
// their places in both cases, cut off by the edge if need be.
void TestFenetre::redimensionnement()
{
    MainWindow fenetre;
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    auto *journal = fenetre.findChild<QTextEdit *>("teDebug");
    QVERIFY(journal);

    for (const QSize taille : { QSize(1000, 750), QSize(400, 300) }) {
        fenetre.resize(taille);
        // The window system applies a resize in its own time, so the size is awaited. Comparing
        // geometries earlier could pass simply because nothing had changed yet.
        QTRY_COMPARE(fenetre.size(), taille);
        QCoreApplication::processEvents();
        for (const Objet &o : kObjets) {
            // La barre de menus suit la largeur de la fenêtre, comme Qt le veut.
            if (o.geometrie.isNull() || qstrcmp(o.nom, "menuBar") == 0)
                continue;
            const QWidget *controle = fenetre.findChild<QWidget *>(o.nom);
            QVERIFY(controle);
            QVERIFY2(controle->geometry() == o.geometrie,
                qPrintable(QStringLiteral("%1 a bougé").arg(QString::fromUtf8(o.nom))));
        }
        // The table gives teDebug no geometry, so the loop passes over it. Its place is compared
        // here, where the window has been shown and the grid has been applied.
        QCOMPARE(journal->geometry(), QRect(0, 0, 321, 321));
    }
}

void TestFenetre::etatAuDemarrage()
{
    MainWindow fenetre;
    auto *calendrier = fenetre.findChild<QCalendarWidget *>("calendarWidget");
    auto *journal = fenetre.findChild<QTextEdit *>("teDebug");
    QVERIFY(calendrier && journal);

    // isHidden() is used before show() because isVisible() is false for each child of a window not
    // yet shown. It tells a calendar hidden explicitly from one merely waiting for its parent.
    // After show(), isVisible() becomes meaningful.
    QVERIFY(calendrier->isHidden());
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    QVERIFY(!calendrier->isVisible());

    QVERIFY(journal->toPlainText().isEmpty());
    QVERIFY(!journal->isReadOnly());
    const QColor fond(240, 240, 255);
    // A palette holds a separate brush for each group. Set for the active one alone, the
    // background would change colour when the window lost focus or the journal was disabled.
    for (const QPalette::ColorGroup groupe :
        { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        const QBrush brosse = journal->palette().brush(groupe, QPalette::Base);
        // Three conditions, since the colour alone is not enough: a transparent colour or a
        // patterned brush with the same red, green and blue would look different on screen.
        QVERIFY2(brosse.color() == fond && brosse.color().alpha() == 255
                && brosse.style() == Qt::SolidPattern,
            qPrintable(QStringLiteral("groupe %1 : %2, motif %3")
                           .arg(int(groupe))
                           .arg(brosse.color().name(QColor::HexArgb))
                           .arg(int(brosse.style()))));
    }
}

void TestFenetre::dateEtHeureDuDemarrage()
{
    QDateTime avant = QDateTime::currentDateTime();
    // The fields show whole seconds, so the lower limit loses its milliseconds. Otherwise a window
    // built at 10:00:00.700 would show 10:00:00 and seem older than the moment before its
    // construction.
    avant.setTime(QTime(avant.time().hour(), avant.time().minute(), avant.time().second()));
    MainWindow fenetre;
    const QDateTime apres = QDateTime::currentDateTime();

    auto *date = fenetre.findChild<QLineEdit *>("leDate");
    auto *heure = fenetre.findChild<QLineEdit *>("leHeure");
    QVERIFY(date && heure);
    // The shape is checked before the parsing, so that a wrong format is reported with the text
    // found and not as an invalid date.
    QVERIFY2(QRegularExpression("^\\d{4}-\\d{2}-\\d{2}$").match(date->text()).hasMatch(),
        qPrintable(date->text()));
    QVERIFY2(QRegularExpression("^\\d{2}:\\d{2}:\\d{2}$").match(heure->text()).hasMatch(),
        qPrintable(heure->text()));

    // Date and time are joined before comparison, which makes a run across midnight work: each
    // field compared alone could appear to go backwards.
    const QDateTime lue(QDate::fromString(date->text(), "yyyy-MM-dd"),
        QTime::fromString(heure->text(), "hh:mm:ss"));
    QVERIFY(lue.isValid());
    // Two seconds are allowed on either side. With construction between 10:00:00 and 10:00:00.800,
    // a reading from 09:59:58 to 10:00:02 is accepted.
    QVERIFY2(lue >= avant.addSecs(-2) && lue <= apres.addSecs(2),
        qPrintable(lue.toString(Qt::ISODate) + " hors de " + avant.toString(Qt::ISODate) + " / "
            + apres.toString(Qt::ISODate)));
}

// Checks how the validators are set up; validation() checks what they answer.
void TestFenetre::valideurs()
{
    MainWindow fenetre;
    auto *heure = fenetre.findChild<QLineEdit *>("leHeure");
    auto *offset = fenetre.findChild<QLineEdit *>("leOffset");
    QVERIFY(heure && offset);

    const auto *valideurHeure = qobject_cast<const QRegExpValidator *>(heure->validator());
    QVERIFY2(valideurHeure, "leHeure doit porter un QRegExpValidator");
    // Owned by the window, the validator is deleted with it, and the line edit refers to it
    // without owning it.
    QCOMPARE(valideurHeure->parent(), &fenetre);
    // Compared as text, so an equivalent rewrite of the expression fails too. The hours are 00 to
    // 19 through the first branch and 20 to 23 through the second; minutes and seconds stop at 59.
    QCOMPARE(valideurHeure->regExp().pattern(),
        QStringLiteral("(([0-1][0-9])|([2][0-3])):([0-5][0-9]):([0-5][0-9])"));
    QCOMPARE(valideurHeure->regExp().caseSensitivity(), Qt::CaseSensitive);
    QCOMPARE(valideurHeure->regExp().patternSyntax(), QRegExp::RegExp);
    // Qt ne rend le caractère de blanc du masque que s'il diffère de l'espace par défaut.
    QCOMPARE(heure->inputMask(), QStringLiteral("00:00:00"));
    // hasAcceptableInput() takes both the mask and the validator into account, so the time filled
    // in at start must satisfy the two together.
    QVERIFY2(heure->hasAcceptableInput(), qPrintable(heure->text()));

    const auto *valideurOffset = qobject_cast<const QIntValidator *>(offset->validator());
    QVERIFY2(valideurOffset, "leOffset doit porter un QIntValidator");
    QCOMPARE(valideurOffset->parent(), &fenetre);
    // Both limits are inclusive: the rows of validation_data() accept 10 and 120, and refuse 9 and
    // 121.
    QCOMPARE(valideurOffset->bottom(), 10);
    QCOMPARE(valideurOffset->top(), 120);
    QVERIFY(offset->hasAcceptableInput());
}

void TestFenetre::validation_data()
{
    QTest::addColumn<QString>("champ");
    QTest::addColumn<QString>("texte");
    QTest::addColumn<bool>("acceptable");
    // A validator has three answers, not two: a text that is not acceptable may still be an
    // unfinished entry. This column says whether the stronger answer, Invalid, is required.
    QTest::addColumn<bool>("invalide");

    QTest::newRow("minuit") << "leHeure"
                            << "00:00:00" << true << false;
    QTest::newRow("dernière seconde") << "leHeure"
                                      << "23:59:59" << true << false;
    QTest::newRow("heure 24") << "leHeure"
                              << "24:00:00" << false << true;
    QTest::newRow("minute 60") << "leHeure"
                               << "12:60:00" << false << true;
    QTest::newRow("décalage 10") << "leOffset"
                                 << "10" << true << false;
    QTest::newRow("décalage 30") << "leOffset"
                                 << "30" << true << false;
    QTest::newRow("décalage 120") << "leOffset"
                                  << "120" << true << false;
    // Refused without requiring Invalid: a lone "9" could be the beginning of "90", which lies
    // within the limits. For this row and the next, the test asks no more than that the text is
    // not acceptable.
    QTest::newRow("décalage 9") << "leOffset"
                                << "9" << false << false;
    QTest::newRow("décalage 121") << "leOffset"
                                  << "121" << false << false;
}

void TestFenetre::validation()
{
    QFETCH(QString, champ);
    QFETCH(QString, texte);
    QFETCH(bool, acceptable);
    QFETCH(bool, invalide);

    MainWindow fenetre;
    auto *edition = fenetre.findChild<QLineEdit *>(champ);
    QVERIFY(edition && edition->validator());
    int position = 0;
    // The validator is called directly, without the line edit, so the input mask plays no part.
    // validate() takes its text and position by reference and may modify them, which is why both
    // are local variables.
    const QValidator::State etat = edition->validator()->validate(texte, position);
    QCOMPARE(etat == QValidator::Acceptable, acceptable);
    if (invalide)
        QCOMPARE(etat, QValidator::Invalid);
}

// Fixes what moc generated for the window: slots only, with no signal, property, enumerator, class
// information or invokable constructor.
void TestFenetre::metaObjet()
{
    const QMetaObject &meta = MainWindow::staticMetaObject;
    QCOMPARE(QString::fromLatin1(meta.className()), QStringLiteral("MainWindow"));
    QCOMPARE(meta.superClass(), &QMainWindow::staticMetaObject);
    // methodCount() includes the inherited methods and methodOffset() is their number, so the
    // difference is what the class itself declares. The 16 match the list in tableDesSlots_data();
    // a new slot requires both to be updated.
    QCOMPARE(meta.methodCount() - meta.methodOffset(), 16);
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        QVERIFY2(meta.method(i).methodType() == QMetaMethod::Slot,
            meta.method(i).methodSignature().constData());
    // A count equal to its offset means that the class adds nothing to what it inherits.
    QCOMPARE(meta.propertyCount(), meta.propertyOffset());
    QCOMPARE(meta.enumeratorCount(), meta.enumeratorOffset());
    QCOMPARE(meta.classInfoCount(), meta.classInfoOffset());
    QCOMPARE(meta.constructorCount(), 0);
}

void TestFenetre::tableDesSlots_data()
{
    QTest::addColumn<int>("indice");
    QTest::addColumn<QByteArray>("signature");

    // The order matters: each position is the local index of the slot, which follows the order of
    // declaration. Moving one declaration shifts the following rows. The signatures are in Qt's
    // normalised form, without spaces or parameter names, and with a constant reference reduced to
    // its type.
    const char *const signatures[] = {
        "on_pbCalendar_clicked()",
        "on_pbRaffraichirMesures_clicked()",
        "on_pbConnecterXbee_clicked()",
        "on_erreur(QSerialPort::SerialPortError)",
        "on_recevoirDataDuPeriph(QByteArray)",
        "on_cbRelais_stateChanged(int)",
        "on_sbAdresse_valueChanged(int)",
        "on_cbDiffusion_stateChanged(int)",
        "on_pbDimmer_clicked()",
        "on_rbAutomatique_toggled(bool)",
        "on_pbHorloge_clicked()",
        "on_pbOffset_clicked()",
        "on_pbMax_clicked()",
        "on_cbEST_stateChanged(int)",
        "on_pbHeure_clicked()",
        "on_pbRaffraichirListePorts_clicked()",
    };
    int indice = 0;
    for (const char *signature : signatures) {
        QTest::newRow(signature) << indice << QByteArray(signature);
        ++indice;
    }
}

void TestFenetre::tableDesSlots()
{
    QFETCH(int, indice);
    QFETCH(QByteArray, signature);

    const QMetaObject &meta = MainWindow::staticMetaObject;
    // An index beyond the end gives an invalid QMetaMethod, so a missing slot is reported here and
    // not as an empty signature.
    QVERIFY(meta.methodOffset() + indice < meta.methodCount());
    const QMetaMethod methode = meta.method(meta.methodOffset() + indice);
    QCOMPARE(methode.methodSignature(), signature);
    QCOMPARE(methode.methodType(), QMetaMethod::Slot);
    // Private slots remain reachable by name, because the connection goes through the meta-object
    // and not through C++ access rules.
    QCOMPARE(methode.access(), QMetaMethod::Private);
    QCOMPARE(methode.returnType(), int(QMetaType::Void));
}

void TestFenetre::connexionsParNom()
{
    // Qt décrit chaque connexion faite par les noms dans cette catégorie : on la lit pendant la
    // construction pour savoir quel contrôle atteint quel slot.
    gConnexions.clear();
    // Debug output of this category is not on by default; without the rule, the list would stay
    // empty and each expected pair would be missing.
    QLoggingCategory::setFilterRules(QStringLiteral("%1.debug=true").arg(kCategorieNoms));
    const QtMessageHandler precedent = qInstallMessageHandler(capturerConnexion);
    {
        // The block ends the window's life before the old handler returns, so what its destruction
        // might log is kept out of the test output as well.
        MainWindow fenetre;
    }
    // Handler and filter are restored before the first check: a failure below leaves the function,
    // and the following tests must find their messages again.
    qInstallMessageHandler(precedent);
    QLoggingCategory::setFilterRules(QString());

    // Captures the object name of the sender and the slot name after "MainWindow::". The
    // parameters in between are ignored; tableDesSlots() already checks the signatures.
    const QRegularExpression motif("^QObject::connect\\((\\w+), .*&MainWindow::(\\w+)\\)+;$");
    QStringList paires;
    for (const QString &message : qAsConst(gConnexions)) {
        const QRegularExpressionMatch trouve = motif.match(message);
        // A message the pattern cannot read is a failure, not a line to skip; skipped, it would
        // hide a connection.
        QVERIFY2(trouve.hasMatch(), qPrintable(message));
        paires.append(trouve.captured(1) + " -> " + trouve.captured(2));
    }
    // Both lists are sorted, so the order of connection is free. Duplicates remain, and a control
    // connected twice to its slot, which would run it twice per click, makes the lists differ.
    paires.sort();

    // on_erreur et on_recevoirDataDuPeriph ne trouvent aucun partenaire dans le formulaire.
    QStringList attendues;
    // arg() replaces both %1 at once: "pbDimmer" gives "pbDimmer -> on_pbDimmer_clicked". The nine
    // buttons, three checkboxes, the spin box and the radio button make 14 pairs, which is the 16
    // slots less the two without a partner.
    for (const char *controle :
        { "pbCalendar", "pbHeure", "pbRaffraichirMesures", "pbConnecterXbee",
            "pbRaffraichirListePorts", "pbDimmer", "pbHorloge", "pbOffset", "pbMax" })
        attendues.append(QStringLiteral("%1 -> on_%1_clicked").arg(QLatin1String(controle)));
    for (const char *controle : { "cbRelais", "cbDiffusion", "cbEST" })
        attendues.append(QStringLiteral("%1 -> on_%1_stateChanged").arg(QLatin1String(controle)));
    attendues.append("sbAdresse -> on_sbAdresse_valueChanged");
    attendues.append("rbAutomatique -> on_rbAutomatique_toggled");
    attendues.sort();
    QCOMPARE(paires, attendues);
}

void TestFenetre::listeDesPortsAuDemarrage()
{
    // Listed just before the window is built, to keep short the interval in which a port could
    // appear or vanish. The test also holds on a machine without ports: the list is empty and the
    // index is -1.
    const QStringList presents = nomsDesPortsPresents();
    MainWindow fenetre;
    auto *ports = fenetre.findChild<QComboBox *>("cbPorts");
    QVERIFY(ports);
    QCOMPARE(elementsDe(ports), presents);
    QCOMPARE(ports->currentIndex(), presents.isEmpty() ? -1 : 0);
}

void TestFenetre::raffraichirListeDesPorts()
{
    MainWindow fenetre;
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    auto *ports = fenetre.findChild<QComboBox *>("cbPorts");
    auto *raffraichir = fenetre.findChild<QPushButton *>("pbRaffraichirListePorts");
    QVERIFY(ports && raffraichir);

    // Des ports disparus depuis la dernière liste, dont un choisi par l'opérateur.
    ports->addItems({ "ttyDisparu0", "ttyDisparu1" });
    // Selecting the last of the invented names puts the index away from 0, so the check after the
    // click can tell a reset selection from one that never moved.
    ports->setCurrentIndex(ports->count() - 1);

    // A click on the button, not a direct call to the slot, also exercises the connection by name.
    // The slot runs within the click, so the list can be read on the next line without waiting.
    QTest::mouseClick(raffraichir, Qt::LeftButton);
    const QStringList presents = nomsDesPortsPresents();
    QCOMPARE(elementsDe(ports), presents);
    QCOMPARE(ports->currentIndex(), presents.isEmpty() ? -1 : 0);

    // Le choix de l'opérateur ne survit pas à une nouvelle liste.
    if (ports->count() > 1) {
        // With a single port, the last entry is also the first and nothing could be concluded,
        // hence the condition. With two or more, the index leaves 0 and must return there, this
        // time with names that are still present.
        ports->setCurrentIndex(ports->count() - 1);
        QTest::mouseClick(raffraichir, Qt::LeftButton);
        QCOMPARE(elementsDe(ports), nomsDesPortsPresents());
        QCOMPARE(ports->currentIndex(), 0);
    }
}

// Expands to a main() that calls initMain(), creates the QApplication and then runs the tests. The
// moc file is included afterwards because the class is defined in this source and its generated
// code needs the full definition.
QTEST_MAIN(TestFenetre)
#include "tst_fenetre.moc"
