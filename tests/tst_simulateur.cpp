// Le simulateur de segment, lancé comme un programme à part : le test tient le côté console de
// son pseudo-terminal et lui parle octet par octet.

#include "coteconsole.h"
#include "enregistrement.h"
#include "processus.h"
#include "pseudoterminal.h"
#include "tramesattendues.h"
#include "version.h"

#include <QRegularExpression>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#ifndef LANTERNO_SIMULATEUR
#error "LANTERNO_SIMULATEUR doit donner le chemin du simulateur"
#endif

Q_DECLARE_METATYPE(ReglageConsole)

namespace {

// Un programme d'un compte ordinaire (nobody quand le test est root) qui tente sans cesse
// d'ouvrir la ligne ; chaque fois qu'il y entre, il écrit « + » puis ce qu'il y a lu dans le tube.
class Guetteur
{
public:
    explicit Guetteur(const QByteArray &chemin)
    {
        if (::pipe(mTube) != 0)
            return;
        mPid = ::fork();
        if (mPid == 0) {
            // Rien d'hérité du test : la ligne de sa console resterait tenue.
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != mTube[1])
                    ::close(fd);
            if (::geteuid() == 0
                && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(1);
            for (;;) {
                const int fd = ::open(chemin.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
                if (fd < 0)
                    continue;
                char tampon[256] = "+";
                ssize_t n = 1;
                pollfd p { fd, POLLIN, 0 };
                do {
                    if (::write(mTube[1], tampon, size_t(n)) != n)
                        ::_exit(1);
                } while (::poll(&p, 1, 50) > 0 && (n = ::read(fd, tampon, sizeof tampon)) > 0);
                ::close(fd);
            }
        }
        ::close(mTube[1]);
        ::fcntl(mTube[0], F_SETFL, O_NONBLOCK);
    }
    ~Guetteur()
    {
        if (mPid > 0) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
        ::close(mTube[0]);
    }
    Guetteur(const Guetteur &) = delete;
    Guetteur &operator=(const Guetteur &) = delete;

    bool estLance() const { return mPid > 0; }
    // Ce qu'il a rapporté jusqu'ici.
    QByteArray rapport()
    {
        char tampon[4096];
        ssize_t n;
        while ((n = ::read(mTube[0], tampon, sizeof tampon)) > 0)
            mRapport.append(tampon, int(n));
        return mRapport;
    }

private:
    int mTube[2] { -1, -1 };
    pid_t mPid = -1;
    QByteArray mRapport;
};

} // namespace

class TestSimulateur : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void trameIgnoree_data();
    void trameIgnoree();
    void cadence();
    void defautsRepetables();
    void arret_data();
    void arret();
    void departDeLaConsole();
    void reconnexion();
    void departEnPleineDiffusion_data();
    void departEnPleineDiffusion();
    void consolesALaSuite_data();
    void consolesALaSuite();
    void ligneTropLongue_data();
    void ligneTropLongue();
    void consoleTuee_data();
    void consoleTuee();
    void guetteur();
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

void TestSimulateur::trameIgnoree_data()
{
    QTest::addColumn<QByteArray>("trame");
    QTest::addColumn<QString>("ligne");
    // Les raisons elles-mêmes sont celles de la bibliothèque du segment (tst_segment) ; ici, la
    // ligne qui les porte, la trame écrite lisible au bout.
    QTest::newRow("somme fausse")
        << QByteArray("1;AMP;0;67\n")
        << "lanterno-simulateur : trame ignorée, somme de contrôle « 67 » au lieu de « 66 » : "
           "1;AMP;0;67";
    QTest::newRow("retour chariot")
        << QByteArray("1;AMP;0;66\r\n")
        << "lanterno-simulateur : trame ignorée, somme de contrôle « 66\\r » au lieu de « 66 » : "
           "1;AMP;0;66\\r";
    QTest::newRow("adresse hors du segment")
        << avecSomme("101;AMP;0;")
        << "lanterno-simulateur : trame ignorée, adresse « 101 » hors du segment (0 à 100) : "
           "101;AMP;0;67";
}

void TestSimulateur::trameIgnoree()
{
    QFETCH(QByteArray, trame);
    QFETCH(QString, ligne);
    QVERIFY(lancer({ "--sans-cadence" }));

    // La mesure qui suit prouve qu'aucune réponse n'est venue pour la trame refusée.
    QVERIFY(mConsole->ecrire(trame + avecSomme("1;AMP;0;")));
    QCOMPARE(mConsole->lireLigne(), avecSomme("1;AMP;0.00;"));
    QTRY_COMPARE(mSimulateur->nbLignesErreur("trame ignorée"), 1);
    QCOMPARE(mSimulateur->erreurs().split('\n').filter("trame ignorée"), QStringList { ligne });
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
    QTest::addColumn<ReglageConsole>("reglage");
    QTest::addColumn<int>("delaiMs");
    // À 9600 bauds, une réponse de diffusion passe en 12 ms : ces délais laissent une à huit
    // réponses en route au départ, quelle que soit la vitesse de la machine.
    for (const int delai : { 20, 60, 100 }) {
        QTest::addRow("canonique, départ après %d ms", delai) << ReglageConsole::Canonique << delai;
        QTest::addRow("brute, départ après %d ms", delai) << ReglageConsole::Brut << delai;
    }
}

void TestSimulateur::departEnPleineDiffusion()
{
    QFETCH(ReglageConsole, reglage);
    QFETCH(int, delaiMs);
    // Brute, 9600 8N1, comme un adaptateur : au départ, puis après chaque console.
    auto commeUnAdaptateur = [](const termios &t) {
        return (t.c_lflag & (ICANON | ECHO)) == 0 && (t.c_cflag & CSIZE) == CS8
            && (t.c_cflag & (PARENB | CSTOPB | CRTSCTS)) == 0 && cfgetispeed(&t) == B9600
            && cfgetospeed(&t) == B9600;
    };
    QVERIFY(mSimulateur->demarrer(LANTERNO_SIMULATEUR, { "--reconnexion", "--lampadaires=50" }));
    for (int venue = 1; venue <= 2; ++venue) {
        mConsole.reset(new CoteConsole(mSimulateur->chemin(), reglage));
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

void TestSimulateur::consolesALaSuite_data()
{
    QTest::addColumn<ReglageConsole>("reglage");

    QTest::newRow("brutes") << ReglageConsole::Brut;
    QTest::newRow("canoniques") << ReglageConsole::Canonique;
}

// Des consoles l'une après l'autre, chacune écrivant dès son ouverture, pendant que le simulateur
// remet encore la ligne en état après la précédente : aucune trame n'est perdue.
void TestSimulateur::consolesALaSuite()
{
    QFETCH(ReglageConsole, reglage);
    const QString enregistrement = mDossier.filePath("suite");
    QVERIFY(mSimulateur->demarrer(LANTERNO_SIMULATEUR,
        { "--reconnexion", "--sans-cadence", "--enregistrer=" + enregistrement }));
    constexpr int kNbConsoles = 300;
    QStringList sansReponse;
    for (int i = 0; i < kNbConsoles; ++i) {
        const QByteArray adresse = QByteArray::number(1 + i % 100);
        CoteConsole console(mSimulateur->chemin(), reglage);
        QVERIFY(console.estOuvert());
        QVERIFY(console.ecrire(avecSomme(adresse + ";AMP;0;")));
        const QList<QByteArray> lues = console.lireLignes(1, 2000);
        if (lues != QList<QByteArray> { avecSomme(adresse + ";AMP;0.00;") })
            sansReponse.append(QString("console %1 : %2").arg(i).arg(QString(lues.join())));
    }
    QVERIFY2(sansReponse.isEmpty(), qPrintable(sansReponse.join('\n')));
    int recues = 0;
    for (const Evenement &e : lireEnregistrement(enregistrement))
        recues += e.signe == '<' ? 1 : 0;
    QCOMPARE(recues, kNbConsoles);
    QCOMPARE(mSimulateur->nbLignesErreur("trame ignorée"), 0);
}

void TestSimulateur::ligneTropLongue_data()
{
    QTest::addColumn<ReglageConsole>("reglage");
    QTest::addColumn<int>("coupure");

    for (const auto &[reglage, mode] : { std::pair(ReglageConsole::Brut, "brute"),
             std::pair(ReglageConsole::Canonique, "canonique") }) {
        QTest::addRow("%s, d'un coup", mode) << reglage << 0;
        QTest::addRow("%s, coupée un octet après la borne", mode) << reglage << 513;
        QTest::addRow("%s, coupée avant la trame", mode) << reglage << 600;
    }
}

// Du bruit puis une trame sur la même ligne : ni la ligne ni sa fin ne sont lues comme une trame,
// quel que soit le découpage.
void TestSimulateur::ligneTropLongue()
{
    QFETCH(ReglageConsole, reglage);
    QFETCH(int, coupure);
    QVERIFY(mSimulateur->demarrer(LANTERNO_SIMULATEUR, { "--sans-cadence" }));
    mConsole.reset(new CoteConsole(mSimulateur->chemin(), reglage));
    QVERIFY(mConsole->estOuvert());

    const QByteArray ligne = QByteArray(600, 'x') + avecSomme("1;REL;ON;");
    if (coupure == 0) {
        QVERIFY(mConsole->ecrire(ligne));
    } else {
        // Le simulateur a lu le premier morceau à part quand il signale la ligne trop longue.
        QVERIFY(mConsole->ecrire(ligne.left(coupure)));
        QTRY_COMPARE(mSimulateur->nbLignesErreur("plus de 512 octets sans saut de ligne"), 1);
        QVERIFY(mConsole->ecrire(ligne.mid(coupure)));
    }
    QVERIFY(mConsole->ecrire(avecSomme("1;AMP;0;")));
    // Le relais n'a pas été fermé.
    QCOMPARE(mConsole->lireLigne(), avecSomme("1;AMP;0.00;"));
    QCOMPARE(mConsole->lireJusquAuSilence(), QByteArray());
    QCOMPARE(mSimulateur->nbLignesErreur("plus de 512 octets sans saut de ligne"), 1);
    QCOMPARE(mSimulateur->nbLignesErreur("trame ignorée"), 0);
}

void TestSimulateur::consoleTuee_data()
{
    QTest::addColumn<ReglageConsole>("reglage");

    QTest::newRow("la suivante brute") << ReglageConsole::Brut;
    QTest::newRow("la suivante canonique") << ReglageConsole::Canonique;
}

// Une console qui tient la ligne en exclusivité, comme QSerialPort, tuée sans avoir pu la rendre :
// la suivante se connecte, qu'elle soit root ou non.
void TestSimulateur::consoleTuee()
{
    QFETCH(ReglageConsole, reglage);
    QVERIFY(mSimulateur->demarrer(LANTERNO_SIMULATEUR, { "--reconnexion", "--sans-cadence" }));
    const QByteArray chemin = mSimulateur->chemin().toLocal8Bit();

    int tube[2];
    QCOMPARE(::pipe(tube), 0);
    const pid_t tuee = ::fork();
    if (tuee == 0) {
        const int fd = ::open(chemin.constData(), O_RDWR | O_NOCTTY);
        const char pris = fd >= 0 && ::ioctl(fd, TIOCEXCL) == 0 ? '1' : '0';
        if (::write(tube[1], &pris, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    QVERIFY(tuee > 0);
    ::close(tube[1]);
    char pris = 0;
    QCOMPARE(::read(tube[0], &pris, 1), ssize_t(1));
    ::close(tube[0]);
    QCOMPARE(pris, '1');
    QTRY_COMPARE(mSimulateur->nbLignesErreur("la console a ouvert"), 1);
    ::kill(tuee, SIGKILL);
    QCOMPARE(::waitpid(tuee, nullptr, 0), tuee);
    QTRY_COMPARE(mSimulateur->nbLignesErreur("en attente d'une nouvelle connexion"), 1);

    mConsole.reset(new CoteConsole(mSimulateur->chemin(), reglage));
    QVERIFY2(mConsole->estOuvert(), std::strerror(errno));
    // Et la ligne n'est plus exclusive : root lui-même n'y trouve plus l'ancienne console.
    const int fd = ::open(chemin.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY2(fd >= 0, std::strerror(errno));
    const int exclusive = exclusivite(fd);
    ::close(fd);
    if (exclusive >= 0)
        QCOMPARE(exclusive, 0);
    QVERIFY(mConsole->ecrire(avecSomme("1;AMP;0;")));
    QCOMPARE(mConsole->lireLigne(), avecSomme("1;AMP;0.00;"));
}

// Pendant qu'une console tient la ligne en exclusivité, le simulateur vérifie sans cesse qu'elle
// est là : un programme ordinaire qui guette la ligne n'y entre jamais. Partie sans rendre
// l'exclusivité, comme une console tuée, la ligne est de nouveau à tous.
void TestSimulateur::guetteur()
{
    QVERIFY(mSimulateur->demarrer(LANTERNO_SIMULATEUR, { "--reconnexion" }));
    const QByteArray chemin = mSimulateur->chemin().toLocal8Bit();
    mConsole.reset(new CoteConsole(mSimulateur->chemin(), ReglageConsole::Brut));
    QVERIFY(mConsole->estOuvert());
    QVERIFY(mConsole->prendreExclusivite());
    QTRY_COMPARE(mSimulateur->nbLignesErreur("la console a ouvert"), 1);
    // Root ne connaît pas l'exclusivité : le guetteur est nobody, à qui la ligne est ouverte.
    if (::geteuid() == 0)
        QCOMPARE(::chmod(chemin.constData(), 0666), 0);
    Guetteur guetteur(chemin);
    QVERIFY(guetteur.estLance());

    // Cent réponses à la cadence de la ligne, une seconde et demie de sondes.
    QVERIFY(mConsole->ecrire(avecSomme("0;AMP;0;")));
    const QList<QByteArray> lues = mConsole->lireLignes(100);
    QList<QByteArray> attendues;
    for (int i = 1; i <= 100; ++i)
        attendues.append(avecSomme(QByteArray::number(i) + ";AMP;0.00;"));
    QCOMPARE(lues, attendues);
    QCOMPARE(guetteur.rapport(), QByteArray());

    mConsole.reset();
    QTRY_VERIFY2(guetteur.rapport().startsWith('+'), qPrintable(mSimulateur->erreurs()));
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

    // Midi à l'horloge du lampadaire : en mode automatique, le jour donne la veille seule,
    // à toute heure de la machine.
    QVERIFY(adaptateur.ecrire(
        avecSomme("3;RTC;43200;") + avecSomme("3;REL;ON;") + avecSomme("3;AMP;0;")));
    QCOMPARE(adaptateur.lireLignes(3, 10000),
        QList<QByteArray>(
            { avecSomme("3;RTC;43200;"), avecSomme("3;REL;ON;"), avecSomme("3;AMP;12.50;") }));

    // Lu par le maître, qui répond pour l'esclave : le simulateur tient celui-ci en exclusivité,
    // et un compte ordinaire ne pourrait pas l'ouvrir une seconde fois.
    termios t {};
    QCOMPARE(tcgetattr(adaptateur.maitre(), &t), 0);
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
    QTest::newRow("version") << QStringList { "--version" } << 0
                             << QString("lanterno-simulateur %1\n").arg(kVersion) << "";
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
