#ifndef CADENCE_H
#define CADENCE_H

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

// Les réponses arrivent jusqu'à 56 fois par seconde, bien plus vite qu'on ne lit : peindre la
// fenêtre après chacune coûtait plus que tout le reste. Quand le journal ou les mesures
// changent moins d'un intervalle après la dernière peinture, la suivante attend au plus un
// intervalle depuis ce premier changement, moins si un changement de plus arrive quand
// l'intervalle depuis la précédente est écoulé, et montre tout ce qui est arrivé entre-temps :
// aucun changement n'attend plus d'un intervalle, deux peintures sont toujours au moins un
// intervalle l'une de l'autre, et des réponses qui se suivent de près se peignent ensemble.
// Le document et les étiquettes changent toujours à l'arrivée de chaque réponse ; seule leur
// peinture est regroupée. Une réponse seule, ou tout autre changement, se peint tout de suite.
class Cadence : public QObject
{
public:
    Cadence(QWidget *fenetre, int intervalleMs);

    // Le journal ou les étiquettes des mesures viennent de changer.
    void signalerChangement() { mChange = true; }
    // Un changement que Qt ne fera peindre de lui-même qu'une fois la mise en page faite : la
    // peinture est demandée ici, sous la même règle.
    void demanderPeinture();
    // Ce qui doit être fait juste avant chaque peinture qui passe par ici.
    void avantPeinture(std::function<void()> action) { mAvantPeinture = std::move(action); }

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override;

private:
    void peindre();
    void laisserPasser(QEvent *demande);

    QWidget *mFenetre;
    const int mIntervalleMs;
    QElapsedTimer mDepuisPeinture;
    QTimer mReprise;
    bool mChange = false;
    bool mEnPeinture = false;
    std::function<void()> mAvantPeinture;
};

#endif
