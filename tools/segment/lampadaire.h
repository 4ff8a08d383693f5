#ifndef LAMPADAIRE_H
#define LAMPADAIRE_H

#include <chrono>
#include <string>

namespace segment {

using Horloge = std::chrono::steady_clock;
using Instant = Horloge::time_point;

// Un lampadaire du segment, tel qu'au départ : relais ouvert, gradateur 100 %, mode AUTO, heure
// d'été, décalage 30 min, intensité maximale 100 %.
struct Lampadaire
{
    bool relais = false;
    int gradateur = 100;
    bool automatique = true;
    bool heureEte = true;
    int decalage = 30;
    int maximum = 100;
    long long horloge = 0; // le compte au moment `horlogeReglee`
    Instant horlogeReglee;

    // L'heure à son horloge, de 0 à 23.
    int heure(Instant maintenant) const;
    // En centièmes de mA : 0 relais ouvert ; sinon 12,5 mA de veille plus 435 mA (une lampe de
    // 100 W sous 230 V) fois le niveau en %. Le niveau est le gradateur en mode manuel ; en mode
    // automatique, l'intensité maximale la nuit (de 20:00 à 06:00 à son horloge) et 0 le jour.
    // L'heure d'été et le décalage sont sans effet : le compte porte déjà l'heure murale.
    long courantCentiemes(Instant maintenant) const;
    // "447.50"
    std::string courant(Instant maintenant) const;
};

} // namespace segment

#endif
