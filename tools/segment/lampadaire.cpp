/*
 * Derives a lamp's hour and current from its settings and the instant passed in, without changing
 * the lamp.
 */
#include "lampadaire.h"

#include <cstdio>

namespace segment {

namespace {

    constexpr long kCourantVeille = 1250;
    constexpr long kCourantNominal = 43500;
    constexpr int kDebutNuit = 20;
    constexpr int kFinNuit = 6;

} // namespace

int Lampadaire::heure(Instant maintenant) const
{
    const long long compte = horloge
        + std::chrono::duration_cast<std::chrono::seconds>(maintenant - horlogeReglee).count();
    // The second modulo keeps a negative count in range: -1 becomes 86399, hour 23.
    return int((compte % 86400 + 86400) % 86400 / 3600);
}

long Lampadaire::courantCentiemes(Instant maintenant) const
{
    if (!relais)
        return 0;
    const int h = heure(maintenant);
    const bool nuit = h >= kDebutNuit || h < kFinNuit;
    const int niveau = automatique ? (nuit ? maximum : 0) : gradateur;
    // Integer hundredths throughout: level 50 gives 1250 + 21750 = 23000, which courant writes as
    // 230.00.
    return kCourantVeille + kCourantNominal * niveau / 100;
}

std::string Lampadaire::courant(Instant maintenant) const
{
    const long centiemes = courantCentiemes(maintenant);
    char texte[32];
    std::snprintf(texte, sizeof texte, "%ld.%02ld", centiemes / 100, centiemes % 100);
    return texte;
}

} // namespace segment
