#ifndef LECTEUR_H
#define LECTEUR_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace segment {

// Au-delà, sans saut de ligne, une ligne ne peut venir que d'une liaison défaillante.
constexpr std::size_t kLigneMax = 512;

// Ce que la ligne a livré, rendu dans l'ordre : une ligne complète (saut de ligne compris), ou
// des octets d'une ligne trop longue, abandonnés jusqu'à son saut de ligne compris.
struct Lu
{
    std::string octets;
    bool abandonne = false;
    // Le premier morceau abandonné d'une ligne trop longue : celui qu'on signale.
    bool debutAbandon = false;
};

// Réunit en lignes les octets reçus, quel que soit leur découpage en morceaux. Une ligne de plus
// de kLigneMax octets (saut de ligne non compris) est abandonnée entière : rien de sa fin n'est
// lu comme une trame, qu'elle soit arrivée d'un coup ou en mille morceaux.
class Lecteur
{
public:
    std::vector<Lu> recevoir(std::string_view octets);
    // La ligne commencée et pas finie (vide pendant un abandon).
    const std::string &enCours() const { return mEnCours; }
    // L'autre côté est parti : ce qu'il avait commencé ne compte plus.
    void oublier();

private:
    std::string mEnCours;
    bool mAbandon = false;
};

} // namespace segment

#endif
