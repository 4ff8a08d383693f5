/*
 * Holds one end of a terminal line through a non-blocking descriptor, without QSerialPort. Reading
 * goes through attendre, which runs the event loop, polls, then drains the descriptor into mReste;
 * the line and silence readers take their results from there, so bytes one call leaves over go to
 * the next.
 */
#include "coteconsole.h"

#include "lignes.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

CoteConsole::CoteConsole(const QString &chemin, ReglageConsole reglage)
    : mFd(::open(chemin.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
{
    // tcgetattr runs before the TelQuel test, so the settings found are recorded even when none
    // are to be changed.
    if (mFd < 0 || tcgetattr(mFd, &mReglagesTrouves) != 0 || reglage == ReglageConsole::TelQuel)
        return;
    termios t = mReglagesTrouves;
    if (reglage == ReglageConsole::Brut)
        cfmakeraw(&t);
    else
        t.c_lflag |= ICANON;
    tcsetattr(mFd, TCSANOW, &t);
}

bool CoteConsole::prendreExclusivite()
{
    return ::ioctl(mFd, TIOCEXCL) == 0;
}

void CoteConsole::fermer()
{
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
}

bool CoteConsole::ecrire(const QByteArray &octets)
{
    return ::write(mFd, octets.constData(), size_t(octets.size())) == octets.size();
}

QList<QByteArray> CoteConsole::lireLignes(int nb, int delaiMs)
{
    return ::lireLignes(mReste, nb, delaiMs, [this] { attendre(10); });
}

QByteArray CoteConsole::lireLigne()
{
    const QList<QByteArray> lignes = lireLignes(1);
    return lignes.isEmpty() ? QByteArray() : lignes.first();
}

// Each arrival restarts the clock: with 300 ms, bytes at 0, 200 and 450 ms end the read near 750.
// Bytes already in mReste come out first.
QByteArray CoteConsole::lireJusquAuSilence(int silenceMs)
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

bool CoteConsole::attendre(int delaiMs)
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
