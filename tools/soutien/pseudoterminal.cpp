/*
 * Opens a pseudo-terminal pair and plays the far end of a serial line for a console whose events
 * run in this process's loop. Bytes are written to and read from the master; lire and lireLignes
 * share mReste, where what one does not take waits for the next. The slave copy also serves to
 * count what the console has yet to read, so the delivery checks need it open until they finish.
 * The free functions work on a bare descriptor or a name, without the class.
 */
#include "pseudoterminal.h"

#include "lignes.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal()
{
    char nom[128] = {};
    int esclave = -1;
    if (openpty(&mMaitre, &esclave, nom, nullptr, nullptr) != 0) {
        mMaitre = -1;
        return;
    }
    // Brut des deux côtés : ni écho ni traduction des fins de ligne.
    termios t;
    if (tcgetattr(esclave, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(esclave, TCSANOW, &t);
    }
    // L'esclave reste ouvert ici jusqu'à ce que la console l'ouvre à son tour : sans lui, le
    // maître lirait EIO.
    mEsclave = esclave;
    mChemin = QString::fromLocal8Bit(nom);
    // Non-blocking, so that lireDisponible stops when nothing is left and a full line shows up as
    // EAGAIN in the writers.
    fcntl(mMaitre, F_SETFL, fcntl(mMaitre, F_GETFL) | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal()
{
    fermerMaitre();
    fermerEsclave();
}

// On a full line this polls and retries without running the event loop. livrerParMorceaux relies
// on that: the console cannot read a piece before it has been counted.
bool PseudoTerminal::ecrire(const QByteArray &octets)
{
    qint64 fait = 0;
    while (fait < octets.size()) {
        const ssize_t n = ::write(mMaitre, octets.constData() + fait, octets.size() - fait);
        if (n < 0 && errno == EAGAIN) {
            pollfd p { mMaitre, POLLOUT, 0 };
            ::poll(&p, 1, 100);
            continue;
        }
        if (n <= 0)
            return false;
        fait += n;
    }
    return true;
}

bool PseudoTerminal::deverser(const QByteArray &octets, int delaiMs)
{
    QElapsedTimer chrono;
    chrono.start();
    qint64 fait = 0;
    while (fait < octets.size()) {
        const ssize_t n = ::write(mMaitre, octets.constData() + fait, octets.size() - fait);
        // EAGAIN is not a failure here: the loop goes on to processEvents, where the console can
        // read and make room.
        if (n < 0 && errno != EAGAIN)
            return false;
        if (n > 0)
            fait += n;
        if (chrono.elapsed() > delaiMs)
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

// Reads the descriptor only; bytes already set aside in mReste are not returned.
QByteArray PseudoTerminal::lireDisponible()
{
    QByteArray tout;
    char tampon[4096];
    for (;;) {
        const ssize_t n = ::read(mMaitre, tampon, sizeof tampon);
        if (n <= 0)
            break;
        tout.append(tampon, int(n));
    }
    return tout;
}

QByteArray PseudoTerminal::lire(int nb, int delaiMs)
{
    QByteArray tout = mReste;
    mReste.clear();
    QElapsedTimer chrono;
    chrono.start();
    while (tout.size() < nb && chrono.elapsed() < delaiMs) {
        attendre(5);
        tout.append(lireDisponible());
    }
    // If 10 bytes are there and nb is 4, the first 4 are returned and 6 stay in mReste. After a
    // timeout the result is simply shorter than nb.
    if (tout.size() > nb) {
        mReste = tout.mid(nb);
        tout.truncate(nb);
    }
    return tout;
}

QList<QByteArray> PseudoTerminal::lireLignes(int nb, int delaiMs)
{
    return ::lireLignes(mReste, nb, delaiMs, [this] {
        attendre(5);
        mReste.append(lireDisponible());
    });
}

int PseudoTerminal::octetsEnAttente() const
{
    int nb = 0;
    if (mEsclave < 0 || ::ioctl(mEsclave, FIONREAD, &nb) != 0)
        return -1;
    return nb;
}

bool PseudoTerminal::attendreEnAttente(int nb, int delaiMs) const
{
    QElapsedTimer chrono;
    chrono.start();
    // Without the slave copy the count is -1, so waiting for 0 or more bytes runs to the deadline
    // and returns false.
    while (octetsEnAttente() < nb) {
        if (chrono.elapsed() >= delaiMs)
            return false;
        ::usleep(1000);
    }
    return true;
}

bool PseudoTerminal::livrerParMorceaux(const QByteArray &octets, int taille, int delaiMs)
{
    // Ten bytes with a taille of 4 go out as 4, 4 and 2, hence the wait on the piece's real size.
    // taille must be positive, or debut would never advance.
    for (int debut = 0; debut < octets.size(); debut += taille) {
        const QByteArray morceau = octets.mid(debut, taille);
        if (!ecrire(morceau) || !attendreEnAttente(morceau.size()))
            return false;
        QElapsedTimer chrono;
        chrono.start();
        while (octetsEnAttente() > 0) {
            if (chrono.elapsed() > delaiMs)
                return false;
            QCoreApplication::processEvents();
        }
    }
    QCoreApplication::processEvents();
    return true;
}

void PseudoTerminal::fermerMaitre()
{
    if (mMaitre >= 0)
        ::close(mMaitre);
    // Resetting to -1 makes a second close harmless: the destructor will not close a number the
    // system has since given to another file.
    mMaitre = -1;
}

void PseudoTerminal::fermerEsclave()
{
    if (mEsclave >= 0)
        ::close(mEsclave);
    mEsclave = -1;
}

void PseudoTerminal::attendre(int delaiMs)
{
    QCoreApplication::processEvents();
    pollfd p { mMaitre, POLLIN, 0 };
    ::poll(&p, 1, delaiMs);
}

QString portAbsent()
{
    return QString("lanterno-absent-%1").arg(QCoreApplication::applicationPid());
}

int remplirLigne(int descripteur)
{
    const QByteArray ligne = QByteArray(99, '-') + '\n';
    int remplis = 0;
    // Le noyau fait encore de la place un moment après le premier refus, en passant ce qu'il
    // tient à la discipline de ligne : on remplit tant que la ligne redevient prête.
    pollfd prete { descripteur, POLLOUT, 0 };
    // A write may take only part of the 100-byte line: if 40 fit, 40 are counted and the next
    // write starts a new line from its first dash. The filling ends once the line stays unready
    // for 100 ms.
    do {
        ssize_t nb;
        while ((nb = ::write(descripteur, ligne.constData(), size_t(ligne.size()))) > 0)
            remplis += int(nb);
        if (!(nb < 0 && errno == EAGAIN))
            return -1;
    } while (::poll(&prete, 1, 100) > 0);
    return remplis;
}

int exclusivite(int fd)
{
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0)
        return exclusive ? 1 : 0;
    // Only the errors that mean the request is unknown give -1; any other one aborts the program
    // through qFatal.
    if (errno != ENOSYS && errno != ENOTTY && errno != EINVAL)
        qFatal("TIOCGEXCL : %s", std::strerror(errno));
    qWarning("TIOCGEXCL inconnu ici (émulateur ?) : l'exclusivité de la ligne n'est pas relue");
    return -1;
}
