// La fenêtre sur un bureau Wayland comme celui de Raspberry Pi OS : weston (sans écran, 800 x 480)
// et son Xwayland, qui ne publie aucune zone de travail ; weston pose la fenêtre sous son panneau,
// avec une barre de titre. Ce que weston montre vraiment (sa capture d'écran) doit contenir toute
// la fenêtre, formulaire en haut comme en bas.

#include "attente.h"
#include "console.h"
#include "pseudoterminal.h"
#include "serveurx.h"
#include "trame.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t gWeston = -1;
QTemporaryDir *gDossier = nullptr;

void arreterWeston()
{
    if (gWeston > 0) {
        kill(gWeston, SIGTERM);
        waitpid(gWeston, nullptr, 0);
    }
    delete gDossier;
}

// Avant l'application : Qt se connecte à l'affichage à sa création. weston écrit dans son journal
// le numéro de l'affichage de son Xwayland.
QByteArray demarrerWeston(const QString &socket, const QString &journal)
{
    gWeston = fork();
    if (gWeston == 0) {
        // Arrêté avec le test, même si celui-ci meurt sans passer par atexit.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Ce que weston et son Xwayland ont à dire va dans le journal, montré en cas d'échec.
        const int rien = open("/dev/null", O_WRONLY);
        dup2(rien, STDOUT_FILENO);
        dup2(rien, STDERR_FILENO);
        const QByteArray nom = "--socket=" + socket.toLocal8Bit();
        const QByteArray log = "--log=" + QFile::encodeName(journal);
        // --debug : sans lui, weston refuse sa capture d'écran aux clients.
        execlp("weston", "weston", "--backend=headless-backend.so", "--use-pixman", "--width=800",
            "--height=480", "--xwayland", "--debug", "--no-config", "--idle-time=0",
            nom.constData(), log.constData(), static_cast<char *>(nullptr));
        _exit(127);
    }
    const QByteArray marque = "xserver listening on display ";
    for (int essai = 0; essai < 200; ++essai) {
        if (waitpid(gWeston, nullptr, WNOHANG) != 0) {
            gWeston = -1;
            break;
        }
        QFile fichier(journal);
        if (fichier.open(QIODevice::ReadOnly)) {
            const QByteArray lu = fichier.readAll();
            const int debut = lu.indexOf(marque);
            const int fin = debut < 0 ? -1 : lu.indexOf('\n', debut);
            if (fin > 0)
                return lu.mid(debut + marque.size(), fin - debut - marque.size()).trimmed();
        }
        usleep(50 * 1000);
    }
    QFile fichier(journal);
    if (fichier.open(QIODevice::ReadOnly))
        std::fprintf(stderr, "%s", fichier.readAll().constData());
    return QByteArray();
}

// Où la fenêtre, peinte entière, se trouve dans la capture ; (-1, -1) si elle n'y est pas
// entière (hors de l'écran, ou sous le panneau). Le serveur X ne le dit pas : le gestionnaire de
// fenêtres de weston y place son cadre en 0, 0 quand la fenêtre le demande, mais weston la montre
// ailleurs.
QPoint trouver(const QImage &capture, const QImage &fenetre)
{
    const int octets = fenetre.width() * 4;
    for (int y = 0; y + fenetre.height() <= capture.height(); ++y) {
        for (int x = 0; x + fenetre.width() <= capture.width(); ++x) {
            int ligne = 0;
            while (ligne < fenetre.height()
                && memcmp(capture.constScanLine(y + ligne) + 4 * x, fenetre.constScanLine(ligne),
                       size_t(octets))
                    == 0)
                ++ligne;
            if (ligne == fenetre.height())
                return QPoint(x, y);
        }
    }
    return QPoint(-1, -1);
}

} // namespace

class TestWayland : public QObject
{
    Q_OBJECT

private slots:
    void fenetreEntiereALEcran();

private:
    // Ce que weston montre, pris par son outil de capture.
    QImage capturer();
};

QImage TestWayland::capturer()
{
    QTemporaryDir dossier;
    QProcess outil;
    outil.setWorkingDirectory(dossier.path());
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    environnement.insert("WAYLAND_DISPLAY", qEnvironmentVariable("LANTERNO_WAYLAND"));
    outil.setProcessEnvironment(environnement);
    outil.start("weston-screenshooter", QStringList());
    if (!outil.waitForFinished(10000) || outil.exitCode() != 0) {
        qWarning() << "weston-screenshooter :" << outil.readAllStandardError();
        return QImage();
    }
    const QFileInfoList fichiers = QDir(dossier.path()).entryInfoList({ "*.png" }, QDir::Files);
    if (fichiers.size() != 1)
        return QImage();
    const QImage image(fichiers.first().filePath());
    return image.convertToFormat(QImage::Format_RGB32);
}

void TestWayland::fenetreEntiereALEcran()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QScreen *ecran = QGuiApplication::primaryScreen();
    QCOMPARE(ecran->geometry(), QRect(0, 0, 800, 480));
    // Ce qui rend le bureau trompeur : la zone de travail est l'écran entier, panneau compris.
    QCOMPARE(ecran->availableGeometry(), ecran->geometry());

    // Une console en service : des ordres partis, des réponses au journal, une mesure.
    PseudoTerminal lampadaire;
    QVERIFY(lampadaire.estValide());
    Console console;
    QVERIFY(console.connecter(lampadaire));
    MainWindow &fenetre = console.fenetre;
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    for (int courant = 100; courant <= 130; courant += 10) {
        console.cliquer("pbRaffraichirMesures");
        QCOMPARE(lampadaire.lireLignes(1).size(), 1);
        QVERIFY(lampadaire.ecrire(
            QByteArray::fromStdString(segment::trame(1, "AMP", std::to_string(courant)))));
        QTRY_COMPARE(console.courant(), QString("%1.00 mA").arg(courant));
    }
    auto *defilement = fenetre.findChild<QScrollArea *>("saDefilement");
    QVERIFY(defilement);
    QScrollBar *barre = defilement->verticalScrollBar();
    QVERIFY(barre->maximum() > 0);

    for (const int position : { barre->minimum(), barre->maximum() }) {
        barre->setValue(position);
        // weston place la fenêtre, puis montre ce qu'elle peint : on attend que sa capture
        // contienne, pixel pour pixel, la fenêtre entière telle que Qt la peint.
        QImage capture, peinte;
        QPoint place(-1, -1);
        attendreQue(
            [&] {
                peinte = fenetre.grab().toImage().convertToFormat(QImage::Format_RGB32);
                capture = capturer();
                place = trouver(capture, peinte);
                return place.x() >= 0;
            },
            10000, 50);
        if (place.x() < 0)
            capture.save(QDir::temp().filePath("lanterno-wayland-echec.png"));
        QVERIFY2(place.x() >= 0,
            qPrintable(QString("la fenêtre n'est pas entière à l'écran (capture dans %1)")
                           .arg(QDir::temp().filePath("lanterno-wayland-echec.png"))));
        QCOMPARE(capture.size(), QSize(800, 480));
        // Le panneau de weston occupe le haut de l'écran ; la barre de titre est entre les deux.
        QVERIFY2(place.y() > 32, qPrintable(QString("%1,%2").arg(place.x()).arg(place.y())));
        // Les captures de la documentation : LANTERNO_CAPTURES=dossier.
        const QString captures = qEnvironmentVariable("LANTERNO_CAPTURES");
        if (!captures.isEmpty())
            capture.save(QString("%1/wayland-%2.png").arg(captures, position ? "bas" : "haut"));
        qInfo("%s : fenêtre %dx%d montrée en %d,%d", position ? "en bas" : "en haut",
            peinte.width(), peinte.height(), place.x(), place.y());
        QCOMPARE(barre->value(), position);
    }
}

int main(int argc, char **argv)
{
    for (const char *outil : { "weston", "Xwayland", "weston-screenshooter" }) {
        if (QStandardPaths::findExecutable(outil).isEmpty()) {
            std::fprintf(
                stderr, "%s est introuvable : installer les paquets weston et xwayland\n", outil);
            return 1;
        }
    }
    // Un dossier d'exécution à soi, comme une session : weston y met sa prise.
    gDossier = new QTemporaryDir;
    if (!gDossier->isValid())
        return 1;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(gDossier->path()));
    const QString socket = QString("lanterno-%1").arg(getpid());
    const QByteArray affichage = demarrerWeston(socket, gDossier->filePath("weston.log"));
    std::atexit(arreterWeston);
    if (affichage.isEmpty()) {
        std::fprintf(stderr, "weston n'a pas démarré son Xwayland\n");
        return 1;
    }
    qputenv("LANTERNO_WAYLAND", socket.toLocal8Bit());
    qunsetenv("WAYLAND_DISPLAY");
    afficherSur(QString::fromLatin1(affichage));
    QApplication application(argc, argv);
    TestWayland test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wayland.moc"
