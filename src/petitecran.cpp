#include "petitecran.h"
#include "ui_mainwindow.h"

#include <QBoxLayout>
#include <QFrame>
#include <QMainWindow>
#include <QScrollArea>
#include <QStyle>

QScrollArea *disposerEnColonnes(QMainWindow *fenetre, Ui::MainWindow *ui)
{
    QWidget *formulaire = ui->centralWidget;
    auto *defilement = new QScrollArea(formulaire);
    defilement->setObjectName("saDefilement");
    defilement->setFrameShape(QFrame::NoFrame);
    // Hors de l'ordre de tabulation, qui reste celui du formulaire ; la tabulation vers un
    // contrôle caché fait quand même défiler jusqu'à lui.
    defilement->setFocusPolicy(Qt::NoFocus);
    defilement->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Les trois groupes gardent leur place l'un sous l'autre, décalés de la marge de gauche.
    auto *colonne = new QWidget(defilement);
    colonne->setObjectName("colonneDefilante");
    const int gauche = ui->gbAdresse->x();
    int bas = 0;
    for (QWidget *groupe : { ui->gbAdresse, ui->gbActions, ui->gbRTC }) {
        const QRect place = groupe->geometry();
        groupe->setParent(colonne);
        groupe->move(place.x() - gauche, place.y());
        groupe->show();
        bas = qMax(bas, place.bottom() + 1);
    }
    colonne->setFixedSize(ui->gbAdresse->width(), bas);
    defilement->setWidget(colonne);
    const int barre =
        fenetre->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, defilement);
    defilement->setFixedWidth(colonne->width() + barre);

    for (QWidget *groupe : { ui->gbMesures, ui->gbConnexionXbee, ui->groupBox })
        groupe->setFixedSize(groupe->size());
    // Le journal prend la hauteur qui reste ; sa zone de texte suit le cadre du groupe.
    const QRect texte = ui->gridLayoutWidget->geometry();
    // Les marges d'une mise en page s'ajoutent à celles que le style donne au groupe (titre,
    // cadre) : on ne garde que la différence.
    ui->gbDebug->ensurePolished();
    const QMargins style = ui->gbDebug->contentsMargins();
    auto *cadreJournal = new QVBoxLayout(ui->gbDebug);
    cadreJournal->setContentsMargins(texte.x() - style.left(), texte.y() - style.top(),
        ui->gbDebug->width() - texte.right() - 1 - style.right(),
        ui->gbDebug->height() - texte.bottom() - 1 - style.bottom());
    cadreJournal->addWidget(ui->gridLayoutWidget);
    ui->gbDebug->setFixedWidth(ui->gbDebug->width());
    ui->gbDebug->setMinimumHeight(texte.y() + 4 * ui->teDebug->fontMetrics().lineSpacing());

    auto *colonneGauche = new QVBoxLayout;
    colonneGauche->setSpacing(0);
    colonneGauche->addWidget(defilement, 1);
    colonneGauche->addWidget(ui->gbMesures);
    auto *colonneDroite = new QVBoxLayout;
    colonneDroite->setSpacing(0);
    colonneDroite->addWidget(ui->gbConnexionXbee);
    colonneDroite->addWidget(ui->groupBox);
    colonneDroite->addWidget(ui->gbDebug, 1);
    auto *colonnes = new QHBoxLayout(formulaire);
    const int ecart = ui->gbDebug->x() - ui->gbAdresse->geometry().right() - 1;
    colonnes->setContentsMargins(gauche, 0, gauche, 4);
    colonnes->setSpacing(ecart);
    colonnes->addLayout(colonneGauche);
    colonnes->addLayout(colonneDroite);

    // Le calendrier s'ouvre sous « Connexion », par-dessus le mode et le haut du journal : les
    // dernières lignes restent en vue.
    ui->calendarWidget->move(gauche + defilement->width() + ecart, ui->gbConnexionXbee->height());
    ui->calendarWidget->raise();
    return defilement;
}
