/*
 * Turns the text of a recording into events, one for each complete line made of a sign, a space
 * and escaped bytes, and joins the bytes of one sign on request. A file that cannot be opened
 * gives an empty list, just as an empty recording does.
 */
#include "enregistrement.h"

#include <QFile>

QList<Evenement> lireEvenements(const QByteArray &texte)
{
    QList<Evenement> evenements;
    QList<QByteArray> lignes = texte.split('\n');
    lignes.removeLast(); // vide, ou une ligne encore en cours d'écriture
    for (const QByteArray &ligne : qAsConst(lignes)) {
        if (ligne.size() < 2 || ligne.at(1) != ' ')
            continue;
        QByteArray octets;
        for (int i = 2; i < ligne.size(); ++i) {
            // A backslash that ends the line has nothing to escape and is kept as it is.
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
                // For \x3B, i stands on the x: the two digits after it give the byte 0x3B, then i
                // moves to the B.
                octets += char(ligne.mid(i + 1, 2).toInt(nullptr, 16));
                i += 2;
            } else
                octets += suite;
        }
        evenements.append({ ligne.at(0), octets });
    }
    return evenements;
}

QList<Evenement> lireEnregistrement(const QString &chemin)
{
    QFile fichier(chemin);
    return fichier.open(QIODevice::ReadOnly) ? lireEvenements(fichier.readAll())
                                             : QList<Evenement>();
}

QByteArray boutABout(const QList<Evenement> &evenements, char signe)
{
    QByteArray tout;
    for (const Evenement &e : evenements)
        if (e.signe == signe)
            tout += e.octets;
    return tout;
}
