/*
 * Builds and checks the semicolon-separated text frames of the line. On the way out, a body gets
 * its exclusive-or sum and a newline; on the way in, a line already stripped of its newline is
 * split into fields, then tested for its sum, address, order and data, stopping at the first
 * fault. The outcome is a Verification, which can then be turned into a sentence for the operator.
 * One constant table of orders serves both the test and the sentence, so the two agree on what is
 * allowed. Nothing is kept between calls.
 */
#include "trame.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Un nombre comme QByteArray::setNum l'écrit : des chiffres, sans signe ni zéro en tête.
bool nombreStrict(const std::string &texte, long long min, long long max, long long &valeur)
{
    // Ten characters are enough for 4294967294, the largest bound in the table. "0" passes, "007"
    // does not.
    if (texte.empty() || texte.size() > 10 || (texte.size() > 1 && texte[0] == '0'))
        return false;
    return segment::lireEntier(texte, min, max, valeur);
}

// Un ordre que les lampadaires connaissent, et les données qu'ils en acceptent.
struct Regle
{
    const char *ordre;
    const char *permis; // pour l'opérateur
    bool (*admise)(const std::string &donnee, long long &valeur);
};

// An order added here is at once accepted by verifier, and its `permis` text is quoted by
// expliquer, so text and test must be changed together. Only the numeric entries write `valeur`;
// the others leave it as it was.
const Regle kRegles[] = {
    { "AMP", "0", [](const std::string &d, long long &) { return d == "0"; } },
    { "REL", "ON ou OFF",
        [](const std::string &d, long long &) { return d == "ON" || d == "OFF"; } },
    { "MOD", "AUTO ou MANUAL",
        [](const std::string &d, long long &) { return d == "AUTO" || d == "MANUAL"; } },
    { "EST", "True ou False",
        [](const std::string &d, long long &) { return d == "True" || d == "False"; } },
    { "DIM", "0 à 100",
        [](const std::string &d, long long &v) { return nombreStrict(d, 0, 100, v); } },
    { "MAX", "20 à 100",
        [](const std::string &d, long long &v) { return nombreStrict(d, 20, 100, v); } },
    { "RTC", "0 à 4294967294",
        [](const std::string &d, long long &v) { return nombreStrict(d, 0, 4294967294LL, v); } },
    { "OFS", "10 à 120",
        [](const std::string &d, long long &v) { return nombreStrict(d, 10, 120, v); } },
};

// Matches the exact spelling, case included, and returns a pointer into the constant table, or
// null for an unknown order.
const Regle *regle(const std::string &ordre)
{
    for (const Regle &r : kRegles)
        if (ordre == r.ordre)
            return &r;
    return nullptr;
}

// Les champs cités restent sur une ligne, quels que soient leurs octets.
std::string cite(const std::string &champ)
{
    return "« " + segment::echapper(champ) + " »";
}

} // namespace

namespace segment {

bool lireEntier(const std::string &texte, long long min, long long max, long long &valeur)
{
    if (texte.empty())
        return false;
    // Checked before strtoll, which would otherwise let leading blanks and a sign through.
    for (const char c : texte)
        if (c < '0' || c > '9')
            return false;
    // strtoll reports overflow through errno but does not clear it on success, so an older error
    // would make a good number fail.
    errno = 0;
    char *fin = nullptr;
    const long long v = std::strtoll(texte.c_str(), &fin, 10);
    if (errno != 0 || *fin || v < min || v > max)
        return false;
    // Written only on success: after a refusal the caller's variable keeps its former value.
    valeur = v;
    return true;
}

std::string sommeDeControle(std::string_view corps)
{
    unsigned char somme = 0;
    // For "1;AMP;0;" the running value goes 31, 0a, 4b, 06, 56, 6d, 5d, 66 in hexadecimal, so the
    // full line is "1;AMP;0;66".
    for (const char c : corps)
        somme ^= static_cast<unsigned char>(c);
    // One byte gives at most two digits, "ff", plus the terminator; a sum of 0x0a is written "a".
    char texte[4];
    std::snprintf(texte, sizeof texte, "%x", somme);
    return texte;
}

std::string avecSomme(std::string_view corps)
{
    // The body must already end with its semicolon, since the sum covers it.
    return std::string(corps) + sommeDeControle(corps) + '\n';
}

std::string trame(int adresse, std::string_view ordre, std::string_view donnee)
{
    return avecSomme(
        std::to_string(adresse) + ';' + std::string(ordre) + ';' + std::string(donnee) + ';');
}

bool sommeJuste(std::string_view ligne)
{
    std::size_t separateurs = 0;
    for (const char c : ligne)
        separateurs += c == ';' ? 1 : 0;
    const std::size_t derniere = ligne.rfind(';');
    // Only the shape and the sum count here. A measurement reply carrying "447.50" passes, whereas
    // verifier would refuse it because AMP accepts only "0".
    return separateurs == 3
        && ligne.substr(derniere + 1) == sommeDeControle(ligne.substr(0, derniere + 1));
}

Verification verifier(std::string_view ligne, int nbLampadaires)
{
    Verification v;
    if (ligne.empty()) {
        v.refus = Refus::LigneVide;
        return v;
    }
    // Starting with one empty field makes three semicolons give four fields, even when the last is
    // empty: "1;AMP;0;" is refused for its sum, not for its field count.
    std::vector<std::string> champs(1);
    for (const char c : ligne) {
        if (c == ';')
            champs.emplace_back();
        else
            champs.back() += c;
    }
    v.nbChamps = champs.size();
    if (champs.size() != 4) {
        v.refus = Refus::NombreDeChamps;
        return v;
    }
    v.champAdresse = champs[0];
    v.ordre = champs[1];
    v.donnee = champs[2];
    v.somme = champs[3];
    v.sommeAttendue = sommeDeControle(ligne.substr(0, ligne.rfind(';') + 1));
    long long adresse = 0;
    // The sum comes first so that a damaged line is reported as damaged rather than as an odd
    // address or order. The null test on the rule must stay ahead of the call to `admise`, which
    // dereferences it.
    if (v.somme != v.sommeAttendue)
        v.refus = Refus::Somme;
    else if (!nombreStrict(v.champAdresse, 0, nbLampadaires, adresse))
        v.refus = Refus::Adresse;
    else if (!regle(v.ordre))
        v.refus = Refus::OrdreInconnu;
    else if (!regle(v.ordre)->admise(v.donnee, v.valeur))
        v.refus = Refus::Donnee;
    // Stays 0 when the sum or the address is refused, and 0 is also the address of all lamps:
    // check acceptee() before using it.
    v.adresse = int(adresse);
    return v;
}

std::string expliquer(const Verification &v, int nbLampadaires)
{
    switch (v.refus) {
    case Refus::Aucun:
        return "";
    case Refus::LigneVide:
        return "ligne vide";
    case Refus::NombreDeChamps:
        return std::to_string(v.nbChamps) + " champs au lieu de 4 (adresse;ordre;donnée;somme)";
    case Refus::Somme:
        return "somme de contrôle " + cite(v.somme) + " au lieu de « " + v.sommeAttendue + " »";
    case Refus::Adresse:
        return "adresse " + cite(v.champAdresse) + " hors du segment (0 à "
            + std::to_string(nbLampadaires) + ")";
    case Refus::OrdreInconnu:
        return "ordre " + cite(v.ordre) + " inconnu";
    case Refus::Donnee:
        // The rule cannot be null here, as verifier sets this refusal only after finding the
        // order. For the same reason the order needs no escaping: it equals a table entry.
        return "donnée " + cite(v.donnee) + " refusée pour " + v.ordre + " ("
            + regle(v.ordre)->permis + ")";
    }
    return "";
}

std::string echapper(std::string_view octets)
{
    std::string texte;
    // Unsigned, so that a byte such as 0xc3 prints as \xc3 instead of being sign-extended by the
    // conversion to int.
    for (const unsigned char c : octets) {
        // Doubling the backslash keeps the text reversible: a received backslash followed by n
        // stays distinct from a real newline.
        if (c == '\\')
            texte += "\\\\";
        else if (c == '\n')
            texte += "\\n";
        else if (c == '\r')
            texte += "\\r";
        else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            texte += hex;
        } else
            texte += char(c);
    }
    return texte;
}

} // namespace segment
