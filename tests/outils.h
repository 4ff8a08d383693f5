#ifndef OUTILS_H
#define OUTILS_H

// Outils communs des tests : une vraie paire pseudo-terminal pour parler au vrai QSerialPort,
// et la capture des traces de développement.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// Le côté maître joue le lampadaire ; l'esclave est le port que la console ouvre.
class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        char nom[128] = {};
        int esclave = -1;
        if (openpty(&mMaitre, &esclave, nom, nullptr, nullptr) != 0) {
            mMaitre = -1;
            return;
        }
        // Brut des deux côtés : ni écho ni traduction des fins de ligne.
        termios t;
        if (tcgetattr(esclave, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(esclave, TCSANOW, &t);
        }
        // L'esclave reste ouvert ici jusqu'à ce que la console l'ouvre à son tour : sans lui,
        // le maître lirait EIO.
        mEsclave = esclave;
        mChemin = QString::fromLocal8Bit(nom);
        fcntl(mMaitre, F_SETFL, fcntl(mMaitre, F_GETFL) | O_NONBLOCK);
    }
    ~PseudoTerminal()
    {
        fermerMaitre();
        if (mEsclave >= 0)
            ::close(mEsclave);
    }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool estValide() const { return mMaitre >= 0; }
    // "/dev/pts/3"
    QString chemin() const { return mChemin; }
    // "pts/3", tel que la liste des ports le montrerait
    QString nom() const { return mChemin.mid(5); }

    bool ecrire(const QByteArray &octets)
    {
        qint64 fait = 0;
        while (fait < octets.size()) {
            const ssize_t n = ::write(mMaitre, octets.constData() + fait, octets.size() - fait);
            if (n < 0 && errno == EAGAIN) {
                pollfd p { mMaitre, POLLOUT, 0 };
                ::poll(&p, 1, 100);
                continue;
            }
            if (n <= 0)
                return false;
            fait += n;
        }
        return true;
    }

    // Ce qui est arrivé côté lampadaire, sans attendre.
    QByteArray lireDisponible()
    {
        QByteArray tout;
        char tampon[4096];
        for (;;) {
            const ssize_t n = ::read(mMaitre, tampon, sizeof tampon);
            if (n <= 0)
                break;
            tout.append(tampon, int(n));
        }
        return tout;
    }

    // Lit jusqu'à avoir au moins `nb` octets ou jusqu'au délai (en ms).
    QByteArray lire(int nb, int delaiMs = 2000)
    {
        QByteArray tout = mReste;
        mReste.clear();
        QElapsedTimer chrono;
        chrono.start();
        while (tout.size() < nb && chrono.elapsed() < delaiMs) {
            attendre(5);
            tout.append(lireDisponible());
        }
        if (tout.size() > nb) {
            mReste = tout.mid(nb);
            tout.truncate(nb);
        }
        return tout;
    }

    // Lit les lignes complètes qui arrivent pendant au plus `delaiMs`, jusqu'à en avoir `nb`.
    QList<QByteArray> lireLignes(int nb, int delaiMs = 2000)
    {
        QList<QByteArray> lignes;
        QElapsedTimer chrono;
        chrono.start();
        for (;;) {
            int fin;
            while (lignes.size() < nb && (fin = mReste.indexOf('\n')) >= 0) {
                lignes.append(mReste.left(fin + 1));
                mReste.remove(0, fin + 1);
            }
            if (lignes.size() >= nb || chrono.elapsed() >= delaiMs)
                break;
            attendre(5);
            mReste.append(lireDisponible());
        }
        return lignes;
    }

    // Octets écrits côté maître que la console n'a pas encore lus (-1 sans copie de l'esclave).
    int octetsEnAttente() const
    {
        int nb = 0;
        if (mEsclave < 0 || ::ioctl(mEsclave, FIONREAD, &nb) != 0)
            return -1;
        return nb;
    }

    // Attend, sans faire tourner la boucle d'événements, que `nb` octets attendent la console :
    // elle les trouvera alors tous ensemble à une seule notification.
    bool attendreEnAttente(int nb, int delaiMs = 2000) const
    {
        QElapsedTimer chrono;
        chrono.start();
        while (octetsEnAttente() < nb) {
            if (chrono.elapsed() >= delaiMs)
                return false;
            ::usleep(1000);
        }
        return true;
    }

    // Débranche l'« adaptateur » : la console voit son port disparaître.
    void fermerMaitre()
    {
        if (mMaitre >= 0)
            ::close(mMaitre);
        mMaitre = -1;
    }
    // La console a ouvert l'esclave : notre copie n'est plus nécessaire.
    void fermerEsclave()
    {
        if (mEsclave >= 0)
            ::close(mEsclave);
        mEsclave = -1;
    }

private:
    // Le port n'écrit que depuis la boucle d'événements : on la fait tourner pendant l'attente.
    void attendre(int delaiMs)
    {
        QCoreApplication::processEvents();
        pollfd p { mMaitre, POLLIN, 0 };
        ::poll(&p, 1, delaiMs);
    }

    int mMaitre = -1;
    int mEsclave = -1;
    QString mChemin;
    QByteArray mReste;
};

// Un nom de port qui n'existe pas, propre à ce processus : Qt pose un verrou au nom du port avant
// même de l'ouvrir, et deux tests lancés en parallèle se le disputeraient.
inline QString portAbsent()
{
    return QString("lanterno-absent-%1").arg(QCoreApplication::applicationPid());
}

// Recueille les traces de développement (qDebug…) tout en les laissant au gestionnaire d'avant.
class CaptureTraces
{
public:
    CaptureTraces() : mEnglobante(sActive), mGestionnaire(qInstallMessageHandler(&recevoir))
    {
        sActive = this;
    }
    ~CaptureTraces()
    {
        qInstallMessageHandler(mGestionnaire);
        sActive = mEnglobante;
    }
    CaptureTraces(const CaptureTraces &) = delete;
    CaptureTraces &operator=(const CaptureTraces &) = delete;

    QStringList messages() const { return mMessages; }
    bool contient(const QString &morceau) const
    {
        for (const QString &m : mMessages)
            if (m.contains(morceau))
                return true;
        return false;
    }
    void vider() { mMessages.clear(); }

private:
    static void recevoir(QtMsgType type, const QMessageLogContext &contexte, const QString &message)
    {
        transmettre(sActive, type, contexte, message);
    }
    static void transmettre(CaptureTraces *capture, QtMsgType type,
        const QMessageLogContext &contexte, const QString &message)
    {
        if (!capture)
            return;
        capture->mMessages.append(message);
        // Une capture englobante a installé `recevoir` : on lui passe la main au lieu de boucler.
        if (capture->mEnglobante)
            transmettre(capture->mEnglobante, type, contexte, message);
        else if (capture->mGestionnaire)
            capture->mGestionnaire(type, contexte, message);
    }

    inline static CaptureTraces *sActive = nullptr;
    CaptureTraces *mEnglobante;
    QtMessageHandler mGestionnaire;
    QStringList mMessages;
};

#include <QFile>
#include <QList>
#include <QProcess>

#include <csignal>
#include <cstdio>

// Un programme lancé sans les descripteurs du test : un maître de pseudo-terminal hérité le
// garderait ouvert, et son esclave ne verrait jamais partir l'« adaptateur ».
class ProcessusPropre : public QProcess
{
protected:
    void setupChildProcess() override
    {
        for (int fd = 3; fd < 1024; ++fd)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
};

// Le simulateur de segment, lancé comme un programme à part, tel qu'un opérateur le lance : il
// crée son pseudo-terminal et en écrit le chemin sur une ligne de sa sortie.
class ProcessusSimulateur
{
public:
    ProcessusSimulateur() = default;
    ~ProcessusSimulateur()
    {
        if (mProcessus.state() != QProcess::NotRunning) {
            mProcessus.kill();
            mProcessus.waitForFinished(5000);
        }
    }
    ProcessusSimulateur(const ProcessusSimulateur &) = delete;
    ProcessusSimulateur &operator=(const ProcessusSimulateur &) = delete;

    // Vrai quand le programme tourne et a donné le chemin de sa ligne.
    bool demarrer(const QString &programme, const QStringList &arguments)
    {
        mProcessus.start(programme, arguments);
        if (!mProcessus.waitForStarted(5000))
            return false;
        QElapsedTimer chrono;
        chrono.start();
        while (!mProcessus.canReadLine() && chrono.elapsed() < 10000
            && mProcessus.state() == QProcess::Running)
            mProcessus.waitForReadyRead(100);
        if (!mProcessus.canReadLine())
            return false;
        mChemin = QString::fromLocal8Bit(mProcessus.readLine()).trimmed();
        return true;
    }
    // "/dev/pts/3"
    QString chemin() const { return mChemin; }
    // "pts/3", le nom à mettre dans la liste des ports de la console
    QString nom() const { return mChemin.mid(5); }
    QProcess &processus() { return mProcessus; }

    // Tout ce qu'il a écrit jusqu'ici sur sa sortie d'erreur.
    QString erreurs()
    {
        mErreurs += QString::fromUtf8(mProcessus.readAllStandardError());
        return mErreurs;
    }
    int nbLignesErreur(const QString &morceau)
    {
        int nb = 0;
        for (const QString &ligne : erreurs().split('\n'))
            nb += ligne.contains(morceau) ? 1 : 0;
        return nb;
    }

    void signaler(int numero) { ::kill(pid_t(mProcessus.processId()), numero); }
    // Le code de sortie ; -1 s'il ne finit pas à temps ou meurt d'un signal.
    int attendreFin(int delaiMs = 10000)
    {
        if (mProcessus.state() != QProcess::NotRunning && !mProcessus.waitForFinished(delaiMs))
            return -1;
        erreurs();
        return mProcessus.exitStatus() == QProcess::NormalExit ? mProcessus.exitCode() : -1;
    }

private:
    ProcessusPropre mProcessus;
    QString mChemin;
    QString mErreurs;
};

// Une ligne de l'enregistrement du simulateur : '<' reçu, '>' écrit, 'x' réponse perdue.
struct Evenement
{
    char signe;
    QByteArray octets;
};

// Les événements des lignes complètes d'un enregistrement, où \\, \n, \r et \xHH notent les
// octets non imprimables.
inline QList<Evenement> lireEvenements(const QByteArray &texte)
{
    QList<Evenement> evenements;
    QList<QByteArray> lignes = texte.split('\n');
    lignes.removeLast(); // vide, ou une ligne encore en cours d'écriture
    for (const QByteArray &ligne : qAsConst(lignes)) {
        if (ligne.size() < 2 || ligne.at(1) != ' ')
            continue;
        QByteArray octets;
        for (int i = 2; i < ligne.size(); ++i) {
            if (ligne.at(i) != '\\' || i + 1 >= ligne.size()) {
                octets += ligne.at(i);
                continue;
            }
            const char suite = ligne.at(++i);
            if (suite == 'n')
                octets += '\n';
            else if (suite == 'r')
                octets += '\r';
            else if (suite == 'x' && i + 2 < ligne.size()) {
                octets += char(ligne.mid(i + 1, 2).toInt(nullptr, 16));
                i += 2;
            } else
                octets += suite;
        }
        evenements.append({ ligne.at(0), octets });
    }
    return evenements;
}

inline QList<Evenement> lireEnregistrement(const QString &chemin)
{
    QFile fichier(chemin);
    return fichier.open(QIODevice::ReadOnly) ? lireEvenements(fichier.readAll())
                                             : QList<Evenement>();
}

// Les octets des événements d'un signe, mis bout à bout.
inline QByteArray boutABout(const QList<Evenement> &evenements, char signe)
{
    QByteArray tout;
    for (const Evenement &e : evenements)
        if (e.signe == signe)
            tout += e.octets;
    return tout;
}

// Calcul indépendant de la somme, pour des trames attendues : XOR des octets, en hexadécimal
// minuscule sans zéro en tête.
inline QByteArray avecSomme(const QByteArray &corps)
{
    unsigned somme = 0;
    for (const char octet : corps)
        somme ^= static_cast<unsigned char>(octet);
    // snprintf plutôt que QByteArray::number : pas le même chemin que la console.
    char texte[8];
    std::snprintf(texte, sizeof texte, "%x", somme);
    return corps + QByteArray(texte) + '\n';
}

#endif
