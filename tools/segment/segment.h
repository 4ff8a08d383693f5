#ifndef SEGMENT_H
#define SEGMENT_H

#include "lampadaire.h"
#include "trame.h"

#include <string>
#include <string_view>
#include <vector>

namespace segment {

constexpr int kNbLampadairesMax = 999;

// Ce qu'une ligne reçue a donné : la vérification, et les réponses dans l'ordre où elles partent,
// chacune avec son saut de ligne.
struct Application
{
    Verification verification;
    std::vector<std::string> reponses;
};

// N lampadaires numérotés de 1 à N derrière une ligne. Une trame à l'adresse 0 est appliquée à
// tous, et chacun répond à son tour, de 1 à N ; une trame refusée ne reçoit aucune réponse. Toute
// réponse a la forme des trames de la console, avec l'adresse du lampadaire qui répond ; les
// ordres qui règlent quelque chose renvoient leur donnée, la mesure renvoie le courant.
class Segment
{
public:
    // Les horloges partent de l'heure murale de la machine comptée comme de l'UTC, comme la
    // console envoie la sienne.
    explicit Segment(int nbLampadaires);
    Segment(int nbLampadaires, long long horloge, Instant depart);

    int nbLampadaires() const { return int(mLampadaires.size()) - 1; }
    const Lampadaire &lampadaire(int adresse) const
    {
        return mLampadaires.at(std::size_t(adresse));
    }

    // Une ligne reçue, sans son saut de ligne.
    Application appliquer(std::string_view ligne, Instant maintenant);

private:
    std::vector<Lampadaire> mLampadaires; // indice 0 inutilisé : l'adresse est l'indice
};

// L'heure murale de la machine comptée comme si c'était de l'UTC.
long long heureMuraleCommeUtc();

} // namespace segment

#endif
