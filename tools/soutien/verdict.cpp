/*
 * Turns the counts into readable discrepancies, and judges heap growth against a limit that rises
 * with the lines cleared.
 */
#include "verdict.h"

namespace {

constexpr double kPartToleree = 0.05;
constexpr double kToleranceKo = 256;

} // namespace

QStringList ecarts(const Comptes &c)
{
    QStringList liste;
    auto si = [&liste](qint64 nombre, const char *quoi) {
        if (nombre != 0)
            liste.append(QString("%1 %2").arg(nombre).arg(quoi));
    };
    // Replies counted in reponsesPerdues are not listed: only these five counts make a
    // discrepancy.
    si(c.tramesFausses, "trames abîmées à l'arrivée");
    si(c.tramesDifferentes, "trames reçues autres que transmises");
    si(c.reponsesManquantes, "réponses écrites jamais arrivées au journal");
    si(c.lignesDifferentes, "lignes du journal autres que celles écrites");
    si(c.lignesEnTrop, "lignes au journal sans avoir été écrites");
    return liste;
}

double croissanceToleree(double octetsParLigneGardee, qint64 lignesVidees)
{
    // Bytes are converted to KB: 1000 cleared lines at 1024 bytes each allow 256 + 0.05 * 1000 =
    // 306.
    return kToleranceKo + kPartToleree * octetsParLigneGardee * double(lignesVidees) / 1024;
}

bool memoireBornee(qint64 croissanceKo, double octetsParLigneGardee, qint64 lignesVidees)
{
    // Growth exactly at the limit still passes.
    return double(croissanceKo) <= croissanceToleree(octetsParLigneGardee, lignesVidees);
}
