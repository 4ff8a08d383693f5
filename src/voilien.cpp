#include "voilien.h"

#include "limites.h"

#include <QDebug>
#include <QFile>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

Voilien::Voilien(QObject *parent, const QString &nomPort)
    : QObject(nullptr), m_Sp(new QSerialPort(parent)), m_parent(parent), mChemin(nomPort),
      mEcriture(m_Sp)
{
    m_Sp->setPortName(nomPort);
    connect(m_Sp, SIGNAL(readyRead()), this, SLOT(onReadyRead()));
    // errorOccurred seul : Qt émet aussi l'ancien error() à chaque rapport, on l'aurait en double.
    connect(m_Sp, SIGNAL(errorOccurred(QSerialPort::SerialPortError)), this,
        SLOT(onErreur(QSerialPort::SerialPortError)));
    // Un refus de la ligne se rapporte comme ceux du port.
    connect(&mEcriture, &FileEcriture::echec, this, &Voilien::sigErreur);
    qDebug() << "Voilien::L'objet m_Sp du port  " << nomPort << "est créé";
}

Voilien::~Voilien()
{
    if (m_Sp) {
        m_Sp->close();
        delete m_Sp;
    }
    lacherLigne();
    qDebug() << "Voilien::m_Sp est détruit";
}

int Voilien::initialiser(QSerialPort::BaudRate vitesse, QSerialPort::DataBits data,
    QSerialPort::Parity parity, QSerialPort::StopBits nbStop, QSerialPort::FlowControl flow)
{
    m_Sp->setBaudRate(vitesse, QSerialPort::AllDirections);
    m_Sp->setDataBits(data);
    m_Sp->setParity(parity);
    m_Sp->setStopBits(nbStop);
    m_Sp->setFlowControl(flow);
    return 0;
}

int Voilien::ouvrirPort()
{
    if (!prendreLigne() || !m_Sp->open(QIODevice::ReadWrite)) {
        m_Sp->close();
        lacherLigne();
    } else {
        viderEntree();
    }
    return m_Sp->isOpen() ? 1 : 0;
}

bool Voilien::prendreLigne()
{
    // picocom et les autres outils série posent ce verrou et non celui de Qt : sans lui, deux
    // programmes liraient la même ligne et chacun perdrait les réponses que l'autre prend. Il
    // se prend avant que Qt n'ouvre le port : Qt le règlerait et le rendrait exclusif, puis,
    // refusé, rendrait au programme qui le tient une ligne qu'il aurait changée.
    mDescripteur =
        ::open(QFile::encodeName(mChemin).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // Qt, en l'ouvrant à son tour, dira pourquoi on ne peut pas.
    if (mDescripteur < 0)
        return true;
    // Exclusive, la ligne est tenue : seul root passe outre, et il ne doit pas la prendre.
    int exclusive = 0;
    if (::flock(mDescripteur, LOCK_EX | LOCK_NB) == 0
        && !(::ioctl(mDescripteur, TIOCGEXCL, &exclusive) == 0 && exclusive))
        return true;
    qDebug() << "Voilien::port déjà tenu par un autre programme";
    lacherLigne();
    // Les rapports d'une ouverture que Qt refuse, dans leur ordre.
    emit sigErreur(QSerialPort::NoError);
    emit sigErreur(QSerialPort::PermissionError);
    return false;
}

void Voilien::lacherLigne()
{
    if (mDescripteur >= 0)
        ::close(mDescripteur);
    mDescripteur = -1;
}

char Voilien::ecrire(const char *trame, int nbOctets)
{
    if (!m_Sp->isOpen() || mEcriture.perdue() || nbOctets < 0)
        return static_cast<char>(255);
    // La réponse à cette trame commencera une ligne.
    if (mDebut != Debut::Sur)
        trancherDebut();
    switch (mEcriture.ajouter(trame, nbOctets)) {
    case FileEcriture::Acceptee:
        return static_cast<char>(nbOctets & 0xff);
    case FileEcriture::Pleine:
        emit mAvis.lignePleine(QByteArray(trame, nbOctets));
        break;
    case FileEcriture::Refusee:
        break;
    }
    return static_cast<char>(255);
}

void Voilien::viderEntree()
{
    // Ce qui attendait sur la ligne avant nous (un adaptateur USB garde ce qu'il a reçu) ne
    // peut répondre à rien : aucune trame de cette connexion n'est encore partie. Lu plutôt que
    // vidé d'un coup : son dernier octet dit si l'ouverture a coupé une ligne.
    const int descripteur = static_cast<int>(m_Sp->handle());
    char dernier = '\n';
    int reste = 0;
    if (::ioctl(descripteur, FIONREAD, &reste) == 0) {
        char tampon[4096];
        while (reste > 0) {
            const ssize_t nb = ::read(descripteur, tampon, size_t(qMin(reste, int(sizeof tampon))));
            if (nb <= 0)
                break;
            dernier = tampon[nb - 1];
            reste -= int(nb);
        }
    }
    m_Sp->clear(QSerialPort::Input);
    mDebut = dernier == '\n' ? Debut::Recent : Debut::Coupe;
    QTimer::singleShot(kDebutCoupeMs, Qt::PreciseTimer, this, [this] {
        if (mDebut == Debut::Recent)
            trancherDebut();
    });
}

void Voilien::trancherDebut()
{
    // Des octets déjà là et pas encore lus sont arrivés avant la décision : ceux d'une réponse à
    // une trame qui part maintenant ne peuvent pas l'être.
    int enAttente = 0;
    if (m_Sp->isOpen()
        && (m_Sp->bytesAvailable() > 0
            || (::ioctl(static_cast<int>(m_Sp->handle()), FIONREAD, &enAttente) == 0
                && enAttente > 0)))
        jeterDebut();
    else
        mDebut = Debut::Sur;
}

void Voilien::jeterDebut()
{
    // Sa fin seule n'est pas une réponse : on la tait, comme ce que l'ouverture a vidé.
    qDebug() << "Voilien::ligne commencée avant l'ouverture, jetée jusqu'à sa fin";
    mDebut = Debut::Sur;
    mIgnorerLigne = true;
}

void Voilien::onReadyRead()
{
    if (mDebut != Debut::Sur && m_Sp->bytesAvailable() > 0)
        jeterDebut();
    while (m_Sp->bytesAvailable() > 0) {
        const QByteArray morceau = m_Sp->read(kTailleLectureMax);
        if (morceau.isEmpty())
            break;
        rassembler(morceau);
        // Les lignes complètes partent tout de suite ; la ligne en cours attend sa fin.
        remettreBloc();
    }
}

void Voilien::rassembler(const QByteArray &morceau)
{
    // Ligne par ligne, pour qu'une ligne trop longue soit jetée entière quelle que soit la
    // façon dont ses octets sont arrivés.
    int debut = 0;
    while (debut < morceau.size()) {
        const int finLigne = morceau.indexOf('\n', debut);
        const int fin = finLigne < 0 ? morceau.size() : finLigne + 1;
        if (mIgnorerLigne) {
            if (finLigne >= 0)
                mIgnorerLigne = false;
            debut = fin;
            continue;
        }
        mRecu.append(morceau.constData() + debut, fin - debut);
        const int longueur = mRecu.size() - mDebutLigne - (finLigne >= 0 ? 1 : 0);
        if (longueur > kTailleLigneMax) {
            qDebug() << "Voilien::ligne de plus de" << kTailleLigneMax << "octets abandonnée";
            mRecu.truncate(mDebutLigne);
            mIgnorerLigne = finLigne < 0;
            // Les réponses complètes d'avant passent avant l'avis : le journal garde l'ordre.
            remettreBloc();
            emit mAvis.ligneIgnoree();
        } else if (finLigne >= 0) {
            mDebutLigne = mRecu.size();
        }
        debut = fin;
    }
}

void Voilien::remettreBloc()
{
    if (mDebutLigne == 0)
        return;
    const QByteArray bloc = mRecu.left(mDebutLigne);
    mRecu.remove(0, mDebutLigne);
    mDebutLigne = 0;
    emit sigData(bloc);
}

void Voilien::onErreur(QSerialPort::SerialPortError err)
{
    emit sigErreur(err);
}
