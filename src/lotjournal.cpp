#include "lotjournal.h"

#include <QEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QtMath>

LotJournal::LotJournal(QTextEdit *journal) : QObject(journal), mJournal(journal)
{
    // Tout ce par quoi on regarde ou touche le journal : la fenêtre (sa capture entière), le
    // cadre, la vue et les barres.
    journal->window()->installEventFilter(this);
    journal->installEventFilter(this);
    journal->viewport()->installEventFilter(this);
    journal->verticalScrollBar()->installEventFilter(this);
    journal->horizontalScrollBar()->installEventFilter(this);

    // Suivre la fin est un état de la vue, pas d'un ajout : la mise en page d'un grand lot
    // continue par étapes après sa fermeture, et la fin qui s'éloigne ainsi est suivie aussi.
    QScrollBar *defilement = journal->verticalScrollBar();
    connect(defilement, &QAbstractSlider::valueChanged, this, [this] { mSuivreFin = vueEnBas(); });
    connect(defilement, &QAbstractSlider::rangeChanged, this, [this] {
        if (mSuivreFin && !mOuvert)
            allerEnBas();
        else
            mSuivreFin = mSuivreFin || vueEnBas();
    });
}

bool LotJournal::vueEnBas() const
{
    // La vue montre la fin quand la dernière ligne y est entière : Ctrl+Fin, qui amène le
    // curseur en vue, laisse sous elle la marge du document.
    const QScrollBar *defilement = mJournal->verticalScrollBar();
    return defilement->value()
        >= defilement->maximum() - qCeil(mJournal->document()->documentMargin());
}

void LotJournal::allerEnBas()
{
    QScrollBar *defilement = mJournal->verticalScrollBar();
    defilement->setValue(defilement->maximum());
}

bool LotJournal::ouvrir()
{
    // Un journal qu'on ne voit pas n'est ni peint ni mis en page : rien à regrouper.
    if (!mOuvert && mJournal->isVisible()) {
        mCurseur = QTextCursor(mJournal->document());
        mCurseur.beginEditBlock();
        mOuvert = true;
    }
    return mSuivreFin;
}

void LotJournal::fermer()
{
    if (!mOuvert)
        return;
    mOuvert = false;
    mCurseur.endEditBlock();
    if (mSuivreFin)
        allerEnBas();
}

bool LotJournal::eventFilter(QObject *objet, QEvent *evenement)
{
    if (!mOuvert)
        return false;
    switch (evenement->type()) {
    // Ni regard ni geste : la mise en page peut attendre.
    case QEvent::Timer:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::MetaCall:
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
    case QEvent::ChildRemoved:
    case QEvent::DeferredDelete:
    case QEvent::LayoutRequest:
    // Une fenêtre qu'on cache ou qu'on détruit ne regarde rien : son document reste tel quel.
    case QEvent::Hide:
    case QEvent::HideToParent:
    case QEvent::Destroy:
        return false;
    default:
        // De la fenêtre, seule sa peinture (une capture, une exposition) regarde le journal.
        if (objet == mJournal->window() && evenement->type() != QEvent::Paint)
            return false;
        fermer();
        return false;
    }
}
