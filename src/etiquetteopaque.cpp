#include "etiquetteopaque.h"

#include <QApplication>
#include <QBrush>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QRegion>
#include <QTimer>

namespace {

class FondCopie : public QObject
{
public:
    explicit FondCopie(QLabel *etiquette) : QObject(etiquette), mEtiquette(etiquette)
    {
        mCopie.setSingleShot(true);
        mCopie.setInterval(0);
        connect(&mCopie, &QTimer::timeout, this, &FondCopie::copier);
        etiquette->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *evenement) override
    {
        switch (evenement->type()) {
        case QEvent::Paint:
            if (mFond.isNull()) {
                if (!mSansCopie)
                    mCopie.start();
                return false;
            }
            {
                QPainter peintre(mEtiquette);
                peintre.drawPixmap(0, 0, mFond);
            }
            // Déplacée avec ce qui la porte (le défilement du petit écran) : le fond d'avant,
            // juste pour un fond uni, le temps d'en copier un autre.
            if (mEtiquette->mapTo(mEtiquette->window(), QPoint()) != mPlace)
                QMetaObject::invokeMethod(this, &FondCopie::oublier, Qt::QueuedConnection);
            return false;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
        case QEvent::FontChange:
        case QEvent::EnabledChange:
        case QEvent::ActivationChange:
        case QEvent::ScreenChangeInternal:
            mSansCopie = false;
            oublier();
            return false;
        default:
            return false;
        }
    }

private:
    void oublier()
    {
        if (mFond.isNull())
            return;
        mFond = QPixmap();
        mEtiquette->setAttribute(Qt::WA_OpaquePaintEvent, false);
        mEtiquette->update();
    }

    // Hors de toute peinture : le parent rend ce que l'étiquette couvre, sans ses enfants (ni
    // elle ni ses voisines, qui se peignent par-dessus elle là où elles la chevauchent), sur le
    // fond uni qu'il partage avec la fenêtre.
    void copier()
    {
        QWidget *parent = mEtiquette->parentWidget();
        if (!mFond.isNull() || !mEtiquette->isVisible() || !parent)
            return;
        // Une feuille de style, un fond qui n'est pas uni : l'étiquette reste transparente
        // jusqu'au prochain changement.
        if (!fondUni(parent)) {
            mSansCopie = true;
            return;
        }
        const qreal ratio = mEtiquette->devicePixelRatioF();
        QPixmap fond(mEtiquette->size() * ratio);
        fond.setDevicePixelRatio(ratio);
        parent->render(
            &fond, QPoint(), QRegion(mEtiquette->geometry()), QWidget::DrawWindowBackground);
        mFond = fond;
        mPlace = mEtiquette->mapTo(mEtiquette->window(), QPoint());
        mEtiquette->setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Vrai si, derrière `parent`, la fenêtre montre la couleur unie de son fond : aucune feuille
    // de style, et chaque widget qui peint son fond entre eux le peint de la même couleur.
    static bool fondUni(const QWidget *parent)
    {
        const QBrush fond = parent->palette().brush(QPalette::Window);
        if (fond.style() != Qt::SolidPattern || !qApp->styleSheet().isEmpty())
            return false;
        for (const QWidget *w = parent; w; w = w->parentWidget()) {
            if (!w->styleSheet().isEmpty())
                return false;
            if ((w->isWindow() || w->autoFillBackground())
                && w->palette().brush(w->backgroundRole()) != fond)
                return false;
            if (w->isWindow())
                break;
        }
        return true;
    }

    QLabel *mEtiquette;
    QPixmap mFond;
    QPoint mPlace;
    QTimer mCopie;
    bool mSansCopie = false;
};

}

void peindreSurFondCopie(QLabel *etiquette)
{
    // Le pixel laissé en haut et en bas ne garde le texte à sa place que centré en hauteur, sur
    // une ligne, à gauche.
    if (etiquette->alignment() != (Qt::AlignLeft | Qt::AlignVCenter) || etiquette->wordWrap()
        || etiquette->margin() != 0 || etiquette->contentsMargins() != QMargins())
        return;
    etiquette->setContentsMargins(0, 1, 1, 1);
    new FondCopie(etiquette);
}
