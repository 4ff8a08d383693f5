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
    // Les avertissements et les erreurs : ce qui sort encore quand les traces sont coupées.
    QStringList horsTraces() const { return mHorsTraces; }
    bool contient(const QString &morceau) const;
    void vider()
    {
        mMessages.clear();
        mHorsTraces.clear();
    }

private:
    static void recevoir(
        QtMsgType type, const QMessageLogContext &contexte, const QString &message);
    static void transmettre(CaptureTraces *capture, QtMsgType type,
        const QMessageLogContext &contexte, const QString &message);

    static CaptureTraces *sActive;
    CaptureTraces *mEnglobante;
    QtMessageHandler mGestionnaire;
    QStringList mMessages;
    QStringList mHorsTraces;
};

#endif
