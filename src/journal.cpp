#include "journal.h"

#include "cadence.h"
#include "limites.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QVector>
#include <QtMath>

namespace {

// Le sens d'un paragraphe par la règle de QTextBlock::textDirection : son premier caractère
// fort, de gauche à droite s'il n'en a pas.
Qt::LayoutDirection sensDuTexte(const QStringRef &texte)
{
    const QVector<uint> points = texte.toUcs4();
    for (const uint point : points) {
        switch (QChar::direction(point)) {
        case QChar::DirL:
            return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL:
            return Qt::RightToLeft;
        default:
            break;
        }
    }
    return Qt::LeftToRight;
}

} // namespace

Journal::Journal(QTextEdit *vue, Cadence *cadence) : QObject(vue), mVue(vue), mCadence(cadence)
{
    // Ce que la console écrit au journal est un relevé : Ctrl+Z ne doit pas l'effacer. Ce que
    // l'opérateur y tape entre comme avant, sans annulation non plus.
    vue->setUndoRedoEnabled(false);
    mCadence->avantPeinture([this] { fermerLot(); });

    // Tout ce par quoi on regarde ou touche le journal : la fenêtre (sa capture entière), le
    // cadre, la vue et les barres.
    vue->window()->installEventFilter(this);
    vue->installEventFilter(this);
    vue->viewport()->installEventFilter(this);
    vue->verticalScrollBar()->installEventFilter(this);
    vue->horizontalScrollBar()->installEventFilter(this);

    // Suivre la fin est un état de la vue, pas d'un ajout : la mise en page d'un grand lot
    // continue par étapes après sa fermeture, et la fin qui s'éloigne ainsi est suivie aussi.
    QScrollBar *defilement = vue->verticalScrollBar();
    connect(defilement, &QAbstractSlider::valueChanged, this, [this] { mSuivreFin = vueEnBas(); });
    connect(defilement, &QAbstractSlider::rangeChanged, this, [this] {
        if (mSuivreFin && !mLotOuvert)
            allerEnBas();
        else
            mSuivreFin = mSuivreFin || vueEnBas();
    });
}

void Journal::ecrire(const QString &ligne)
{
    // Sans la mise en forme qu'un collage de l'opérateur aurait laissée en fin de texte. Le
    // journal suit la fin quand sa vue la montre, où que soit le curseur : l'opérateur qui a
    // remonté, par la molette, la barre ou le doigt, garde les mêmes lignes sous les yeux.
    QTextDocument *document = mVue->document();
    const bool enBas = ouvrirLot();
    QTextCursor fin(document);
    fin.beginEditBlock();
    fin.movePosition(QTextCursor::End);
    bool premier = document->isEmpty();
    for (const QStringRef &paragraphe : ligne.splitRef(QChar::ParagraphSeparator)) {
        // Le sens du bloc, que Qt déduirait de son texte, est posé une fois ici : sinon la
        // mise en page le recherche dans chacun des blocs qu'elle replace à chaque ajout.
        QTextBlockFormat format;
        format.setLayoutDirection(sensDuTexte(paragraphe));
        if (premier)
            fin.setBlockFormat(format);
        else
            fin.insertBlock(format, QTextCharFormat());
        premier = false;
        // Les glyphes que la mise en page calcule restent pour la peinture qui suit, au lieu
        // d'être recalculés pour elle.
        fin.block().layout()->setCacheEnabled(true);
        fin.insertText(paragraphe.toString(), QTextCharFormat());
    }
    fin.endEditBlock();
    // Un lot ne fait rien peindre de lui-même : chaque ligne qui y entre demande la peinture,
    // et la cadence revoit à chaque fois si l'intervalle depuis la précédente est écoulé. Sans
    // lot, le document la demande.
    if (mLotOuvert)
        mCadence->demanderPeinture();
    else
        mCadence->signalerChangement();
    if (document->blockCount() > kLignesJournalMax) {
        // Retirer demande de savoir où sont les lignes : le lot se ferme d'abord.
        fermerLot();
        retirerLignesAnciennes(enBas);
    }
}

void Journal::ecrireHorodatee(const QString &message)
{
    ecrire(horodatage() + message);
}

QString Journal::horodatage()
{
    return QDateTime::currentDateTime().toString("dd/MM/yyyy hh:mm:ss") + " : ";
}

void Journal::retirerLignesAnciennes(bool enBas)
{
    QTextDocument *document = mVue->document();
    // Un dixième d'un coup ; plus seulement si un bloc reçu en apportait davantage, avis compris.
    const int nb = qMax(kLignesJournalRetirees, document->blockCount() + 1 - kLignesJournalMax);
    const QTextBlock premierGarde = document->findBlockByNumber(nb);
    QScrollBar *defilement = mVue->verticalScrollBar();
    // Hauteur de ce qui part : l'opérateur qui lit plus haut garde les mêmes lignes sous les yeux.
    // La marge du document reste en haut : seule compte la distance du premier bloc au premier
    // gardé.
    const QAbstractTextDocumentLayout *miseEnPage = document->documentLayout();
    const int hauteur = enBas ? 0
                              : qRound(miseEnPage->blockBoundingRect(premierGarde).top()
                                  - miseEnPage->blockBoundingRect(document->begin()).top());
    const int position = defilement->value();

    QTextCursor debut(document);
    debut.beginEditBlock();
    debut.setPosition(premierGarde.position(), QTextCursor::KeepAnchor);
    debut.removeSelectedText();
    debut.endEditBlock();
    if (!enBas)
        defilement->setValue(qMax(0, position - hauteur));

    ecrireHorodatee(
        QString("Journal plein : les %1 lignes les plus anciennes ont été retirées").arg(nb));
}

bool Journal::vueEnBas() const
{
    // La vue montre la fin quand la dernière ligne y est entière : Ctrl+Fin, qui amène le
    // curseur en vue, laisse sous elle la marge du document.
    const QScrollBar *defilement = mVue->verticalScrollBar();
    return defilement->value() >= defilement->maximum() - qCeil(mVue->document()->documentMargin());
}

void Journal::allerEnBas()
{
    QScrollBar *defilement = mVue->verticalScrollBar();
    defilement->setValue(defilement->maximum());
}

bool Journal::ouvrirLot()
{
    // Un journal qu'on ne voit pas n'est ni peint ni mis en page : rien à regrouper.
    if (!mLotOuvert && mVue->isVisible()) {
        mCurseurLot = QTextCursor(mVue->document());
        mCurseurLot.beginEditBlock();
        mLotOuvert = true;
    }
    return mSuivreFin;
}

void Journal::fermerLot()
{
    if (!mLotOuvert)
        return;
    mLotOuvert = false;
    mCurseurLot.endEditBlock();
    if (mSuivreFin)
        allerEnBas();
}

bool Journal::eventFilter(QObject *objet, QEvent *evenement)
{
    if (!mLotOuvert)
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
        if (objet == mVue->window() && evenement->type() != QEvent::Paint)
            return false;
        fermerLot();
        return false;
    }
}
