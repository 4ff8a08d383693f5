#ifndef TRAMES_H
#define TRAMES_H

#include <QByteArray>

// Calcul indépendant de la somme, pour des trames attendues : le corps, sa somme (XOR des
// octets, en hexadécimal minuscule sans zéro en tête) et le saut de ligne.
QByteArray avecSomme(const QByteArray &corps);

#endif
