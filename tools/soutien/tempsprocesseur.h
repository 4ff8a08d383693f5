#ifndef TEMPSPROCESSEUR_H
#define TEMPSPROCESSEUR_H

// Le temps de processeur de ce processus, tous ses fils d'exécution compris, en secondes : ce
// qu'une attente coûte à la carte, quelle que soit la charge de la machine.
double tempsProcesseur();

#endif
