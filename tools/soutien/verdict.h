#ifndef VERDICT_H
#define VERDICT_H

#include <QByteArray>
#include <QMap>
#include <QPair>
#include <QStringList>

// Les comptes d'un échange entre la console et le simulateur, tels que le suivi les fait en
// rapprochant l'enregistrement du simulateur du journal de la console.
struct Comptes
{
    // Reçu par le simulateur.
    qint64 ordres = 0;
    qint64 ordresATous = 0;
    QMap<QByteArray, QPair<qint64, qint64>> parOrdre; // à un lampadaire, à tous
    qint64 tramesFausses = 0; // somme ou forme fausse à l'arrivée
    // Écrit ou perdu par le simulateur.
    qint64 reponsesEcrites = 0;
    qint64 reponsesSansFinDeLigne = 0;
    qint64 reponsesPerdues = 0;
    qint64 lignesDeBruit = 0;
    // Rapprochements.
    qint64 transmis = 0; // « Transmis : » au journal
    qint64 tramesDifferentes = 0; // reçue autre que transmise
    qint64 reponsesTrouvees = 0;
    qint64 reponsesManquantes = 0;
    qint64 lignesDifferentes = 0;
    qint64 lignesEnTrop = 0; // au journal sans avoir été écrites
};

// Ce que les comptes disent de perdu ou d'abîmé, une ligne par sorte ; vide quand tout ce qui
// est parti est arrivé intact et que le journal montre exactement ce qui a été écrit.
QStringList ecarts(const Comptes &comptes);

// La mémoire hors journal est bornée quand, journal vidé à chaque tour, le tas grandit de moins
// de 5 % de ce que les mêmes lignes coûtent gardées, à 256 ko près (le bruit d'une mesure
// courte). Le seuil toléré, en ko.
double croissanceToleree(double octetsParLigneGardee, qint64 lignesVidees);
bool memoireBornee(qint64 croissanceKo, double octetsParLigneGardee, qint64 lignesVidees);

#endif
