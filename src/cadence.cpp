#include "cadence.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

Cadence::Cadence(QWidget *fenetre, int intervalleMs)
    : QObject(fenetre), mFenetre(fenetre), mIntervalleMs(intervalleMs)
{
    mReprise.setSingleShot(true);
    mReprise.setTimerType(Qt::PreciseTimer);
    connect(&mReprise, &QTimer::timeout, this, &Cadence::peindre);
    fenetre->installEventFilter(this);
}

bool Cadence::eventFilter(QObject *objet, QEvent *evenement)
{
    // Qt demande la peinture de toute la fenêtre par cet événement ; ce qui reste à peindre
    // reste noté, et Qt n'en redemande pas tant qu'elle n'a pas eu lieu.
    if (objet != mFenetre || evenement->type() != QEvent::UpdateRequest || mEnPeinture)
        return false;
    if (mChange && mDepuisPeinture.isValid() && mDepuisPeinture.elapsed() < mIntervalleMs) {
        // Un intervalle depuis le premier changement en attente : il n'attend pas davantage,
        // et ce qui arrive d'ici là part avec lui.
        if (!mReprise.isActive())
            mReprise.start(mIntervalleMs);
        return true;
    }
    laisserPasser(evenement);
    return true;
}

void Cadence::demanderPeinture()
{
    mChange = true;
    // Qt réunit les demandes en attente pour une même fenêtre.
    QCoreApplication::postEvent(mFenetre, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

void Cadence::peindre()
{
    // L'intervalle est écoulé : la peinture attendue passe.
    QEvent demande(QEvent::UpdateRequest);
    laisserPasser(&demande);
}

void Cadence::laisserPasser(QEvent *demande)
{
    mReprise.stop();
    if (mAvantPeinture)
        mAvantPeinture();
    // Seule une peinture qui montre un changement compte pour l'intervalle : le curseur qui
    // clignote dans un champ ne retient pas la réponse qui le suit.
    if (mChange)
        mDepuisPeinture.start();
    mChange = false;
    // La demande passe d'ici même, pour qu'on sache quand la peinture a lieu.
    mEnPeinture = true;
    QCoreApplication::sendEvent(mFenetre, demande);
    mEnPeinture = false;
}
