// Le côté des lampadaires en mémoire, sans ligne ni processus : la somme, la lecture d'une trame
// et la raison d'un refus, le modèle d'un lampadaire, et ce qu'un segment répond à chaque trame.

#include "lecteur.h"
#include "segment.h"

#include "enregistrement.h"
#include "tramesattendues.h"

#include <QDateTime>
#include <QtTest>

using segment::Instant;
using segment::Refus;
using segment::Segment;

// Drives the segment library directly, with no line or process, so that time and input are
// entirely in the test's hands. Most tests build a fresh segment set to noon, strip the newline
// from a frame, apply it at a chosen instant, and compare the replies with frames rebuilt by the
// shared helpers. The table-driven tests take their rows from the matching _data slot. The last
// tests leave frames aside for the default clock, the escaping used by recordings, and the reader
// that rebuilds lines from arbitrary pieces.
Q_DECLARE_METATYPE(segment::Refus)

namespace {

// Le compte que la console envoie pour cette heure du 15 janvier 2024.
QByteArray horloge(const char *heure)
{
    // Qt::UTC makes the written hour the hour of the count itself, whatever the machine's time
    // zone. "12:00:00" gives 1705320000, which leaves 43200 seconds, or noon, when divided by
    // 86400.
    const QDateTime quand(QDate(2024, 1, 15), QTime::fromString(heure, "hh:mm:ss"), Qt::UTC);
    return QByteArray::number(quand.toSecsSinceEpoch());
}

// Un instant quelconque : le modèle ne compte que ce qui passe depuis.
const Instant kDepart = Instant(std::chrono::hours(1000));

// Cent lampadaires réglés à midi, le jour : une mesure en automatique ne dépend pas de l'heure
// à laquelle le test tourne.
Segment segmentDeMidi(int nbLampadaires = 100)
{
    // The clock is set as of kDepart, the same instant appliquer uses by default, so no time
    // passes for a test that gives no instant.
    return Segment(nbLampadaires, horloge("12:00:00").toLongLong(), kDepart);
}

// Keeps the order of the replies, which the broadcast test relies on, and turns them into Qt types
// that QCOMPARE can compare with the expected lists.
QByteArrayList reponses(const segment::Application &application)
{
    QByteArrayList liste;
    for (const std::string &reponse : application.reponses)
        liste.append(QByteArray::fromStdString(reponse));
    return liste;
}

// Une ligne telle que la ligne série la livre, sans son saut de ligne.
segment::Application appliquer(Segment &s, const QByteArray &ligne, Instant quand = kDepart)
{
    // The line must come without its newline, so callers cut the last byte first. Leaving quand at
    // its default freezes the lamps' clocks at their starting time.
    return s.appliquer(ligne.toStdString(), quand);
}

} // namespace

// QtTest runs the private slots as tests, and calls a slot ending in _data first to fill the table
// of the test of the same name. Renaming one of a pair without the other breaks the link.
class TestSegment : public QObject
{
    Q_OBJECT

private slots:
    void sommeDeControle_data();
    void sommeDeControle();
    void sommeJuste_data();
    void sommeJuste();
    void trames_data();
    void trames();
    void diffusion();
    void modele_data();
    void modele();
    void horlogeAvance();
    void horlogeDeDepart();
    void echappementReversible();
    void lignesReunies_data();
    void lignesReunies();
};

// The sum is the XOR of all the bytes of the body, final semicolon included, written in lowercase
// hexadecimal with no padding.
void TestSegment::sommeDeControle_data()
{
    QTest::addColumn<QByteArray>("corps");
    QTest::addColumn<QByteArray>("somme");
    QTest::newRow("mesure du 1") << QByteArray("1;AMP;0;") << QByteArray("66");
    QTest::newRow("en minuscules") << QByteArray("0;REL;OFF;") << QByteArray("1f");
    QTest::newRow("sans zéro en tête") << QByteArray("1;RTC;1705320000;") << QByteArray("4d");
    // 0x41 XOR 0x40 is 1, and it must be written "1", not "01".
    QTest::newRow("un seul chiffre") << QByteArray("A@") << QByteArray("1");
    QTest::newRow("rien") << QByteArray() << QByteArray("0");
    // Bytes above 0x7f count as unsigned: c3 XOR a9 is 6a, and XOR 3b for the semicolon gives 51.
    // A sign extension would show up here.
    QTest::newRow("octets hauts") << QByteArray("\xc3\xa9;") << QByteArray("51");
}

void TestSegment::sommeDeControle()
{
    QFETCH(QByteArray, corps);
    QFETCH(QByteArray, somme);
    QCOMPARE(QByteArray::fromStdString(segment::sommeDeControle(corps.toStdString())), somme);
    // avecSomme must add the newline too, so its result is a whole frame ready to send.
    QCOMPARE(
        QByteArray::fromStdString(segment::avecSomme(corps.toStdString())), corps + somme + '\n');
}

// Lines here have no newline. The check covers the number of fields and the sum, and is meant for
// replies as well as orders.
void TestSegment::sommeJuste_data()
{
    QTest::addColumn<QByteArray>("ligne");
    QTest::addColumn<bool>("juste");
    QTest::newRow("ordre") << QByteArray("1;AMP;0;66") << true;
    QTest::newRow("réponse, donnée décimale") << QByteArray("1;AMP;12.50;7e") << true;
    QTest::newRow("somme fausse") << QByteArray("1;AMP;0;67") << false;
    // 1f is the right value, but the sum is compared as text, so uppercase digits fail.
    QTest::newRow("somme en majuscules") << QByteArray("0;REL;OFF;1F") << false;
    QTest::newRow("trois champs") << QByteArray("1;AMP;0") << false;
    // The trailing semicolon opens a fifth, empty field, even though 66 is the right sum for what
    // precedes it.
    QTest::newRow("cinq champs") << QByteArray("1;AMP;0;66;") << false;
    QTest::newRow("ligne vide") << QByteArray() << false;
}

void TestSegment::sommeJuste()
{
    QFETCH(QByteArray, ligne);
    QFETCH(bool, juste);
    QCOMPARE(segment::sommeJuste(ligne.toStdString()), juste);
}

void TestSegment::trames_data()
{
    QTest::addColumn<QByteArray>("trame");
    QTest::addColumn<QByteArray>("reponse");
    // A column of this type needs the Q_DECLARE_METATYPE at the top, since QtTest stores its cells
    // by metatype.
    QTest::addColumn<Refus>("refus");
    QTest::addColumn<QString>("raison");

    // Takes bodies without a sum and adds it to both order and reply, so a row can only fail on
    // the meaning of the order.
    auto bonne = [](const char *nom, const QByteArray &corps, const QByteArray &reponse) {
        QTest::newRow(nom) << avecSomme(corps) << avecSomme(reponse) << Refus::Aucun << QString();
    };
    // Takes the frame as it is, so a row can carry a wrong sum. Rows aimed at the address, the
    // order or the data go through avecSomme, otherwise the sum would be refused first. Each frame
    // must end with a newline, because trames() cuts the last byte without looking.
    auto refusee = [](const char *nom, const QByteArray &trame, Refus refus,
                       const QString &raison) {
        QTest::newRow(nom) << trame << QByteArray() << refus << raison;
    };
    // The relay is open at the start, hence a current of 0.00.
    bonne("mesure du 1", "1;AMP;0;", "1;AMP;0.00;");
    bonne("mesure du 100", "100;AMP;0;", "100;AMP;0.00;");
    bonne("relais ON", "5;REL;ON;", "5;REL;ON;");
    bonne("relais OFF", "5;REL;OFF;", "5;REL;OFF;");
    bonne("gradateur 0", "5;DIM;0;", "5;DIM;0;");
    bonne("gradateur 100", "5;DIM;100;", "5;DIM;100;");
    bonne("mode AUTO", "5;MOD;AUTO;", "5;MOD;AUTO;");
    bonne("mode MANUAL", "5;MOD;MANUAL;", "5;MOD;MANUAL;");
    bonne("horloge 0", "5;RTC;0;", "5;RTC;0;");
    // 4294967294 is 2^32 - 2, the largest count accepted; the next one, 4294967295, is refused
    // further down.
    bonne("horloge dernière seconde", "5;RTC;4294967294;", "5;RTC;4294967294;");
    bonne("heure d'été True", "5;EST;True;", "5;EST;True;");
    bonne("heure d'été False", "5;EST;False;", "5;EST;False;");
    bonne("décalage 10", "5;OFS;10;", "5;OFS;10;");
    bonne("décalage 120", "5;OFS;120;", "5;OFS;120;");
    bonne("maximum 20", "5;MAX;20;", "5;MAX;20;");
    bonne("maximum 100", "5;MAX;100;", "5;MAX;100;");
    refusee(
        "somme fausse", "1;AMP;0;67\n", Refus::Somme, "somme de contrôle « 67 » au lieu de « 66 »");
    refusee("somme avec zéro en tête", "1;AMP;0;066\n", Refus::Somme, "somme de contrôle « 066 »");
    refusee("somme en majuscules", "0;REL;OFF;1F\n", Refus::Somme,
        "somme de contrôle « 1F » au lieu de « 1f »");
    // The last semicolon leaves an empty fourth field, so the count of fields is right and the sum
    // is what gets refused.
    refusee(
        "somme absente", "1;AMP;0;\n", Refus::Somme, "somme de contrôle «  » au lieu de « 66 »");
    // Only the newline is cut, so the carriage return stays in the sum field. The reason must show
    // it as a visible \r rather than the raw byte.
    refusee("retour chariot", "1;AMP;0;66\r\n", Refus::Somme, "somme de contrôle « 66\\r »");
    refusee("trois champs", "1;AMP;0\n", Refus::NombreDeChamps, "3 champs au lieu de 4");
    refusee("cinq champs", "1;AMP;0;66;\n", Refus::NombreDeChamps, "5 champs au lieu de 4");
    refusee("ligne vide", "\n", Refus::LigneVide, "ligne vide");
    refusee("adresse hors du segment", avecSomme("101;AMP;0;"), Refus::Adresse,
        "adresse « 101 » hors du segment");
    refusee("adresse avec zéro en tête", avecSomme("01;AMP;0;"), Refus::Adresse, "adresse « 01 »");
    refusee("adresse vide", avecSomme(";AMP;0;"), Refus::Adresse, "adresse «  » hors du segment");
    refusee("ordre inconnu", avecSomme("1;XYZ;0;"), Refus::OrdreInconnu, "ordre « XYZ » inconnu");
    refusee(
        "ordre en minuscules", avecSomme("1;amp;0;"), Refus::OrdreInconnu, "ordre « amp » inconnu");
    refusee("mesure avec donnée", avecSomme("1;AMP;1;"), Refus::Donnee,
        "donnée « 1 » refusée pour AMP");
    refusee("relais on", avecSomme("1;REL;on;"), Refus::Donnee, "donnée « on » refusée pour REL");
    refusee(
        "gradateur 101", avecSomme("1;DIM;101;"), Refus::Donnee, "donnée « 101 » refusée pour DIM");
    refusee(
        "gradateur 050", avecSomme("1;DIM;050;"), Refus::Donnee, "donnée « 050 » refusée pour DIM");
    refusee("gradateur négatif", avecSomme("1;DIM;-1;"), Refus::Donnee,
        "donnée « -1 » refusée pour DIM");
    refusee(
        "mode auto", avecSomme("1;MOD;auto;"), Refus::Donnee, "donnée « auto » refusée pour MOD");
    refusee(
        "horloge invalide", avecSomme("1;RTC;4294967295;"), Refus::Donnee, "donnée « 4294967295 »");
    refusee("heure d'été true", avecSomme("1;EST;true;"), Refus::Donnee,
        "donnée « true » refusée pour EST");
    refusee("décalage 9", avecSomme("1;OFS;9;"), Refus::Donnee, "donnée « 9 » refusée pour OFS");
    refusee(
        "décalage 121", avecSomme("1;OFS;121;"), Refus::Donnee, "donnée « 121 » refusée pour OFS");
    // La console envoie le décalage en chiffres seuls, même quand son champ montrait un signe ou
    // des zéros en tête.
    refusee(
        "décalage +50", avecSomme("1;OFS;+50;"), Refus::Donnee, "donnée « +50 » refusée pour OFS");
    refusee(
        "décalage 050", avecSomme("1;OFS;050;"), Refus::Donnee, "donnée « 050 » refusée pour OFS");
    refusee("maximum 19", avecSomme("1;MAX;19;"), Refus::Donnee, "donnée « 19 » refusée pour MAX");
}

// Applies each frame to a new segment: a good one gives exactly one reply and no explanation, a
// refused one gives no reply and a reason.
void TestSegment::trames()
{
    QFETCH(QByteArray, trame);
    QFETCH(QByteArray, reponse);
    QFETCH(Refus, refus);
    QFETCH(QString, raison);
    Segment s = segmentDeMidi();

    const QByteArray ligne = trame.left(trame.size() - 1);
    const segment::Application a = appliquer(s, ligne);
    QCOMPARE(a.verification.refus, refus);
    QCOMPARE(a.verification.acceptee(), reponse.size() > 0);
    QCOMPARE(reponses(a), reponse.isEmpty() ? QByteArrayList() : QByteArrayList { reponse });
    // The 100 is the size of the segment, which the message quotes as its upper address; it must
    // follow the default of segmentDeMidi.
    const QString explication = QString::fromStdString(segment::expliquer(a.verification, 100));
    QVERIFY2(explication.contains(raison), qPrintable(explication));
    // Any text contains an empty reason, so the check above proves nothing for accepted frames;
    // this one requires their explanation to be empty.
    QCOMPARE(explication.isEmpty(), raison.isEmpty());
}

// An order to address 0 is answered by every lamp in address order, and an order to one lamp by
// that lamp alone: 5 + 5 + 1 + 5 replies here.
void TestSegment::diffusion()
{
    Segment s = segmentDeMidi(5);
    QByteArrayList recues;
    for (const char *corps : { "0;MOD;MANUAL;", "0;REL;ON;", "3;DIM;50;", "0;AMP;0;" })
        recues += reponses(appliquer(s, avecSomme(corps).chopped(1)));

    QByteArrayList attendues;
    for (int i = 1; i <= 5; ++i)
        attendues << avecSomme(QByteArray::number(i) + ";MOD;MANUAL;");
    for (int i = 1; i <= 5; ++i)
        attendues << avecSomme(QByteArray::number(i) + ";REL;ON;");
    attendues << avecSomme("3;DIM;50;");
    // Le gradateur du 3 seul a changé ; les autres gardent leurs 100 %.
    for (int i = 1; i <= 5; ++i)
        attendues << avecSomme(QByteArray::number(i) + (i == 3 ? ";AMP;230.00;" : ";AMP;447.50;"));
    QCOMPARE(recues, attendues);
}

// With the relay closed, the expected current is 12.50 + 4.35 per percent of light: 12.50 at 0,
// 230.00 at 50, 447.50 at 100. With it open, it is 0.00. The percentage comes from DIM in manual
// mode; in automatic mode it is MAX at night and 0 by day.
void TestSegment::modele_data()
{
    QTest::addColumn<QByteArrayList>("ordres");
    QTest::addColumn<QByteArray>("courant");

    QTest::newRow("relais ouvert au départ")
        << QByteArrayList { "MOD;MANUAL", "DIM;50" } << QByteArray("0.00");
    QTest::newRow("relais refermé")
        << QByteArrayList { "MOD;MANUAL", "REL;ON", "REL;OFF" } << QByteArray("0.00");
    QTest::newRow("manuel, gradateur à 100 % au départ")
        << QByteArrayList { "MOD;MANUAL", "REL;ON" } << QByteArray("447.50");
    QTest::newRow("manuel 0 %, la veille seule")
        << QByteArrayList { "MOD;MANUAL", "REL;ON", "DIM;0" } << QByteArray("12.50");
    // 33 x 4.35 = 143.55, plus 12.50, gives 156.05; this row checks the decimals.
    QTest::newRow("manuel 33 %") << QByteArrayList { "MOD;MANUAL", "REL;ON", "DIM;33" }
                                 << QByteArray("156.05");
    // DIM 40 gives 186.50; applying the night maximum of 20 instead would give 99.50.
    QTest::newRow("manuel, la nuit ne compte pas") << QByteArrayList { "MOD;MANUAL", "REL;ON",
        "DIM;40", "RTC;" + horloge("23:00:00"), "MAX;20" }
                                                   << QByteArray("186.50");
    QTest::newRow("automatique la nuit, maximum 80") << QByteArrayList { "REL;ON",
        "RTC;" + horloge("23:00:00"), "MAX;80" } << QByteArray("360.50");
    // Night begins at 20:00 itself and ends just before 06:00; this row and the next three hold
    // both edges.
    QTest::newRow("automatique 20:00, nuit")
        << QByteArrayList { "REL;ON", "RTC;" + horloge("20:00:00"), "MAX;20" }
        << QByteArray("99.50");
    QTest::newRow("automatique 05:59, nuit")
        << QByteArrayList { "REL;ON", "RTC;" + horloge("05:59:00"), "MAX;20" }
        << QByteArray("99.50");
    QTest::newRow("automatique 06:00, jour")
        << QByteArrayList { "REL;ON", "RTC;" + horloge("06:00:00") } << QByteArray("12.50");
    QTest::newRow("automatique 19:59, jour")
        << QByteArrayList { "REL;ON", "RTC;" + horloge("19:59:00") } << QByteArray("12.50");
    QTest::newRow("automatique, le gradateur ne compte pas") << QByteArrayList { "REL;ON",
        "RTC;" + horloge("12:00:00"), "DIM;80" } << QByteArray("12.50");
    QTest::newRow("automatique la nuit, relais ouvert")
        << QByteArrayList { "RTC;" + horloge("23:00:00") } << QByteArray("0.00");
    // MAX is received in manual mode but must be kept for the return to automatic: 60 gives
    // 273.50, where the manual 100 % would give 447.50.
    QTest::newRow("retour en automatique la nuit") << QByteArrayList { "MOD;MANUAL", "REL;ON",
        "RTC;" + horloge("23:00:00"), "MAX;60", "MOD;AUTO" }
                                                   << QByteArray("273.50");
    QTest::newRow("heure d'été et décalage sans effet") << QByteArrayList { "MOD;MANUAL", "REL;ON",
        "DIM;50", "EST;False", "OFS;120" } << QByteArray("230.00");
}

void TestSegment::modele()
{
    QFETCH(QByteArrayList, ordres);
    QFETCH(QByteArray, courant);
    Segment s = segmentDeMidi();

    // Le voisin du 7 reste tel qu'au départ : l'état est propre à chaque lampadaire.
    for (const QByteArray &ordre : ordres) {
        const QByteArray corps = "7;" + ordre + ";";
        // A setting order is echoed unchanged. Checking each echo stops the row at a refused
        // order, rather than at a puzzling current later.
        QCOMPARE(reponses(appliquer(s, avecSomme(corps).chopped(1))),
            QByteArrayList { avecSomme(corps) });
    }
    QCOMPARE(reponses(appliquer(s, avecSomme("7;AMP;0;").chopped(1))),
        QByteArrayList { avecSomme("7;AMP;" + courant + ";") });
    QCOMPARE(reponses(appliquer(s, avecSomme("8;AMP;0;").chopped(1))),
        QByteArrayList { avecSomme("8;AMP;0.00;") });
}

// Sets the clock of lamp 7 one second before nightfall, then measures at chosen instants without
// waiting.
void TestSegment::horlogeAvance()
{
    Segment s = segmentDeMidi();
    // Five minutes after the segment was built, on purpose: a clock counted from kDepart would
    // already read 20:04:59 at the first measurement, and give 99.50 instead of 12.50.
    const Instant reglage = kDepart + std::chrono::minutes(5);
    for (const QByteArray &corps :
        QByteArrayList { "7;REL;ON;", "7;MAX;20;", "7;RTC;" + horloge("19:59:59") + ";" })
        QCOMPARE(reponses(appliquer(s, avecSomme(corps).chopped(1), reglage)).size(), 1);

    // L'horloge avance avec le temps depuis son réglage : une seconde plus tard, il fait nuit.
    auto mesure = [&](std::chrono::milliseconds apres) {
        return reponses(appliquer(s, avecSomme("7;AMP;0;").chopped(1), reglage + apres));
    };
    // 999 ms do not make a second: the clock still reads 19:59:59.
    QCOMPARE(mesure(std::chrono::milliseconds(999)), QByteArrayList { avecSomme("7;AMP;12.50;") });
    QCOMPARE(mesure(std::chrono::milliseconds(1000)), QByteArrayList { avecSomme("7;AMP;99.50;") });
    // Dix heures plus tard, 05:59:59 : encore la nuit ; puis le jour.
    QCOMPARE(mesure(std::chrono::hours(10)), QByteArrayList { avecSomme("7;AMP;99.50;") });
    QCOMPARE(mesure(std::chrono::hours(10) + std::chrono::seconds(1)),
        QByteArrayList { avecSomme("7;AMP;12.50;") });
}

// L'heure murale de la machine comptée comme de l'UTC, comme la console met la sienne dans RTC.
void TestSegment::horlogeDeDepart()
{
    const QDateTime murale = QDateTime::currentDateTime();
    // At noon in a zone one hour ahead of UTC, the real count says 11:00; adding the offset of
    // 3600 seconds makes it say 12:00.
    const qint64 attendu = murale.toSecsSinceEpoch() + murale.offsetFromUtc();
    const Segment s(3);
    // The test and the segment read the machine's clock one after the other, so a second may turn
    // between them.
    QVERIFY(qAbs(s.lampadaire(2).horloge - attendu) <= 2);
    QCOMPARE(s.lampadaire(1).horloge, s.lampadaire(3).horloge);
}

// L'enregistrement du simulateur s'écrit par echapper et se relit par le soutien des tests.
void TestSegment::echappementReversible()
{
    QByteArray tous;
    // Runs through every byte value, including 0, which both QByteArray and std::string keep as an
    // ordinary byte.
    for (int octet = 0; octet < 256; ++octet)
        tous += char(octet);
    const std::string lisible = segment::echapper(tous.toStdString());
    // A recording holds one event per line, so a raw newline would cut this one in two.
    QVERIFY(lisible.find('\n') == std::string::npos);
    const QList<Evenement> relus = lireEvenements("> " + QByteArray::fromStdString(lisible) + '\n');
    QCOMPARE(relus.size(), 1);
    QCOMPARE(relus.first().octets, tous);
}

// Gives the bytes received, the lines to be returned with their newline, and the number of
// overlong lines to be announced.
void TestSegment::lignesReunies_data()
{
    QTest::addColumn<QByteArray>("octets");
    QTest::addColumn<QByteArrayList>("lignes");
    QTest::addColumn<int>("abandons");

    const QByteArray mesure = "1;AMP;0;66\n";
    const QByteArray borne(int(segment::kLigneMax), 'x');
    // Une trame collée au bout du bruit part avec lui, qu'elle soit arrivée d'un coup ou non.
    QTest::newRow("600 octets puis une trame, sur la même ligne")
        << QByteArray(600, 'x') + "1;REL;ON;50\n" + mesure << QByteArrayList { mesure } << 1;
    // The newline does not count towards kLigneMax: a line of exactly that many bytes before it is
    // still accepted.
    QTest::newRow("juste à la borne")
        << borne + '\n' + mesure << QByteArrayList { borne + '\n', mesure } << 0;
    QTest::newRow("un octet de trop") << borne + "x\n" + mesure << QByteArrayList { mesure } << 1;
    QTest::newRow("deux lignes trop longues")
        << borne + "x\n" + borne + "yy\n" + mesure << QByteArrayList { mesure } << 2;
    // The overlong line must be announced even though its newline never comes.
    QTest::newRow("sans fin") << mesure + QByteArray(2000, 'x') << QByteArrayList { mesure } << 1;
}

// À chaque découpage : en morceaux de toutes les tailles, et en deux à chaque octet.
void TestSegment::lignesReunies()
{
    QFETCH(QByteArray, octets);
    QFETCH(QByteArrayList, lignes);
    QFETCH(int, abandons);

    QList<QByteArrayList> decoupages;
    // With n bytes, this makes n ways of cutting, from single bytes to one whole piece; the loop
    // after it adds n - 1 cuts in two. mid() shortens the last piece by itself.
    for (int taille = 1; taille <= octets.size(); ++taille) {
        QByteArrayList morceaux;
        for (int debut = 0; debut < octets.size(); debut += taille)
            morceaux.append(octets.mid(debut, taille));
        decoupages.append(morceaux);
    }
    for (int coupure = 1; coupure < octets.size(); ++coupure)
        decoupages.append({ octets.left(coupure), octets.mid(coupure) });

    for (const QByteArrayList &morceaux : qAsConst(decoupages)) {
        // A new reader for each way of cutting, since it keeps the unfinished line from one call
        // of recevoir to the next.
        segment::Lecteur lecteur;
        QByteArrayList lues;
        QByteArray tout;
        int avis = 0;
        for (const QByteArray &morceau : morceaux) {
            for (const segment::Lu &lu : lecteur.recevoir(morceau.toStdString())) {
                const QByteArray lus = QByteArray::fromStdString(lu.octets);
                tout += lus;
                // Abandoned bytes are returned too, but marked: they count in tout and never as a
                // line.
                if (!lu.abandonne)
                    lues.append(lus);
                // An overlong line may be returned in several pieces; only the one that begins it
                // carries debutAbandon, so the total is one notice per line.
                avis += lu.debutAbandon ? 1 : 0;
            }
        }
        // Adds what the reader still holds without a newline, or the final comparison with octets
        // could come up short.
        tout += QByteArray::fromStdString(lecteur.enCours());
        // Names the failing case: 623 bytes cut by 100 give "7 morceaux, le premier de 100", while
        // a cut in two at byte 100 gives 2 pieces.
        const QByteArray decoupage = QByteArray::number(morceaux.size())
            + " morceaux, le premier de " + QByteArray::number(morceaux.first().size());
        QVERIFY2(lues == lignes, decoupage.constData());
        QVERIFY2(avis == abandons, decoupage.constData());
        // Rien ne se perd en route : ce qui est rendu, abandonné compris, refait les octets.
        QVERIFY2(tout == octets, decoupage.constData());
    }
}

// No application object is created, as nothing here needs an event loop. The .moc include must
// stay, because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestSegment)
#include "tst_segment.moc"
