#ifndef ATTENTE_H
#define ATTENTE_H

#include <functional>

// La boucle d'événements tourne pendant `ms`, comme chez l'opérateur, sans tourner à vide : la
// console lit dès que des octets arrivent et ses minuteries partent à l'heure.
void laisserTourner(int ms);

// Fait tourner la boucle jusqu'à ce que `condition` soit vraie ; faux au bout de `delaiMs`. Elle
// est relue à chaque événement et au moins toutes les `regardMs` (0 : aux seuls événements, pour
// ne rien ajouter à ce qu'on mesure).
bool attendreQue(const std::function<bool()> &condition, int delaiMs = 5000, int regardMs = 10);

#endif
