#ifndef COTECONSOLE_H
#define COTECONSOLE_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <termios.h>

// Comment le côté console règle la ligne en l'ouvrant : pas du tout, en mode canonique (une
// console écrite à la main), ou brute comme QSerialPort, sans vider ce qui attend.
enum class ReglageConsole { TelQuel, Canonique, Brut };

// Le côté console d'une ligne que des lampadaires tiennent (le simulateur, le banc d'essai),
// ouvert comme QSerialPort l'ouvre, sans fenêtre.
class CoteConsole
{
public:
    explicit CoteConsole(const QString &chemin, ReglageConsole reglage = ReglageConsole::TelQuel);
    ~CoteConsole() { fermer(); }
    CoteConsole(const CoteConsole &) = delete;
    CoteConsole &operator=(const CoteConsole &) = delete;

    bool estOuvert() const { return mFd >= 0; }
    // La ligne telle que l'autre côté la présentait, avant le réglage demandé.
    const termios &reglagesTrouves() const { return mReglagesTrouves; }
    // TIOCEXCL, comme QSerialPort : plus aucun compte ordinaire ne peut ouvrir la ligne.
    bool prendreExclusivite();
    void fermer();

    bool ecrire(const QByteArray &octets);
    // Les `nb` prochaines lignes complètes, ou moins si rien ne vient pendant `delaiMs`.
    QList<QByteArray> lireLignes(int nb, int delaiMs = 10000);
    QByteArray lireLigne();
    // Tout ce qui arrive jusqu'à un silence de `silenceMs`.
    QByteArray lireJusquAuSilence(int silenceMs = 300);

private:
    // Vrai quand des octets sont arrivés. La boucle d'événements tourne : QProcess y lit la
    // sortie d'erreur de l'autre programme.
    bool attendre(int delaiMs);

    int mFd;
    termios mReglagesTrouves {};
    QByteArray mReste;
};

#endif
