#ifndef VOILIEN_H
#define VOILIEN_H

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

class Voilien : public QObject
{
    Q_OBJECT
public:
    Voilien(QObject *parent, const QString &nomPort);
    virtual ~Voilien();

    int initialiser(QSerialPort::BaudRate vitesse, QSerialPort::DataBits data,
        QSerialPort::Parity parity, QSerialPort::StopBits nbStop, QSerialPort::FlowControl flow);
    int ouvrirPort();
    char ecrire(const char *trame, int nbOctets);

signals:
    void sigErreur(QSerialPort::SerialPortError err);
    void sigData(QByteArray ba);

public slots:
    void onReadyRead();
    void onErreur(QSerialPort::SerialPortError err);

private:
    QSerialPort *m_Sp;
    QObject *m_parent;
    QByteArray mRecu;
};

#endif
