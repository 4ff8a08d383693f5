#ifndef TRAME_H
#define TRAME_H

// Les trames de la ligne, vues du côté des lampadaires : adresse;ORDRE;donnée;somme et un saut de
// ligne, où la somme est le OU exclusif des octets qui la précèdent, en hexadécimal minuscule
// sans zéro en tête.

#include <string>
#include <string_view>

namespace segment {

std::string sommeDeControle(std::string_view corps);
// Le corps ("1;AMP;0;"), sa somme et le saut de ligne.
std::string avecSomme(std::string_view corps);
std::string trame(int adresse, std::string_view ordre, std::string_view donnee);

// Vrai pour une ligne (sans son saut de ligne) de quatre champs dont le dernier est la somme des
// octets qui le précèdent : une trame ou une réponse arrivée intacte.
bool sommeJuste(std::string_view ligne);

// Pourquoi une ligne reçue n'est pas une trame que la console aurait pu construire.
enum class Refus {
    Aucun,
    LigneVide,
    NombreDeChamps,
    Somme,
    Adresse,
    OrdreInconnu,
    Donnee,
};

// Une ligne reçue, sans son saut de ligne, lue champ par champ.
struct Verification
{
    Refus refus = Refus::Aucun;
    std::size_t nbChamps = 0;
    std::string champAdresse;
    std::string somme; // le champ reçu
    std::string sommeAttendue;
    int adresse = 0;
    std::string ordre;
    std::string donnee;
    // La donnée lue comme un nombre, pour DIM, MAX, RTC et OFS.
    long long valeur = 0;

    bool acceptee() const { return refus == Refus::Aucun; }
};

Verification verifier(std::string_view ligne, int nbLampadaires);

// La raison d'un refus en clair, pour l'opérateur ; vide pour une trame acceptée.
std::string expliquer(const Verification &verification, int nbLampadaires);

// Un entier écrit en chiffres décimaux seuls, sans signe ni blanc, de `min` à `max`.
bool lireEntier(const std::string &texte, long long min, long long max, long long &valeur);

// Une ligne lisible, réversible à l'octet près : \\, \n, \r et \xHH notent la barre oblique
// inverse, le saut de ligne, le retour chariot et les autres octets non imprimables.
std::string echapper(std::string_view octets);

} // namespace segment

#endif
