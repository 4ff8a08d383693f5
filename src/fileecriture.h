#ifndef FILEECRITURE_H
#define FILEECRITURE_H

#include <QByteArray>
#include <QObject>
#include <QSerialPort>

class QSocketNotifier;

// Ce qui part sur la ligne, dans l'ordre. La file garde elle-même ce que la ligne n'a pas encore
// pris : Qt prendrait une ligne pleine (EAGAIN) pour un appareil retiré. Derrière des octets qui
// attendent, on attend aussi, au plus kAttenteEcritureMax octets.
class FileEcriture : public QObject
{
    Q_OBJECT
public:
    enum Resultat { Acceptee, Pleine, Refusee };

    // Écrit sur le descripteur de `port` ouvert ; oublie tout quand il se ferme.
    explicit FileEcriture(QSerialPort *port);

    // Pleine : d'autres octets attendent et celle-ci attendrait au-delà de la borne. Refusée :
    // le port est fermé, la ligne a refusé plus tôt, ou elle refuse celle-ci sur-le-champ.
    Resultat ajouter(const char *octets, int nb);
    // Les octets acceptés que la ligne n'a pas encore pris ; après un refus de la ligne, ceux
    // qui ne partiront plus.
    int enAttente() const { return mAttente.size(); }
    // La ligne a refusé : plus rien ne part.
    bool perdue() const { return mPerdue; }

signals:
    // Un vrai refus de la ligne, codé comme Qt le ferait. Levé dans ajouter, il part de la boucle
    // d'événements : l'appelant finit avant que quiconque n'y réagisse.
    void echec(QSerialPort::SerialPortError err);

private:
    int envoyer();
    void lignePrete();
    void oublier();

    QSerialPort *mPort;
    QByteArray mAttente;
    // Actif tant que mAttente attend que la ligne se vide.
    QSocketNotifier *mLignePrete = nullptr;
    bool mPerdue = false;
};

#endif
