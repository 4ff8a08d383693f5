#ifndef VOILIEN_H
#define VOILIEN_H

#include "avislien.h"
#include "fileecriture.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QStringList>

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
    const AvisLien *avis() const { return &mAvis; }
    // Les octets acceptés par ecrire que la ligne n'a pas encore pris ; après un refus de la
    // ligne, ceux qui ne partiront plus.
    int enAttente() const { return mEcriture.enAttente(); }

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
    AvisLien mAvis;
    // La première ligne après l'ouverture : sûre, peut-être commencée avant (ses premiers octets
    // arrivent juste après l'ouverture), ou coupée (l'entrée vidée finissait au milieu d'une
    // ligne). Une ligne commencée avant l'ouverture est jetée jusqu'à sa fin de ligne.
    enum class Debut { Sur, Recent, Coupe };
    Debut mDebut = Debut::Sur;

    QString mChemin;
    // Notre propre descripteur de l'appareil, qui porte le verrou pendant toute la connexion.
    int mDescripteur = -1;
    FileEcriture mEcriture;

    QStringList fichiersVerrous() const;
    bool verrouVivant() const;
    bool prendreLigne();
    bool refuserLigne();
    void lacherLigne();
    void viderEntree();
    void trancherDebut();
    void jeterDebut();
    void rassembler(const QByteArray &morceau);
    void remettreBloc();
};

#endif
