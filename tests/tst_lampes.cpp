// Les mêmes lampadaires derrière le banc d'essai et derrière le simulateur : une table de trames,
// jouée contre les deux programmes tels qu'on les lance, sur leur pseudo-terminal.

#include "coteconsole.h"
#include "processus.h"
#include "tramesattendues.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

#ifndef LANTERNO_SIMULATEUR
#error "LANTERNO_SIMULATEUR doit donner le chemin du simulateur"
#endif
#ifndef LANTERNO_BANC
#error "LANTERNO_BANC doit donner le chemin du banc d'essai"
#endif

namespace {

// Le compte que la console envoie pour cette heure du 15 janvier 2024.
QByteArray horloge(const char *heure)
{
    // The UTC spec keeps the test machine's time zone out of the count: 23:00:00 gives 1705359600
    // everywhere.
    const QDateTime quand(QDate(2024, 1, 15), QTime::fromString(heure, "hh:mm:ss"), Qt::UTC);
    return QByteArray::number(quand.toSecsSinceEpoch());
}

// Le lampadaire 1 n'est touché par aucune ligne de la table : sa mesure, en dernier, dit que
// toutes les réponses d'avant sont arrivées.
const QByteArray kTemoin = "1;AMP;0;";

} // namespace

// Each table row runs against a fresh process object. jouer starts a program, finds its
// pseudo-terminal in what it prints, writes the row's frames and collects the answers, which
// memesReponses compares with one shared expectation for both programs.
class TestLampes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void memesReponses_data();
    void memesReponses();

private:
    // Les réponses du programme aux trames, jusqu'à celle du témoin exclue.
    QByteArrayList jouer(
        const QString &programme, const QStringList &arguments, const QByteArray &trames);

    std::unique_ptr<ProcessusPropre> mProgramme;
};

void TestLampes::init()
{
    mProgramme.reset(new ProcessusPropre);
}

void TestLampes::cleanup()
{
    // jouer returns early, with the program still running, when no line is announced or the line
    // can't be used. The process must end here before its object is destroyed.
    if (mProgramme->state() != QProcess::NotRunning) {
        mProgramme->kill();
        mProgramme->waitForFinished(5000);
    }
    mProgramme.reset();
}

QByteArrayList TestLampes::jouer(
    const QString &programme, const QStringList &arguments, const QByteArray &trames)
{
    // Le simulateur écrit le chemin de sa ligne ; le banc, le nom du port dans une phrase.
    static const QRegularExpression ligne("(/dev/pts/[0-9]+|pts/[0-9]+)");
    mProgramme->start(programme, arguments);
    QString chemin;
    QElapsedTimer chrono;
    chrono.start();
    while (chemin.isEmpty() && chrono.elapsed() < 10000
        && mProgramme->state() != QProcess::NotRunning) {
        // Waiting for a whole line keeps a path from being cut short, such as pts/1 read out of
        // pts/12. No event loop runs here, so waitForReadyRead is what brings the output in.
        if (!mProgramme->canReadLine()) {
            mProgramme->waitForReadyRead(100);
            continue;
        }
        const QRegularExpressionMatch m = ligne.match(QString::fromUtf8(mProgramme->readLine()));
        // A bare pts/3 becomes /dev/pts/3; a path already starting with a slash is kept as it is.
        if (m.hasMatch())
            chemin = m.captured(1).startsWith('/') ? m.captured(1) : "/dev/" + m.captured(1);
    }
    // The failure comes back as a one-element list: an empty one would pass for success in the
    // rows that expect silence.
    if (chemin.isEmpty())
        return { "pas de ligne annoncée par " + programme.toUtf8() };

    // Brute, comme QSerialPort la règle : le banc laisse la ligne telle que le système la crée.
    CoteConsole console(chemin, ReglageConsole::Brut);
    if (!console.estOuvert() || !console.ecrire(trames + avecSomme(kTemoin)))
        return { "ligne " + chemin.toUtf8() + " inutilisable" };
    QByteArrayList reponses;
    for (;;) {
        const QByteArray reponse = console.lireLigne();
        // The whole line is compared, so lamp 1's own answer to a broadcast, 1;EST;False; with its
        // sum, is collected and doesn't end the reading.
        if (reponse.isEmpty() || reponse == avecSomme("1;AMP;0.00;"))
            break;
        reponses.append(reponse);
    }
    // memesReponses calls jouer twice on the same QProcess, which can't be started again until the
    // first program has ended.
    mProgramme->kill();
    mProgramme->waitForFinished(5000);
    return reponses;
}

void TestLampes::memesReponses_data()
{
    QTest::addColumn<QByteArray>("trames");
    QTest::addColumn<QByteArrayList>("reponses");

    // corps joins the frames into one block to write, while echos keeps them as separate lines to
    // compare. Both go through avecSomme, so a setting must come back byte for byte.
    auto corps = [](const QByteArrayList &liste) {
        QByteArray tout;
        for (const QByteArray &c : liste)
            tout += avecSomme(c);
        return tout;
    };
    auto echos = [&](const QByteArrayList &liste) {
        QByteArrayList tout;
        for (const QByteArray &c : liste)
            tout.append(avecSomme(c));
        return tout;
    };
    const QByteArrayList reglages { "5;MOD;MANUAL;", "5;REL;ON;", "5;DIM;33;", "5;EST;False;",
        "5;OFS;50;", "5;MAX;20;" };
    QTest::newRow("chaque réglage renvoie sa donnée") << corps(reglages) << echos(reglages);
    QTest::newRow("mesure au départ, relais ouvert")
        << corps({ "5;AMP;0;" }) << QByteArrayList { avecSomme("5;AMP;0.00;") };
    // The expected measures fit 12.50 + 4.35 per percent: 33 gives 156.05 here, the night row at
    // 80 gives 360.50, and the day row stays at 12.50.
    QTest::newRow("mesure en manuel à 33 %")
        << corps({ "5;MOD;MANUAL;", "5;REL;ON;", "5;DIM;33;", "5;AMP;0;" })
        << (echos({ "5;MOD;MANUAL;", "5;REL;ON;", "5;DIM;33;" }) << avecSomme("5;AMP;156.05;"));
    // No MOD frame is sent: the automatic rows count on the mode a lamp has at start, and on the
    // RTC frame to set the hour.
    const QByteArray nuit = "5;RTC;" + horloge("23:00:00") + ";";
    QTest::newRow("mesure en automatique la nuit")
        << corps({ "5;REL;ON;", nuit, "5;MAX;80;", "5;AMP;0;" })
        << (echos({ "5;REL;ON;", nuit, "5;MAX;80;" }) << avecSomme("5;AMP;360.50;"));
    const QByteArray jour = "5;RTC;" + horloge("12:00:00") + ";";
    QTest::newRow("mesure en automatique le jour")
        << corps({ "5;REL;ON;", jour, "5;AMP;0;" })
        << (echos({ "5;REL;ON;", jour }) << avecSomme("5;AMP;12.50;"));
    // Address 0 reaches all 100 lamps, and the answers must come in address order, 1 to 100.
    QByteArrayList tous;
    for (int i = 1; i <= 100; ++i)
        tous.append(avecSomme(QByteArray::number(i) + ";EST;False;"));
    QTest::newRow("diffusion : chacun répond à son tour") << corps({ "0;EST;False;" }) << tous;
    // Written out by hand, since corps would add a matching sum.
    QTest::newRow("somme fausse, sans réponse") << QByteArray("5;AMP;0;60\n") << QByteArrayList();
    QTest::newRow("adresse hors du segment, sans réponse")
        << corps({ "101;AMP;0;" }) << QByteArrayList();
    QTest::newRow("ordre inconnu, sans réponse") << corps({ "5;XYZ;0;" }) << QByteArrayList();
    QTest::newRow("donnée refusée, sans réponse") << corps({ "5;DIM;101;" }) << QByteArrayList();
    QTest::newRow("trois champs, sans réponse") << QByteArray("5;AMP;0\n") << QByteArrayList();
}

void TestLampes::memesReponses()
{
    QFETCH(QByteArray, trames);
    QFETCH(QByteArrayList, reponses);
    const QByteArrayList simulateur =
        jouer(LANTERNO_SIMULATEUR, { "--sans-cadence", "--lampadaires=100" }, trames);
    // A mismatch here leaves the function at once, so the second program isn't started for that
    // row.
    QCOMPARE(simulateur, reponses);
    const QByteArrayList banc = jouer(LANTERNO_BANC, {}, trames);
    QCOMPARE(banc, reponses);
}

QTEST_GUILESS_MAIN(TestLampes)
#include "tst_lampes.moc"
