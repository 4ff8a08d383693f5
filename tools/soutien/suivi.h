#ifndef SUIVI_H
#define SUIVI_H

#include "verdict.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QObject>
#include <QStringList>

class QTextDocument;

// Ce que l'enregistrement du simulateur et le journal de la console disent, lus au fil de l'eau
// et rapprochés aussitôt : la mémoire du suivi, dans le même processus que la console, ne doit
// pas grandir avec la durée, et tout relire à chaque regard coûterait trop sous les sanitizers.
class Suivi : public Comptes
{
public:
    Suivi(const QString &enregistrement, const QTextDocument *journal, int nbLampadaires);

    // Les premiers écarts, pour le rapport.
    QStringList exemples;
    // Le journal.
    qint64 lignesLues = 0; // depuis le départ, vidages compris
    qint64 octetsJournal = 0; // toPlainText().toUtf8().size() du journal tel qu'il est

    void lire();

    // Tout ce que la console a écrit est reçu et répondu (chaque trame juste vaut une réponse
    // par lampadaire visé, écrite ou perdue), et chaque ligne complète écrite est au journal.
    bool calme() const;
    QString ecart() const;
    // Des octets écrits attendent encore leur saut de ligne.
    bool ligneEnCours() const { return !mFlux.isEmpty(); }
    qint64 reponsesEnCours() const { return mReponsesDuFlux; }

    // Le journal vient d'être vidé, après l'avoir lu jusqu'au bout.
    void journalVide();

    // Ce qui reste sans pendant à la fin compte comme perdu en route.
    void terminer();

private:
    struct Ligne
    {
        QByteArray octets;
        qint64 reponses;
    };

    void noter(const QString &exemple);

    void lireEnregistrement();

    void recevoirTrame(QByteArray trame);

    // Une réponse, avec ou sans son saut de ligne, ou une ligne de bruit : chacune tient en un
    // événement et n'a de saut de ligne qu'à la fin.
    void recevoirEcrit(const QByteArray &octets);

    void lireJournal();

    void compterBloc(const QString &texte);

    // La console a retiré les `nb` plus anciens paragraphes du journal : la lecture les suit.
    void lignesRetirees(int nb);

    void rapprocher();

    QString mEnregistrement;
    const QTextDocument *mJournal;
    int mNbLampadaires;
    QFile mFichier;
    QByteArray mReste;
    QByteArray mFlux; // ce qui a été écrit depuis le dernier saut de ligne
    qint64 mReponsesDuFlux = 0;
    qint64 mAttendues = 0;
    qint64 mFaites = 0;
    int mBloc = 0;
    int mNbBlocs = 0;
    // Contexte des connexions au journal : elles partent avec le suivi.
    QObject mContexte;
    QList<QByteArray> mTramesRecues;
    QList<QByteArray> mTramesTransmises;
    QList<Ligne> mLignesEcrites;
    QList<QByteArray> mLignesRecues;
};

#endif
