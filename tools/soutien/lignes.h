#ifndef LIGNES_H
#define LIGNES_H

#include <QByteArray>
#include <QList>

#include <functional>

// Les `nb` prochaines lignes complètes, saut de ligne compris, prises dans `tampon` ; tant qu'il
// en manque et pendant au plus `delaiMs`, `attendre` y ajoute ce qui arrive. Le reste attend la
// suite dans `tampon`.
QList<QByteArray> lireLignes(
    QByteArray &tampon, int nb, int delaiMs, const std::function<void()> &attendre);

#endif
