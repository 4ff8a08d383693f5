#ifndef RECEPTION_QT_H
#define RECEPTION_QT_H

// Le travail de réception fait simplement avec Qt, témoin des mesures de réception : un
// QSerialPort à 9600 8N1, ses octets coupés en lignes, un QTextEdit::append des deux lignes de
// chaque réponse (comme la console les écrit en une fois) et les deux étiquettes des mesures.

#include "ligne8n1.h"

#include <QByteArray>
#include <QChar>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTextEdit>

namespace banc {

class ReceptionQt : public QObject
{
public:
    ReceptionQt(QTextEdit *journal, QLabel *courant, QLabel *puissance)
        : mJournal(journal), mCourant(courant), mPuissance(puissance)
    {
        connect(&mPort, &QSerialPort::readyRead, this, [this] {
            mRecu.append(mPort.readAll());
            int fin;
            while ((fin = mRecu.indexOf('\n')) >= 0) {
                const QByteArray ligne = mRecu.left(fin);
                mRecu.remove(0, fin + 1);
                afficher(ligne);
            }
        });
    }

    bool ouvrir(const QString &chemin)
    {
        mPort.setPortName(chemin);
        regler8N1(mPort);
        return mPort.open(QIODevice::ReadWrite);
    }
    QSerialPort &port() { return mPort; }

    // Une réponse, sans sa fin de ligne, au journal et aux étiquettes.
    void afficher(const QByteArray &ligne)
    {
        mJournal->append(
            QStringLiteral("Reçu :") + QChar(QChar::ParagraphSeparator) + QString::fromUtf8(ligne));
        const QList<QByteArray> champs = ligne.split(';');
        if (champs.size() >= 3 && champs.at(1) == "AMP") {
            const float courant = champs.at(2).toFloat();
            mCourant->setText(QString::number(double(courant), 'f', 2) + " mA");
            mPuissance->setText(QString::number(double(courant * 230.0f / 1000.0f), 'f', 2) + " W");
        }
    }

private:
    QTextEdit *mJournal;
    QLabel *mCourant;
    QLabel *mPuissance;
    QSerialPort mPort;
    QByteArray mRecu;
};

}

#endif
