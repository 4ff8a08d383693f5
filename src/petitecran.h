#ifndef PETITECRAN_H
#define PETITECRAN_H

#include <QList>
#include <QObject>
#include <QPointer>

class QEvent;
class QMainWindow;
class QScrollArea;
class QWidget;

namespace Ui {
class MainWindow;
}

// Tant que le formulaire défile, un tour de molette au-dessus d'un contrôle qui tient une valeur
// (adresse, curseurs…) fait défiler le formulaire au lieu de changer la valeur : le contrôle
// arrive sous le pointeur pendant le défilement, et l'ordre suivant partirait vers une autre
// lampe. Un contrôle que l'opérateur a choisi (clic, tabulation) reçoit la molette comme avant.
class RouletteFormulaire : public QObject
{
public:
    explicit RouletteFormulaire(QScrollArea *defilement);

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override;

private:
    QWidget *controleDe(QObject *objet) const;

    QScrollArea *mDefilement;
    QList<QWidget *> mControles;
    // Le contrôle que l'opérateur a choisi, tant qu'il garde le focus.
    QPointer<QWidget> mChoisi;
};

// Sur un écran trop bas : la colonne de droite (connexion, mode, journal) et « Mesures » restent
// en place, ajustées à la hauteur de la fenêtre ; seuls l'adresse, les actions et l'horloge
// défilent. Rend la zone qui défile.
QScrollArea *disposerEnColonnes(QMainWindow *fenetre, Ui::MainWindow *ui);

#endif
