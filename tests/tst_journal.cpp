// Le journal d'une longue journée : borné en lignes, ses plus anciennes retirées par paquets,
// sans que la vue de l'opérateur ne saute.

#include "limites.h"
#include "mainwindow.h"

#include "console.h"
#include "pseudoterminal.h"

#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

namespace {

const QRegularExpression kAvis(QStringLiteral(
    R"(^\d{2}/\d{2}/\d{4} \d{2}:\d{2}:\d{2} : Journal plein : les (\d+) lignes les plus anciennes ont été retirées$)"));

// La fenêtre reliée à un lampadaire sur pseudo-terminal.
class Poste
{
public:
    PseudoTerminal lampadaire;
    MainWindow fenetre;
    QTextEdit *journal = fenetre.findChild<QTextEdit *>("teDebug");

    bool connecter()
    {
        QObject::connect(journal->document(), &QTextDocument::blockCountChanged, journal,
            [this](int nb) { mPlusGrand = qMax(mPlusGrand, nb); });
        return Pilote(fenetre).connecter(lampadaire);
    }

    // Par morceaux que le terminal tient : la console les lit à mesure que la boucle tourne.
    // Reçu, puis mis en page comme avant la peinture : la vue se vérifie ensuite.
    bool recevoir(const QByteArray &octets)
    {
        return lampadaire.livrerParMorceaux(octets, 2000) && Pilote(fenetre).attendreJournalAJour();
    }

    // Des lignes numérotées, toutes différentes, pour savoir lesquelles sont restées.
    static QByteArray lignes(int premiere, int nb)
    {
        QByteArray tout;
        for (int i = premiere; i < premiere + nb; ++i)
            tout.append("1;AMP;").append(QByteArray::number(i)).append(";0\n");
        return tout;
    }

    // Tenue depuis la connexion, au plus un bloc reçu près (de `parBloc` paragraphes par ligne),
    // avec des retraits d'un dixième et un historique d'annulation qui ne garde rien de retiré.
    bool borneTenue(int parBloc) const
    {
        QTextDocument *document = journal->document();
        if (mPlusGrand > kLignesJournalMax + parBloc * 30
            || document->blockCount() > kLignesJournalMax) {
            qWarning("journal de %d paragraphes (au plus %d)", mPlusGrand, document->blockCount());
            return false;
        }
        const QStringList lignes = avis();
        for (const QString &ligne : lignes) {
            const QRegularExpressionMatch m = kAvis.match(ligne);
            if (!m.hasMatch() || m.captured(1).toInt() != kLignesJournalRetirees) {
                qWarning("avis inattendu : %s", qPrintable(ligne));
                return false;
            }
        }
        if (lignes.isEmpty() || document->availableUndoSteps() >= kLignesJournalMax / 2) {
            qWarning(
                "%d avis, %d pas d'annulation", int(lignes.size()), document->availableUndoSteps());
            return false;
        }
        return true;
    }

    QStringList avis() const
    {
        QStringList trouves;
        for (QTextBlock b = journal->document()->begin(); b.isValid(); b = b.next())
            if (b.text().contains("Journal plein"))
                trouves.append(b.text());
        return trouves;
    }
    // Les deux premières lignes visibles : « Reçu : » seul ne dirait pas laquelle c'est.
    QString lignesEnHaut() const
    {
        const QTextBlock haut = journal->cursorForPosition(QPoint(4, 4)).block();
        return haut.text() + " | " + haut.next().text();
    }

private:
    int mPlusGrand = 0;
};

} // namespace

class TestJournal : public QObject
{
    Q_OBJECT

private slots:
    void borne();
    void longueSession();
};

void TestJournal::borne()
{
    // Chaque retour chariot fait un paragraphe de plus, et le compte est en paragraphes.
    const QByteArray octets =
        (QByteArray(999, '\r') + '\n').repeated(kLignesJournalMax * 13 / 10000);
    Poste poste;
    QVERIFY(poste.connecter());
    QVERIFY(poste.recevoir(octets));
    QVERIFY(poste.borneTenue(1001));
    // La dernière ligne reçue est au bout, suivie au plus de l'avis qu'elle a déclenché.
    QTextBlock dernier = poste.journal->document()->lastBlock();
    if (kAvis.match(dernier.text()).hasMatch())
        dernier = dernier.previous();
    QCOMPARE(dernier.text(), QString());
    QCOMPARE(dernier.previous().text(), QString());
}

void TestJournal::longueSession()
{
    Poste poste;
    QVERIFY(poste.connecter());
    poste.fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&poste.fenetre));
    // Deux lignes de journal par réponse : « Reçu : » puis la réponse.
    int recues = (kLignesJournalMax - 100) / 2;
    QVERIFY(poste.recevoir(Poste::lignes(1, recues)));
    QVERIFY(poste.avis().isEmpty());

    // L'opérateur lit plus haut : un clic dans le texte, loin de la fin et au-delà de ce qui
    // sera retiré. Le retrait garde les mêmes lignes sous ses yeux.
    QScrollBar *defilement = poste.journal->verticalScrollBar();
    QTextDocument *document = poste.journal->document();
    const QTextBlock lu = document->findBlockByNumber(kLignesJournalRetirees * 3);
    poste.journal->setTextCursor(QTextCursor(lu));
    defilement->setValue(qRound(document->documentLayout()->blockBoundingRect(lu).top()) + 3);
    QCoreApplication::processEvents();
    const QString enHaut = poste.lignesEnHaut();
    const int valeur = defilement->value();
    const auto decalage = [&] {
        const QTextBlock haut = poste.journal->cursorForPosition(QPoint(4, 4)).block();
        return defilement->value()
            - qRound(document->documentLayout()->blockBoundingRect(haut).top());
    };
    const int decalageAvant = decalage();
    QVERIFY(poste.recevoir(Poste::lignes(recues + 1, 200)));
    recues += 200;
    QCOMPARE(poste.avis().size(), 1);
    QCOMPARE(poste.lignesEnHaut(), enHaut);
    // Au pixel près : la même ligne, au même endroit de la vue.
    QCOMPARE(decalage(), decalageAvant);
    QVERIFY2(defilement->value() < valeur, "la vue aurait dû remonter de ce qui est parti");

    // Revenu à la fin (Ctrl+Fin), il la suit pendant le retrait suivant.
    poste.journal->moveCursor(QTextCursor::End);
    defilement->setValue(defilement->maximum());
    const int encore = kLignesJournalRetirees / 2 + 100;
    QVERIFY(poste.recevoir(Poste::lignes(recues + 1, encore)));
    recues += encore;
    QCOMPARE(poste.avis().size(), 2);
    QCOMPARE(defilement->value(), defilement->maximum());
    QVERIFY(poste.journal->textCursor().atEnd());

    QVERIFY(poste.borneTenue(2));
    QCOMPARE(document->lastBlock().text(), QString("1;AMP;%1;0").arg(recues));
}

QTEST_MAIN(TestJournal)
#include "tst_journal.moc"
