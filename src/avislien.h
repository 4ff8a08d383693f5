#ifndef AVISLIEN_H
#define AVISLIEN_H

#include <QByteArray>
#include <QObject>
#include <QString>

// Ce que le lien dit à la fenêtre au-delà de sigData et sigErreur, à part : la table des
// méthodes du lien reste celle que la fenêtre connaît. Seul le lien les émet.
class AvisLien : public QObject
{
    Q_OBJECT
signals:
    // Une ligne reçue trop longue, jetée jusqu'à sa fin de ligne.
    void ligneIgnoree();
    // Une trame qu'ecrire refuse parce que la ligne n'a pas pris ce qui attend déjà : au-delà
    // de kAttenteEcritureMax octets, elle partirait trop tard.
    void lignePleine(const QByteArray &trame);
    // Un fichier de verrou sans programme vivant refuse la ligne et ce compte ne peut pas le
    // retirer ; son chemin.
    void verrouPerime(const QString &fichier);
};

#endif
