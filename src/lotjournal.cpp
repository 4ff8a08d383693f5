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
}

bool LotJournal::ouvrir()
{
    if (!mOuvert) {
        // La vue montre la fin quand la dernière ligne y est entière : Ctrl+Fin, qui amène le
        // curseur en vue, laisse sous elle la marge du document.
        const QScrollBar *defilement = mJournal->verticalScrollBar();
        mSuivreFin = defilement->value()
            >= defilement->maximum() - qCeil(mJournal->document()->documentMargin());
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
    if (mSuivreFin) {
        QScrollBar *defilement = mJournal->verticalScrollBar();
        defilement->setValue(defilement->maximum());
    }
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
