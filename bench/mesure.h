#ifndef MESURE_H
#define MESURE_H

// Les outils de mesure communs aux programmes du banc : horloge, médiane, mémoire résidente,
// réponses de mesure, peintures comptées.

#include "memoire.h"
#include "trame.h"

#include <QByteArray>
#include <QEvent>
#include <QLoggingCategory>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace banc {

// La console installée tait ses traces de développement dès son main (sauf QT_LOGGING_RULES) ;
// le banc, qui bâtit la fenêtre lui-même, mesure ce que l'opérateur lance : la même règle.
inline void tracesCommeLeProgramme()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
}

inline double maintenant()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

inline double mediane(std::vector<double> valeurs)
{
    if (valeurs.empty())
        return 0;
    std::sort(valeurs.begin(), valeurs.end());
    const size_t n = valeurs.size();
    return n % 2 ? valeurs[n / 2] : (valeurs[n / 2 - 1] + valeurs[n / 2]) / 2;
}

using ::memoireResidenteKo;

// Réponses de mesure de 13 octets, justes, dont le courant change de l'une à l'autre : les
// étiquettes se repeignent aussi. Aucune ne revient avant 128 autres.
inline std::vector<QByteArray> reponses()
{
    std::vector<QByteArray> liste;
    for (int courant = 100; courant < 1000; courant += 7) {
        const QByteArray reponse =
            QByteArray::fromStdString(segment::trame(1, "AMP", std::to_string(courant)));
        if (reponse.size() == 13)
            liste.push_back(reponse);
    }
    return liste;
}

// Compte les peintures d'un widget : la preuve que la fenêtre s'est repeinte.
class CompteurPeintures : public QObject
{
public:
    int peintures = 0;
    bool eventFilter(QObject *, QEvent *evenement) override
    {
        if (evenement->type() == QEvent::Paint)
            ++peintures;
        return false;
    }
};

}

#endif
