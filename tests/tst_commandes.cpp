// Les ordres aux lampadaires et leurs réponses, de bout en bout : la vraie fenêtre, le vrai port
// série sur un pseudo-terminal, et les octets tels que le lampadaire les reçoit.

#include "console.h"
#include "pseudoterminal.h"
#include "trame.h"
#include "tramesattendues.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>

#include <ctime>
#include <time.h>

// Plays both ends of the serial line: the operator acting on a real Console window, and the lamp
// listening and answering on a pseudo-terminal. init opens and connects a fresh window for each
// data row and cleanup destroys it, so what could leak from one row to the next is the process's
// TZ variable, which cleanup restores. A test moves controls by object name, then compares the
// bytes received, the journal lines added and the texts displayed with what the row expects. The
// helpers fail through QTest macros, which return only from the helper itself, so callers look at
// currentTestFailed before going on.
class TestCommandes : public QObject
{
    Q_OBJECT

private slots:
    // QTest recognises these three names: initTestCase runs once before the tests, init before and
    // cleanup after each data row. The other private slots are the tests themselves.
    void initTestCase();
    void init();
    void cleanup();

    // A slot whose name ends in _data is not a test: it fills the table for the slot of the same
    // name, which then runs once per row. A test without such a table, like calendrier, runs once.
    void commandes_data();
    void commandes();
    void horloge_data();
    void horloge();
    void horlogeInvalide_data();
    void horlogeInvalide();
    void calendrier();
    void boutonHeure();
    void heureApresMinuit_data();
    void heureApresMinuit();
    void reponses_data();
    void reponses();
    void allerRetour();
    void accordAvecLesLampadaires_data();
    void accordAvecLesLampadaires();
    void adresseInachevee_data();
    void adresseInachevee();

private:
    // These helpers are plain methods, not slots; declared among the slots above, those without
    // arguments would be run as tests.
    void ouvrirFenetre();
    void connecter();
    void agir(const QString &etape);
    void changerFuseau(const QByteArray &fuseau);
    bool rienNePart(int delaiMs = 200);

    // Both objects are owned here through raw pointers. Console is connected to this terminal, so
    // it is deleted first in ouvrirFenetre and in cleanup.
    PseudoTerminal *mLampadaire = nullptr;
    Console *mConsole = nullptr;
    // TZ as it was before the tests, with a separate flag because qgetenv returns an empty array
    // both for an empty variable and for an absent one, and the two do not mean the same zone to
    // the C library.
    QByteArray mFuseauInitial;
    bool mFuseauDefini = false;
};

void TestCommandes::initTestCase()
{
    // Must be read before the first changerFuseau, hence here and not in init, which runs again
    // for each row.
    mFuseauDefini = qEnvironmentVariableIsSet("TZ");
    mFuseauInitial = qgetenv("TZ");
}

// Une fenêtre neuve par test, connectée : l'adresse, l'ordre et les cases repartent de leur état
// initial.
void TestCommandes::init()
{
    // A failed QVERIFY inside ouvrirFenetre leaves only that method, so the result is looked up
    // before connecting to a window or terminal that may not be usable.
    ouvrirFenetre();
    if (!QTest::currentTestFailed())
        connecter();
}

// Une fenêtre neuve et son lampadaire, à la place des précédents, avant toute connexion.
void TestCommandes::ouvrirFenetre()
{
    delete mConsole;
    delete mLampadaire;
    mLampadaire = new PseudoTerminal;
    // The terminal is checked before a window is built on it, so a machine without a usable
    // pseudo-terminal fails here and not later as a missing frame.
    QVERIFY(mLampadaire->estValide());
    mConsole = new Console;
    mConsole->fenetre.show();
    // The tests use real mouse clicks and visibility checks, so the window has to be on screen
    // before any of them.
    QVERIFY(QTest::qWaitForWindowExposed(&mConsole->fenetre));
}

// Runs after each row, failed or not, so a row that stopped halfway still gives back its window,
// its terminal and its time zone.
void TestCommandes::cleanup()
{
    delete mConsole;
    // Reset to null because the next ouvrirFenetre deletes both pointers again before replacing
    // them; deleting null does nothing.
    mConsole = nullptr;
    delete mLampadaire;
    mLampadaire = nullptr;
    if (mFuseauDefini)
        qputenv("TZ", mFuseauInitial);
    else
        qunsetenv("TZ");
    // The C library keeps the zone it last read; without tzset, localtime_r could go on using the
    // zone of the row just finished.
    tzset();
}

void TestCommandes::connecter()
{
    // On failure the message is the console's own state text, which tells more than a bare false.
    QVERIFY2(mConsole->connecter(*mLampadaire), qPrintable(mConsole->etat()));
}

// Une étape : "nom" clique le bouton, "nom=valeur" règle la case, le curseur, la boîte ou le champ.
void TestCommandes::agir(const QString &etape)
{
    // Cuts at the first equals sign, so "leOffset=" gives the name leOffset and an empty value,
    // which clears the field, while "pbOffset" has no sign and means a click.
    const int egal = etape.indexOf('=');
    const QString nom = egal < 0 ? etape : etape.left(egal);
    const QString valeur = etape.mid(egal + 1);
    QWidget *widget = mConsole->fenetre.findChild<QWidget *>(nom);
    QVERIFY2(widget, qPrintable("contrôle introuvable : " + nom));
    // Setters such as setValue and setText also work on a disabled control. This check keeps a
    // step from doing what the operator could not do.
    QVERIFY2(widget->isEnabled(), qPrintable("l'opérateur ne peut pas se servir de " + nom));

    if (egal < 0) {
        // A mouse click without a position aims at the centre of the widget, which can lie outside
        // the part of a radio button that reacts; click() does not depend on the layout. Push
        // buttons react over their surface and get the real mouse event.
        if (auto *radio = qobject_cast<QRadioButton *>(widget))
            radio->click();
        else if (auto *bouton = qobject_cast<QPushButton *>(widget))
            QTest::mouseClick(bouton, Qt::LeftButton);
        else
            QFAIL(qPrintable("pas un bouton : " + nom));
    } else if (auto *caseACocher = qobject_cast<QCheckBox *>(widget)) {
        // The number is Qt's check state: 0 unchecked, 1 partially checked, 2 checked. Setting the
        // state already in place emits no change signal.
        caseACocher->setCheckState(Qt::CheckState(valeur.toInt()));
    } else if (auto *boite = qobject_cast<QSpinBox *>(widget)) {
        boite->setValue(valeur.toInt());
        // setValue silently brings a value back into the box's range. The comparison turns a step
        // outside it into a failure; otherwise the row would go on with another address than the
        // one written.
        QCOMPARE(boite->value(), valeur.toInt());
    } else if (auto *curseur = qobject_cast<QSlider *>(widget)) {
        curseur->setValue(valeur.toInt());
        // Same guard as for the spin box: a slider clamps too, and the frame would then carry a
        // level the row did not ask for.
        QCOMPARE(curseur->value(), valeur.toInt());
    } else if (auto *champ = qobject_cast<QLineEdit *>(widget)) {
        // setText puts the text in place without refusing what a validator would reject at the
        // keyboard, which is how rows such as "leOffset=abc" reach the button.
        champ->setText(valeur);
    } else {
        // A step naming an unsupported kind of control fails instead of being skipped, otherwise
        // the row would pass without having done anything.
        QFAIL(qPrintable("contrôle non pris en charge : " + nom));
    }
}

void TestCommandes::changerFuseau(const QByteArray &fuseau)
{
    // The window was already opened by init under the previous zone, so the change bears on what
    // the console computes from here on.
    qputenv("TZ", fuseau);
    tzset();
    // Sans ce contrôle, un fuseau ignoré ferait passer chaque ligne pour rien.
    const QHash<QByteArray, int> decalages { { "UTC", 0 }, { "Europe/Paris", 3600 },
        { "America/New_York", -18000 }, { "Asia/Kolkata", 19800 } };
    // A zone missing from the table would get the default value 0, exactly the offset of a zone
    // the system ignored, and the next comparison would pass. A new zone therefore needs an entry
    // above.
    QVERIFY2(decalages.contains(fuseau), fuseau.constData());
    // The date is in January so that winter offsets apply: Europe/Paris gives 3600 s and
    // America/New_York -18000 s. In July both would be an hour further east and the table would
    // not match.
    QCOMPARE(QDateTime(QDate(2024, 1, 15), QTime(12, 0)).offsetFromUtc(), decalages.value(fuseau));
}

bool TestCommandes::rienNePart(int delaiMs)
{
    // qWait keeps the event loop running, so a frame the console still has to send has time to
    // leave before the terminal is read. The delay is the price of proving an absence: each call
    // costs at least that long.
    QTest::qWait(delaiMs);
    // Reads for real: when a stray byte is there it is consumed, so this check belongs after the
    // expected frames have been read.
    return mLampadaire->lire(1, 1).isEmpty();
}

void TestCommandes::commandes_data()
{
    // Each row gives the steps for agir, the frames expected in order without their newline, and
    // the final text of leOffset. The sum closing a frame is the XOR of its bytes up to and
    // including the last semicolon, in hexadecimal. For "1;AMP;0;" that is 31^3b^41^4d^50^3b^30^3b
    // = 66.
    QTest::addColumn<QStringList>("etapes");
    QTest::addColumn<QByteArrayList>("trames");
    QTest::addColumn<QString>("offsetAffiche");

    // Lampadaire 1, l'adresse de départ.
    QTest::newRow("mesure") << QStringList { "pbRaffraichirMesures" }
                            << QByteArrayList { "1;AMP;0;66" } << "30";
    // A change of relay sends two frames, the order and then a request for a measurement. Dimmer
    // rows expect the same pair; MAX, MOD, EST, OFS and RTC go out alone.
    QTest::newRow("relais coché") << QStringList { "cbRelais=2" }
                                  << QByteArrayList { "1;REL;ON;50", "1;AMP;0;66" } << "30";
    QTest::newRow("relais coché puis décoché")
        << QStringList { "cbRelais=2", "cbRelais=0" }
        << QByteArrayList { "1;REL;ON;50", "1;AMP;0;66", "1;REL;OFF;1e", "1;AMP;0;66" } << "30";
    QTest::newRow("relais partiel compte coché")
        << QStringList { "cbRelais=1" } << QByteArrayList { "1;REL;ON;50", "1;AMP;0;66" } << "30";
    QTest::newRow("dimmer à 0") << QStringList { "slDimmer=0", "pbDimmer" }
                                << QByteArrayList { "1;DIM;0;7a", "1;AMP;0;66" } << "30";
    QTest::newRow("dimmer à 100") << QStringList { "slDimmer=100", "pbDimmer" }
                                  << QByteArrayList { "1;DIM;100;7b", "1;AMP;0;66" } << "30";
    // Moving a slider, typing an offset or changing the address sends nothing by itself. The field
    // keeps the 50 as typed, since it is rewritten only when pbOffset is pressed.
    QTest::newRow("curseurs et champ sans bouton : rien ne part")
        << QStringList { "slDimmer=37", "slMax=80", "leOffset=50", "sbAdresse=7" }
        << QByteArrayList {} << "50";
    // Goes up to 100 and back to 20, so the value sent comes from a slider that really moved and
    // not from its starting position.
    QTest::newRow("max au minimum") << QStringList { "slMax=100", "slMax=20", "pbMax" }
                                    << QByteArrayList { "1;MAX;20;5c" } << "30";
    QTest::newRow("max à 100") << QStringList { "slMax=100", "pbMax" }
                               << QByteArrayList { "1;MAX;100;6f" } << "30";
    QTest::newRow("mode manuel") << QStringList { "rbManuel" }
                                 << QByteArrayList { "1;MOD;MANUAL;56" } << "30";
    QTest::newRow("mode manuel puis automatique")
        << QStringList { "rbManuel", "rbAutomatique" }
        << QByteArrayList { "1;MOD;MANUAL;56", "1;MOD;AUTO;43" } << "30";
    // Automatic mode is selected when the window opens, so clicking it changes nothing and no
    // frame is expected. The next rows show that only a change of mode is sent.
    QTest::newRow("automatique déjà choisi")
        << QStringList { "rbAutomatique" } << QByteArrayList {} << "30";
    QTest::newRow("manuel cliqué deux fois")
        << QStringList { "rbManuel", "rbManuel" } << QByteArrayList { "1;MOD;MANUAL;56" } << "30";
    // The box starts checked: unchecking it is already a change and sends False. Unlike the relay,
    // no measurement request follows.
    QTest::newRow("heure d'été : premier changement")
        << QStringList { "cbEST=0" } << QByteArrayList { "1;EST;False;15" } << "30";
    QTest::newRow("heure d'été recochée")
        << QStringList { "cbEST=0", "cbEST=2" }
        << QByteArrayList { "1;EST;False;15", "1;EST;True;7e" } << "30";
    QTest::newRow("heure d'été partielle compte cochée")
        << QStringList { "cbEST=0", "cbEST=1" }
        << QByteArrayList { "1;EST;False;15", "1;EST;True;7e" } << "30";
    QTest::newRow("décalage de départ")
        << QStringList { "pbOffset" } << QByteArrayList { "1;OFS;30;53" } << "30";
    // Empty, non-numeric and negative entries end up at the lower bound 10, like any number below
    // it; above 120 the value is brought down to 120. The last column checks that the field then
    // shows the value sent, not the one typed.
    QTest::newRow("décalage vide")
        << QStringList { "leOffset=", "pbOffset" } << QByteArrayList { "1;OFS;10;51" } << "10";
    QTest::newRow("décalage 0") << QStringList { "leOffset=0", "pbOffset" }
                                << QByteArrayList { "1;OFS;10;51" } << "10";
    QTest::newRow("décalage 5") << QStringList { "leOffset=5", "pbOffset" }
                                << QByteArrayList { "1;OFS;10;51" } << "10";
    QTest::newRow("décalage 9") << QStringList { "leOffset=9", "pbOffset" }
                                << QByteArrayList { "1;OFS;10;51" } << "10";
    QTest::newRow("décalage négatif")
        << QStringList { "leOffset=-3", "pbOffset" } << QByteArrayList { "1;OFS;10;51" } << "10";
    QTest::newRow("décalage non numérique")
        << QStringList { "leOffset=abc", "pbOffset" } << QByteArrayList { "1;OFS;10;51" } << "10";
    QTest::newRow("décalage 10") << QStringList { "leOffset=10", "pbOffset" }
                                 << QByteArrayList { "1;OFS;10;51" } << "10";
    QTest::newRow("décalage 120") << QStringList { "leOffset=120", "pbOffset" }
                                  << QByteArrayList { "1;OFS;120;63" } << "120";
    QTest::newRow("décalage 121") << QStringList { "leOffset=121", "pbOffset" }
                                  << QByteArrayList { "1;OFS;120;63" } << "120";
    QTest::newRow("décalage 999") << QStringList { "leOffset=999", "pbOffset" }
                                  << QByteArrayList { "1;OFS;120;63" } << "120";
    // Le valideur accepte signe et zéros de tête ; la trame porte le nombre seul, et le champ
    // montre ce qui est parti.
    QTest::newRow("décalage +30") << QStringList { "leOffset=+30", "pbOffset" }
                                  << QByteArrayList { "1;OFS;30;53" } << "30";
    QTest::newRow("décalage 0099")
        << QStringList { "leOffset=0099", "pbOffset" } << QByteArrayList { "1;OFS;99;50" } << "99";
    QTest::newRow("décalage 010") << QStringList { "leOffset=010", "pbOffset" }
                                  << QByteArrayList { "1;OFS;10;51" } << "10";
    QTest::newRow("décalage +0120") << QStringList { "leOffset=+0120", "pbOffset" }
                                    << QByteArrayList { "1;OFS;120;63" } << "120";
    // Sign, leading zero and trailing space all disappear: "+045 " is read as 45, sent as 45 and
    // written back as 45.
    QTest::newRow("décalage +045 puis espace")
        << QStringList { "leOffset=+045 ", "pbOffset" } << QByteArrayList { "1;OFS;45;51" } << "45";
    QTest::newRow("décalage +121") << QStringList { "leOffset=+121", "pbOffset" }
                                   << QByteArrayList { "1;OFS;120;63" } << "120";
    QTest::newRow("horloge") << QStringList { "leDate=2024-01-15", "leHeure=12:00:00", "pbHorloge" }
                             << QByteArrayList { "1;RTC;1705320000;4d" } << "30";

    // Adressage : seule la trame suivante dit quelle adresse est en vigueur.
    QTest::newRow("adresse 42") << QStringList { "sbAdresse=42", "pbRaffraichirMesures" }
                                << QByteArrayList { "42;AMP;0;51" } << "30";
    // Same sums as for address 1, and rightly so: the two extra '0' characters of "100" cancel
    // each other in the XOR. The address itself has to be compared, as the sum alone would not
    // tell the two apart.
    QTest::newRow("adresse 100, relais")
        << QStringList { "sbAdresse=100", "cbRelais=2" }
        << QByteArrayList { "100;REL;ON;50", "100;AMP;0;66" } << "30";
    // While broadcast is checked the address in force stays 0 even if the box is set to 7.
    // Unchecking it takes up the 7 chosen in the meantime, not the address from before.
    QTest::newRow("diffusion garde 0, puis l'adresse de la boîte")
        << QStringList { "cbDiffusion=2", "sbAdresse=7", "pbRaffraichirMesures", "cbDiffusion=0",
               "pbRaffraichirMesures" }
        << QByteArrayList { "0;AMP;0;67", "7;AMP;0;60" } << "30";
    QTest::newRow("diffusion partielle compte cochée")
        << QStringList { "sbAdresse=7", "cbDiffusion=1", "pbRaffraichirMesures" }
        << QByteArrayList { "0;AMP;0;67" } << "30";

    // Tous les lampadaires du segment.
    QTest::newRow("tous : mesure") << QStringList { "cbDiffusion=2", "pbRaffraichirMesures" }
                                   << QByteArrayList { "0;AMP;0;67" } << "30";
    QTest::newRow("tous : relais coché puis décoché")
        << QStringList { "cbDiffusion=2", "cbRelais=2", "cbRelais=0" }
        << QByteArrayList { "0;REL;ON;51", "0;AMP;0;67", "0;REL;OFF;1f", "0;AMP;0;67" } << "30";
    QTest::newRow("tous : dimmer") << QStringList { "cbDiffusion=2", "slDimmer=37", "pbDimmer" }
                                   << QByteArrayList { "0;DIM;37;4f", "0;AMP;0;67" } << "30";
    QTest::newRow("tous : mode") << QStringList { "cbDiffusion=2", "rbManuel", "rbAutomatique" }
                                 << QByteArrayList { "0;MOD;MANUAL;57", "0;MOD;AUTO;42" } << "30";
    // Midnight on 1 January 1970 counts as 0 seconds. That 0 is a valid clock value and must go
    // out like any other.
    QTest::newRow("tous : horloge")
        << QStringList { "cbDiffusion=2", "leDate=1970-01-01", "leHeure=00:00:00", "pbHorloge" }
        << QByteArrayList { "0;RTC;0;7e" } << "30";
    QTest::newRow("tous : décalage") << QStringList { "cbDiffusion=2", "leOffset=5", "pbOffset" }
                                     << QByteArrayList { "0;OFS;10;50" } << "10";
    QTest::newRow("tous : max") << QStringList { "cbDiffusion=2", "slMax=100", "pbMax" }
                                << QByteArrayList { "0;MAX;100;6e" } << "30";
    QTest::newRow("tous : heure d'été") << QStringList { "cbDiffusion=2", "cbEST=0" }
                                        << QByteArrayList { "0;EST;False;14" } << "30";
}

void TestCommandes::commandes()
{
    QFETCH(QStringList, etapes);
    QFETCH(QByteArrayList, trames);
    QFETCH(QString, offsetAffiche);

    // Connecting may already have written to the journal, so only the lines after this point are
    // compared.
    const int avant = mConsole->journal().size();
    for (const QString &etape : etapes) {
        agir(etape);
        if (QTest::currentTestFailed())
            return;
    }

    QByteArrayList attendues;
    QStringList echo;
    for (const QByteArray &trame : trames) {
        attendues.append(trame + '\n');
        // The journal takes two lines per frame, the heading and then the frame without its
        // newline; a row with no frame expects no new line at all.
        echo << "Transmis :" << QString::fromLatin1(trame);
    }
    // The comparison covers the whole byte sequence, newline included, and the order of the
    // frames. The next check catches a frame beyond the expected number, which this read would not
    // ask for.
    QCOMPARE(mLampadaire->lireLignes(trames.size()), attendues);
    QVERIFY2(rienNePart(), "une trame de trop est partie");
    QCOMPARE(mConsole->journal().mid(avant), echo);
    QCOMPARE(mConsole->controle<QLineEdit>("leOffset")->text(), offsetAffiche);
}

void TestCommandes::horloge_data()
{
    QTest::addColumn<QByteArray>("fuseau");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("heure");
    QTest::addColumn<QByteArray>("trame");

    // The same entry must give the same frame in the four zones, because the fields are read as
    // UTC. If noon were taken as Paris time, the count would be 1705316400, 3600 less, and
    // midnight on 1 January 1970 would become negative.
    for (const char *fuseau : { "UTC", "Europe/Paris", "America/New_York", "Asia/Kolkata" }) {
        QTest::addRow("2024-01-15 12:00:00, %s", fuseau)
            << QByteArray(fuseau) << "2024-01-15"
            << "12:00:00" << QByteArray("1;RTC;1705320000;4d");
        QTest::addRow("1970-01-01 00:00:00, %s", fuseau) << QByteArray(fuseau) << "1970-01-01"
                                                         << "00:00:00" << QByteArray("1;RTC;0;7f");
    }
    // 06:28:14 is 4294967294 seconds; one second later is refused in horlogeInvalide_data. A count
    // squeezed into a signed 32-bit integer would come out as -2 here.
    QTest::newRow("dernière seconde valide, UTC")
        << QByteArray("UTC") << "2106-02-07"
        << "06:28:14" << QByteArray("1;RTC;4294967294;43");
    // New York is behind UTC: read as local time, this same entry would gain 18000 seconds and no
    // longer fit in 32 bits.
    QTest::newRow("dernière seconde valide, America/New_York")
        << QByteArray("America/New_York") << "2106-02-07"
        << "06:28:14" << QByteArray("1;RTC;4294967294;43");
    // La date comme l'étiquette la demande, jour en tête, part comme celle que la console écrit.
    QTest::newRow("jour en tête, UTC") << QByteArray("UTC") << "02/01/2027"
                                       << "02:25:39" << QByteArray("1;RTC;1798856739;4e");
    QTest::newRow("année en tête, UTC") << QByteArray("UTC") << "2027-01-02"
                                        << "02:25:39" << QByteArray("1;RTC;1798856739;4e");
    // 15 cannot be a month, whereas "02/01/2027" above also settles the order: it must give 2
    // January, the same count as "2027-01-02", and not 1 February.
    QTest::newRow("jour en tête, Europe/Paris") << QByteArray("Europe/Paris") << "15/01/2024"
                                                << "12:00:00" << QByteArray("1;RTC;1705320000;4d");
    QTest::newRow("29 février, Asia/Kolkata") << QByteArray("Asia/Kolkata") << "2024-02-29"
                                              << "23:59:59" << QByteArray("1;RTC;1709251199;47");
    // Heures absentes ou doublées de l'heure locale : le champ reste une heure UTC.
    QTest::newRow("trou du passage à l'heure d'été, Europe/Paris")
        << QByteArray("Europe/Paris") << "2024-03-31"
        << "02:30:00" << QByteArray("1;RTC;1711852200;44");
    QTest::newRow("trou du passage à l'heure d'été, America/New_York")
        << QByteArray("America/New_York") << "2024-03-10"
        << "02:30:00" << QByteArray("1;RTC;1710037800;44");
    QTest::newRow("heure doublée du retour à l'heure d'hiver, Europe/Paris")
        << QByteArray("Europe/Paris") << "2024-10-27"
        << "02:30:00" << QByteArray("1;RTC;1729996200;46");
}

void TestCommandes::horloge()
{
    QFETCH(QByteArray, fuseau);
    QFETCH(QString, date);
    QFETCH(QString, heure);
    QFETCH(QByteArray, trame);

    // The zone is set before the fields are filled and the button pressed, so that a conversion
    // through local time would show in the frame.
    changerFuseau(fuseau);
    if (QTest::currentTestFailed())
        return;
    mConsole->controle<QLineEdit>("leDate")->setText(date);
    mConsole->controle<QLineEdit>("leHeure")->setText(heure);
    mConsole->cliquerSouris("pbHorloge");
    QCOMPARE(mLampadaire->lireLignes(1), QByteArrayList { trame + '\n' });
    QVERIFY(rienNePart());
}

void TestCommandes::horlogeInvalide_data()
{
    // The last column is the text the console quotes in its refusal: the date, a T, then the time,
    // both as the fields hold them.
    QTest::addColumn<QByteArray>("fuseau");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("heure");
    QTest::addColumn<QString>("stDate");

    // Ni la forme de l'étiquette ni celle que la console écrit.
    for (const char *date : { "2/1/2027", "02/1/2027", "02/01/27", "02-01-2027", "31/02/2027",
             "02/13/2027", " 02/01/2027" })
        QTest::addRow("date %s", date)
            << QByteArray("UTC") << QString(date) << "12:00:00" << QString(date) + "T12:00:00";
    // An emptied time field still yields its two colons, hence "T::" in the expected message,
    // while an emptied date field yields nothing at all, as the next row shows.
    QTest::newRow("heure vide") << QByteArray("UTC") << "2024-01-15"
                                << ""
                                << "2024-01-15T::";
    QTest::newRow("date vide") << QByteArray("Europe/Paris") << ""
                               << "12:00:00"
                               << "T12:00:00";
    QTest::newRow("30 février") << QByteArray("UTC") << "2024-02-30"
                                << "12:00:00"
                                << "2024-02-30T12:00:00";
    QTest::newRow("25 heures") << QByteArray("UTC") << "2024-01-15"
                               << "25:00:00"
                               << "2024-01-15T25:00:00";
    // Juste hors des bornes du compte de 32 bits ; un décalage local les ferait rentrer.
    QTest::newRow("une seconde trop tard, UTC") << QByteArray("UTC") << "2106-02-07"
                                                << "06:28:15"
                                                << "2106-02-07T06:28:15";
    // Read as Kolkata time, this entry would lose 19800 seconds and fall back in range, so the
    // refusal proves that the limit is applied to the UTC count.
    QTest::newRow("une seconde trop tard, Asia/Kolkata")
        << QByteArray("Asia/Kolkata") << "2106-02-07"
        << "06:28:15"
        << "2106-02-07T06:28:15";
    QTest::newRow("une seconde trop tôt, UTC") << QByteArray("UTC") << "1969-12-31"
                                               << "23:59:59"
                                               << "1969-12-31T23:59:59";
    // The opposite case: taken as New York time, one second before 1970 would become 17999, a
    // perfectly ordinary value, and would be sent.
    QTest::newRow("une seconde trop tôt, America/New_York")
        << QByteArray("America/New_York") << "1969-12-31"
        << "23:59:59"
        << "1969-12-31T23:59:59";
}

void TestCommandes::horlogeInvalide()
{
    QFETCH(QByteArray, fuseau);
    QFETCH(QString, date);
    QFETCH(QString, heure);
    QFETCH(QString, stDate);

    changerFuseau(fuseau);
    if (QTest::currentTestFailed())
        return;
    const int avant = mConsole->journal().size();
    mConsole->controle<QLineEdit>("leDate")->setText(date);
    mConsole->controle<QLineEdit>("leHeure")->setText(heure);
    mConsole->cliquerSouris("pbHorloge");

    QVERIFY2(rienNePart(), "une date invalide ne doit rien envoyer");
    const QStringList lignes = mConsole->journal().mid(avant);
    // One line only: the refusal, without any "Transmis :" beside it. The count also has to hold
    // before first() is called below.
    QCOMPARE(lignes.size(), 1);
    // The line opens with the date and time of the moment, which are matched by shape only. The
    // quoted entry is escaped so that its characters are taken literally, and the anchors leave no
    // room for other text.
    const QRegularExpression motif("^\\d{2}/\\d{2}/\\d{4} \\d{2}:\\d{2}:\\d{2} : "
                                   "Date ou heure invalide : "
        + QRegularExpression::escape(stDate) + "$");
    QVERIFY2(motif.match(lignes.first()).hasMatch(), qPrintable(lignes.first()));
}

void TestCommandes::calendrier()
{
    QCalendarWidget *calendrier = mConsole->controle<QCalendarWidget>("calendarWidget");
    QLineEdit *date = mConsole->controle<QLineEdit>("leDate");
    QPushButton *bouton = mConsole->controle<QPushButton>("pbCalendar");
    // Checked before the first use: a control not found would otherwise be dereferenced.
    QVERIFY(calendrier && date && bouton);
    QVERIFY(!calendrier->isVisible());

    // A date far from both today and the one chosen later, so that a copy made too early would be
    // visible.
    date->setText("2000-01-01");
    QTest::mouseClick(bouton, Qt::LeftButton);
    QVERIFY(calendrier->isVisible());
    QCOMPARE(date->text(), QString("2000-01-01"));

    // Choisir une date ne la recopie pas : seul le second appui le fait.
    calendrier->setSelectedDate(QDate(2024, 1, 15));
    QCOMPARE(date->text(), QString("2000-01-01"));
    QTest::mouseClick(bouton, Qt::LeftButton);
    QVERIFY(!calendrier->isVisible());
    QCOMPARE(date->text(), QString("2024-01-15"));
    QVERIFY(rienNePart());

    // Goes as far as the frame, to show that the date copied from the calendar is in a form the
    // clock button accepts.
    mConsole->controle<QLineEdit>("leHeure")->setText("12:00:00");
    mConsole->cliquerSouris("pbHorloge");
    QCOMPARE(mLampadaire->lireLignes(1), QByteArrayList { "1;RTC;1705320000;4d\n" });
}

void TestCommandes::boutonHeure()
{
    // Un fuseau loin d'UTC : l'heure locale et l'heure UTC y diffèrent de 5 h 30.
    changerFuseau("Asia/Kolkata");
    if (QTest::currentTestFailed())
        return;
    QLineEdit *heure = mConsole->controle<QLineEdit>("leHeure");
    // A known starting value, so that the time read later can be told from whatever the console
    // wrote when it opened.
    heure->setText("00:00:00");
    // Une date que l'opérateur a tapée : le bouton de l'heure la laisse.
    QLineEdit *date = mConsole->controle<QLineEdit>("leDate");
    date->selectAll();
    QTest::keyClicks(date, "2024-01-15");

    const std::time_t maintenant = std::time(nullptr);
    std::tm local {};
    // localtime_r relies on the tzset done by changerFuseau; the expected time is computed by the
    // C library, independently of Qt.
    localtime_r(&maintenant, &local);
    const QTime attendue(local.tm_hour, local.tm_min, local.tm_sec);
    mConsole->cliquerSouris("pbHeure");
    const QTime lue = QTime::fromString(heure->text(), "hh:mm:ss");
    QVERIFY2(lue.isValid(), qPrintable(heure->text()));
    const int ecart = qAbs(attendue.secsTo(lue));
    // Two seconds are allowed between the two clock readings. The second condition covers
    // midnight: from 23:59:59 to 00:00:01 secsTo gives -86398, whose absolute value is just
    // accepted. UTC shown in place of local time would be 19800 or 66600 seconds off and fails
    // both.
    QVERIFY2(ecart <= 2 || ecart >= 86400 - 2,
        qPrintable("heure locale attendue " + attendue.toString() + ", lue " + heure->text()));
    QVERIFY(rienNePart());

    // L'horloge du lampadaire reçoit cette heure locale comptée comme UTC.
    mConsole->cliquerSouris("pbHorloge");
    const QByteArrayList trames = mLampadaire->lireLignes(1);
    QCOMPARE(trames.size(), 1);
    const QByteArrayList champs = trames.first().split(';');
    // Address, order, value and sum; the last field still carries the newline. The size is checked
    // before the fields are read by position.
    QCOMPARE(champs.size(), 4);
    QCOMPARE(champs.at(1), QByteArray("RTC"));
    // Uses the time read from the field, not the one computed above, so the two-second tolerance
    // does not enter into this comparison.
    QCOMPARE(champs.at(2),
        QByteArray::number(QDateTime(QDate(2024, 1, 15), lue, Qt::UTC).toSecsSinceEpoch()));
}

void TestCommandes::heureApresMinuit_data()
{
    // The first column says how the operator gives the date, empty meaning not at all. The second
    // is the date that must survive the time button, empty when the console is expected to move it
    // to the current day.
    QTest::addColumn<QString>("choix");
    QTest::addColumn<QString>("dateGardee");

    // La console démarrée la veille au soir : la date de son démarrage est restée dans le champ.
    QTest::newRow("date écrite par la console") << ""
                                                << "";
    QTest::newRow("date tapée par l'opérateur") << "clavier"
                                                << "2024-01-15";
    QTest::newRow("date choisie au calendrier") << "calendrier"
                                                << "2024-01-15";
}

// Passé minuit, « ... » donne l'heure du jour : avec la date de la veille, l'horloge du
// lampadaire reculerait d'un jour. Une date que l'opérateur a choisie reste la sienne.
void TestCommandes::heureApresMinuit()
{
    QFETCH(QString, choix);
    QFETCH(QString, dateGardee);

    QLineEdit *date = mConsole->controle<QLineEdit>("leDate");
    QLineEdit *heure = mConsole->controle<QLineEdit>("leHeure");
    // Qt emits textEdited for keystrokes but not for setText, so this date does not arrive as
    // something the operator typed; keyClicks below does.
    date->setText(QDate::currentDate().addDays(-1).toString("yyyy-MM-dd"));
    heure->setText("23:59:00");
    if (choix == "clavier") {
        date->selectAll();
        QTest::keyClicks(date, dateGardee);
    } else if (choix == "calendrier") {
        // The calendar button works in two presses: the first opens the calendar, the second
        // copies the selected date and closes it.
        mConsole->cliquerSouris("pbCalendar");
        mConsole->controle<QCalendarWidget>("calendarWidget")
            ->setSelectedDate(QDate::fromString(dateGardee, Qt::ISODate));
        mConsole->cliquerSouris("pbCalendar");
    }
    // For the two operator rows, confirms that the chosen date reached the field before the time
    // button is pressed. The first row compares the text with itself and asks nothing.
    QCOMPARE(date->text(), choix.isEmpty() ? date->text() : dateGardee);

    // Read just before and just after the click, the two instants frame the one the console used.
    // Keeping date and time together makes the check hold even when midnight falls during the
    // test.
    const QDateTime avant = QDateTime::currentDateTime();
    mConsole->cliquerSouris("pbHeure");
    const QDateTime apres = QDateTime::currentDateTime();
    const QTime lue = QTime::fromString(heure->text(), "hh:mm:ss");
    QVERIFY2(lue.isValid(), qPrintable(heure->text()));
    if (dateGardee.isEmpty()) {
        // La date et l'heure d'un même instant, entre avant et après l'appui.
        const QDateTime ecrite(QDate::fromString(date->text(), "yyyy-MM-dd"), lue);
        // The fields stop at the second, so the written instant may precede avant: a click at 10.7
        // s is displayed as 10. Hence the one second of margin on that side only.
        QVERIFY2(ecrite >= avant.addSecs(-1) && ecrite <= apres,
            qPrintable(date->text() + " " + heure->text() + ", attendu vers "
                + apres.toString("yyyy-MM-dd hh:mm:ss")));
    } else {
        QCOMPARE(date->text(), dateGardee);
    }

    mConsole->cliquerSouris("pbHorloge");
    const QDateTime envoyee(QDate::fromString(date->text(), "yyyy-MM-dd"), lue, Qt::UTC);
    // The count depends on the day the test runs, so the expected frame and its sum are built by
    // segment::trame instead of being written out.
    QCOMPARE(mLampadaire->lireLignes(1),
        QByteArrayList { QByteArray::fromStdString(segment::trame(
            1, "RTC", QByteArray::number(envoyee.toSecsSinceEpoch()).toStdString())) });
}

void TestCommandes::reponses_data()
{
    QTest::addColumn<QByteArray>("bloc");
    QTest::addColumn<QStringList>("lignes");
    QTest::addColumn<QString>("courant");
    QTest::addColumn<QString>("puissance");

    // Power is the current in mA times 0.23, so 100 mA gives 23.00 W. Both labels show two
    // decimals once a measurement has been handled.
    QTest::newRow("mesure de 100 mA")
        << QByteArray("1;AMP;100;67\n") << QStringList { "Reçu :", "1;AMP;100;67" } << "100.00 mA"
        << "23.00 W";
    // 9.5 mA makes 2.185 W, right on the edge between two roundings, and 2.18 is expected; a
    // change of numeric type in the calculation could tip it to 2.19.
    QTest::newRow("9.5 mA en 32 bits")
        << QByteArray("1;AMP;9.5;74\n") << QStringList { "Reçu :", "1;AMP;9.5;74" } << "9.50 mA"
        << "2.18 W";
    QTest::newRow("courant négatif")
        << QByteArray("1;AMP;-5;4e\n") << QStringList { "Reçu :", "1;AMP;-5;4e" } << "-5.00 mA"
        << "-1.15 W";
    QTest::newRow("12.5 mA") << QByteArray("1;AMP;12.5;4e\n")
                             << QStringList { "Reçu :", "1;AMP;12.5;4e" } << "12.50 mA"
                             << "2.88 W";
    QTest::newRow("123.4 mA") << QByteArray("1;AMP;123.4;7c\n")
                              << QStringList { "Reçu :", "1;AMP;123.4;7c" } << "123.40 mA"
                              << "28.38 W";
    // "0.00 mA" and "0 mA" are not the same result. The first means that an AMP answer was handled
    // and its value refused; the second is the starting text, left alone because the line was not
    // a measurement.
    QTest::newRow("mesure illisible")
        << QByteArray("1;AMP;abc;36\n") << QStringList { "Reçu :", "1;AMP;abc;36" } << "0.00 mA"
        << "0.00 W";
    // Ce qui ne se lit pas comme un nombre fini n'est pas une mesure, même si toFloat le lit.
    for (const char *donnee : { "nan", "NaN", "inf", "-inf", "infinity", "1e39", "3e38" }) {
        const QByteArray ligne = QByteArray::fromStdString(segment::trame(1, "AMP", donnee));
        QTest::addRow("mesure %s", donnee)
            << ligne << QStringList { "Reçu :", QString::fromLatin1(ligne.chopped(1)) } << "0.00 mA"
            << "0.00 W";
    }
    // The sender's address does not filter: an answer from 42 updates the labels although the box
    // is on 1.
    QTest::newRow("mesure d'un autre lampadaire")
        << QByteArray("42;AMP;100;50\n") << QStringList { "Reçu :", "42;AMP;100;50" } << "100.00 mA"
        << "23.00 W";
    // The sum is correct for the line as written, so the name alone keeps it from being a
    // measurement. Lowering three letters flips the same bit three times, and the added space of
    // the next row flips it once: both end in 47.
    QTest::newRow("ordre en minuscules")
        << QByteArray("1;amp;100;47\n") << QStringList { "Reçu :", "1;amp;100;47" } << "0 mA"
        << "0 W";
    QTest::newRow("ordre suivi d'un blanc")
        << QByteArray("1;AMP ;100;47\n") << QStringList { "Reçu :", "1;AMP ;100;47" } << "0 mA"
        << "0 W";
    QTest::newRow("deux champs") << QByteArray("1;AMP\n") << QStringList { "Reçu :", "1;AMP" }
                                 << "0 mA"
                                 << "0 W";
    // An empty line still counts as an answer: the heading is followed by an empty text in the
    // journal.
    QTest::newRow("ligne vide") << QByteArray("\n") << QStringList { "Reçu :", "" } << "0 mA"
                                << "0 W";
    QTest::newRow("autre ordre") << QByteArray("1;REL;ON;50\n")
                                 << QStringList { "Reçu :", "1;REL;ON;50" } << "0 mA"
                                 << "0 W";

    // Plusieurs lignes dans un même bloc : chacune est une réponse.
    QTest::newRow("relais puis mesure")
        << QByteArray("1;REL;ON;50\n1;AMP;100;67\n")
        << QStringList { "Reçu :", "1;REL;ON;50", "Reçu :", "1;AMP;100;67" } << "100.00 mA"
        << "23.00 W";
    QTest::newRow("mesure puis relais")
        << QByteArray("1;AMP;9.5;74\n1;REL;ON;50\n")
        << QStringList { "Reçu :", "1;AMP;9.5;74", "Reçu :", "1;REL;ON;50" } << "9.50 mA"
        << "2.18 W";
    // The lines are handled in order of arrival, whatever their address, so the labels keep the
    // value of the last measurement, here the 9.5 mA of lamp 2.
    QTest::newRow("deux mesures : la dernière reste")
        << QByteArray("1;AMP;100;67\n2;AMP;9.5;77\n")
        << QStringList { "Reçu :", "1;AMP;100;67", "Reçu :", "2;AMP;9.5;77" } << "9.50 mA"
        << "2.18 W";
    QTest::newRow("ligne vide puis mesure")
        << QByteArray("\n1;AMP;100;67\n") << QStringList { "Reçu :", "", "Reçu :", "1;AMP;100;67" }
        << "100.00 mA"
        << "23.00 W";
    QTest::newRow("deux champs, mesure, heure d'été")
        << QByteArray("1;AMP\n1;AMP;12.5;4e\n1;EST;True;7e\n")
        << QStringList { "Reçu :", "1;AMP", "Reçu :", "1;AMP;12.5;4e", "Reçu :", "1;EST;True;7e" }
        << "12.50 mA"
        << "2.88 W";
}

void TestCommandes::reponses()
{
    QFETCH(QByteArray, bloc);
    QFETCH(QStringList, lignes);
    QFETCH(QString, courant);
    QFETCH(QString, puissance);

    QLabel *lbCourant = mConsole->controle<QLabel>("lbCourant");
    QLabel *lbPuissance = mConsole->controle<QLabel>("lbPuissance");
    // Rows that expect "0 mA" and "0 W" mean "unchanged", which holds only if the labels really
    // start from these texts.
    QCOMPARE(lbCourant->text(), QString("0 mA"));
    QCOMPARE(lbPuissance->text(), QString("0 W"));

    const int avant = mConsole->journal().size();
    QVERIFY(mLampadaire->ecrire(bloc));
    // Les étiquettes changent dans le même appel que le journal : une fois les lignes là, c'est
    // fini.
    QTRY_COMPARE(mConsole->journal().mid(avant), lignes);
    QCOMPARE(lbCourant->text(), courant);
    QCOMPARE(lbPuissance->text(), puissance);
    QVERIFY2(rienNePart(), "une réponse ne doit rien faire partir");
}

void TestCommandes::allerRetour()
{
    // L'opérateur se connecte lui-même, depuis une fenêtre qui ne l'est pas encore.
    ouvrirFenetre();
    if (QTest::currentTestFailed())
        return;
    // init has already connected its window, hence the new one: the relay box must be seen
    // disabled first, then enabled by the connection alone.
    QCheckBox *relais = mConsole->controle<QCheckBox>("cbRelais");
    QVERIFY(relais);
    QVERIFY(!relais->isEnabled());
    connecter();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(relais->isEnabled());

    // Un clic sur la case elle-même, pas au milieu d'une zone vide du contrôle.
    const int avant = mConsole->journal().size();
    mConsole->cliquerSouris("cbRelais");
    QVERIFY(relais->isChecked());

    // The extra parentheses keep the preprocessor from taking the commas inside the braces for
    // separators between macro arguments.
    QCOMPARE(mLampadaire->lireLignes(2), (QByteArrayList { "1;REL;ON;50\n", "1;AMP;0;66\n" }));
    QCOMPARE(mConsole->journal().mid(avant),
        (QStringList { "Transmis :", "1;REL;ON;50", "Transmis :", "1;AMP;0;66" }));

    // Le lampadaire répond aux deux d'un coup.
    QVERIFY(mLampadaire->ecrire("1;REL;ON;50\n1;AMP;150;62\n"));
    // Skips the four lines of the two transmitted frames, two lines each, to compare only the
    // answers.
    QTRY_COMPARE(mConsole->journal().mid(avant + 4),
        (QStringList { "Reçu :", "1;REL;ON;50", "Reçu :", "1;AMP;150;62" }));
    QCOMPARE(mConsole->controle<QLabel>("lbCourant")->text(), QString("150.00 mA"));
    QCOMPARE(mConsole->controle<QLabel>("lbPuissance")->text(), QString("34.50 W"));
    QVERIFY(rienNePart());
}

void TestCommandes::accordAvecLesLampadaires_data()
{
    QTest::addColumn<QStringList>("etapes");
    // The number of frames is given separately because it is not the number of steps: a setting
    // without its button sends none, and a relay or dimmer order sends two.
    QTest::addColumn<int>("nbTrames");

    QStringList etapes;
    for (int adresse = 1; adresse <= 100; ++adresse)
        etapes << QString("sbAdresse=%1").arg(adresse) << "pbRaffraichirMesures";
    QTest::newRow("mesure, chaque adresse") << etapes << 100;
    etapes.clear();
    for (int niveau = 0; niveau <= 100; ++niveau)
        etapes << QString("slDimmer=%1").arg(niveau) << "pbDimmer";
    // 0 to 100 makes 101 levels, each sending DIM and then AMP, which gives 202 frames.
    QTest::newRow("gradateur, chaque niveau") << etapes << 2 * 101;
    etapes.clear();
    for (int niveau = 20; niveau <= 100; ++niveau)
        etapes << QString("slMax=%1").arg(niveau) << "pbMax";
    // Starts at 20, the lower end of the slider, since agir rejects a value the slider would
    // clamp. 20 to 100 makes 81 frames.
    QTest::newRow("maximum, chaque niveau") << etapes << 81;
    etapes.clear();
    // Au-delà de 10 à 120, la console ramène le décalage dans la plage.
    for (int decalage = 0; decalage <= 130; ++decalage)
        etapes << QString("leOffset=%1").arg(decalage) << "pbOffset";
    // Values outside the range count too: 0 to 9 and 121 to 130 each send a frame with the bound,
    // so 131 entries give 131 frames.
    QTest::newRow("décalage, chaque valeur") << etapes << 131;
    // Two frames for each of the two relay changes, one for each of the four others: 8.
    QTest::newRow("relais, mode, heure d'été") << QStringList { "cbRelais=2", "cbRelais=0",
        "rbManuel", "rbAutomatique", "cbEST=0", "cbEST=2" }
                                               << 8;
    etapes.clear();
    // The last date goes past the signed 32-bit limit, which falls at 03:14:07 that day: 12:34:56
    // counts 2147517296 seconds, above 2147483647.
    for (const char *date : { "1970-01-01", "2000-02-29", "2024-01-15", "2038-01-19" })
        for (const char *heure : { "00:00:00", "12:34:56", "23:59:59" })
            etapes << QString("leDate=") + date << QString("leHeure=") + heure << "pbHorloge";
    QTest::newRow("horloge") << etapes << 12;
    // Ten frames: two for the relay, two for the dimmer and one for each of the measurement, mode,
    // maximum, offset, summer time and clock orders.
    QTest::newRow("diffusion, chaque ordre") << QStringList { "cbDiffusion=2",
        "pbRaffraichirMesures", "cbRelais=2", "slDimmer=37", "pbDimmer", "rbManuel", "slMax=55",
        "pbMax", "leOffset=77", "pbOffset", "cbEST=0", "leDate=2024-01-15", "leHeure=12:00:00",
        "pbHorloge" } << 10;
}

// La console construit ses trames elle-même, les lampadaires les vérifient par la bibliothèque
// du segment : les deux sommes et les deux lectures d'un ordre doivent s'accorder.
void TestCommandes::accordAvecLesLampadaires()
{
    QFETCH(QStringList, etapes);
    QFETCH(int, nbTrames);
    for (const QString &etape : etapes) {
        agir(etape);
        if (QTest::currentTestFailed())
            return;
    }
    // The steps have all been played before anything is read, so up to 202 frames are awaited
    // here, with a longer limit than the default.
    const QList<QByteArray> trames = mLampadaire->lireLignes(nbTrames, 10000);
    QCOMPARE(trames.size(), nbTrames);
    for (const QByteArray &trame : trames) {
        // Keeps the frame up to its last semicolon, has the sum recomputed by avecSomme and
        // compares the whole, newline included. A sum written differently, in capitals for
        // instance, would fail too.
        QCOMPARE(trame, avecSomme(trame.left(trame.lastIndexOf(';') + 1)));
        // The library is given the line without its newline, as the two sides must agree on the
        // content of the order as well as on its sum.
        const segment::Verification v = segment::verifier(trame.chopped(1).toStdString(), 100);
        QVERIFY2(v.acceptee(), qPrintable(QString::fromStdString(segment::expliquer(v, 100))));
    }
    // Ce qui reste de la dernière lecture compte aussi.
    const QByteArray deTrop = mLampadaire->lire(1 << 20, 200);
    QVERIFY2(deTrop.isEmpty(), deTrop.constData());
}

void TestCommandes::adresseInachevee_data()
{
    // Chaque saisie remplace tout le texte de la boîte ; "" l'efface, "\n" est la touche Entrée.
    QTest::addColumn<QStringList>("saisies");
    // What the box shows just before the click, the control clicked, the journal lines of refusal,
    // the frames of this first click, then those of a second identical click.
    QTest::addColumn<QString>("affichee");
    QTest::addColumn<QString>("ordre");
    QTest::addColumn<QStringList>("refus");
    QTest::addColumn<QByteArrayList>("trames");
    QTest::addColumn<QByteArrayList>("ensuite");

    const QString refusMax = "Adresse du lampadaire incomplète : l'ordre MAX n'est pas parti ; "
                             "l'adresse affichée est maintenant 12";
    // The maximum is never touched in these rows, so the slider sends its starting value 20.
    const QByteArrayList max12 { avecSomme("12;MAX;20;") };
    QTest::newRow("vidée, Actualiser Max")
        << QStringList { "" } << ""
        << "pbMax" << QStringList { refusMax } << QByteArrayList {} << max12;
    QTest::newRow("0, Actualiser Max")
        << QStringList { "0" } << "0"
        << "pbMax" << QStringList { refusMax } << QByteArrayList {} << max12;
    QTest::newRow("00, Actualiser Max")
        << QStringList { "00" } << "00"
        << "pbMax" << QStringList { refusMax } << QByteArrayList {} << max12;
    // Les deux trames du relais sont d'un seul geste : aucune ne part.
    QTest::newRow("0, Relais")
        << QStringList { "0" } << "0"
        << "cbRelais"
        << QStringList { "Adresse du lampadaire incomplète : l'ordre REL n'est pas parti ; "
                         "l'adresse affichée est maintenant 12",
               "Adresse du lampadaire incomplète : l'ordre AMP n'est pas parti ; "
               "l'adresse affichée est maintenant 12" }
        << QByteArrayList {} << QByteArrayList { avecSomme("12;REL;OFF;"), avecSomme("12;AMP;0;") };
    // Changing 12 into 7 leaves a complete address, so nothing is restored and both clicks go to
    // 7.
    QTest::newRow("7, Actualiser Max")
        << QStringList { "7" } << "7"
        << "pbMax" << QStringList {} << QByteArrayList { avecSomme("7;MAX;20;") }
        << QByteArrayList { avecSomme("7;MAX;20;") };
    // La boîte montre de nouveau 12 avant le geste : l'ordre y va.
    QTest::newRow("0 puis 12 retapé, Actualiser Max")
        << QStringList { "0", "12" } << "12"
        << "pbMax" << QStringList {} << max12 << max12;
    // Enter makes the box put 12 back before the click, so the order finds a complete address and
    // leaves at once, with no refusal.
    QTest::newRow("0 puis Entrée, Actualiser Max") << QStringList { "0", "\n" } << "12"
                                                   << "pbMax" << QStringList {} << max12 << max12;
}

// Le lampadaire d'une trame est celui que la boîte montrait avant le geste : une saisie laissée
// inachevée ne laisse partir l'ordre ni vers l'ancienne adresse que Qt remet à la perte du focus,
// ni vers une autre ; le geste suivant va à l'adresse affichée.
void TestCommandes::adresseInachevee()
{
    QFETCH(QStringList, saisies);
    QFETCH(QString, affichee);
    QFETCH(QString, ordre);
    QFETCH(QStringList, refus);
    QFETCH(QByteArrayList, trames);
    QFETCH(QByteArrayList, ensuite);

    // Sans fenêtre active, un clic ne déplace pas le focus et la boîte ne revient pas en arrière.
    mConsole->fenetre.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&mConsole->fenetre));
    QSpinBox *boite = mConsole->controle<QSpinBox>("sbAdresse");
    QVERIFY(boite);
    QTest::mouseClick(boite, Qt::LeftButton);
    QVERIFY(boite->hasFocus());
    // "12" is typed first in each row: it is the last valid address, the one the box returns to
    // when the entry after it is left unfinished.
    for (const QString &saisie : QStringList { "12" } + saisies) {
        // Selects the whole text so that the next keys replace it instead of being added to it.
        QTest::keyClick(boite, Qt::Key_A, Qt::ControlModifier);
        if (saisie.isEmpty())
            QTest::keyClick(boite, Qt::Key_Backspace);
        else if (saisie == "\n")
            QTest::keyClick(boite, Qt::Key_Return);
        else
            QTest::keyClicks(boite, saisie);
    }
    // Makes sure the unfinished text is still there at the moment of the click; if the box had
    // already corrected it, the row would test nothing.
    QCOMPARE(boite->text(), affichee);

    const QByteArray nom = ordre.toLatin1();
    const int avant = mConsole->journal().size();
    mConsole->cliquerSouris(nom.constData());
    // The box restores its address on losing focus. If the clicked control did not take the focus,
    // the case being tested would not have happened.
    QVERIFY2(!boite->hasFocus(), "le clic n'a pas pris le focus : la boîte n'a pas été remise");
    if (!trames.isEmpty())
        QCOMPARE(mLampadaire->lireLignes(trames.size()), trames);
    // With a refusal expected, any byte here is an order that left for the old address or for
    // another one.
    const QByteArray deTrop = mLampadaire->lire(1 << 16, 200);
    QVERIFY2(deTrop.isEmpty(), deTrop.constData());
    const QStringList lignes = mConsole->journal().mid(avant);
    if (refus.isEmpty()) {
        QCOMPARE(lignes.size(), 2 * trames.size());
    } else {
        QCOMPARE(lignes.size(), refus.size());
        // Only the end of each line is compared, so whatever the journal puts before the message
        // does not matter. The sizes were compared just before, which keeps at(i) within bounds.
        for (int i = 0; i < refus.size(); ++i)
            QVERIFY2(lignes.at(i).endsWith(refus.at(i)), qPrintable(lignes.at(i)));
    }

    // Le geste d'après va au lampadaire que la boîte montre maintenant.
    mConsole->cliquerSouris(nom.constData());
    // By now the box shows a complete address again, the restored 12 or the typed 7, so the same
    // control sends its frames normally.
    QCOMPARE(mLampadaire->lireLignes(ensuite.size()), ensuite);
    QVERIFY2(rienNePart(), "une trame de trop est partie");
}

// Supplies main with the application object the widgets need. The .moc file is included below
// because the class with Q_OBJECT is declared in this .cpp and not in a header.
QTEST_MAIN(TestCommandes)
#include "tst_commandes.moc"
