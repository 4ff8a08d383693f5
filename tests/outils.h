#ifndef OUTILS_H
#define OUTILS_H

// Outils communs des tests : une vraie paire pseudo-terminal pour parler au vrai QSerialPort,
// et la capture des traces de développement.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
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
            pollfd p { mMaitre, POLLIN, 0 };
            ::poll(&p, 1, 20);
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
            pollfd p { mMaitre, POLLIN, 0 };
            ::poll(&p, 1, 20);
            mReste.append(lireDisponible());
        }
        return lignes;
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
    int mMaitre = -1;
    int mEsclave = -1;
    QString mChemin;
    QByteArray mReste;
};

#endif
