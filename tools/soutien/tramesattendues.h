#ifndef TRAMESATTENDUES_H
#define TRAMESATTENDUES_H

#include <QByteArray>

// Une trame attendue, par le côté des lampadaires (tools/segment) et non par le chemin de la
// console : le corps ("1;AMP;0;"), sa somme et le saut de ligne.
QByteArray avecSomme(const QByteArray &corps);

#endif
