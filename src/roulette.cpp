#include "roulette.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

namespace {

// Ce qui tient une valeur de l'ordre à venir ou du port. Les barres de défilement n'en sont pas :
// ce sont elles qui font défiler.
bool tientUneValeur(const QWidget *w)
{
    if (qobject_cast<const QScrollBar *>(w))
        return false;
    return qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QAbstractSlider *>(w)
        || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractButton *>(w)
        || qobject_cast<const QLineEdit *>(w);
}

bool contient(const QWidget *controle, const QWidget *w)
{
    return w && (w == controle || controle->isAncestorOf(w));
}

// La zone qui fait défiler `w` : il est dans son contenu, ou c'est sa vue.
QScrollArea *zoneDe(const QWidget *w)
{
    for (QWidget *parent = w->parentWidget(); parent; parent = parent->parentWidget()) {
        auto *zone = qobject_cast<QScrollArea *>(parent);
        if (zone && zone->widget() && (w == zone->viewport() || contient(zone->widget(), w)))
            return zone;
    }
    return nullptr;
}

bool peutDefiler(const QScrollArea *zone)
{
    return zone->verticalScrollBar()->maximum() > 0 || zone->horizontalScrollBar()->maximum() > 0;
}

QRect poignee(const QSlider *curseur)
{
    QStyleOptionSlider option;
    option.initFrom(curseur);
    option.orientation = curseur->orientation();
    option.minimum = curseur->minimum();
    option.maximum = curseur->maximum();
    option.sliderPosition = curseur->sliderPosition();
    option.sliderValue = curseur->value();
    option.upsideDown = curseur->orientation() == Qt::Horizontal
        ? curseur->invertedAppearance() != (option.direction == Qt::RightToLeft)
        : !curseur->invertedAppearance();
    option.tickPosition = curseur->tickPosition();
    option.tickInterval = curseur->tickInterval();
    option.subControls = QStyle::SC_SliderHandle;
    return curseur->style()->subControlRect(
        QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, curseur);
}

// Le moins de défilement qui montre [debut, fin[ dans une vue de `vue` pixels ; le début d'abord
// si tout n'y tient pas.
void rapprocher(QScrollBar *barre, int debut, int fin, int vue)
{
    if (debut < barre->value())
        barre->setValue(debut);
    else if (fin > barre->value() + vue)
        barre->setValue(qMin(debut, fin - vue));
}

class Roulette : public QObject
{
public:
    explicit Roulette(QWidget *fenetre);

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override;

private:
    QWidget *controleDe(QWidget *w) const;
    bool formulaireDefile() const;
    void garderLaMoletteAuClavier(QWidget *w) const;
    bool molette(QWidget *w, QWheelEvent *evenement) const;
    bool appui(QWidget *w, QMouseEvent *evenement);
    void commencerATirer(QWidget *w, const QMouseEvent *evenement);
    bool tirer(const QMouseEvent *evenement);
    void montrer(QWidget *w) const;

    QWidget *mFenetre;
    // Le contrôle auquel l'opérateur a donné le clavier : clic, tabulation, touche.
    QPointer<QWidget> mChoisi;
    // La zone que le doigt tire, d'où et depuis quelle position.
    QPointer<QScrollArea> mTiree;
    QPoint mDepart;
    QPoint mPositionDepart;
    bool mTireeAuDela = false;
};

Roulette::Roulette(QWidget *fenetre) : QObject(fenetre), mFenetre(fenetre)
{
    for (QWidget *w : fenetre->findChildren<QWidget *>())
        garderLaMoletteAuClavier(w);
}

// Le contrôle de valeur le plus extérieur qui contient `w` (la saisie numérique plutôt que sa
// zone de texte). Le calendrier garde sa molette : il n'a rien à la trame.
QWidget *Roulette::controleDe(QWidget *w) const
{
    QWidget *controle = nullptr;
    for (; w && w != mFenetre; w = w->parentWidget()) {
        if (qobject_cast<QCalendarWidget *>(w))
            return nullptr;
        if (tientUneValeur(w))
            controle = w;
    }
    return controle;
}

bool Roulette::formulaireDefile() const
{
    const auto zones = mFenetre->findChildren<QScrollArea *>();
    for (const QScrollArea *zone : zones) {
        if (zone->isVisible() && peutDefiler(zone))
            return true;
    }
    return false;
}

// Qt donne le clavier au contrôle qui passe sous la molette : passer dessus en faisant défiler
// vaudrait le choisir.
void Roulette::garderLaMoletteAuClavier(QWidget *w) const
{
    if (w->focusPolicy() == Qt::WheelFocus && controleDe(w))
        w->setFocusPolicy(Qt::StrongFocus);
}

bool Roulette::eventFilter(QObject *objet, QEvent *evenement)
{
    switch (evenement->type()) {
    case QEvent::Wheel:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::FocusIn:
    case QEvent::Polish:
        break;
    default:
        return false;
    }
    if (!objet->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(objet);
    if (w->window() != mFenetre)
        return false;

    switch (evenement->type()) {
    case QEvent::Wheel:
        return molette(w, static_cast<QWheelEvent *>(evenement));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return appui(w, static_cast<QMouseEvent *>(evenement));
    case QEvent::MouseMove:
        return tirer(static_cast<QMouseEvent *>(evenement));
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(evenement)->button() == Qt::LeftButton)
            mTiree = nullptr;
        return false;
    case QEvent::KeyPress:
        if (QWidget *controle = controleDe(w))
            mChoisi = controle;
        return false;
    case QEvent::FocusIn: {
        // Le focus que Qt donne de lui-même (le premier contrôle à l'ouverture, la fenêtre
        // retrouvée) n'est pas un choix de l'opérateur.
        const Qt::FocusReason raison = static_cast<QFocusEvent *>(evenement)->reason();
        const bool auClavier = raison == Qt::TabFocusReason || raison == Qt::BacktabFocusReason;
        if (auClavier || raison == Qt::MouseFocusReason || raison == Qt::ShortcutFocusReason)
            mChoisi = controleDe(w);
        if (auClavier)
            montrer(w);
        return false;
    }
    case QEvent::Polish:
        garderLaMoletteAuClavier(w);
        return false;
    default:
        return false;
    }
}

bool Roulette::molette(QWidget *w, QWheelEvent *evenement) const
{
    QWidget *controle = controleDe(w);
    if (!controle)
        return false;
    // Tant que le formulaire défile, le contrôle choisi arrive sous le pointeur comme les
    // autres : même lui ne prend pas la molette.
    if (mChoisi == controle && contient(controle, QApplication::focusWidget())
        && !formulaireDefile())
        return false;
    // Refusé sans être traité : Qt le passe aux parents, jusqu'à ce qui défile.
    evenement->ignore();
    return true;
}

bool Roulette::appui(QWidget *w, QMouseEvent *evenement)
{
    if (QWidget *controle = controleDe(w))
        mChoisi = controle;
    // Le doigt posé sur la glissière pour tirer la page ne doit pas sauter d'un pas : il tire la
    // page comme ailleurs.
    auto *curseur = qobject_cast<QSlider *>(w);
    if (curseur && !poignee(curseur).contains(evenement->pos()) && formulaireDefile()) {
        commencerATirer(w, evenement);
        return true;
    }
    // Un appui qu'aucun contrôle ne prend : sur une étiquette, un cadre, un contrôle inactif.
    const QScrollArea *zone = zoneDe(w);
    for (QWidget *sous = w; zone && sous != zone->viewport(); sous = sous->parentWidget()) {
        if (sous->isEnabled() && (sous->focusPolicy() & Qt::ClickFocus))
            return false;
    }
    commencerATirer(w, evenement);
    return false;
}

void Roulette::commencerATirer(QWidget *w, const QMouseEvent *evenement)
{
    QScrollArea *zone = zoneDe(w);
    if (evenement->button() != Qt::LeftButton || !zone || !peutDefiler(zone))
        return;
    mTiree = zone;
    mDepart = evenement->globalPos();
    mPositionDepart =
        QPoint(zone->horizontalScrollBar()->value(), zone->verticalScrollBar()->value());
    mTireeAuDela = false;
}

bool Roulette::tirer(const QMouseEvent *evenement)
{
    if (!mTiree)
        return false;
    if (!(evenement->buttons() & Qt::LeftButton)) {
        mTiree = nullptr;
        return false;
    }
    const QPoint ecart = evenement->globalPos() - mDepart;
    // Un doigt ne reste jamais tout à fait immobile : en deçà, c'est un appui, pas un geste.
    if (!mTireeAuDela && ecart.manhattanLength() < QApplication::startDragDistance())
        return false;
    mTireeAuDela = true;
    mTiree->horizontalScrollBar()->setValue(mPositionDepart.x() - ecart.x());
    mTiree->verticalScrollBar()->setValue(mPositionDepart.y() - ecart.y());
    return true;
}

// Le contrôle atteint au clavier se montre entier avec ce qui le nomme ou le lit : tout son
// groupe s'il tient dans la vue, sinon sa ligne.
void Roulette::montrer(QWidget *w) const
{
    QScrollArea *zone = zoneDe(w);
    if (!zone || w == zone->viewport() || w == zone->widget())
        return;
    QWidget *contenu = zone->widget();
    QWidget *controle = w;
    while (
        controle->parentWidget() != contenu && !qobject_cast<QGroupBox *>(controle->parentWidget()))
        controle = controle->parentWidget();
    QWidget *cadre = controle->parentWidget();
    const QSize vue = zone->viewport()->size();
    QRect montre(cadre->mapTo(contenu, QPoint(0, 0)), cadre->size());
    if (cadre == contenu || montre.height() > vue.height() || montre.width() > vue.width()) {
        // La ligne : ce qui chevauche le contrôle en hauteur, de proche en proche (l'étiquette
        // au-dessus d'un curseur, ses valeurs dessous).
        QRect ligne = controle->geometry();
        const auto voisins = cadre->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        for (bool grandit = true; grandit;) {
            grandit = false;
            for (const QWidget *voisin : voisins) {
                const QRect place = voisin->geometry();
                if (voisin->isHidden() || place.top() > ligne.bottom()
                    || place.bottom() < ligne.top() || ligne.contains(place))
                    continue;
                ligne |= place;
                grandit = true;
            }
        }
        montre = QRect(cadre->mapTo(contenu, ligne.topLeft()), ligne.size());
    }
    rapprocher(zone->horizontalScrollBar(), montre.left(), montre.right() + 1, vue.width());
    rapprocher(zone->verticalScrollBar(), montre.top(), montre.bottom() + 1, vue.height());
}

} // namespace

void installerRoulette(QWidget *fenetre)
{
    // Devant chaque contrôle de la fenêtre, même ceux qu'une disposition crée ou déplace plus
    // tard ; détruit avec la fenêtre, il ne filtre plus rien.
    qApp->installEventFilter(new Roulette(fenetre));
}
