/*
 * Follows a recording and a text journal side by side and counts where they disagree. Each lire()
 * takes in what is new on both sides, queues it, and lets rapprocher() pair the queues from the
 * front. calme() tells when no reply or queued item is pending, and terminer() books what is left
 * as missing, surplus or different. The signals connected in the constructor keep the reading
 * position right when the journal drops its oldest paragraphs.
 */
#include "suivi.h"

#include "enregistrement.h"
#include "trame.h"

#include <QTextBlock>
#include <QTextDocument>

namespace {

constexpr int kExemplesMax = 5;

} // namespace

Suivi::Suivi(const QString &enregistrement, const QTextDocument *journal, int nbLampadaires)
    : mEnregistrement(enregistrement), mJournal(journal), mNbLampadaires(nbLampadaires),
      mNbBlocs(journal->blockCount())
{
    // Le journal borné retire ses plus anciens paragraphes d'un coup, en tête : les numéros de
    // ceux qui restent à lire reculent d'autant. contentsChange part avant blockCountChanged, le
    // compte d'avant est donc encore là.
    QObject::connect(journal, &QTextDocument::contentsChange, &mContexte,
        [this](int position, int retires, int ajoutes) {
            // Only a removal at the very start with nothing added counts as such a trim. If
            // mNbBlocs still says 1000 and the document now has 900 blocks, 100 were removed.
            if (position == 0 && retires > 0 && ajoutes == 0)
                lignesRetirees(mNbBlocs - mJournal->blockCount());
        });
    QObject::connect(
        journal, &QTextDocument::blockCountChanged, &mContexte, [this](int nb) { mNbBlocs = nb; });
}

void Suivi::lire()
{
    lireEnregistrement();
    lireJournal();
    rapprocher();
}

bool Suivi::calme() const
{
    return mAttendues == mFaites && mTramesRecues.isEmpty() && mTramesTransmises.isEmpty()
        && mLignesEcrites.isEmpty() && mLignesRecues.isEmpty();
}

QString Suivi::ecart() const
{
    return QString("%1 réponses faites sur %2 attendues ; %3 trames reçues et %4 transmises "
                   "pas encore rapprochées ; %5 lignes écrites et %6 reçues en attente")
        .arg(mFaites)
        .arg(mAttendues)
        .arg(mTramesRecues.size())
        .arg(mTramesTransmises.size())
        .arg(mLignesEcrites.size())
        .arg(mLignesRecues.size());
}

// Reading starts again from the first block; lines already queued and totals such as lignesLues
// are kept.
void Suivi::journalVide()
{
    mBloc = 0;
    octetsJournal = 0;
}

void Suivi::terminer()
{
    for (const Ligne &l : qAsConst(mLignesEcrites)) {
        // A written line can carry several replies, or none when it is noise, so its own count is
        // added rather than 1.
        reponsesManquantes += l.reponses;
        noter("écrite, jamais au journal : " + QString::fromUtf8(l.octets));
    }
    mLignesEcrites.clear();
    lignesEnTrop += mLignesRecues.size();
    for (const QByteArray &l : qAsConst(mLignesRecues))
        noter("au journal, jamais écrite : " + QString::fromUtf8(l));
    mLignesRecues.clear();
    // After rapprocher() at least one of the two queues is empty, so the larger size is the number
    // of frames left without a partner.
    tramesDifferentes += qMax(mTramesRecues.size(), mTramesTransmises.size());
    mTramesRecues.clear();
    mTramesTransmises.clear();
}

void Suivi::noter(const QString &exemple)
{
    if (exemples.size() < kExemplesMax)
        exemples.append(exemple);
}

void Suivi::lireEnregistrement()
{
    // The file stays open between calls, so each readAll() returns only what was appended since
    // the last one. If it cannot be opened yet, the next call tries again.
    if (!mFichier.isOpen()) {
        mFichier.setFileName(mEnregistrement);
        if (!mFichier.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return;
    }
    mReste += mFichier.readAll();
    // An unfinished last line stays in mReste until its newline arrives.
    const int fin = mReste.lastIndexOf('\n');
    if (fin < 0)
        return;
    // lireEvenements laisse de côté ce qui suit le dernier saut de ligne : rien ici.
    const QList<Evenement> evenements = lireEvenements(mReste.left(fin + 1));
    mReste.remove(0, fin + 1);
    for (const Evenement &e : evenements) {
        if (e.signe == '<')
            recevoirTrame(e.octets);
        else if (e.signe == 'x') {
            // A lost reply counts as made, otherwise calme() would wait for it forever.
            ++reponsesPerdues;
            ++mFaites;
        } else if (e.signe == '>')
            recevoirEcrit(e.octets);
    }
}

void Suivi::recevoirTrame(QByteArray trame)
{
    // Blocks of the journal carry no newline, so it is removed here for the comparison in
    // rapprocher().
    trame.chop(trame.endsWith('\n') ? 1 : 0);
    mTramesRecues.append(trame);
    ++ordres;
    const QList<QByteArray> champs = trame.split(';');
    const bool aTous = champs.first() == "0";
    ordresATous += aTous ? 1 : 0;
    if (champs.size() > 1) {
        QPair<qint64, qint64> &compte = parOrdre[champs.at(1)];
        (aTous ? compte.second : compte.first) += 1;
    }
    // Reconnaître une trame abîmée en route.
    if (!segment::sommeJuste(trame.toStdString())) {
        // A damaged frame calls for no reply, so mAttendues does not move. It stays in
        // mTramesRecues all the same, to be paired with the frame that was transmitted.
        ++tramesFausses;
        noter("trame abîmée à l'arrivée : " + QString::fromUtf8(trame));
        return;
    }
    // With 12 lampadaires, a frame whose first field is 0 adds 12 expected replies, any other adds
    // 1.
    mAttendues += aTous ? mNbLampadaires : 1;
}

void Suivi::recevoirEcrit(const QByteArray &octets)
{
    if (octets.contains(';')) {
        ++reponsesEcrites;
        ++mFaites;
        ++mReponsesDuFlux;
        reponsesSansFinDeLigne += octets.endsWith('\n') ? 0 : 1;
    } else
        ++lignesDeBruit;
    // Events are pieces of one stream, and a line ends only at a newline. "a;1" followed by
    // "b;2\n" makes the single line "a;1b;2", which carries two replies.
    mFlux += octets;
    if (!mFlux.endsWith('\n'))
        return;
    mFlux.chop(1);
    mLignesEcrites.append({ mFlux, mReponsesDuFlux });
    mFlux.clear();
    mReponsesDuFlux = 0;
}

void Suivi::lireJournal()
{
    // An empty document still has one block; counting it would move mBloc past the first real
    // line.
    if (mJournal->isEmpty())
        return;
    static const QString kTransmis = QStringLiteral("Transmis :");
    static const QString kRecu = QStringLiteral("Reçu :");
    // compterBloc() moves mBloc forward, so the next call resumes at the first unread block. A
    // heading with no block after it stops the loop before being counted, and is read again next
    // time.
    for (QTextBlock bloc = mJournal->findBlockByNumber(mBloc); bloc.isValid(); bloc = bloc.next()) {
        const QString texte = bloc.text();
        const bool transmisLa = texte == kTransmis;
        const bool recuLa = texte == kRecu;
        // Une tête et sa ligne entrent ensemble au journal ; par prudence, on attend la ligne.
        if ((transmisLa || recuLa) && !bloc.next().isValid())
            break;
        compterBloc(texte);
        if (!transmisLa && !recuLa)
            continue;
        bloc = bloc.next();
        const QString suite = bloc.text();
        compterBloc(suite);
        if (transmisLa) {
            ++transmis;
            mTramesTransmises.append(suite.toUtf8());
        } else
            mLignesRecues.append(suite.toUtf8());
    }
}

void Suivi::lignesRetirees(int nb)
{
    if (nb <= 0)
        return;
    // If 30 blocks go while mBloc is 20, 10 of them were never read, and mBloc falls to 0.
    if (nb > mBloc)
        noter(QString("%1 paragraphes retirés du journal avant d'être lus").arg(nb - mBloc));
    mBloc = qMax(0, mBloc - nb);
    // The removed text can no longer be measured, so the size is rebuilt from the blocks already
    // read that remain, with one separator before each block but the first.
    octetsJournal = 0;
    int numero = 0;
    for (QTextBlock bloc = mJournal->begin(); bloc.isValid() && numero < mBloc;
         bloc = bloc.next(), ++numero)
        octetsJournal += bloc.text().toUtf8().size() + (numero > 0 ? 1 : 0);
}

void Suivi::compterBloc(const QString &texte)
{
    // Les blocs se suivent séparés d'un saut de ligne dans toPlainText().
    octetsJournal += texte.toUtf8().size() + (mBloc > 0 ? 1 : 0);
    // mBloc is a position and moves back when the journal is trimmed; lignesLues is a running
    // total and does not.
    ++mBloc;
    ++lignesLues;
}

void Suivi::rapprocher()
{
    // Frames pair strictly by rank, with no search further on, unlike the lines below.
    while (!mTramesRecues.isEmpty() && !mTramesTransmises.isEmpty()) {
        const QByteArray recue = mTramesRecues.takeFirst();
        const QByteArray transmise = mTramesTransmises.takeFirst();
        if (recue != transmise) {
            ++tramesDifferentes;
            noter("transmis « " + QString::fromUtf8(transmise) + " », reçu « "
                + QString::fromUtf8(recue) + " »");
        }
    }
    while (!mLignesEcrites.isEmpty() && !mLignesRecues.isEmpty()) {
        const QByteArray recue = mLignesRecues.first();
        if (mLignesEcrites.first().octets == recue) {
            reponsesTrouvees += mLignesEcrites.takeFirst().reponses;
            mLignesRecues.removeFirst();
            continue;
        }
        // L'ordre est gardé : une ligne écrite plus loin, déjà au journal, dit que celles
        // d'avant n'y viendront plus ; introuvable, la ligne du journal est abîmée.
        int plusLoin = 1;
        // With A, B and C written and C in the journal, plusLoin stops at 2: A and B are booked as
        // missing, and the next turn pairs C.
        while (plusLoin < mLignesEcrites.size() && mLignesEcrites.at(plusLoin).octets != recue)
            ++plusLoin;
        const bool retrouvee = plusLoin < mLignesEcrites.size();
        for (int i = 0; i < (retrouvee ? plusLoin : 1); ++i) {
            const Ligne ecrite = mLignesEcrites.takeFirst();
            reponsesManquantes += ecrite.reponses;
            noter("écrit « " + QString::fromUtf8(ecrite.octets) + " », au journal « "
                + QString::fromUtf8(recue) + " »");
        }
        // With A and B written and an unknown X in the journal, A and X leave together, one as
        // missing and the other as different, and B waits for the next journal line. A line that
        // was found stays queued for its match.
        if (!retrouvee) {
            ++lignesDifferentes;
            mLignesRecues.removeFirst();
        }
    }
}
