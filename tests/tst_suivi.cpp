// Le suivi d'un échange (l'enregistrement du simulateur rapproché du journal de la console) et
// les verdicts qui se lisent dans ses comptes, sans fenêtre ni simulateur : ce que disent les
// tests de bout en bout et l'endurance.

#include "suivi.h"
#include "verdict.h"

#include "tramesattendues.h"

#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

namespace {

// Checks the verdict functions and the matching of a simulator recording with a console journal,
// using hand-written data. Two table-driven tests feed counts or memory figures straight to the
// free functions ecarts and memoireBornee. The other two write a recording to a temporary file,
// put the journal in a QTextDocument, call lire on a Suivi, then look at calme and at what ecarts
// makes of its counts. The helpers here build the lines that both sides share, so a mismatch
// appears only where a case puts one in.
QByteArray ligne(const QByteArray &corps)
{
    return avecSomme(corps).chopped(1);
}

// Un journal tel que la console l'écrit : une tête, puis sa ligne.
QString journal(const QByteArrayList &transmis, const QByteArrayList &recus)
{
    QStringList lignes;
    // All transmitted lines come before all received ones. One of each gives four lines: "Transmis
    // :", the order, "Reçu :", the reply, with no final newline.
    for (const QByteArray &t : transmis)
        lignes << "Transmis :" << QString::fromLatin1(t);
    for (const QByteArray &r : recus)
        lignes << "Reçu :" << QString::fromLatin1(r);
    return lignes.join('\n');
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to fill its table.
class TestSuivi : public QObject
{
    Q_OBJECT

private slots:
    void ecarts_data();
    void ecarts();
    void memoireBornee_data();
    void memoireBornee();
    void rapprochement_data();
    void rapprochement();
    void auFilDeLEau();
};

void TestSuivi::ecarts_data()
{
    QTest::addColumn<QString>("compte");
    QTest::addColumn<QStringList>("attendus");
    QTest::newRow("rien de perdu") << QString() << QStringList();
    // These four counts are normal events of an exchange: set to 1 together, they must produce no
    // message.
    QTest::newRow("écrites, perdues exprès, bruit : sans écart")
        << "reponsesEcrites reponsesPerdues lignesDeBruit reponsesSansFinDeLigne" << QStringList();
    QTest::newRow("trame abîmée") << "tramesFausses"
                                  << QStringList { "1 trames abîmées à l'arrivée" };
    QTest::newRow("trame autre") << "tramesDifferentes"
                                 << QStringList { "1 trames reçues autres que transmises" };
    QTest::newRow("réponse manquante")
        << "reponsesManquantes" << QStringList { "1 réponses écrites jamais arrivées au journal" };
    QTest::newRow("ligne autre") << "lignesDifferentes"
                                 << QStringList { "1 lignes du journal autres que celles écrites" };
    QTest::newRow("ligne en trop")
        << "lignesEnTrop" << QStringList { "1 lignes au journal sans avoir été écrites" };
    // The names are given in the opposite order to the messages: the list follows the order fixed
    // by ecarts, not that of the input.
    QTest::newRow("plusieurs") << "lignesEnTrop tramesFausses"
                               << QStringList { "1 trames abîmées à l'arrivée",
                                      "1 lignes au journal sans avoir été écrites" };
}

void TestSuivi::ecarts()
{
    QFETCH(QString, compte);
    QFETCH(QStringList, attendus);
    // Orders, transmissions and replies found agree at 10, so the only possible discrepancy is the
    // one the row adds.
    Comptes c;
    c.ordres = 10;
    c.transmis = 10;
    c.reponsesTrouvees = 10;
    // Without SkipEmptyParts, the empty string of the first row would yield one empty name, and
    // the check below would fail.
    for (const QString &nom : compte.split(' ', Qt::SkipEmptyParts)) {
        qint64 *champ = nom == "reponsesEcrites" ? &c.reponsesEcrites
            : nom == "reponsesPerdues"           ? &c.reponsesPerdues
            : nom == "lignesDeBruit"             ? &c.lignesDeBruit
            : nom == "reponsesSansFinDeLigne"    ? &c.reponsesSansFinDeLigne
            : nom == "tramesFausses"             ? &c.tramesFausses
            : nom == "tramesDifferentes"         ? &c.tramesDifferentes
            : nom == "reponsesManquantes"        ? &c.reponsesManquantes
            : nom == "lignesDifferentes"         ? &c.lignesDifferentes
            : nom == "lignesEnTrop"              ? &c.lignesEnTrop
                                                 : nullptr;
        // A misspelt name in the table fails here instead of writing through a null pointer.
        QVERIFY2(champ, qPrintable(nom));
        *champ = 1;
    }
    // The :: is required: inside the class, ecarts alone means this test slot.
    QCOMPARE(::ecarts(c), attendus);
}

void TestSuivi::memoireBornee_data()
{
    QTest::addColumn<qint64>("croissanceKo");
    QTest::addColumn<double>("octetsParLigne");
    QTest::addColumn<qint64>("lignes");
    QTest::addColumn<bool>("bornee");
    // The qint64 casts matter: Qt Test checks that each value has exactly its column's type. The
    // 256 ko allowance itself is still accepted.
    QTest::newRow("sans ligne, le bruit seul") << qint64(256) << 0.0 << qint64(0) << true;
    QTest::newRow("sans ligne, au-delà du bruit") << qint64(257) << 0.0 << qint64(0) << false;
    // 256 ko + 5 % de 1000 octets fois 100 000 lignes = 5138,8 ko.
    QTest::newRow("5 % de ce que les lignes coûtent")
        << qint64(5138) << 1000.0 << qint64(100000) << true;
    // A ko is 1024 bytes here: 5 % of 100,000,000 bytes is 5,000,000 bytes, or 4882.8 ko, plus
    // 256. 5139 is thus the first whole value refused.
    QTest::newRow("au-delà de 5 %") << qint64(5139) << 1000.0 << qint64(100000) << false;
    QTest::newRow("le tas a rendu de la mémoire") << qint64(-300) << 1000.0 << qint64(10) << true;
}

void TestSuivi::memoireBornee()
{
    QFETCH(qint64, croissanceKo);
    QFETCH(double, octetsParLigne);
    QFETCH(qint64, lignes);
    QFETCH(bool, bornee);
    QCOMPARE(::memoireBornee(croissanceKo, octetsParLigne, lignes), bornee);
}

void TestSuivi::rapprochement_data()
{
    QTest::addColumn<QByteArray>("enregistrement");
    QTest::addColumn<QString>("journal");
    QTest::addColumn<bool>("calme");
    QTest::addColumn<QStringList>("ecarts");

    // In the recording, "< " marks an order received and "> " a reply written. The escaped "\\n"
    // is two visible characters standing for the frame's line ending; the real newline ends the
    // entry.
    const QByteArray mesure = "< " + ligne("1;AMP;0;") + "\\n\n";
    const QByteArray reponse = "> " + ligne("1;AMP;0.00;") + "\\n\n";
    QTest::newRow("tout est là") << mesure + reponse
                                 << journal({ ligne("1;AMP;0;") }, { ligne("1;AMP;0.00;") }) << true
                                 << QStringList();
    // A late reply is not yet a missing one: the exchange is not calm, but no discrepancy is
    // reported.
    QTest::newRow("réponse pas encore au journal")
        << mesure + reponse << journal({ ligne("1;AMP;0;") }, {}) << false << QStringList();
    QTest::newRow("réponse pas encore écrite")
        << mesure << journal({ ligne("1;AMP;0;") }, {}) << false << QStringList();
    // An "x " entry settles the order without anything being expected in the journal.
    QTest::newRow("réponse perdue exprès")
        << mesure + "x " + ligne("1;AMP;0.00;") + "\\n\n"
        << journal({ ligne("1;AMP;0;") }, {}) << true << QStringList();
    // One damaged reply counts twice: the written line never arrived, and the journal holds a line
    // nobody wrote.
    QTest::newRow("réponse abîmée en route")
        << mesure + reponse << journal({ ligne("1;AMP;0;") }, { "1;AMP;0.0x;48" }) << true
        << QStringList { "1 réponses écrites jamais arrivées au journal",
               "1 lignes du journal autres que celles écrites" };
    // The journal's only reply matches the second one written. The first must be counted missing,
    // without 1.00 being taken for a damaged 0.00.
    QTest::newRow("la première réponse manque")
        << mesure + mesure + reponse + "> " + ligne("1;AMP;1.00;") + "\\n\n"
        << journal({ ligne("1;AMP;0;"), ligne("1;AMP;0;") }, { ligne("1;AMP;1.00;") }) << true
        << QStringList { "1 réponses écrites jamais arrivées au journal" };
    // Both sides hold the same text, so the frame is damaged but not different, and no reply is
    // awaited.
    QTest::newRow("trame abîmée à l'arrivée")
        << QByteArray("< 1;AMP;0;67\\n\n") << journal({ "1;AMP;0;67" }, {}) << true
        << QStringList { "1 trames abîmées à l'arrivée" };
    QTest::newRow("trame autre que transmise")
        << mesure + reponse << journal({ ligne("2;AMP;0;") }, { ligne("1;AMP;0.00;") }) << true
        << QStringList { "1 trames reçues autres que transmises" };
    // Address 0 awaits three replies and only two were written, hence not calm.
    QTest::newRow("diffusion : une réponse par lampadaire")
        << "< " + ligne("0;AMP;0;") + "\\n\n" + reponse + "> " + ligne("2;AMP;0.00;") + "\\n\n"
        << journal({ ligne("0;AMP;0;") }, { ligne("1;AMP;0.00;"), ligne("2;AMP;0.00;") }) << false
        << QStringList();
    // The first reply lacks the "\\n" mark, so the journal shows it joined to the noise that
    // follows. It must still count as found.
    QTest::newRow("réponse sans saut de ligne, collée au bruit")
        << mesure + "> " + ligne("1;AMP;0.00;") + "\n> XYZ\\n\n"
        << journal({ ligne("1;AMP;0;") }, { ligne("1;AMP;0.00;") + "XYZ" }) << true
        << QStringList();
}

void TestSuivi::rapprochement()
{
    QFETCH(QByteArray, enregistrement);
    QFETCH(QString, journal);
    QFETCH(bool, calme);
    QFETCH(QStringList, ecarts);
    QTemporaryDir dossier;
    QVERIFY(dossier.isValid());
    QFile fichier(dossier.filePath("enregistrement"));
    QVERIFY(fichier.open(QIODevice::WriteOnly));
    fichier.write(enregistrement);
    // Closing flushes the buffer, so that Suivi finds the whole recording when it opens the file
    // by name.
    fichier.close();
    QTextDocument document(journal);
    // Trois lampadaires : la diffusion en attend trois réponses.
    Suivi suivi(fichier.fileName(), &document, 3);
    suivi.lire();
    QCOMPARE(suivi.calme(), calme);
    QCOMPARE(::ecarts(suivi), ecarts);
}

// Le suivi ne relit que ce qui s'est ajouté, du fichier comme du journal.
void TestSuivi::auFilDeLEau()
{
    QTemporaryDir dossier;
    QVERIFY(dossier.isValid());
    QFile fichier(dossier.filePath("enregistrement"));
    // Unbuffered, because the file stays open while Suivi reads it: each write must be visible at
    // once.
    QVERIFY(fichier.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QTextDocument document;
    Suivi suivi(fichier.fileName(), &document, 100);

    // The reply is cut after four characters, "5;RE", with no end of entry, as if read in
    // mid-write.
    fichier.write("< " + ligne("5;REL;ON;") + "\\n\n> " + ligne("5;REL;ON;").left(4));
    document.setPlainText(journal({ ligne("5;REL;ON;") }, {}));
    suivi.lire();
    QVERIFY(!suivi.calme());
    // The entry is now complete, but its reply is not in the journal, so the exchange must still
    // not be calm.
    fichier.write(ligne("5;REL;ON;").mid(4) + "\\n\n");
    suivi.lire();
    QVERIFY(!suivi.calme());
    // The whole text is replaced, yet its beginning is unchanged: the order already read must not
    // be counted again.
    document.setPlainText(journal({ ligne("5;REL;ON;") }, { ligne("5;REL;ON;") }));
    suivi.lire();
    QVERIFY2(suivi.calme(), qPrintable(suivi.ecart()));
    // After three reads each count is still 1, so neither the order nor the reply cut in two was
    // counted twice.
    QCOMPARE(suivi.ordres, 1);
    QCOMPARE(suivi.transmis, 1);
    QCOMPARE(suivi.reponsesEcrites, 1);
    QCOMPARE(suivi.reponsesTrouvees, 1);
    QCOMPARE(::ecarts(suivi), QStringList());
}

QTEST_MAIN(TestSuivi)
#include "tst_suivi.moc"
