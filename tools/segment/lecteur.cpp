/*
 * Cuts the received bytes at newlines and carries an unfinished line from call to call, as text in
 * mEnCours or as the mAbandon flag.
 */
#include "lecteur.h"

namespace segment {

std::vector<Lu> Lecteur::recevoir(std::string_view octets)
{
    std::vector<Lu> lus;
    while (!octets.empty()) {
        const std::size_t fin = octets.find('\n');
        const std::size_t longueur = fin == std::string_view::npos ? octets.size() : fin + 1;
        const std::string_view morceau = octets.substr(0, longueur);
        octets.remove_prefix(longueur);
        const bool complete = fin != std::string_view::npos;
        if (mAbandon) {
            lus.push_back({ std::string(morceau), true, false });
            mAbandon = !complete;
            continue;
        }
        mEnCours += morceau;
        // 512 bytes plus a newline pass; 513 do not.
        if (mEnCours.size() - (complete ? 1 : 0) > kLigneMax) {
            lus.push_back({ mEnCours, true, true });
            mEnCours.clear();
            // If the newline came with the excess, the next line is read normally.
            mAbandon = !complete;
        } else if (complete) {
            lus.push_back({ mEnCours, false, false });
            mEnCours.clear();
        }
    }
    return lus;
}

void Lecteur::oublier()
{
    mEnCours.clear();
    mAbandon = false;
}

} // namespace segment
