#ifndef PANNEECRITURE_H
#define PANNEECRITURE_H

#include <atomic>

// Un adaptateur qui écrit mal : tant qu'un descripteur est désigné, write() y échoue avec
// l'errno choisi, autant de fois que demandé (sans fin à -1) ; échecs épuisés, il y écrit au
// plus gOctetsParEcriture octets par appel (0 : sans limite). Le programme qui le lie l'exporte
// (ENABLE_EXPORTS) : il prend alors les appels de Qt et de la console.
extern std::atomic<int> gDescripteurEnPanne;
extern std::atomic<int> gErrnoPanne;
extern std::atomic<int> gEchecsRestants;
extern std::atomic<int> gOctetsParEcriture;
// Les appels de write() sur le descripteur désigné, échoués ou non.
extern std::atomic<int> gEcrituresEnPanne;

#endif
