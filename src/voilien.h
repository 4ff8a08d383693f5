#ifndef VOILIEN_H
#define VOILIEN_H

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <functional>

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
    // Appelé une fois par ligne reçue trop longue, jetée jusqu'à sa fin de ligne. Un rappel et
    // non un signal : la table des méthodes du lien reste celle que la fenêtre connaît.
    void quandLigneIgnoree(std::function<void()> rappel);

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
    // Début, dans mRecu, de la ligne en cours ; ce qui précède est fait de lignes complètes.
    int mDebutLigne = 0;
    // Vrai après une ligne trop longue, jusqu'à sa fin de ligne.
    bool mIgnorerLigne = false;
    // Vrai pendant le flush() d'ecrire : un rapport levé là attend la boucle d'événements.
    bool mDansEcrire = false;
    std::function<void()> mQuandLigneIgnoree;

    bool verrouiller();
    void rassembler(const QByteArray &morceau);
    void remettreBloc();
};

#endif
