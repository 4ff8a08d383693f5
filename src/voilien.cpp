#include "voilien.h"

#include <QDebug>

// Le port n'annonce que les octets nouveaux : on lit par morceaux tout ce qui attend.
constexpr int kTailleLectureMax = 100;
// Au-delà, une ligne sans fin ne peut venir que d'une radio défaillante.
constexpr int kTailleLigneMax = 1024;

namespace {
// Vrai pendant le flush() d'ecrire : un rapport levé là attend la boucle d'événements.
bool gDansEcrire = false;
}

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
    if (!m_Sp->open(QIODevice::ReadWrite))
        m_Sp->close();
    return m_Sp->isOpen() ? 1 : 0;
}

char Voilien::ecrire(const char *trame, int nbOctets)
{
    const qint32 nbEcrits = static_cast<qint32>(m_Sp->write(trame, nbOctets));
    // write() ne fait que mettre en tampon : sans flush(), la trame n'irait sur la ligne qu'au
    // prochain tour de boucle, après le journal et la peinture de la fenêtre. flush() écrit
    // sans attendre ce que la ligne accepte ; le reste part comme avant, à la notification.
    if (nbEcrits > 0) {
        gDansEcrire = true;
        m_Sp->flush();
        gDansEcrire = false;
    }
    if (nbEcrits < nbOctets)
        return static_cast<char>(255);
    return static_cast<char>(nbEcrits & 0xff);
}

void Voilien::onReadyRead()
{
    while (m_Sp->bytesAvailable() > 0) {
        const QByteArray morceau = m_Sp->read(kTailleLectureMax);
        if (morceau.isEmpty())
            break;
        mRecu.append(morceau);
        const int finLigne = mRecu.lastIndexOf('\n');
        if (finLigne >= 0) {
            // Les lignes complètes partent tout de suite ; le reste attend sa fin de ligne.
            const QByteArray bloc = mRecu.left(finLigne + 1);
            mRecu.remove(0, finLigne + 1);
            emit sigData(bloc);
        } else if (mRecu.size() > kTailleLigneMax) {
            qDebug() << "Voilien::ligne de" << mRecu.size()
                     << "octets sans fin de ligne abandonnée";
            mRecu.clear();
        }
    }
}

void Voilien::onErreur(QSerialPort::SerialPortError err)
{
    // Un échec d'écriture (adaptateur parti) se rapportait depuis la boucle, à la notification
    // d'écriture ; levé maintenant dans flush(), il y retourne : la fenêtre note « Transmis : »
    // et la trame avant lui, comme avant.
    if (gDansEcrire) {
        QMetaObject::invokeMethod(
            this, [this, err] { emit sigErreur(err); }, Qt::QueuedConnection);
        return;
    }
    emit sigErreur(err);
}
