#ifndef CADENCE_H
#define CADENCE_H

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

// Les réponses arrivent jusqu'à 56 fois par seconde, bien plus vite qu'on ne lit : peindre la
// fenêtre après chacune coûtait plus que tout le reste. Quand le journal ou les mesures ont
// changé depuis la dernière peinture et que celle-ci date de moins d'un intervalle, la
// peinture suivante attend la fin de l'intervalle et montre tout ce qui est arrivé entre-temps.
// Le document et les étiquettes changent toujours à l'arrivée de chaque réponse ; seule leur
// peinture est regroupée. Une réponse seule, ou tout autre changement, se peint tout de suite.
class Cadence : public QObject
{
public:
    Cadence(QWidget *fenetre, int intervalleMs);

    // Le journal ou les étiquettes des mesures viennent de changer.
    void signalerChangement() { mChange = true; }
    // Vrai pendant que Qt peint la fenêtre dans son image, celle que le serveur X reçoit, sur
    // une demande passée par ici ; faux pour une capture (grab, render) ou une exposition.
    bool peintEnCours() const { return mEnPeinture; }

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override;

private:
    void peindre();

    QWidget *mFenetre;
    const int mIntervalleMs;
    QElapsedTimer mDepuisPeinture;
    QTimer mReprise;
    bool mChange = false;
    bool mEnPeinture = false;
};

#endif
