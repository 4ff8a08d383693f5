// Le simulateur de segment, lancé comme un programme à part : le test tient le côté console de
// son pseudo-terminal et lui parle octet par octet.

#include "enregistrement.h"
#include "processus.h"
#include "pseudoterminal.h"
#include "trames.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#ifndef LANTERNO_SIMULATEUR
#error "LANTERNO_SIMULATEUR doit donner le chemin du simulateur"
#endif

namespace {

// Le compte que la console envoie pour cette heure du 15 janvier 2024.
QByteArray horloge(const char *heure)
{
    const QDateTime quand(QDate(2024, 1, 15), QTime::fromString(heure, "hh:mm:ss"), Qt::UTC);
    return QByteArray::number(quand.toSecsSinceEpoch());
}

// Comment le côté console règle la ligne en l'ouvrant : pas du tout, en mode canonique (une
// console écrite à la main), ou brute comme QSerialPort, sans vider ce qui attend.
enum class Mode { TelQuel, Canonique, Brut };

// Le côté console de la ligne, ouvert comme QSerialPort l'ouvre.
class CoteConsole
{
public:
    explicit CoteConsole(const QString &chemin, Mode mode = Mode::TelQuel)
        : mFd(::open(chemin.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        if (mFd < 0 || tcgetattr(mFd, &mReglagesTrouves) != 0 || mode == Mode::TelQuel)
            return;
        termios t = mReglagesTrouves;
        if (mode == Mode::Brut)
            cfmakeraw(&t);
        else
            t.c_lflag |= ICANON;
        tcsetattr(mFd, TCSANOW, &t);
    }
    ~CoteConsole() { fermer(); }
    CoteConsole(const CoteConsole &) = delete;
    CoteConsole &operator=(const CoteConsole &) = delete;

    bool estOuvert() const { return mFd >= 0; }
    // La ligne telle que le simulateur la présentait, avant le réglage de `mode`.
    const termios &reglagesTrouves() const { return mReglagesTrouves; }
    void fermer()
    {
        if (mFd >= 0)
            ::close(mFd);
        mFd = -1;
    }

    bool ecrire(const QByteArray &octets)
    {
        return ::write(mFd, octets.constData(), size_t(octets.size())) == octets.size();
    }

    // Les `nb` prochaines lignes complètes, ou moins si rien ne vient pendant `delaiMs`.
    QList<QByteArray> lireLignes(int nb, int delaiMs = 10000)
    {
        QList<QByteArray> lignes;
        QElapsedTimer chrono;
        chrono.start();
        for (;;) {
            int fin;
            while (lignes.size() < nb && (fin = mReste.indexOf('\n')) >= 0) {
                lignes.append(mReste.left(fin + 1));
                mReste.remove(0, fin + 1);
            }
            if (lignes.size() >= nb || chrono.elapsed() >= delaiMs)
                return lignes;
            attendre(10);
        }
    }
    QByteArray lireLigne()
    {
        const QList<QByteArray> lignes = lireLignes(1);
        return lignes.isEmpty() ? QByteArray() : lignes.first();
    }

    // Tout ce qui arrive jusqu'à un silence de `silenceMs`.
    QByteArray lireJusquAuSilence(int silenceMs = 300)
    {
        QElapsedTimer chrono;
        chrono.start();
        while (chrono.elapsed() < silenceMs) {
            if (attendre(10))
                chrono.restart();
        }
        const QByteArray tout = mReste;
        mReste.clear();
        return tout;
    }

private:
    // Vrai quand des octets sont arrivés. La boucle d'événements tourne : QProcess y lit la
    // sortie d'erreur du simulateur.
    bool attendre(int delaiMs)
    {
        QCoreApplication::processEvents();
        pollfd p { mFd, POLLIN, 0 };
        ::poll(&p, 1, delaiMs);
        bool arrive = false;
        char tampon[4096];
        ssize_t n;
        while ((n = ::read(mFd, tampon, sizeof tampon)) > 0) {
            mReste.append(tampon, int(n));
            arrive = true;
        }
        return arrive;
    }

    int mFd;
    termios mReglagesTrouves {};
    QByteArray mReste;
};

} // namespace

Q_DECLARE_METATYPE(Mode)

class TestSimulateur : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void trames_data();
    void trames();
    void diffusion();
    void modele_data();
    void modele();
    void horlogeAvance();
    void cadence();
    void defautsRepetables();
    void arret_data();
    void arret();
    void departDeLaConsole();
    void reconnexion();
    void departEnPleineDiffusion_data();
    void departEnPleineDiffusion();
    void peripherique();
    void options_data();
    void options();

private:
    // Démarre le simulateur et ouvre le côté console de sa ligne.
    bool lancer(const QStringList &arguments);

    QTemporaryDir mDossier;
    std::unique_ptr<ProcessusSimulateur> mSimulateur;
    std::unique_ptr<CoteConsole> mConsole;
};

void TestSimulateur::init()
{
    QVERIFY(mDossier.isValid());
    mSimulateur.reset(new ProcessusSimulateur);
}

void TestSimulateur::cleanup()
{
    mConsole.reset();
    mSimulateur.reset();
}

bool TestSimulateur::lancer(const QStringList &arguments)
{
    if (!mSimulateur->demarrer(LANTERNO_SIMULATEUR, arguments))
        return false;
    mConsole.reset(new CoteConsole(mSimulateur->chemin()));
    return mConsole->estOuvert();
}

void TestSimulateur::trames_data()
{
    QTest::addColumn<QByteArray>("trame");
    QTest::addColumn<QByteArray>("reponse");
    QTest::addColumn<QString>("raison");

    auto bonne = [](const char *nom, const QByteArray &corps, const QByteArray &reponse) {
        QTest::newRow(nom) << avecSomme(corps) << avecSomme(reponse) << QString();
    };
    auto refusee = [](const char *nom, const QByteArray &trame, const QString &raison) {
        QTest::newRow(nom) << trame << QByteArray() << raison;
    };
    bonne("mesure du 1", "1;AMP;0;", "1;AMP;0.00;");
    bonne("mesure du 100", "100;AMP;0;", "100;AMP;0.00;");
    bonne("relais ON", "5;REL;ON;", "5;REL;ON;");
    bonne("relais OFF", "5;REL;OFF;", "5;REL;OFF;");
    bonne("gradateur 0", "5;DIM;0;", "5;DIM;0;");
    bonne("gradateur 100", "5;DIM;100;", "5;DIM;100;");
    bonne("mode AUTO", "5;MOD;AUTO;", "5;MOD;AUTO;");
    bonne("mode MANUAL", "5;MOD;MANUAL;", "5;MOD;MANUAL;");
    bonne("horloge 0", "5;RTC;0;", "5;RTC;0;");
    bonne("horloge dernière seconde", "5;RTC;4294967294;", "5;RTC;4294967294;");
    bonne("heure d'été True", "5;EST;True;", "5;EST;True;");
    bonne("heure d'été False", "5;EST;False;", "5;EST;False;");
    bonne("décalage 10", "5;OFS;10;", "5;OFS;10;");
    bonne("décalage 120", "5;OFS;120;", "5;OFS;120;");
    // Le valideur du champ de la console laisse passer un signe et des zéros en tête.
    bonne("décalage +50", "5;OFS;+50;", "5;OFS;+50;");
    bonne("décalage 050", "5;OFS;050;", "5;OFS;050;");
    bonne("maximum 20", "5;MAX;20;", "5;MAX;20;");
    bonne("maximum 100", "5;MAX;100;", "5;MAX;100;");

    refusee("somme fausse", "1;AMP;0;67\n", "somme de contrôle « 67 » au lieu de « 66 »");
    refusee("somme avec zéro en tête", "1;AMP;0;066\n", "somme de contrôle « 066 »");
    refusee("somme en majuscules", "0;REL;OFF;1F\n", "somme de contrôle « 1F » au lieu de « 1f »");
    refusee("somme absente", "1;AMP;0;\n", "somme de contrôle «  » au lieu de « 66 »");
    refusee("retour chariot", "1;AMP;0;66\r\n", "somme de contrôle « 66\\r »");
    refusee("trois champs", "1;AMP;0\n", "3 champs au lieu de 4");
    refusee("cinq champs", "1;AMP;0;66;\n", "5 champs au lieu de 4");
    refusee("ligne vide", "\n", "ligne vide");
    refusee("adresse hors du segment", avecSomme("101;AMP;0;"), "adresse « 101 » hors du segment");
    refusee("adresse avec zéro en tête", avecSomme("01;AMP;0;"), "adresse « 01 »");
    refusee("adresse vide", avecSomme(";AMP;0;"), "adresse «  » hors du segment");
    refusee("ordre inconnu", avecSomme("1;XYZ;0;"), "ordre « XYZ » inconnu");
    refusee("ordre en minuscules", avecSomme("1;amp;0;"), "ordre « amp » inconnu");
    refusee("mesure avec donnée", avecSomme("1;AMP;1;"), "donnée « 1 » refusée pour AMP");
    refusee("relais on", avecSomme("1;REL;on;"), "donnée « on » refusée pour REL");
    refusee("gradateur 101", avecSomme("1;DIM;101;"), "donnée « 101 » refusée pour DIM");
    refusee("gradateur 050", avecSomme("1;DIM;050;"), "donnée « 050 » refusée pour DIM");
    refusee("gradateur négatif", avecSomme("1;DIM;-1;"), "donnée « -1 » refusée pour DIM");
    refusee("mode auto", avecSomme("1;MOD;auto;"), "donnée « auto » refusée pour MOD");
    refusee("horloge invalide", avecSomme("1;RTC;4294967295;"), "donnée « 4294967295 »");
    refusee("heure d'été true", avecSomme("1;EST;true;"), "donnée « true » refusée pour EST");
    refusee("décalage 9", avecSomme("1;OFS;9;"), "donnée « 9 » refusée pour OFS");
    refusee("décalage 121", avecSomme("1;OFS;121;"), "donnée « 121 » refusée pour OFS");
    refusee("maximum 19", avecSomme("1;MAX;19;"), "donnée « 19 » refusée pour MAX");
}

void TestSimulateur::trames()
{
    QFETCH(QByteArray, trame);
    QFETCH(QByteArray, reponse);
    QFETCH(QString, raison);
    QVERIFY(lancer({ "--sans-cadence" }));

    // La mesure qui suit prouve qu'aucune réponse n'est venue pour une trame refusée.
    const QByteArray mesure = avecSomme("1;AMP;0;");
    QVERIFY(mConsole->ecrire(trame + mesure));
    if (!reponse.isEmpty())
        QCOMPARE(mConsole->lireLigne(), reponse);
    QCOMPARE(mConsole->lireLigne(), avecSomme("1;AMP;0.00;"));

    if (raison.isEmpty()) {
        QCOMPARE(mSimulateur->nbLignesErreur("trame ignorée"), 0);
        return;
    }
    QTRY_COMPARE(mSimulateur->nbLignesErreur("trame ignorée"), 1);
    const QString ligne = mSimulateur->erreurs().split('\n').filter("trame ignorée").first();
    QVERIFY2(ligne.contains(raison), qPrintable(ligne));
    // La trame elle-même, lisible, à la fin de la ligne.
    QString lisible = QString::fromLatin1(trame.left(trame.size() - 1));
    lisible.replace("\r", "\\r");
    QVERIFY2(ligne.endsWith(" : " + lisible), qPrintable(ligne));
}

void TestSimulateur::diffusion()
{
    QVERIFY(lancer({ "--sans-cadence", "--lampadaires=5" }));
    QVERIFY(mConsole->ecrire(avecSomme("0;MOD;MANUAL;") + avecSomme("0;REL;ON;")
        + avecSomme("3;DIM;50;") + avecSomme("0;AMP;0;")));

    QList<QByteArray> attendues;
    for (int i = 1; i <= 5; ++i)
        attendues << avecSomme(QByteArray::number(i) + ";MOD;MANUAL;");
    for (int i = 1; i <= 5; ++i)
        attendues << avecSomme(QByteArray::number(i) + ";REL;ON;");
    attendues << avecSomme("3;DIM;50;");
    // Le gradateur du 3 seul a changé ; les autres gardent leurs 100 %.
    for (int i = 1; i <= 5; ++i)
        attendues << avecSomme(QByteArray::number(i) + (i == 3 ? ";AMP;230.00;" : ";AMP;447.50;"));
    QCOMPARE(mConsole->lireLignes(attendues.size()), attendues);
    QCOMPARE(mConsole->lireJusquAuSilence(), QByteArray());
    QCOMPARE(mSimulateur->nbLignesErreur("trame ignorée"), 0);
}

void TestSimulateur::modele_data()
{
    QTest::addColumn<QByteArrayList>("ordres");
    QTest::addColumn<QByteArray>("courant");

    QTest::newRow("relais ouvert au départ")
        << QByteArrayList { "MOD;MANUAL", "DIM;50" } << QByteArray("0.00");
    QTest::newRow("relais refermé")
        << QByteArrayList { "MOD;MANUAL", "REL;ON", "REL;OFF" } << QByteArray("0.00");
    QTest::newRow("manuel, gradateur à 100 % au départ")
        << QByteArrayList { "MOD;MANUAL", "REL;ON" } << QByteArray("447.50");
    QTest::newRow("manuel 0 %, la veille seule")
        << QByteArrayList { "MOD;MANUAL", "REL;ON", "DIM;0" } << QByteArray("12.50");
    QTest::newRow("manuel 33 %") << QByteArrayList { "MOD;MANUAL", "REL;ON", "DIM;33" }
                                 << QByteArray("156.05");
    QTest::newRow("manuel, la nuit ne compte pas") << QByteArrayList { "MOD;MANUAL", "REL;ON",
        "DIM;40", "RTC;" + horloge("23:00:00"), "MAX;20" }
                                                   << QByteArray("186.50");
    QTest::newRow("automatique la nuit, maximum 80") << QByteArrayList { "REL;ON",
        "RTC;" + horloge("23:00:00"), "MAX;80" } << QByteArray("360.50");
    QTest::newRow("automatique 20:00, nuit")
        << QByteArrayList { "REL;ON", "RTC;" + horloge("20:00:00"), "MAX;20" }
        << QByteArray("99.50");
    QTest::newRow("automatique 05:59, nuit")
        << QByteArrayList { "REL;ON", "RTC;" + horloge("05:59:00"), "MAX;20" }
        << QByteArray("99.50");
    QTest::newRow("automatique 06:00, jour")
        << QByteArrayList { "REL;ON", "RTC;" + horloge("06:00:00") } << QByteArray("12.50");
    QTest::newRow("automatique 19:59, jour")
        << QByteArrayList { "REL;ON", "RTC;" + horloge("19:59:00") } << QByteArray("12.50");
    QTest::newRow("automatique, le gradateur ne compte pas") << QByteArrayList { "REL;ON",
        "RTC;" + horloge("12:00:00"), "DIM;80" } << QByteArray("12.50");
    QTest::newRow("automatique la nuit, relais ouvert")
        << QByteArrayList { "RTC;" + horloge("23:00:00") } << QByteArray("0.00");
    QTest::newRow("retour en automatique la nuit") << QByteArrayList { "MOD;MANUAL", "REL;ON",
        "RTC;" + horloge("23:00:00"), "MAX;60", "MOD;AUTO" }
                                                   << QByteArray("273.50");
    QTest::newRow("heure d'été et décalage sans effet") << QByteArrayList { "MOD;MANUAL", "REL;ON",
        "DIM;50", "EST;False", "OFS;120" } << QByteArray("230.00");
}

void TestSimulateur::modele()
{
    QFETCH(QByteArrayList, ordres);
    QFETCH(QByteArray, courant);
    QVERIFY(lancer({ "--sans-cadence" }));

    // Le voisin du 7 reste tel qu'au départ : l'état est propre à chaque lampadaire.
    for (const QByteArray &ordre : ordres) {
        const QByteArray corps = "7;" + ordre + ";";
        QVERIFY(mConsole->ecrire(avecSomme(corps)));
        QCOMPARE(mConsole->lireLigne(), avecSomme(corps));
    }
    QVERIFY(mConsole->ecrire(avecSomme("7;AMP;0;") + avecSomme("8;AMP;0;")));
    QCOMPARE(mConsole->lireLigne(), avecSomme("7;AMP;" + courant + ";"));
    QCOMPARE(mConsole->lireLigne(), avecSomme("8;AMP;0.00;"));
}

void TestSimulateur::horlogeAvance()
{
    QVERIFY(lancer({ "--sans-cadence" }));
    for (const QByteArray &corps :
        QByteArrayList { "7;REL;ON;", "7;MAX;20;", "7;RTC;" + horloge("19:59:59") + ";" }) {
        QVERIFY(mConsole->ecrire(avecSomme(corps)));
        QCOMPARE(mConsole->lireLigne(), avecSomme(corps));
    }
    // Une seconde plus tard, il fait nuit à l'horloge du lampadaire.
    auto mesure = [this] {
        mConsole->ecrire(avecSomme("7;AMP;0;"));
        return mConsole->lireLigne();
    };
    QCOMPARE(mesure(), avecSomme("7;AMP;12.50;"));
    QTRY_COMPARE_WITH_TIMEOUT(mesure(), avecSomme("7;AMP;99.50;"), 10000);
}

void TestSimulateur::cadence()
{
    QVERIFY(lancer({}));
    QElapsedTimer chrono;
    chrono.start();
    QVERIFY(mConsole->ecrire(avecSomme("0;AMP;0;")));
    const QList<QByteArray> lignes = mConsole->lireLignes(100);
    const qint64 ecoule = chrono.elapsed();

    QCOMPARE(lignes.size(), 100);
    int octets = 0;
    for (int i = 0; i < lignes.size(); ++i) {
        QCOMPARE(lignes.at(i), avecSomme(QByteArray::number(i + 1) + ";AMP;0.00;"));
        octets += lignes.at(i).size();
    }
    // Une borne basse, pas un objectif de vitesse : à 960 octets par seconde, la ligne ne peut
    // pas livrer plus vite ; une machine lente ne fait que l'allonger.
    QVERIFY2(ecoule >= octets * 1000 / 960 * 95 / 100,
        qPrintable(QString("%1 octets en %2 ms").arg(octets).arg(ecoule)));
}

void TestSimulateur::defautsRepetables()
{
    const QByteArray trames = avecSomme("0;AMP;0;").repeated(2);
    struct Serie
    {
        QByteArray lu;
        QList<Evenement> evenements;
    };
    auto jouer = [&](const QString &graine, Serie &serie) {
        const QString enregistrement = mDossier.filePath("defauts-" + graine);
        mSimulateur.reset(new ProcessusSimulateur);
        QVERIFY(lancer({ "--sans-cadence", "--lampadaires=20", "--morceaux", "--pertes=15",
            "--bruit=15", "--sans-fin-de-ligne=15", "--graine=" + graine,
            "--enregistrer=" + enregistrement }));
        QVERIFY(mConsole->ecrire(trames));
        // Chaque réponse est soit écrite, soit perdue ; le bruit vient en plus.
        auto reponses = [&] {
            int nb = 0;
            for (const Evenement &e : lireEnregistrement(enregistrement))
                nb += e.signe == 'x' || (e.signe == '>' && e.octets.contains(';')) ? 1 : 0;
            return nb;
        };
        QTRY_COMPARE_WITH_TIMEOUT(reponses(), 40, 20000);
        serie.lu = mConsole->lireJusquAuSilence();
        mSimulateur->signaler(SIGTERM);
        QCOMPARE(mSimulateur->attendreFin(), 0);
        serie.evenements = lireEnregistrement(enregistrement);
    };
    Serie premiere, seconde, autre;
    jouer("42", premiere);
    jouer("42", seconde);
    jouer("43", autre);
    if (QTest::currentTestFailed())
        return;

    // L'enregistrement dit à l'octet près ce qui est venu et ce qui est parti, morceaux
    // compris.
    QCOMPARE(boutABout(premiere.evenements, '<'), trames);
    QCOMPARE(boutABout(premiere.evenements, '>'), premiere.lu);

    int perdues = 0, bruits = 0, sansFin = 0;
    for (const Evenement &e : premiere.evenements) {
        perdues += e.signe == 'x' ? 1 : 0;
        bruits += e.signe == '>' && !e.octets.contains(';') ? 1 : 0;
        sansFin += e.signe == '>' && !e.octets.endsWith('\n') ? 1 : 0;
    }
    QVERIFY2(perdues > 0 && bruits > 0 && sansFin > 0,
        qPrintable(
            QString("%1 perdues, %2 bruits, %3 sans fin").arg(perdues).arg(bruits).arg(sansFin)));
    for (const QByteArray &ligne : premiere.lu.split('\n'))
        if (!ligne.contains(';'))
            QVERIFY2(QRegularExpression("^[ -~]*$").match(QString::fromLatin1(ligne)).hasMatch(),
                ligne.constData());

    QCOMPARE(seconde.lu, premiere.lu);
    QCOMPARE(boutABout(seconde.evenements, 'x'), boutABout(premiere.evenements, 'x'));
    QVERIFY(autre.lu != premiere.lu);
}

void TestSimulateur::arret_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("connectee");
    QTest::newRow("SIGTERM en pleine diffusion") << int(SIGTERM) << true;
    QTest::newRow("SIGINT en pleine diffusion") << int(SIGINT) << true;
    QTest::newRow("SIGTERM sans console") << int(SIGTERM) << false;
}

void TestSimulateur::arret()
{
    QFETCH(int, signal);
    QFETCH(bool, connectee);
    const QString enregistrement = mDossier.filePath("arret");
    QVERIFY(mSimulateur->demarrer(
        LANTERNO_SIMULATEUR, { "--lampadaires=999", "--enregistrer=" + enregistrement }));
    if (connectee) {
        mConsole.reset(new CoteConsole(mSimulateur->chemin()));
        // Une diffusion cadencée à 999 lampadaires dure un quart de minute : le signal tombe au
        // milieu.
        QVERIFY(mConsole->ecrire(avecSomme("0;AMP;0;")));
        QCOMPARE(mConsole->lireLigne(), avecSomme("1;AMP;0.00;"));
    }
    mSimulateur->signaler(signal);
    QCOMPARE(mSimulateur->attendreFin(), 0);
    QCOMPARE(
        mSimulateur->nbLignesErreur(signal == SIGINT ? "arrêt sur SIGINT" : "arrêt sur SIGTERM"),
        1);
    if (connectee) {
        // Arrêté avant la fin des réponses, et l'enregistrement complet jusque-là.
        const QList<Evenement> evenements = lireEnregistrement(enregistrement);
        QVERIFY(!evenements.isEmpty());
        QVERIFY(boutABout(evenements, '>').startsWith(avecSomme("1;AMP;0.00;")));
        QVERIFY(!boutABout(evenements, '>').contains(avecSomme("999;AMP;0.00;")));
    }
}

void TestSimulateur::departDeLaConsole()
{
    QVERIFY(lancer({ "--sans-cadence" }));
    QVERIFY(mConsole->ecrire(avecSomme("1;AMP;0;")));
    QCOMPARE(mConsole->lireLigne(), avecSomme("1;AMP;0.00;"));
    QTRY_COMPARE(mSimulateur->nbLignesErreur("la console a ouvert " + mSimulateur->chemin()), 1);

    mConsole->fermer();
    QCOMPARE(mSimulateur->attendreFin(), 0);
    QCOMPARE(mSimulateur->nbLignesErreur("la console a fermé " + mSimulateur->chemin()), 1);
}

void TestSimulateur::reconnexion()
{
    QVERIFY(lancer({ "--reconnexion", "--lampadaires=50" }));
    // Une diffusion cadencée laissée en route : la console suivante n'en doit rien recevoir.
    QVERIFY(mConsole->ecrire(avecSomme("0;REL;ON;")));
    QCOMPARE(mConsole->lireLigne(), avecSomme("1;REL;ON;"));
    mConsole->fermer();
    QTRY_COMPARE(mSimulateur->nbLignesErreur("en attente d'une nouvelle connexion"), 1);
    QCOMPARE(mSimulateur->processus().state(), QProcess::Running);

    mConsole.reset(new CoteConsole(mSimulateur->chemin()));
    QVERIFY(mConsole->estOuvert());
    // Les lampadaires ont gardé leur état.
    QVERIFY(mConsole->ecrire(avecSomme("2;MOD;MANUAL;") + avecSomme("2;AMP;0;")));
    QCOMPARE(mConsole->lireLigne(), avecSomme("2;MOD;MANUAL;"));
    QCOMPARE(mConsole->lireLigne(), avecSomme("2;AMP;447.50;"));
    QCOMPARE(mConsole->lireJusquAuSilence(), QByteArray());
    QCOMPARE(mSimulateur->nbLignesErreur("la console a ouvert"), 2);

    mSimulateur->signaler(SIGTERM);
    QCOMPARE(mSimulateur->attendreFin(), 0);
}

void TestSimulateur::departEnPleineDiffusion_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<int>("delaiMs");
    // À 9600 bauds, une réponse de diffusion passe en 12 ms : ces délais laissent une à huit
    // réponses en route au départ, quelle que soit la vitesse de la machine.
    for (const int delai : { 20, 60, 100 }) {
        QTest::addRow("canonique, départ après %d ms", delai) << Mode::Canonique << delai;
        QTest::addRow("brute, départ après %d ms", delai) << Mode::Brut << delai;
    }
}

void TestSimulateur::departEnPleineDiffusion()
{
    QFETCH(Mode, mode);
    QFETCH(int, delaiMs);
    // Brute, 9600 8N1, comme un adaptateur : au départ, puis après chaque console.
    auto commeUnAdaptateur = [](const termios &t) {
        return (t.c_lflag & (ICANON | ECHO)) == 0 && (t.c_cflag & CSIZE) == CS8
            && (t.c_cflag & (PARENB | CSTOPB | CRTSCTS)) == 0 && cfgetispeed(&t) == B9600
            && cfgetospeed(&t) == B9600;
    };
    QVERIFY(mSimulateur->demarrer(LANTERNO_SIMULATEUR, { "--reconnexion", "--lampadaires=50" }));
    for (int venue = 1; venue <= 2; ++venue) {
        mConsole.reset(new CoteConsole(mSimulateur->chemin(), mode));
        QVERIFY(mConsole->estOuvert());
        QVERIFY2(
            commeUnAdaptateur(mConsole->reglagesTrouves()), qPrintable(QString::number(venue)));
        QTRY_COMPARE(mSimulateur->nbLignesErreur("la console a ouvert"), venue);
        // Rien de la diffusion abandonnée par la précédente.
        QCOMPARE(mConsole->lireJusquAuSilence(), QByteArray());

        QVERIFY(mConsole->ecrire(avecSomme("0;REL;ON;")));
        QCOMPARE(mConsole->lireLigne(), avecSomme("1;REL;ON;"));
        QThread::msleep(delaiMs);
        mConsole.reset();
        QTRY_COMPARE(mSimulateur->nbLignesErreur("en attente d'une nouvelle connexion"), venue);
    }
    mSimulateur->signaler(SIGTERM);
    QCOMPARE(mSimulateur->attendreFin(), 0);
}

void TestSimulateur::peripherique()
{
    // Le pseudo-terminal du test tient lieu d'adaptateur : le maître est le côté console.
    PseudoTerminal adaptateur;
    QVERIFY(adaptateur.estValide());
    {
        // Des réglages quelconques, que le simulateur doit remplacer.
        const int fd = ::open(adaptateur.chemin().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        QVERIFY(fd >= 0);
        termios t {};
        tcgetattr(fd, &t);
        t.c_lflag |= ICANON | ECHO;
        t.c_cflag |= PARENB | CSTOPB;
        cfsetspeed(&t, B38400);
        tcsetattr(fd, TCSANOW, &t);
        ::close(fd);
    }
    QVERIFY(mSimulateur->demarrer(
        LANTERNO_SIMULATEUR, { "--port=" + adaptateur.chemin(), "--sans-cadence" }));
    QCOMPARE(mSimulateur->chemin(), adaptateur.chemin());

    QVERIFY(adaptateur.ecrire(avecSomme("3;REL;ON;") + avecSomme("3;AMP;0;")));
    QCOMPARE(adaptateur.lireLignes(2, 10000),
        QList<QByteArray>({ avecSomme("3;REL;ON;"), avecSomme("3;AMP;12.50;") }));

    const int fd = ::open(adaptateur.chemin().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    termios t {};
    QCOMPARE(tcgetattr(fd, &t), 0);
    ::close(fd);
    QCOMPARE(cfgetispeed(&t), speed_t(B9600));
    QCOMPARE(cfgetospeed(&t), speed_t(B9600));
    QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    QCOMPARE(t.c_lflag & (ICANON | ECHO), tcflag_t(0));
    QCOMPARE(t.c_iflag & (IXON | IXOFF), tcflag_t(0));

    // L'adaptateur débranché : le simulateur le dit et finit en erreur.
    adaptateur.fermerMaitre();
    QCOMPARE(mSimulateur->attendreFin(), 1);
    QCOMPARE(mSimulateur->nbLignesErreur(adaptateur.chemin() + " a disparu"), 1);
}

void TestSimulateur::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("sortie");
    QTest::addColumn<QString>("erreur");

    const QString essayez = "Essayez « lanterno-simulateur --help »";
    QTest::newRow("aide") << QStringList { "--help" } << 0
                          << "Usage : lanterno-simulateur [OPTION]..."
                          << "";
    QTest::newRow("aide courte") << QStringList { "-h" } << 0 << "Usage : "
                                 << "";
    QTest::newRow("version") << QStringList { "--version" } << 0 << "lanterno-simulateur 0.1.0\n"
                             << "";
    QTest::newRow("option inconnue") << QStringList { "--vite" } << 2 << ""
                                     << "option inconnue « --vite »\n" + essayez;
    QTest::newRow("valeur manquante") << QStringList { "--lampadaires" } << 2 << ""
                                      << "l'option « --lampadaires » attend une valeur";
    QTest::newRow("aucun lampadaire") << QStringList { "--lampadaires=0" } << 2 << ""
                                      << "--lampadaires attend un nombre de 1 à 999, pas « 0 »";
    QTest::newRow("mille lampadaires") << QStringList { "-n", "1000" } << 2 << ""
                                       << "pas « 1000 »";
    QTest::newRow("pertes au-delà de 100") << QStringList { "--pertes=101" } << 2 << ""
                                           << "--pertes attend un pourcentage de 0 à 100";
    QTest::newRow("bruit illisible") << QStringList { "--bruit=beaucoup" } << 2 << ""
                                     << "pas « beaucoup »";
    QTest::newRow("graine négative") << QStringList { "--graine=-1" } << 2 << ""
                                     << "--graine attend un entier";
    QTest::newRow("argument en trop") << QStringList { "/dev/ttyUSB0" } << 2 << ""
                                      << "argument en trop « /dev/ttyUSB0 »";
    QTest::newRow("périphérique absent") << QStringList { "--port=/dev/lanterno-absent" } << 1 << ""
                                         << "impossible d'ouvrir /dev/lanterno-absent";
    QTest::newRow("pas une ligne série") << QStringList { "--port=/dev/null" } << 1 << ""
                                         << "/dev/null n'est pas une ligne série";
}

void TestSimulateur::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, sortie);
    QFETCH(QString, erreur);

    ProcessusPropre simulateur;
    simulateur.start(LANTERNO_SIMULATEUR, arguments);
    QVERIFY(simulateur.waitForFinished(10000));
    QCOMPARE(simulateur.exitStatus(), QProcess::NormalExit);
    const QString lu = QString::fromUtf8(simulateur.readAllStandardOutput());
    const QString lueErreur = QString::fromUtf8(simulateur.readAllStandardError());
    QCOMPARE(simulateur.exitCode(), code);
    QVERIFY2(lu.contains(sortie), qPrintable(lu));
    QVERIFY2(lueErreur.contains(erreur), qPrintable(lueErreur));
    if (code == 0)
        QCOMPARE(lueErreur, QString());
    else
        QCOMPARE(lu, QString());

    // L'aide nomme chaque option.
    if (arguments == QStringList { "--help" }) {
        for (const char *option :
            { "--port=PERIPHERIQUE", "--lampadaires=N", "--sans-cadence", "--enregistrer=FICHIER",
                "--reconnexion", "--verbeux", "--morceaux", "--pertes=POURCENT", "--bruit=POURCENT",
                "--sans-fin-de-ligne=POURCENT", "--graine=N", "--help", "--version" })
            QVERIFY2(lu.contains(option), option);
    }
}

QTEST_GUILESS_MAIN(TestSimulateur)
#include "tst_simulateur.moc"
