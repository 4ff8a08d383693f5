/*
 * Starts an Xvfb child process, learns its display number through a pipe and stops it with the
 * object. The server's output goes to a temporary file that erreurs() reads back, even after a
 * failed start. executerSurXvfb() chains the steps in the order they need: server, environment
 * variables, QApplication, then the tests.
 */
#include "serveurx.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Au-delà, le serveur est bloqué : un Xvfb démarre en bien moins d'une seconde.
constexpr int kDelaiDemarrageMs = 15000;

} // namespace

ServeurX::~ServeurX()
{
    arreter();
    if (mErreurs >= 0)
        ::close(mErreurs);
}

QString ServeurX::demarrer(const QString &ecran)
{
    arreter();
    if (mErreurs >= 0)
        ::close(mErreurs);
    // Sa sortie d'erreur va dans un fichier sans nom : un tube qu'on ne lit pas le bloquerait.
    QByteArray modele = QDir::tempPath().toLocal8Bit() + "/lanterno-xvfb-XXXXXX";
    mErreurs = ::mkstemp(modele.data());
    // The file lives on through its descriptor and vanishes when the last copy is closed.
    if (mErreurs >= 0)
        ::unlink(modele.constData());
    int tube[2];
    if (mErreurs < 0 || ::pipe(tube) != 0)
        return QString();
    const QByteArray geometrie = ecran.toLatin1();
    // The child inherits this end of the pipe under the same number, so the number can be passed
    // to -displayfd as text.
    const QByteArray fd = QByteArray::number(tube[1]);
    mPid = ::fork();
    if (mPid == 0) {
        // Le serveur ne garde aucun descripteur du test : un maître de pseudo-terminal hérité
        // empêcherait son esclave de voir partir l'« adaptateur ».
        for (int i = 3; i < 1024; ++i)
            if (i != tube[1])
                ::fcntl(i, F_SETFD, FD_CLOEXEC);
        ::dup2(mErreurs, STDOUT_FILENO);
        ::dup2(mErreurs, STDERR_FILENO);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0",
            geometrie.constData(), "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
        static const char introuvable[] = "Xvfb est introuvable : installer le paquet xvfb\n";
        // Reached only if execlp() failed. write() and _exit() leave alone the stdio buffers and
        // exit handlers that fork() copied from the test.
        if (::write(STDERR_FILENO, introuvable, sizeof introuvable - 1) < 0)
            ::_exit(126);
        ::_exit(127);
    }
    ::close(tube[1]);
    if (mPid < 0) {
        ::close(tube[0]);
        return QString();
    }
    QByteArray numero;
    QElapsedTimer chrono;
    chrono.start();
    char c = 0;
    while (c != '\n' && chrono.elapsed() < kDelaiDemarrageMs) {
        pollfd p { tube[0], POLLIN, 0 };
        if (::poll(&p, 1, 100) <= 0)
            continue;
        // The parent has closed its own write end, so if the server dies the pipe ends and this
        // read gives 0 without waiting for the deadline.
        if (::read(tube[0], &c, 1) != 1)
            break;
        // The digits 1 and 2 followed by a newline give the display ":12"; without the newline the
        // number may be cut short and is refused.
        if (c != '\n')
            numero.append(c);
    }
    ::close(tube[0]);
    if (c != '\n' || numero.isEmpty()) {
        arreter();
        return QString();
    }
    mAffichage = ":" + QString::fromLatin1(numero);
    return mAffichage;
}

QString ServeurX::erreurs() const
{
    QByteArray texte;
    char tampon[4096];
    ssize_t n;
    // The server writes through duplicates of this descriptor and shares its offset; pread()
    // leaves that offset where it is, so reading does not move the place of the next write.
    for (off_t debut = 0;
         mErreurs >= 0 && (n = ::pread(mErreurs, tampon, sizeof tampon, debut)) > 0; debut += n)
        texte.append(tampon, int(n));
    return QString::fromLocal8Bit(texte).trimmed();
}

void ServeurX::arreter()
{
    // The guard matters: kill() with -1 would signal every process this user may signal. waitpid()
    // then waits for the end and leaves no zombie.
    if (mPid > 0) {
        ::kill(mPid, SIGTERM);
        ::waitpid(mPid, nullptr, 0);
    }
    mPid = -1;
    mAffichage.clear();
}

int executerSurXvfb(
    int argc, char **argv, const QString &ecran, const std::function<int(int, char **)> &tests)
{
    // Avant l'application : Qt se connecte à l'affichage à sa création.
    ServeurX serveur;
    const QString affichage = serveur.demarrer(ecran);
    if (affichage.isEmpty()) {
        std::fprintf(stderr, "Xvfb n'a pas démarré : %s\n", qPrintable(serveur.erreurs()));
        return 1;
    }
    afficherSur(affichage);
    // Declared after serveur, the application is destroyed first, while its display still exists.
    QApplication application(argc, argv);
    return tests(argc, argv);
}

void afficherSur(const QString &affichage)
{
    qputenv("DISPLAY", affichage.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_XCB_GL_INTEGRATION", "none");
}
