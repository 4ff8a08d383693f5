/*
 * Sets up the lamps and turns each received line into changes and replies. appliquer has verifier
 * check the line first, so a refused one touches no lamp. Clocks do not tick: each lamp keeps a
 * count and the instant it was set, and its hour is computed on demand.
 */
#include "segment.h"

#include <ctime>

namespace segment {

long long heureMuraleCommeUtc()
{
    const std::time_t maintenant = std::time(nullptr);
    std::tm local {};
    localtime_r(&maintenant, &local);
    // tm_gmtoff is the offset east of UTC in seconds: at UTC+1, 3600 is added.
    return (long long)maintenant + local.tm_gmtoff;
}

Segment::Segment(int nbLampadaires) : Segment(nbLampadaires, heureMuraleCommeUtc(), Horloge::now())
{ }

Segment::Segment(int nbLampadaires, long long horloge, Instant depart)
    : mLampadaires(std::size_t(nbLampadaires) + 1)
{
    for (Lampadaire &l : mLampadaires) {
        l.horloge = horloge;
        l.horlogeReglee = depart;
    }
}

Application Segment::appliquer(std::string_view ligne, Instant maintenant)
{
    Application resultat { verifier(ligne, nbLampadaires()), {} };
    const Verification &o = resultat.verification;
    if (!o.acceptee())
        return resultat;
    const int premier = o.adresse == 0 ? 1 : o.adresse;
    const int dernier = o.adresse == 0 ? nbLampadaires() : o.adresse;
    for (int a = premier; a <= dernier; ++a) {
        Lampadaire &l = mLampadaires[std::size_t(a)];
        std::string donnee = o.donnee;
        // Only AMP replaces the received data; the others send it back as written.
        if (o.ordre == "AMP")
            donnee = l.courant(maintenant);
        else if (o.ordre == "REL")
            l.relais = o.donnee == "ON";
        else if (o.ordre == "DIM")
            l.gradateur = int(o.valeur);
        else if (o.ordre == "MOD")
            l.automatique = o.donnee == "AUTO";
        else if (o.ordre == "RTC") {
            // Both fields must change together, since heure adds the time elapsed since
            // horlogeReglee to horloge.
            l.horloge = o.valeur;
            l.horlogeReglee = maintenant;
        } else if (o.ordre == "EST")
            l.heureEte = o.donnee == "True";
        else if (o.ordre == "OFS")
            l.decalage = int(o.valeur);
        else if (o.ordre == "MAX")
            l.maximum = int(o.valeur);
        resultat.reponses.push_back(trame(a, o.ordre, donnee));
    }
    return resultat;
}

} // namespace segment
