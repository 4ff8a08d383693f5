/*
 * Records Qt messages while an instance lives and still passes them on to the handler that was in
 * place before. Instances nest as a stack through a shared static pointer, so they must be
 * destroyed in reverse order of creation.
 */
#include "capturetraces.h"

CaptureTraces *CaptureTraces::sActive = nullptr;

CaptureTraces::CaptureTraces()
    : mEnglobante(sActive), mGestionnaire(qInstallMessageHandler(&recevoir))
{
    sActive = this;
}

CaptureTraces::~CaptureTraces()
{
    qInstallMessageHandler(mGestionnaire);
    sActive = mEnglobante;
}

bool CaptureTraces::contient(const QString &morceau) const
{
    for (const QString &m : mMessages)
        if (m.contains(morceau))
            return true;
    return false;
}

void CaptureTraces::recevoir(
    QtMsgType type, const QMessageLogContext &contexte, const QString &message)
{
    transmettre(sActive, type, contexte, message);
}

void CaptureTraces::transmettre(CaptureTraces *capture, QtMsgType type,
    const QMessageLogContext &contexte, const QString &message)
{
    if (!capture)
        return;
    // With two nested captures, one warning is stored in both lists of each, inner first, then
    // reaches the outer one's saved handler once.
    capture->mMessages.append(message);
    if (type != QtDebugMsg)
        capture->mHorsTraces.append(message);
    // Une capture englobante a installé `recevoir` : on lui passe la main au lieu de boucler.
    if (capture->mEnglobante)
        transmettre(capture->mEnglobante, type, contexte, message);
    else if (capture->mGestionnaire)
        capture->mGestionnaire(type, contexte, message);
}
