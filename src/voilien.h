#ifndef VOILIEN_H
#define VOILIEN_H

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <functional>

class QSocketNotifier;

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
    // Appelé pour chaque trame qu'ecrire refuse parce que la ligne n'a pas pris ce qui attend
    // déjà : au-delà de kAttenteEcritureMax octets, elle partirait trop tard.
    void quandLignePleine(std::function<void(const QByteArray &trame)> rappel);
    // Appelé quand un fichier de verrou sans programme vivant refuse la ligne et que ce compte
    // ne peut pas le retirer ; son chemin.
    void quandVerrouPerime(std::function<void(const QString &fichier)> rappel);
    // Les octets acceptés par ecrire que la ligne n'a pas encore pris ; après un refus de la
    // ligne, ceux qui ne partiront plus.
    int enAttente() const { return mAEcrire.size(); }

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
    // Vrai pendant qu'ecrire écrit : un rapport levé là attend la boucle d'événements.
    bool mDansEcrire = false;
    std::function<void()> mQuandLigneIgnoree;
    std::function<void(const QByteArray &)> mQuandLignePleine;
    std::function<void(const QString &)> mQuandVerrouPerime;
    // La première ligne après l'ouverture : sûre, peut-être commencée avant (ses premiers octets
    // arrivent juste après l'ouverture), ou coupée (l'entrée vidée finissait au milieu d'une
    // ligne). Une ligne commencée avant l'ouverture est jetée jusqu'à sa fin de ligne.
    enum class Debut { Sur, Recent, Coupe };
    Debut mDebut = Debut::Sur;

    QString mChemin;
    // Notre propre descripteur de l'appareil, qui porte le verrou pendant toute la connexion.
    int mDescripteur = -1;
    // Ce que la ligne n'a pas encore pris, dans l'ordre.
    QByteArray mAEcrire;
    // Actif tant que mAEcrire attend que la ligne se vide.
    QSocketNotifier *mLignePrete = nullptr;
    bool mReveilParLaLigne = false;
    // Vrai après un refus qui n'est pas une ligne pleine : plus rien ne part.
    bool mEcriturePerdue = false;

    QStringList fichiersVerrous() const;
    bool verrouVivant() const;
    bool prendreLigne();
    bool refuserLigne();
    void lacherLigne();
    void envoyerEnAttente();
    void attendreLigne();
    void oublierEcriture();
    void viderEntree();
    void trancherDebut();
    void jeterDebut();
    void rapporter(QSerialPort::SerialPortError err);
    void rassembler(const QByteArray &morceau);
    void remettreBloc();
};

#endif
