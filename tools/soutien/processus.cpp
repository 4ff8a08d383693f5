/*
 * Runs a child program through QProcess and follows it from start to exit. demarrer() takes the
 * first line of standard output as the terminal path, while standard error accumulates in
 * mErreurs. Destroying the object kills a program still running and waits for it at most five
 * seconds.
 */
#include "processus.h"

#include <QElapsedTimer>

#include <csignal>
#include <fcntl.h>

void ProcessusPropre::setupChildProcess()
{
    // Marked rather than closed: QProcess still needs its own pipe to report a failed exec.
    for (int fd = 3; fd < 1024; ++fd)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

ProcessusSimulateur::~ProcessusSimulateur()
{
    if (mProcessus.state() != QProcess::NotRunning) {
        mProcessus.kill();
        mProcessus.waitForFinished(5000);
    }
}

bool ProcessusSimulateur::demarrer(const QString &programme, const QStringList &arguments)
{
    mProcessus.start(programme, arguments);
    if (!mProcessus.waitForStarted(5000))
        return false;
    QElapsedTimer chrono;
    chrono.start();
    // Waiting in slices of 100 ms lets an early exit end the loop long before ten seconds.
    while (!mProcessus.canReadLine() && chrono.elapsed() < 10000
        && mProcessus.state() == QProcess::Running)
        mProcessus.waitForReadyRead(100);
    if (!mProcessus.canReadLine())
        return false;
    mChemin = QString::fromLocal8Bit(mProcessus.readLine()).trimmed();
    return true;
}

QString ProcessusSimulateur::erreurs()
{
    mErreurs += QString::fromUtf8(mProcessus.readAllStandardError());
    return mErreurs;
}

int ProcessusSimulateur::nbLignesErreur(const QString &morceau)
{
    int nb = 0;
    for (const QString &ligne : erreurs().split('\n'))
        nb += ligne.contains(morceau) ? 1 : 0;
    return nb;
}

void ProcessusSimulateur::signaler(int numero)
{
    ::kill(pid_t(mProcessus.processId()), numero);
}

int ProcessusSimulateur::attendreFin(int delaiMs)
{
    if (mProcessus.state() != QProcess::NotRunning && !mProcessus.waitForFinished(delaiMs))
        return -1;
    erreurs();
    return mProcessus.exitStatus() == QProcess::NormalExit ? mProcessus.exitCode() : -1;
}
