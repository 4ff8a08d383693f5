#ifndef ENREGISTREMENT_H
#define ENREGISTREMENT_H

#include <QByteArray>
#include <QList>
#include <QString>

// Une ligne de l'enregistrement du simulateur : '<' reçu, '>' écrit, 'x' réponse perdue.
struct Evenement
{
    char signe;
    QByteArray octets;
};

// Les événements des lignes complètes d'un enregistrement, où \\, \n, \r et \xHH notent les
// octets non imprimables.
QList<Evenement> lireEvenements(const QByteArray &texte);
QList<Evenement> lireEnregistrement(const QString &chemin);
// Les octets des événements d'un signe, mis bout à bout.
QByteArray boutABout(const QList<Evenement> &evenements, char signe);

#endif
