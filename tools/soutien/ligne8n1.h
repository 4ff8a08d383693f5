#ifndef LIGNE8N1_H
#define LIGNE8N1_H

class QSerialPort;
class Voilien;

// La ligne de la radio telle que la console la règle : 9600 bauds, 8 bits de données, sans
// parité, un bit d'arrêt, sans contrôle de flux.
void regler8N1(QSerialPort &port);
// Le même réglage donné à un lien ; ce que rend Voilien::initialiser.
int initialiser8N1(Voilien &lien);

#endif
