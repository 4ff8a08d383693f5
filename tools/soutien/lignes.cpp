/*
 * Takes complete lines from the front of a shared buffer; it searches before checking the clock,
 * so even a zero delay returns lines already there.
 */
#include "lignes.h"

#include <QElapsedTimer>

QList<QByteArray> lireLignes(
    QByteArray &tampon, int nb, int delaiMs, const std::function<void()> &attendre)
{
    QList<QByteArray> lignes;
    QElapsedTimer chrono;
    chrono.start();
    for (;;) {
        int fin;
        while (lignes.size() < nb && (fin = tampon.indexOf('\n')) >= 0) {
            lignes.append(tampon.left(fin + 1));
            tampon.remove(0, fin + 1);
        }
        if (lignes.size() >= nb || chrono.elapsed() >= delaiMs)
            return lignes;
        attendre();
    }
}
