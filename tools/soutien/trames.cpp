#include "trames.h"

#include <cstdio>

QByteArray avecSomme(const QByteArray &corps)
{
    unsigned somme = 0;
    for (const char octet : corps)
        somme ^= static_cast<unsigned char>(octet);
    // snprintf plutôt que QByteArray::number : pas le même chemin que la console.
    char texte[8];
    std::snprintf(texte, sizeof texte, "%x", somme);
    return corps + QByteArray(texte) + '\n';
}
