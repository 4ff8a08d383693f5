#include "petitecran.h"
#include "ui_mainwindow.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

namespace {

bool tientUneValeur(const QWidget *controle)
{
    return qobject_cast<const QAbstractSpinBox *>(controle)
        || qobject_cast<const QComboBox *>(controle)
        || (qobject_cast<const QAbstractSlider *>(controle)
            && !qobject_cast<const QScrollBar *>(controle));
}

bool contient(const QWidget *controle, const QWidget *partie)
{
    return partie == controle || controle->isAncestorOf(partie);
}

} // namespace

RouletteFormulaire::RouletteFormulaire(QScrollArea *defilement)
    : QObject(defilement), mDefilement(defilement)
{
    const auto controles = defilement->widget()->findChildren<QWidget *>();
    for (QWidget *controle : controles) {
        if (!tientUneValeur(controle))
            continue;
        mControles.append(controle);
        // Le focus arrive sur la zone de texte d'une saisie numérique, pas sur elle.
        controle->installEventFilter(this);
        for (QWidget *partie : controle->findChildren<QWidget *>())
            partie->installEventFilter(this);
        // Qt donne le focus à une saisie numérique sous la molette : il n'y aurait plus de
        // différence entre la choisir et passer dessus en faisant défiler.
        if (controle->focusPolicy() == Qt::WheelFocus)
            controle->setFocusPolicy(Qt::StrongFocus);
    }
}

QWidget *RouletteFormulaire::controleDe(QObject *objet) const
{
    for (QWidget *controle : mControles) {
        const auto *partie = qobject_cast<const QWidget *>(objet);
        if (partie && contient(controle, partie))
            return controle;
    }
    return nullptr;
}

bool RouletteFormulaire::eventFilter(QObject *objet, QEvent *evenement)
{
    switch (evenement->type()) {
    case QEvent::FocusIn: {
        // Choisi par l'opérateur : un clic, une tabulation, un raccourci. Le focus que Qt donne
        // de lui-même (le premier contrôle à l'ouverture de la fenêtre) n'en est pas un.
        const Qt::FocusReason raison = static_cast<QFocusEvent *>(evenement)->reason();
        if (raison == Qt::MouseFocusReason || raison == Qt::TabFocusReason
            || raison == Qt::BacktabFocusReason || raison == Qt::ShortcutFocusReason)
            mChoisi = controleDe(objet);
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
        // Le contrôle qui avait déjà le focus de Qt est choisi dès qu'on le touche.
        mChoisi = controleDe(objet);
        return false;
    case QEvent::FocusOut: {
        // Le choix tient tant que le focus reste dans le contrôle, fenêtre quittée et retrouvée
        // comprise.
        const Qt::FocusReason raison = static_cast<QFocusEvent *>(evenement)->reason();
        const QWidget *focus = QApplication::focusWidget();
        if (raison != Qt::ActiveWindowFocusReason && raison != Qt::PopupFocusReason && mChoisi
            && controleDe(objet) == mChoisi && !(focus && contient(mChoisi, focus)))
            mChoisi = nullptr;
        return false;
    }
    case QEvent::Wheel:
        break;
    default:
        return false;
    }
    QWidget *controle = controleDe(objet);
    if (controle != objet)
        return false;
    const QWidget *focus = controle->window()->focusWidget();
    if (mChoisi == controle && focus && contient(controle, focus))
        return false;
    if (mDefilement->verticalScrollBar()->maximum() == 0
        && mDefilement->horizontalScrollBar()->maximum() == 0)
        return false;
    // Refusé sans être traité : Qt le passe aux parents, jusqu'à la zone qui défile.
    evenement->ignore();
    return true;
}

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
