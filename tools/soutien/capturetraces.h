#ifndef CAPTURETRACES_H
#define CAPTURETRACES_H

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Recueille les traces de développement (qDebug…) tout en les laissant au gestionnaire d'avant.
class CaptureTraces
{
public:
    CaptureTraces();
    ~CaptureTraces();
    CaptureTraces(const CaptureTraces &) = delete;
    CaptureTraces &operator=(const CaptureTraces &) = delete;

    QStringList messages() const { return mMessages; }
    bool contient(const QString &morceau) const;
    void vider() { mMessages.clear(); }

private:
    static void recevoir(
        QtMsgType type, const QMessageLogContext &contexte, const QString &message);
    static void transmettre(CaptureTraces *capture, QtMsgType type,
        const QMessageLogContext &contexte, const QString &message);

    static CaptureTraces *sActive;
    CaptureTraces *mEnglobante;
    QtMessageHandler mGestionnaire;
    QStringList mMessages;
};

#endif
