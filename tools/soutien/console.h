#ifndef CONSOLE_H
#define CONSOLE_H

#include "mainwindow.h"

#include <QString>
#include <QStringList>

class PseudoTerminal;

// Les commandes que la console n'offre qu'une fois connectée, et les contrôles du port qu'elle
// n'offre qu'avant.
inline const char *const kCommandes[] = { "pbRaffraichirMesures", "pbDimmer", "cbRelais",
    "pbHorloge", "rbAutomatique", "rbManuel", "pbOffset", "pbMax", "cbEST" };
inline const char *const kControlesPort[] = { "cbPorts", "pbRaffraichirListePorts" };

// La vraie fenêtre et ce qu'un opérateur en voit.
class Console
{
public:
    MainWindow fenetre;

    template <typename T> T *controle(const char *nom) const { return fenetre.findChild<T *>(nom); }
    void cliquer(const char *nom);
    QString bouton() const;
    QString courant() const;
    QString puissance() const;

    // Met le port en dernier dans la liste et l'y choisit ; "pts/3", comme la liste le montre.
    void choisirPort(const QString &nom);
    void appuyer() { cliquer("pbConnecterXbee"); }
    bool connecter(const QString &nomPort);
    bool connecter(const PseudoTerminal &lampadaire);
    int nbLiens() const;
    // L'état en une ligne lisible : texte du bouton, commandes, contrôles du port, liens.
    QString etat() const;

    // Les lignes du journal, lues bloc par bloc pour garder chaque caractère tel quel.
    QStringList journal() const;
    // Les lignes qui suivent chaque « Transmis : » (ou « Reçu : »).
    QStringList sous(const QString &tete) const;
    QStringList transmis() const { return sous("Transmis :"); }
    QStringList recus() const { return sous("Reçu :"); }
};

#endif
