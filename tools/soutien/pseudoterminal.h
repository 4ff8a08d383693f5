#ifndef PSEUDOTERMINAL_H
#define PSEUDOTERMINAL_H

#include <QByteArray>
#include <QList>
#include <QString>

// Une vraie paire pseudo-terminal pour parler au vrai QSerialPort : le côté maître joue le
// lampadaire ; l'esclave est le port que la console ouvre.
class PseudoTerminal
{
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool estValide() const { return mMaitre >= 0; }
    // "/dev/pts/3"
    QString chemin() const { return mChemin; }
    // "pts/3", tel que la liste des ports le montrerait
    QString nom() const { return mChemin.mid(5); }
    // Le descripteur du côté lampadaire, pour qui le lit hors de cette classe (-1 débranché).
    int maitre() const { return mMaitre; }

    bool ecrire(const QByteArray &octets);
    // Écrit tout d'un trait, la boucle d'événements tournant pendant que la console vide le
    // terminal : pour plus d'octets qu'il n'en tient, au débit de la console.
    bool deverser(const QByteArray &octets, int delaiMs = 30000);
    // Ce qui est arrivé côté lampadaire, sans attendre.
    QByteArray lireDisponible();
    // Lit jusqu'à avoir au moins `nb` octets ou jusqu'au délai (en ms).
    QByteArray lire(int nb, int delaiMs = 2000);
    // Lit les lignes complètes qui arrivent pendant au plus `delaiMs`, jusqu'à en avoir `nb`.
    QList<QByteArray> lireLignes(int nb, int delaiMs = 2000);

    // Octets écrits côté maître que la console n'a pas encore lus (-1 sans copie de l'esclave).
    int octetsEnAttente() const;
    // Attend, sans faire tourner la boucle d'événements, que `nb` octets attendent la console :
    // elle les trouvera alors tous ensemble à une seule notification.
    bool attendreEnAttente(int nb, int delaiMs = 2000) const;
    // Écrit `octets` par morceaux de `taille`, chacun lu par la console (la boucle d'événements
    // tourne) avant le suivant : ce qu'elle reçoit ne dépend que du découpage choisi.
    bool livrerParMorceaux(const QByteArray &octets, int taille, int delaiMs = 10000);

    // Débranche l'« adaptateur » : la console voit son port disparaître.
    void fermerMaitre();
    // La console a ouvert l'esclave : notre copie n'est plus nécessaire.
    void fermerEsclave();

private:
    // Le port n'écrit que depuis la boucle d'événements : on la fait tourner pendant l'attente.
    void attendre(int delaiMs);

    int mMaitre = -1;
    int mEsclave = -1;
    QString mChemin;
    QByteArray mReste;
};

// Un nom de port qui n'existe pas, propre à ce processus : Qt pose un verrou au nom du port avant
// même de l'ouvrir, et deux tests lancés en parallèle se le disputeraient.
QString portAbsent();

// Écrit des lignes de tirets sur `descripteur`, un côté console non bloquant, jusqu'à ce que la
// ligne n'en prenne plus : ce que le noyau en tient varie d'une version à l'autre (4 ko, 20 ko…).
// Rend le nombre d'octets écrits, que le lampadaire lira avant tout le reste ; -1 sur une erreur
// autre que la ligne pleine.
int remplirLigne(int descripteur);

// L'exclusivité (TIOCEXCL) d'une ligne ouverte : 1 ou 0 ; -1, avec un avertissement, quand le
// système ne sait pas la lire (qemu-user ne traduit pas TIOCGEXCL).
int exclusivite(int fd);

#endif
