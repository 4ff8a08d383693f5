/*
 * Runs the Qt event loop for a fixed time or until a condition holds, so timers and input keep
 * being served during the wait.
 */
#include "attente.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

void laisserTourner(int ms)
{
    QEventLoop boucle;
    QTimer::singleShot(ms, &boucle, &QEventLoop::quit);
    boucle.exec();
}

bool attendreQue(const std::function<bool()> &condition, int delaiMs, int regardMs)
{
    QElapsedTimer chrono;
    chrono.start();
    // Sans événement, l'attente bloquante finit quand même : à l'échéance, ou au prochain regard.
    QTimer echeance;
    echeance.setSingleShot(true);
    echeance.start(delaiMs);
    QTimer regard;
    if (regardMs > 0)
        regard.start(regardMs);
    // The condition is read before the deadline, so one already true succeeds even with a zero
    // delay.
    while (!condition()) {
        if (chrono.elapsed() >= delaiMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
