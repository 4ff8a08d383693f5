#ifndef CONSOLE_BRANCHEE_H
#define CONSOLE_BRANCHEE_H

// Ce que partagent les comptes d'instructions et la mesure du journal borné : la vraie fenêtre
// de la console, montrée, branchée par ses propres contrôles sur un pseudo-terminal dont le
// côté maître joue le lampadaire, et des réponses de mesure qui changent d'une fois à l'autre.

#include "attente.h"
#include "console.h"
#include "mainwindow.h"
#include "mesure.h"
#include "pseudoterminal.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace banc {

// Au-delà, la console ne répond plus : la mesure échoue au lieu d'attendre sans fin.
constexpr double kDelaiMaxS = 30.0;

[[noreturn]] inline void echouer(const char *programme, const char *message)
{
    std::fprintf(stderr, "%s : %s\n", programme, message);
    std::exit(1);
}

// Le journal montre-t-il `texte` dans l'une de ses trois dernières lignes ? Une ligne de la
// console elle-même (horodatée) peut suivre la réponse.
inline bool finDuJournalMontre(const QTextEdit *journal, const QString &texte)
{
    QTextBlock bloc = journal->document()->lastBlock();
    for (int i = 0; i < 3 && bloc.isValid(); ++i, bloc = bloc.previous())
        if (bloc.text() == texte)
            return true;
    return false;
}

// La console montrée et son pseudo-terminal ; `brancherConsole` l'y connecte comme l'opérateur.
class Fenetre
{
public:
    explicit Fenetre(const char *programme) : mProgramme(programme)
    {
        if (!mPty.estValide())
            echouer(mProgramme, "pseudo-terminal impossible");
        mConsole.fenetre.show();
        journal()->viewport()->installEventFilter(&mCompteur);
        // Réveille la boucle de temps en temps : une attente bloquante finit toujours.
        mReveil.start(1000);
        laisserTourner(300);
    }

    MainWindow &console() { return mConsole.fenetre; }
    QTextEdit *journal() { return mConsole.controle<QTextEdit>("teDebug"); }
    PseudoTerminal &pty() { return mPty; }
    int peintures() const { return mCompteur.peintures; }
    int lignes() { return journal()->document()->blockCount(); }

    // Par les contrôles de la console : le nom du pseudo-terminal dans la liste, un clic sur
    // « Connecter ».
    void brancherConsole()
    {
        if (!mConsole.connecter(mPty))
            echouer(mProgramme, "la console n'a pas pu ouvrir le pseudo-terminal");
        mPty.fermerEsclave();
    }

    void ecrire(const QByteArray &octets)
    {
        if (!mPty.ecrire(octets))
            echouer(mProgramme, "écriture impossible sur le pseudo-terminal");
    }

    // Attend que le journal montre `texte` et se soit repeint depuis `peinturesAvant`, sans
    // tourner à vide.
    void attendreAffichage(const QString &texte, int peinturesAvant)
    {
        const double fin = maintenant() + kDelaiMaxS;
        while (!finDuJournalMontre(journal(), texte) || mCompteur.peintures <= peinturesAvant) {
            if (maintenant() > fin)
                echouer(mProgramme, "la réponse n'arrive pas au journal");
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }

private:
    const char *mProgramme;
    PseudoTerminal mPty;
    Console mConsole;
    CompteurPeintures mCompteur;
    QTimer mReveil;
};

// Le texte d'une réponse tel que le journal le montre.
inline QString texteJournal(const QByteArray &reponse)
{
    return QString::fromUtf8(reponse).remove('\n');
}

}

#endif
