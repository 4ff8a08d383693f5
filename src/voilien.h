#ifndef VOILIEN_H
#define VOILIEN_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QSerialPortInfo>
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

// Les ports présents, dans l'ordre de QSerialPortInfo::availablePorts(). Leur recherche (libudev,
// une dizaine de ms) peut commencer d'avance dans un fil à part : main() la lance avant de
// construire la fenêtre, qui se construit pendant ce temps. Le premier appel de portsPresents()
// prend ce résultat, en l'attendant s'il le faut ; chaque appel suivant, ou sans recherche
// d'avance (les tests), cherche à neuf.
void chercherPortsDAvance();
QList<QSerialPortInfo> portsPresents();

#endif
