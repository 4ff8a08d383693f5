#include "voilien.h"

#include "limites.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// Les dossiers des verrous UUCP, dans l'ordre où Qt cherche le sien : un autre programme peut
// avoir posé le sien dans n'importe lequel.
constexpr const char *kDossiersVerrous[] = { "/var/lock", "/etc/locks", "/var/spool/locks",
    "/var/spool/uucp", "/tmp", "/var/tmp", "/var/lock/lockdev", "/run/lock" };

// Ce qu'un verrou UUCP dit de son programme.
struct Verrou
{
    // 0 s'il n'en porte pas.
    pid_t pid = 0;
    // Le format de Qt (pid, programme, machine, une ligne chacun) : Qt le juge lui-même, le nom
    // du programme lui évite de prendre un pid réutilisé pour le sien.
    bool deQt = false;
};

// Le pid en ASCII en tête de sa première ligne (socat : "1234" ; minicom : "      1234 minicom
// root" ; Qt : "1234" puis le programme et la machine), ou un entier binaire de quatre octets à
// l'ancienne.
static Verrou lireContenu(const QByteArray &contenu)
{
    Verrou verrou;
    qint32 binaire = 0;
    // Un pid tient en 22 bits : en binaire, il a toujours un octet nul ; en ASCII, jamais.
    if (contenu.size() == int(sizeof binaire) && contenu.contains('\0')) {
        std::memcpy(&binaire, contenu.constData(), sizeof binaire);
        verrou.pid = binaire > 0 ? pid_t(binaire) : 0;
        return verrou;
    }
    const QList<QByteArray> lignes = contenu.split('\n');
    bool ok = false;
    const long pid = lignes.first().simplified().split(' ').first().toLong(&ok);
    verrou.pid = ok && pid > 0 ? pid_t(pid) : 0;
    verrou.deQt = ok && lignes.size() >= 3 && !lignes.at(1).trimmed().isEmpty();
    return verrou;
}

// Faux si le fichier ne se lit pas (absent, le plus souvent).
static bool lireVerrou(const QString &fichier, Verrou &verrou)
{
    QFile lu(fichier);
    if (!lu.open(QIODevice::ReadOnly))
        return false;
    verrou = lireContenu(lu.read(256));
    return true;
}

// EPERM : le processus vit, sous un autre compte.
static bool enVie(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Ce compte peut-il retirer ce fichier ? Dans un dossier à sticky bit (/run/lock), seul son
// propriétaire, celui du dossier ou root le peut.
static bool retirable(const QString &fichier)
{
    const QByteArray dossier = QFile::encodeName(QFileInfo(fichier).absolutePath());
    struct stat infoDossier;
    struct stat infoFichier;
    if (::stat(dossier.constData(), &infoDossier) != 0
        || ::lstat(QFile::encodeName(fichier).constData(), &infoFichier) != 0)
        return true;
    if (::faccessat(AT_FDCWD, dossier.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return false;
    const uid_t moi = ::geteuid();
    return !(infoDossier.st_mode & S_ISVTX) || moi == 0 || infoFichier.st_uid == moi
        || infoDossier.st_uid == moi;
}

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
    if (!prendreLigne()) {
        m_Sp->close();
        lacherLigne();
    } else if (!m_Sp->open(QIODevice::ReadWrite)) {
        const bool refuse = m_Sp->error() == QSerialPort::PermissionError;
        m_Sp->close();
        lacherLigne();
        // Un verrou que Qt tient pour périmé et ne peut retirer le refuse à chaque fois, jusqu'au
        // redémarrage : l'opérateur doit savoir lequel, et comment s'en défaire.
        if (refuse) {
            for (const QString &fichier : fichiersVerrous()) {
                Verrou verrou;
                if (lireVerrou(fichier, verrou) && (verrou.pid == 0 || !enVie(verrou.pid))
                    && !retirable(fichier)) {
                    emit mAvis.verrouPerime(QFileInfo(fichier).canonicalFilePath());
                    break;
                }
            }
        }
    } else {
        viderEntree();
    }
    return m_Sp->isOpen() ? 1 : 0;
}

QStringList Voilien::fichiersVerrous() const
{
    // Le nom que Qt donne au verrou (/dev/pts/3 : LCK..pts_3) et celui des outils qui ne gardent
    // que le dernier élément du chemin (LCK..3) ; un seul pour /dev/ttyUSB0.
    QString nom = mChemin;
    if (nom.startsWith("/dev/"))
        nom.remove(0, 5);
    QStringList noms { "LCK.." + QString(nom).replace('/', '_') };
    const QString dernier = "LCK.." + QFileInfo(mChemin).fileName();
    if (dernier != noms.first())
        noms.append(dernier);
    QStringList fichiers;
    for (const char *dossier : kDossiersVerrous)
        for (const QString &n : qAsConst(noms))
            fichiers.append(QString::fromLatin1(dossier) + '/' + n);
    return fichiers;
}

bool Voilien::verrouVivant() const
{
    for (const QString &fichier : fichiersVerrous()) {
        Verrou verrou;
        if (lireVerrou(fichier, verrou) && !verrou.deQt && verrou.pid > 0 && enVie(verrou.pid)) {
            qDebug() << "Voilien::" << fichier << "tenu par le processus" << verrou.pid;
            return true;
        }
    }
    return false;
}

bool Voilien::prendreLigne()
{
    // socat lockfile=, minicom et les autres outils UUCP ne posent qu'un fichier de verrou : Qt
    // prendrait pour périmé un verrou sans nom de programme, le remplacerait par le sien et le
    // supprimerait en fermant, et le programme qui tient la ligne perdrait ses réponses. On ne
    // touche ni au fichier ni à la ligne.
    if (verrouVivant())
        return refuserLigne();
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
    return refuserLigne();
}

bool Voilien::refuserLigne()
{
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
