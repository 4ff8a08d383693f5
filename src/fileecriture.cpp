#include "fileecriture.h"

#include "limites.h"

#include <QDebug>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <unistd.h>

namespace {

QSerialPort::SerialPortError codeDuRefus(int cause)
{
    // EIO : un adaptateur débranché après son raccrochage ; le reste (ENODEV avant lui, une
    // ligne qui n'en est plus une) est un refus d'écrire.
    return cause == EIO || cause == EBADF ? QSerialPort::ResourceError : QSerialPort::WriteError;
}

} // namespace

FileEcriture::FileEcriture(QSerialPort *port) : mPort(port)
{
    // Le port fermé, son descripteur peut resservir : plus rien ne doit y être écrit.
    connect(mPort, &QIODevice::aboutToClose, this, &FileEcriture::oublier);
}

FileEcriture::Resultat FileEcriture::ajouter(const char *octets, int nb)
{
    if (!mPort->isOpen() || mPerdue || nb < 0)
        return Refusee;
    const bool libre = mAttente.isEmpty();
    if (!libre && mAttente.size() + nb > kAttenteEcritureMax) {
        qDebug() << "FileEcriture::" << mAttente.size() << "octets attendent la ligne, refusée";
        return Pleine;
    }
    mAttente.append(octets, nb);
    if (!libre)
        return Acceptee;
    const int cause = envoyer();
    if (cause == EAGAIN) {
        if (!mLignePrete) {
            mLignePrete = new QSocketNotifier(mPort->handle(), QSocketNotifier::Write, this);
            connect(mLignePrete, &QSocketNotifier::activated, this, &FileEcriture::lignePrete);
        }
        mLignePrete->setEnabled(true);
    } else if (cause != 0) {
        // Refusée sur-le-champ : elle n'est pas partie, ou pas entière, et rien d'autre
        // n'attendait.
        mAttente.clear();
        QMetaObject::invokeMethod(
            this, [this, cause] { emit echec(codeDuRefus(cause)); }, Qt::QueuedConnection);
        return Refusee;
    }
    return Acceptee;
}

// 0 quand tout est parti, EAGAIN quand la ligne est pleine, sinon la cause de son refus.
int FileEcriture::envoyer()
{
    const int descripteur = static_cast<int>(mPort->handle());
    while (!mAttente.isEmpty()) {
        const ssize_t nb = ::write(descripteur, mAttente.constData(), size_t(mAttente.size()));
        if (nb > 0) {
            mAttente.remove(0, int(nb));
            continue;
        }
        if (nb < 0 && errno == EINTR)
            continue;
        if (nb < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return EAGAIN;
        // write() qui ne prend rien sans dire pourquoi : un appareil qui ne répond plus.
        const int cause = nb < 0 ? errno : EIO;
        qDebug() << "FileEcriture::écriture refusée :" << qt_error_string(cause);
        // Ce qui attendait reste compté : la fenêtre dit combien d'octets ne partiront pas.
        mPerdue = true;
        if (mLignePrete)
            mLignePrete->setEnabled(false);
        return cause;
    }
    if (mLignePrete)
        mLignePrete->setEnabled(false);
    return 0;
}

void FileEcriture::lignePrete()
{
    const int cause = envoyer();
    if (cause == EAGAIN) {
        // La ligne se dit prête et refuse pourtant : on ne la presse pas à chaque tour de boucle.
        mLignePrete->setEnabled(false);
        QTimer::singleShot(kRepriseEcritureMs, mLignePrete,
            [notifieur = mLignePrete] { notifieur->setEnabled(true); });
    } else if (cause != 0) {
        emit echec(codeDuRefus(cause));
    }
}

void FileEcriture::oublier()
{
    // Peut venir du signal même du notificateur : il part plus tard, éteint dès maintenant.
    if (mLignePrete) {
        mLignePrete->setEnabled(false);
        mLignePrete->deleteLater();
        mLignePrete = nullptr;
    }
    mAttente.clear();
}
