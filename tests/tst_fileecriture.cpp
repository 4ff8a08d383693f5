// La file d'écriture seule, sur le vrai port d'un vrai pseudo-terminal : ce qui part, dans quel
// ordre, ce qui attend, ce qu'elle refuse, et les refus de l'appareil.

#include "fileecriture.h"

#include "limites.h"

#include "attente.h"
#include "panneecriture.h"
#include "pseudoterminal.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QSignalSpy>
#include <QtTest>

#include <cerrno>

namespace {

struct Banc
{
    PseudoTerminal lampadaire;
    QSerialPort port;
    FileEcriture file { &port };
    // Les octets de remplissage que le lampadaire lira avant les trames.
    int remplis = 0;

    bool ouvrir(bool pleine)
    {
        port.setPortName(lampadaire.chemin());
        if (!port.open(QIODevice::ReadWrite))
            return false;
        if (pleine)
            remplis = remplirLigne(static_cast<int>(port.handle()));
        return remplis >= 0;
    }
    void enPanne(int code, int echecs, int plafond = 0)
    {
        gErrnoPanne = code;
        gEchecsRestants = echecs;
        gOctetsParEcriture = plafond;
        gEcrituresEnPanne = 0;
        gDescripteurEnPanne = static_cast<int>(port.handle());
    }
    // Le lampadaire lit le remplissage puis ce qui suit, au plus `nb` octets.
    QByteArray lireApresRemplissage(int nb, int delaiMs)
    {
        const QByteArray tout = lampadaire.lire(remplis + nb, delaiMs);
        return tout.size() >= remplis ? tout.mid(remplis) : QByteArray();
    }
};

QByteArray trame(int i)
{
    return QByteArray::number(i) + ";AMP;0;0\n";
}

int codeRapporte(const QSignalSpy &echecs, int i)
{
    return int(echecs.at(i).at(0).value<QSerialPort::SerialPortError>());
}

} // namespace

class TestFileEcriture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void envoi_data();
    void envoi();
    void refus_data();
    void refus();
    void fermeture();
};

void TestFileEcriture::initTestCase()
{
    qRegisterMetaType<QSerialPort::SerialPortError>();
}

void TestFileEcriture::cleanup()
{
    gDescripteurEnPanne = -1;
    gEchecsRestants = -1;
    gOctetsParEcriture = 0;
}

void TestFileEcriture::envoi_data()
{
    QTest::addColumn<bool>("pleine");
    QTest::addColumn<int>("code");
    // Combien de write() échouent avec `code` (-1 : jusqu'à la fin de la panne).
    QTest::addColumn<int>("echecs");
    // Au plus tant d'octets par write() une fois les échecs passés (0 : sans limite).
    QTest::addColumn<int>("plafond");
    QTest::addColumn<int>("nbTrames");
    QTest::addColumn<bool>("borne");

    QTest::newRow("ligne libre") << false << 0 << 0 << 0 << 20 << false;
    QTest::newRow("ligne pleine puis vidée") << true << 0 << 0 << 0 << 100 << false;
    QTest::newRow("borne atteinte") << true << 0 << 0 << 0 << 1000 << true;
    QTest::newRow("EAGAIN une fois") << false << EAGAIN << 1 << 0 << 20 << false;
    // La ligne se dit prête et refuse pourtant, tant que dure la panne.
    QTest::newRow("EAGAIN un moment") << false << EAGAIN << -1 << 0 << 20 << false;
    QTest::newRow("EAGAIN un moment, la borne atteinte")
        << false << EAGAIN << -1 << 0 << 1000 << true;
    QTest::newRow("EINTR trois fois") << false << EINTR << 3 << 0 << 20 << false;
    QTest::newRow("écritures courtes") << false << 0 << 0 << 3 << 20 << false;
    QTest::newRow("écritures courtes sur une ligne pleine") << true << 0 << 0 << 7 << 100 << false;
}

// Chaque trame est acceptée, ou refusée pleine quand elle attendrait au-delà de la borne ; ce qui
// est accepté arrive une fois, dans l'ordre, et rien d'autre.
void TestFileEcriture::envoi()
{
    QFETCH(bool, pleine);
    QFETCH(int, code);
    QFETCH(int, echecs);
    QFETCH(int, plafond);
    QFETCH(int, nbTrames);
    QFETCH(bool, borne);

    Banc banc;
    QVERIFY(banc.ouvrir(pleine));
    QSignalSpy rapports(&banc.file, &FileEcriture::echec);
    QVERIFY(rapports.isValid());
    if (code != 0 || plafond != 0)
        banc.enPanne(code, echecs, plafond);

    QByteArray acceptes;
    int pleines = 0;
    int plusHaut = 0;
    for (int i = 0; i < nbTrames; ++i) {
        const QByteArray t = trame(i);
        const int avant = banc.file.enAttente();
        const FileEcriture::Resultat r = banc.file.ajouter(t.constData(), t.size());
        if (r == FileEcriture::Acceptee) {
            acceptes += t;
        } else {
            QCOMPARE(r, FileEcriture::Pleine);
            QVERIFY2(avant > 0 && avant + t.size() > kAttenteEcritureMax,
                qPrintable(QString("refusée pleine derrière %1 octets").arg(avant)));
            QCOMPARE(banc.file.enAttente(), avant);
            ++pleines;
        }
        plusHaut = qMax(plusHaut, banc.file.enAttente());
    }
    QCOMPARE(pleines > 0, borne);
    QVERIFY2(plusHaut <= kAttenteEcritureMax, qPrintable(QString::number(plusHaut)));
    if (pleine || echecs < 0)
        QVERIFY2(banc.file.enAttente() > 0, "les trames devaient attendre la ligne");

    if (echecs < 0) {
        // Réessayée au rythme de kRepriseEcritureMs, pas à chaque tour de boucle.
        QElapsedTimer mur;
        mur.start();
        laisserTourner(200);
        const int essais = gEcrituresEnPanne.load();
        const qint64 ecoule = mur.elapsed();
        QVERIFY2(essais <= 5 + 2 * ecoule / kRepriseEcritureMs,
            qPrintable(QString("%1 écritures en %2 ms").arg(essais).arg(ecoule)));
        QCOMPARE(banc.lampadaire.lireDisponible(), QByteArray());
        gEchecsRestants = 0;
    }
    QCOMPARE(banc.lireApresRemplissage(acceptes.size(), 20000), acceptes);
    QCOMPARE(banc.lampadaire.lire(1, 100), QByteArray());
    QCOMPARE(banc.file.enAttente(), 0);
    QCOMPARE(rapports.count(), 0);
    QVERIFY(!banc.file.perdue());

    // La ligne vidée, la trame suivante part aussitôt.
    QCOMPARE(banc.file.ajouter("1;AMP;0;66\n", 11), FileEcriture::Acceptee);
    QCOMPARE(banc.file.enAttente(), 0);
    QCOMPARE(banc.lampadaire.lire(11), QByteArray("1;AMP;0;66\n"));
}

void TestFileEcriture::refus_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("enAttente");
    QTest::addColumn<int>("rapport");

    // EIO : un adaptateur USB débranché après son raccrochage ; ENODEV avant lui.
    QTest::newRow("EIO") << EIO << false << int(QSerialPort::ResourceError);
    QTest::newRow("ENODEV") << ENODEV << false << int(QSerialPort::WriteError);
    QTest::newRow("EINVAL") << EINVAL << false << int(QSerialPort::WriteError);
    QTest::newRow("EIO, des octets en attente") << EIO << true << int(QSerialPort::ResourceError);
    QTest::newRow("ENODEV, des octets en attente")
        << ENODEV << true << int(QSerialPort::WriteError);
}

// La ligne refuse : rapporté une fois, ce qui attendait reste compté, et plus rien ne part.
void TestFileEcriture::refus()
{
    QFETCH(int, code);
    QFETCH(bool, enAttente);
    QFETCH(int, rapport);

    Banc banc;
    QVERIFY(banc.ouvrir(enAttente));
    QSignalSpy rapports(&banc.file, &FileEcriture::echec);
    QVERIFY(rapports.isValid());

    QByteArray notes;
    if (enAttente) {
        for (int i = 0; i < 100; ++i) {
            const QByteArray t = trame(i);
            QCOMPARE(banc.file.ajouter(t.constData(), t.size()), FileEcriture::Acceptee);
            notes += t;
        }
        QVERIFY(banc.file.enAttente() > 0);
        banc.enPanne(code, -1);
        // Le lampadaire lit de nouveau : la ligne libre, la file écrit et l'appareil refuse.
        QCOMPARE(banc.lampadaire.lire(banc.remplis, 5000).size(), banc.remplis);
        QTRY_COMPARE(rapports.count(), 1);
    } else {
        banc.enPanne(code, -1);
        QCOMPARE(banc.file.ajouter("1;AMP;0;66\n", 11), FileEcriture::Refusee);
        // Refusée sur-le-champ : rapporté depuis la boucle d'événements, l'appelant fini.
        QCOMPARE(rapports.count(), 0);
        QTRY_COMPARE(rapports.count(), 1);
    }
    QCOMPARE(codeRapporte(rapports, 0), rapport);
    QVERIFY(banc.file.perdue());
    const QByteArray arrives = banc.lampadaire.lireDisponible();
    QVERIFY2(notes.startsWith(arrives), arrives.constData());
    QCOMPARE(banc.file.enAttente(), notes.size() - arrives.size());

    // Ni nouvel essai ni nouvelle trame, même quand l'appareil revient.
    const int essais = gEcrituresEnPanne.load();
    QCOMPARE(banc.file.ajouter("1;AMP;0;66\n", 11), FileEcriture::Refusee);
    gDescripteurEnPanne = -1;
    QCOMPARE(banc.lampadaire.lire(1, 100), QByteArray());
    QCOMPARE(gEcrituresEnPanne.load(), essais);
    QCOMPARE(rapports.count(), 1);
    QCOMPARE(banc.file.enAttente(), notes.size() - arrives.size());
}

// Le port fermé, son descripteur peut resservir : ce qui attendait est oublié, rien n'y part.
void TestFileEcriture::fermeture()
{
    Banc banc;
    QVERIFY(banc.ouvrir(true));
    QSignalSpy rapports(&banc.file, &FileEcriture::echec);
    QVERIFY(rapports.isValid());
    for (int i = 0; i < 20; ++i)
        QCOMPARE(banc.file.ajouter(trame(i).constData(), trame(i).size()), FileEcriture::Acceptee);
    QVERIFY(banc.file.enAttente() > 0);

    banc.port.close();
    QCOMPARE(banc.file.enAttente(), 0);
    QCOMPARE(banc.file.ajouter("1;AMP;0;66\n", 11), FileEcriture::Refusee);
    QCOMPARE(banc.file.enAttente(), 0);
    laisserTourner(50);
    QCOMPARE(rapports.count(), 0);
    QVERIFY(!banc.file.perdue());
}

QTEST_MAIN(TestFileEcriture)
#include "tst_fileecriture.moc"
