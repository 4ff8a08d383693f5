#ifndef TEMPSPROCESSEUR_H
#define TEMPSPROCESSEUR_H

#include <sys/types.h>

// Le temps de processeur de ce processus, tous ses fils d'exécution compris, en secondes : ce
// qu'une attente coûte à la carte, quelle que soit la charge de la machine.
double tempsProcesseur();
// Le même pour un autre processus (le serveur X, un programme pair) ; -1 s'il est introuvable.
double tempsProcesseur(pid_t pid);

#endif
