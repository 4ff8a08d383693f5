#include "barreopaque.h"

#include "cadence.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {

// Vrai si le style peint chaque pixel d'une barre de défilement comme `barre`, sa poignée en
// haut ou en bas : une barre témoin de même style et de même palette, peinte sur une image
// transparente, n'en doit laisser aucun. Une feuille de style pourrait viser la vraie barre et
// pas la témoin : on ne conclut pas.
bool peintChaquePixel(const QScrollBar *barre)
{
    QStyle *style = barre->style();
    if (!qApp->styleSheet().isEmpty() || style != QApplication::style()
        || style->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, barre))
        return false;
    QScrollBar temoin(barre->orientation());
    temoin.setPalette(barre->palette());
    temoin.setRange(0, 100);
    temoin.setPageStep(20);
    const int epaisseur = style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, barre);
    temoin.resize(
        barre->orientation() == Qt::Vertical ? QSize(epaisseur, 120) : QSize(120, epaisseur));
    QImage image(temoin.size(), QImage::Format_ARGB32_Premultiplied);
    for (const int valeur : { 0, 100 }) {
        temoin.setValue(valeur);
        image.fill(Qt::transparent);
        temoin.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        for (int y = 0; y < image.height(); ++y) {
            const QRgb *ligne = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(ligne[x]) != 255)
                    return false;
        }
    }
    return true;
}

// Ce qui décide des pixels d'une barre peinte par son style.
struct Apparence
{
    QRect rect;
    QRect poignee;
    QSize fenetre;
    qreal ratio = 0;
    QPoint place;
    QStyle::State etat;
    qint64 palette = 0;
    int groupe = 0;
    Qt::LayoutDirection sens = Qt::LeftToRight;
    int bouts = 0;
    const QStyle *style = nullptr;

    bool operator==(const Apparence &autre) const
    {
        return rect == autre.rect && poignee == autre.poignee && fenetre == autre.fenetre
            && ratio == autre.ratio && place == autre.place && etat == autre.etat
            && palette == autre.palette && groupe == autre.groupe && sens == autre.sens
            && bouts == autre.bouts && style == autre.style;
    }
};

// L'option de style que la barre se donne pour se peindre ; le survol et l'appui n'y sont pas.
struct AccesBarre : QScrollBar
{
    static void option(const QScrollBar *barre, QStyleOptionSlider *option)
    {
        (barre->*(&AccesBarre::initStyleOption))(option);
    }
};

Apparence apparenceDe(const QScrollBar *barre)
{
    QStyleOptionSlider option;
    AccesBarre::option(barre, &option);
    Apparence a;
    a.rect = option.rect;
    a.poignee = barre->style()->subControlRect(
        QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, barre);
    a.fenetre = barre->window()->size();
    a.ratio = barre->devicePixelRatioF();
    a.place = barre->mapTo(barre->window(), QPoint());
    a.etat = option.state;
    a.palette = option.palette.cacheKey();
    a.groupe = int(option.palette.currentColorGroup());
    a.sens = option.direction;
    // Les flèches se grisent aux bouts de la course.
    a.bouts = int(option.sliderValue == option.minimum)
        | int(option.sliderValue == option.maximum) << 1
        | int(option.minimum == option.maximum) << 2;
    a.style = barre->style();
    return a;
}

class PeintureEpargnee : public QObject
{
public:
    PeintureEpargnee(QScrollBar *barre, const Cadence *cadence) : QObject(barre), mCadence(cadence)
    {
        barre->installEventFilter(this);
    }

    bool eventFilter(QObject *objet, QEvent *evenement) override
    {
        switch (evenement->type()) {
        case QEvent::Paint:
            break;
        // La flèche ou la poignée survolée ou appuyée se peint autrement, et la barre ne le dit
        // pas hors de sa peinture : tout geste sur elle oublie l'apparence connue.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
        case QEvent::HoverMove:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::Hide:
        case QEvent::Show:
            mConnue = false;
            return false;
        default:
            return false;
        }
        if (!mCadence->peintEnCours()) {
            mConnue = false;
            return false;
        }
        const auto *barre = static_cast<const QScrollBar *>(objet);
        const Apparence apparence = apparenceDe(barre);
        if (mConnue && apparence == mDerniere)
            return true;
        // Une peinture d'une partie seulement laisserait dans l'image deux apparences mêlées.
        mConnue =
            (QRegion(barre->rect()) - static_cast<QPaintEvent *>(evenement)->region()).isEmpty();
        mDerniere = apparence;
        return false;
    }

private:
    const Cadence *mCadence;
    Apparence mDerniere;
    bool mConnue = false;
};

}

bool rendreOpaqueSiPossible(QScrollBar *barre)
{
    if (!peintChaquePixel(barre))
        return false;
    barre->setAttribute(Qt::WA_OpaquePaintEvent);
    return true;
}

void epargnerPeinturesIdentiques(QScrollBar *barre, const Cadence *cadence)
{
    if (barre->testAttribute(Qt::WA_OpaquePaintEvent))
        new PeintureEpargnee(barre, cadence);
}
