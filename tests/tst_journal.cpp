// Le journal d'une longue journée : borné en lignes, ses plus anciennes retirées par paquets,
// sans que la vue de l'opérateur ne saute.

#include "limites.h"
#include "mainwindow.h"

#include "pseudoterminal.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QPushButton>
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
struct Poste
{
    PseudoTerminal lampadaire;
    MainWindow fenetre;
    QTextEdit *journal = fenetre.findChild<QTextEdit *>("teDebug");

    bool connecter()
    {
        auto *ports = fenetre.findChild<QComboBox *>("cbPorts");
        ports->addItem(lampadaire.nom());
        ports->setCurrentIndex(ports->count() - 1);
        auto *bouton = fenetre.findChild<QPushButton *>("pbConnecterXbee");
        bouton->click();
        return bouton->text() == "Déconnecter";
    }

    // Par morceaux que le terminal tient : la console les lit à mesure que la boucle tourne.
    bool recevoir(const QByteArray &octets)
    {
        constexpr int kMorceau = 2000;
        for (int debut = 0; debut < octets.size(); debut += kMorceau) {
            const QByteArray morceau = octets.mid(debut, kMorceau);
            if (!lampadaire.ecrire(morceau) || !lampadaire.attendreEnAttente(morceau.size()))
                return false;
            QElapsedTimer chrono;
            chrono.start();
            while (lampadaire.octetsEnAttente() > 0) {
                if (chrono.elapsed() > 10000)
                    return false;
                QCoreApplication::processEvents();
            }
        }
        QCoreApplication::processEvents();
        return true;
    }

    // Des lignes numérotées, toutes différentes, pour savoir lesquelles sont restées.
    static QByteArray lignes(int premiere, int nb)
    {
        QByteArray tout;
        for (int i = premiere; i < premiere + nb; ++i)
            tout.append("1;AMP;").append(QByteArray::number(i)).append(";0\n");
        return tout;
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
};

} // namespace

class TestJournal : public QObject
{
    Q_OBJECT

private slots:
    void borne_data();
    void borne();
    void vueGardee_data();
    void vueGardee();
};

void TestJournal::borne_data()
{
    QTest::addColumn<QByteArray>("octets");
    QTest::addColumn<int>("paragraphesParLigne");
    QTest::addColumn<QString>("fin");

    // Deux lignes de journal par réponse : « Reçu : » puis la réponse.
    const int nb = kLignesJournalMax * 55 / 100;
    QTest::newRow("réponses") << Poste::lignes(1, nb) << 2 << QString("1;AMP;%1;0").arg(nb);
    // Chaque retour chariot fait un paragraphe de plus, et le compte est en paragraphes.
    QTest::newRow("retours chariot")
        << (QByteArray(999, '\r') + '\n').repeated(kLignesJournalMax * 13 / 10 / 1000) << 1001
        << QString();
}

void TestJournal::borne()
{
    QFETCH(QByteArray, octets);
    QFETCH(int, paragraphesParLigne);
    QFETCH(QString, fin);

    Poste poste;
    QVERIFY(poste.connecter());
    QTextDocument *document = poste.journal->document();
    int plusGrand = 0;
    connect(document, &QTextDocument::blockCountChanged, this,
        [&plusGrand](int nb) { plusGrand = qMax(plusGrand, nb); });
    QVERIFY(poste.recevoir(octets));

    QVERIFY2(plusGrand <= kLignesJournalMax + paragraphesParLigne * 30,
        qPrintable(QString::number(plusGrand)));
    QVERIFY(document->blockCount() <= kLignesJournalMax);
    const QStringList avis = poste.avis();
    QVERIFY(!avis.isEmpty());
    for (const QString &ligne : avis) {
        const QRegularExpressionMatch m = kAvis.match(ligne);
        QVERIFY2(m.hasMatch(), qPrintable(ligne));
        // Un dixième à la fois, jamais ligne à ligne.
        QCOMPARE(m.captured(1).toInt(), kLignesJournalRetirees);
    }
    // L'historique d'annulation ne garde pas ce qui est parti.
    QVERIFY2(document->availableUndoSteps() < kLignesJournalMax / 2,
        qPrintable(QString::number(document->availableUndoSteps())));
    // La dernière réponse est au bout du journal, suivie au plus d'un avis.
    QTextBlock dernier = document->lastBlock();
    if (kAvis.match(dernier.text()).hasMatch())
        dernier = dernier.previous();
    QCOMPARE(dernier.text(), fin);
}

void TestJournal::vueGardee_data()
{
    QTest::addColumn<bool>("enBas");

    QTest::newRow("l'opérateur lit plus haut") << false;
    QTest::newRow("le journal suit la fin") << true;
}

void TestJournal::vueGardee()
{
    QFETCH(bool, enBas);

    Poste poste;
    QVERIFY(poste.connecter());
    poste.fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&poste.fenetre));
    const int nbAvant = (kLignesJournalMax - 100) / 2;
    QVERIFY(poste.recevoir(Poste::lignes(1, nbAvant)));
    QVERIFY(poste.avis().isEmpty());

    QScrollBar *defilement = poste.journal->verticalScrollBar();
    QTextDocument *document = poste.journal->document();
    if (!enBas) {
        // Comme un clic dans le texte, loin de la fin et au-delà de ce qui sera retiré.
        const QTextBlock lu = document->findBlockByNumber(kLignesJournalRetirees * 3);
        QTextCursor curseur(lu);
        poste.journal->setTextCursor(curseur);
        defilement->setValue(qRound(document->documentLayout()->blockBoundingRect(lu).top()) + 3);
        QCoreApplication::processEvents();
    }
    const QString enHaut = poste.lignesEnHaut();
    const int valeur = defilement->value();

    QVERIFY(poste.recevoir(Poste::lignes(nbAvant + 1, 200)));
    QCOMPARE(poste.avis().size(), 1);
    QVERIFY(poste.fenetre.isVisible());
    if (enBas) {
        QCOMPARE(defilement->value(), defilement->maximum());
        QVERIFY(poste.journal->textCursor().atEnd());
    } else {
        QCOMPARE(poste.lignesEnHaut(), enHaut);
        QVERIFY2(defilement->value() < valeur, "la vue aurait dû remonter de ce qui est parti");
    }
}

QTEST_MAIN(TestJournal)
#include "tst_journal.moc"
