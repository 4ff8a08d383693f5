#include "voilien.h"

#include "limites.h"

#include <QDebug>

#include <sys/file.h>

Voilien::Voilien(QObject *parent, const QString &nomPort)
    : QObject(nullptr), m_Sp(new QSerialPort(parent)), m_parent(parent)
{
    m_Sp->setPortName(nomPort);
    connect(m_Sp, SIGNAL(readyRead()), this, SLOT(onReadyRead()));
    // errorOccurred seul : Qt émet aussi l'ancien error() à chaque rapport, on l'aurait en double.
    connect(m_Sp, SIGNAL(errorOccurred(QSerialPort::SerialPortError)), this,
        SLOT(onErreur(QSerialPort::SerialPortError)));
    qDebug() << "Voilien::L'objet m_Sp du port  " << nomPort << "est créé";
}

Voilien::~Voilien()
{
    if (m_Sp) {
        m_Sp->close();
        delete m_Sp;
    }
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
    if (!m_Sp->open(QIODevice::ReadWrite) || !verrouiller())
        m_Sp->close();
    return m_Sp->isOpen() ? 1 : 0;
}

bool Voilien::verrouiller()
{
    // picocom et les autres outils série posent ce verrou et non celui de Qt : sans lui, deux
    // programmes liraient la même ligne et chacun perdrait les réponses que l'autre prend.
    // Refusé comme un port verrouillé par Qt ; le verrou part avec le descripteur.
    if (::flock(static_cast<int>(m_Sp->handle()), LOCK_EX | LOCK_NB) == 0)
        return true;
    qDebug() << "Voilien::port déjà verrouillé par un autre programme";
    m_Sp->close();
    emit sigErreur(QSerialPort::PermissionError);
    return false;
}

char Voilien::ecrire(const char *trame, int nbOctets)
{
    const qint32 nbEcrits = static_cast<qint32>(m_Sp->write(trame, nbOctets));
    // write() ne fait que mettre en tampon : sans flush(), la trame n'irait sur la ligne qu'au
    // prochain tour de boucle, après le journal et la peinture de la fenêtre. flush() écrit
    // sans attendre ce que la ligne accepte ; ce qu'elle refuse part à la notification d'écriture.
    if (nbEcrits > 0) {
        mDansEcrire = true;
        m_Sp->flush();
        mDansEcrire = false;
    }
    if (nbEcrits < nbOctets)
        return static_cast<char>(255);
    return static_cast<char>(nbEcrits & 0xff);
}

void Voilien::quandLigneIgnoree(std::function<void()> rappel)
{
    mQuandLigneIgnoree = std::move(rappel);
}

void Voilien::onReadyRead()
{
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
            if (mQuandLigneIgnoree)
                mQuandLigneIgnoree();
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
    // Un échec levé dans le flush() d'ecrire va au journal depuis la boucle d'événements,
    // comme s'il venait de la notification d'écriture : la fenêtre note d'abord la trame.
    if (mDansEcrire) {
        QMetaObject::invokeMethod(
            this, [this, err] { emit sigErreur(err); }, Qt::QueuedConnection);
        return;
    }
    emit sigErreur(err);
}
