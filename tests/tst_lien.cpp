// L'objet de liaison seul, sur un vrai pseudo-terminal : réglages, ouverture, écriture,
// rassemblement des octets reçus en blocs, rapports d'erreur et destruction.

#include "voilien.h"

#include "limites.h"

#include "attente.h"
#include "capturetraces.h"
#include "ligne8n1.h"
#include "pseudoterminal.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QtTest>

#include <fcntl.h>
#include <memory>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Un lien tel que la fenêtre le crée : le port a le parent pour parent Qt, le lien aucun.
struct Banc
{
    // Members are destroyed in reverse order, so the link goes first, while `parent` and the port
    // it holds still exist. Moving `lien` above `parent` would let the port be deleted by its Qt
    // parent before the link.
    QObject parent;
    PseudoTerminal lampadaire;
    std::unique_ptr<Voilien> lien;

    void creer(const QString &chemin) { lien = std::make_unique<Voilien>(&parent, chemin); }
    // Settings go in before the opening, and anything but 1 from ouvrirPort() makes the bench
    // fail. A spy attached after this call misses the reports emitted during the opening, so tests
    // that count those use creer() and open the port themselves.
    bool ouvrir()
    {
        creer(lampadaire.chemin());
        initialiser8N1(*lien);
        if (lien->ouvrirPort() != 1)
            return false;
        // Ce qui arriverait aussitôt passerait pour la fin d'une ligne commencée avant.
        laisserTourner(kDebutCoupeMs);
        return true;
    }
    // Finds the port by type among the children of `parent`, so it works only while a link exists,
    // and gives null before creer().
    QSerialPort *port() const { return parent.findChild<QSerialPort *>(); }
};

// Keeps the order of emission and turns each code into an int, so that a whole sequence of reports
// is compared in one QCOMPARE.
QList<int> codes(const QSignalSpy &rapports)
{
    QList<int> liste;
    for (const QList<QVariant> &r : rapports)
        liste.append(int(r.at(0).value<QSerialPort::SerialPortError>()));
    return liste;
}

QList<QByteArray> blocs(const QSignalSpy &recus)
{
    QList<QByteArray> liste;
    for (const QList<QVariant> &r : recus)
        liste.append(r.at(0).toByteArray());
    return liste;
}

// `nb` lignes de `longueur` octets chacune, fin de ligne comprise, toutes différentes.
QByteArray lignes(int nb, int longueur)
{
    // For lignes(5, 30) the first line is "1;AMP;" (6 bytes), then 30 - 1 - 6 = 23 letters 'a',
    // then the line end. `longueur` must leave room for the prefix, which grows by one byte from
    // the tenth line on.
    QByteArray tout;
    for (int i = 0; i < nb; ++i) {
        QByteArray ligne = QByteArray::number(i + 1) + ";AMP;";
        ligne.append(QByteArray(longueur - 1 - ligne.size(), char('a' + i % 26)));
        tout.append(ligne).append('\n');
    }
    return tout;
}

} // namespace

// QtTest runs initTestCase() first, then each test slot; a slot with a `_data` twin runs once per
// row of that twin. Each test builds its own Banc, so no port or pseudo-terminal is carried over
// from one row to the next.
class TestLien : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void construction();
    void reglagesAppliques();
    void ouvrirPort_data();
    void ouvrirPort();
    void ecrire_data();
    void ecrire();
    void attenteBornee();
    void rassemblement_data();
    void rassemblement();
    void ligneTropLongue_data();
    void ligneTropLongue();
    void rapportsTransmis();
    void destruction_data();
    void destruction();
};

void TestLien::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant, so the error type must be known to the
    // meta-type system before a spy on sigErreur is created.
    qRegisterMetaType<QSerialPort::SerialPortError>();
}

void TestLien::construction()
{
    Banc banc;
    QVERIFY(banc.lampadaire.estValide());
    // The capture must exist before the link, because the expected trace is written while the link
    // is being constructed.
    CaptureTraces traces;
    banc.creer(banc.lampadaire.chemin());

    // With no Qt parent, the link belongs to the unique_ptr alone and cannot be deleted twice.
    QCOMPARE(banc.lien->parent(), nullptr);
    QSerialPort *port = banc.port();
    QVERIFY2(port, "le port doit être un enfant de la fenêtre, pas du lien");
    QCOMPARE(banc.lien->findChildren<QSerialPort *>().size(), 0);
    QCOMPARE(port->portName(), banc.lampadaire.nom());
    QVERIFY(!port->isOpen());

    QCOMPARE(traces.messages().size(), 1);
    const QString trace = traces.messages().first();
    QVERIFY2(trace.startsWith("Voilien::L'objet m_Sp du port  ") && trace.endsWith("est créé")
            && trace.contains(banc.lampadaire.chemin()),
        qPrintable(trace));
}

void TestLien::reglagesAppliques()
{
    Banc banc;
    QVERIFY(banc.ouvrir());
    termios t;
    // The settings are read back from the terminal itself through the port's descriptor, so the
    // test sees what was really applied and not what QSerialPort remembers.
    QCOMPARE(tcgetattr(banc.port()->handle(), &t), 0);
    QCOMPARE(cfgetispeed(&t), speed_t(B9600));
    QCOMPARE(cfgetospeed(&t), speed_t(B9600));
    // CSIZE is a mask of several bits, so the field is isolated before it is compared with CS8.
    QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
    // All these bits at zero mean no parity, one stop bit and no hardware flow control.
    QCOMPARE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));

    // Des réglages que le port refuse ne changent rien au résultat.
    Banc refus;
    refus.creer(refus.lampadaire.chemin());
    QCOMPARE(refus.lien->initialiser(static_cast<QSerialPort::BaudRate>(-1),
                 static_cast<QSerialPort::DataBits>(-1), static_cast<QSerialPort::Parity>(-1),
                 static_cast<QSerialPort::StopBits>(-1), static_cast<QSerialPort::FlowControl>(-1)),
        0);
}

// `cas` tells ouvrirPort() which obstacle to set up. Each expected list begins with NoError, even
// when the opening fails, so receiving sigErreur does not by itself mean a failure.
void TestLien::ouvrirPort_data()
{
    QTest::addColumn<QString>("cas");
    QTest::addColumn<int>("resultat");
    QTest::addColumn<QList<int>>("rapports");

    QTest::newRow("pseudo-terminal") << "pty" << 1 << QList<int> { QSerialPort::NoError };
    QTest::newRow("appareil absent")
        << "absent" << 0
        << QList<int> { QSerialPort::NoError, QSerialPort::DeviceNotFoundError,
               QSerialPort::NotOpenError };
    // Le fichier de verrou de Qt refuse un second lien sur le même appareil.
    QTest::newRow("déjà pris par un autre lien")
        << "verrou" << 0
        << QList<int> { QSerialPort::NoError, QSerialPort::PermissionError,
               QSerialPort::NotOpenError };
    // Un programme qui l'a rendu exclusif sans verrou : refusé de même, à root aussi, qui aurait
    // pu l'ouvrir.
    QTest::newRow("rendu exclusif par un autre programme")
        << "exclusif" << 0
        << QList<int> { QSerialPort::NoError, QSerialPort::PermissionError,
               QSerialPort::NotOpenError };
}

void TestLien::ouvrirPort()
{
    QFETCH(QString, cas);
    QFETCH(int, resultat);
    QFETCH(QList<int>, rapports);

    Banc banc;
    QVERIFY(banc.lampadaire.estValide());
    // Declared before `autre`, so it outlives the link that uses it as the port's parent.
    QObject autreFenetre;
    std::unique_ptr<Voilien> autre;
    if (cas == "verrou") {
        autre = std::make_unique<Voilien>(&autreFenetre, banc.lampadaire.chemin());
        // This first link stays open until the end of the test, which keeps the device taken while
        // the second one tries.
        QCOMPARE(autre->ouvrirPort(), 1);
    }
    int exclusif = -1;
    if (cas == "exclusif") {
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process,
        // and O_NONBLOCK keeps the open from waiting for a carrier.
        exclusif = ::open(
            banc.lampadaire.chemin().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(exclusif >= 0);
        QCOMPARE(::ioctl(exclusif, TIOCEXCL), 0);
        // Sous qemu-user, root ne peut pas lire l'exclusivité : la console n'a rien pour la voir.
        if (geteuid() == 0 && exclusivite(exclusif) < 0) {
            ::ioctl(exclusif, TIOCNXCL);
            ::close(exclusif);
            // QSKIP leaves the function at once, so exclusivity is lifted and the descriptor
            // closed before it.
            QSKIP("TIOCGEXCL inconnu ici (qemu-user) : root ne voit pas une ligne exclusive");
        }
    }
    banc.creer(cas == "absent" ? "/dev/" + portAbsent() : banc.lampadaire.chemin());
    // The spy needs an existing link but must be in place before ouvrirPort(), since the reports
    // are emitted during that call.
    QSignalSpy spy(banc.lien.get(), &Voilien::sigErreur);
    QVERIFY(spy.isValid());
    initialiser8N1(*banc.lien);

    QCOMPARE(banc.lien->ouvrirPort(), resultat);
    QCOMPARE(banc.port()->isOpen(), resultat == 1);
    // Les rapports arrivent pendant l'ouverture même, chacun une seule fois.
    QCOMPARE(codes(spy), rapports);
    if (exclusif >= 0) {
        // Read before TIOCNXCL lifts it: the refused opening must have left the other program's
        // exclusivity in place. A negative value means that it cannot be read here, and the check
        // is then dropped.
        const int toujours = exclusivite(exclusif);
        ::ioctl(exclusif, TIOCNXCL);
        ::close(exclusif);
        // Compared only after the descriptor is closed, because a failing QCOMPARE returns from
        // the function.
        if (toujours >= 0)
            QCOMPARE(toujours, 1);
    }
}

void TestLien::ecrire_data()
{
    QTest::addColumn<bool>("ouvert");
    QTest::addColumn<bool>("refermer");
    QTest::addColumn<int>("taille");
    QTest::addColumn<int>("attendu");

    QTest::newRow("20 octets") << true << false << 20 << 20;
    // The count comes back in a single byte: 300 - 256 = 44, though all 300 bytes must reach the
    // other end.
    QTest::newRow("300 octets, compte sur 8 bits") << true << false << 300 << 44;
    // 256 wraps to 0, so a result of 0 does not mean that nothing was sent.
    QTest::newRow("256 octets") << true << false << 256 << 0;
    // 255 is -1 seen as an unsigned byte, the answer when the port is not open.
    QTest::newRow("jamais ouvert") << false << false << 20 << 255;
    QTest::newRow("refermé") << true << true << 20 << 255;
}

void TestLien::ecrire()
{
    QFETCH(bool, ouvert);
    QFETCH(bool, refermer);
    QFETCH(int, taille);
    QFETCH(int, attendu);

    Banc banc;
    if (ouvert)
        QVERIFY(banc.ouvrir());
    else
        banc.creer(banc.lampadaire.chemin());
    if (refermer)
        banc.port()->close();

    QByteArray trame;
    for (int i = 0; i < taille; ++i)
        trame.append(char('0' + i % 10));
    // Without the cast to unsigned char, a platform where char is signed would give -1 instead of
    // 255 and a negative count for any value above 127.
    QCOMPARE(int(static_cast<unsigned char>(banc.lien->ecrire(trame.constData(), trame.size()))),
        attendu);
    // When the write is refused, the read is expected to come back empty, so it gets a shorter
    // limit.
    QCOMPARE(banc.lampadaire.lire(taille, attendu == 255 ? 200 : 2000),
        attendu == 255 ? QByteArray() : trame);
}

// L'autre bout ne lit pas : le lien garde au plus kAttenteEcritureMax octets et refuse chaque
// trame de plus en le disant ; ce qu'il a accepté arrive ensuite, une fois, dans l'ordre.
void TestLien::attenteBornee()
{
    Banc banc;
    QVERIFY(banc.ouvrir());
    QList<QByteArray> refusees;
    // The lambda runs inside ecrire(), which is why the loop can look at `refusees.last()` as soon
    // as the call returns.
    QObject::connect(banc.lien->avis(), &AvisLien::lignePleine, &banc.parent,
        [&refusees](const QByteArray &trame) { refusees.append(trame); });
    constexpr int kRefusVoulus = 100;
    QByteArray acceptes;
    int plusHaut = 0;
    // The first bound ends the loop even if the link never refuses; the QCOMPARE on the number of
    // refusals then fails.
    for (int i = 0; i < 100000 && refusees.size() < kRefusVoulus; ++i) {
        // Frames run from 10 bytes (i = 0) to 14 (i = 99999), so a full count never wraps and
        // can't be mistaken for 255.
        const QByteArray trame = QByteArray::number(i) + ";AMP;0;0\n";
        const int rendu =
            static_cast<unsigned char>(banc.lien->ecrire(trame.constData(), trame.size()));
        if (rendu == trame.size()) {
            acceptes += trame;
        } else {
            QCOMPARE(rendu, 255);
            QCOMPARE(refusees.last(), trame);
        }
        plusHaut = qMax(plusHaut, banc.lien->enAttente());
    }
    QCOMPARE(refusees.size(), kRefusVoulus);
    // The peak must also come close to the limit. A frame of at most 14 bytes is refused only when
    // it no longer fits, so fewer than 14 bytes can be left free; 20 leaves a margin.
    QVERIFY2(plusHaut <= kAttenteEcritureMax && plusHaut > kAttenteEcritureMax - 20,
        qPrintable(QString::number(plusHaut)));

    QCOMPARE(banc.lampadaire.lire(acceptes.size(), 20000), acceptes);
    // Nothing may follow the accepted bytes: a refused frame is dropped whole, not sent later.
    QCOMPARE(banc.lampadaire.lire(1, 100), QByteArray());
    QCOMPARE(banc.lien->enAttente(), 0);
    // La ligne libre, la trame suivante part.
    QCOMPARE(int(banc.lien->ecrire("1;AMP;0;66\n", 11)), 11);
    QCOMPARE(banc.lampadaire.lire(11), QByteArray("1;AMP;0;66\n"));
}

void TestLien::rassemblement_data()
{
    // `nbBlocs` holds the running total of sigData emissions after each piece, not the number for
    // that piece alone.
    QTest::addColumn<QList<QByteArray>>("morceaux");
    QTest::addColumn<QList<int>>("nbBlocs");
    QTest::addColumn<QList<QByteArray>>("attendus");

    // Chaque morceau attend entier à une seule notification du port.
    QTest::newRow("ligne de 16 octets")
        << QList<QByteArray> { "12;AMP;12.34;5a\n" } << QList<int> { 1 }
        << QList<QByteArray> { "12;AMP;12.34;5a\n" };
    // The first piece has no line end, so it is held back: 0 blocks, then 1 once the rest arrives.
    QTest::newRow("ligne en deux morceaux")
        << QList<QByteArray> { "12;AMP;", "12.34;5a\n" } << QList<int> { 0, 1 }
        << QList<QByteArray> { "12;AMP;12.34;5a\n" };
    // A block may carry several lines, so a receiver of sigData must split it itself.
    QTest::newRow("deux lignes d'un coup")
        << QList<QByteArray> { "1;REL;ON;50\n1;AMP;150;62\n" } << QList<int> { 1 }
        << QList<QByteArray> { "1;REL;ON;50\n1;AMP;150;62\n" };
    // The block stops at the last line end received; "1;AM" is kept and joined to the next piece.
    QTest::newRow("fin de ligne au milieu")
        << QList<QByteArray> { "1;REL;ON;50\n1;AM", "P;150;62\n" } << QList<int> { 1, 2 }
        << QList<QByteArray> { "1;REL;ON;50\n", "1;AMP;150;62\n" };
    // The length is given because a plain literal would stop at the null byte.
    QTest::newRow("octet nul dans la ligne")
        << QList<QByteArray> { QByteArray("1;TXT;a\0b;0\n", 12) } << QList<int> { 1 }
        << QList<QByteArray> { QByteArray("1;TXT;a\0b;0\n", 12) };
    // 100 octets par lecture : les lignes complètes de chaque lecture partent aussitôt.
    const QByteArray cent50 = lignes(5, 30);
    // The first 100 bytes hold three whole lines of 30, so 90 leave; the 10 left over join the
    // last 50 to make the second block of 60.
    QTest::newRow("150 octets") << QList<QByteArray> { cent50 } << QList<int> { 2 }
                                << QList<QByteArray> { cent50.left(90), cent50.mid(90) };
    const QByteArray cent95 = lignes(13, 15);
    // 195 bytes: six lines of 15 (90 bytes) fit in the first read, then 10 + 95 = 105 bytes give
    // the other seven.
    QTest::newRow("195 octets") << QList<QByteArray> { cent95 } << QList<int> { 2 }
                                << QList<QByteArray> { cent95.left(90), cent95.mid(90) };
    const QByteArray centieme = lignes(6, 25);
    // Four lines of 25 end exactly on the hundredth byte, so nothing is carried over to the second
    // read.
    QTest::newRow("fin de ligne au 100e octet")
        << QList<QByteArray> { centieme } << QList<int> { 2 }
        << QList<QByteArray> { centieme.left(100), centieme.mid(100) };
    // The line end is not counted in the limit: 1024 bytes plus '\n' still pass, as a block of
    // 1025.
    QTest::newRow("1024 octets sans fin de ligne, gardés")
        << QList<QByteArray> { QByteArray(1024, 'x'), "\n" } << QList<int> { 0, 1 }
        << QList<QByteArray> { QByteArray(1024, 'x') + '\n' };
    // One byte more and the whole line is lost; its late line end must not come out as an empty
    // line.
    QTest::newRow("1025 octets sans fin de ligne, abandonnés avec elle")
        << QList<QByteArray> { QByteArray(1025, 'x'), "\n" } << QList<int> { 0, 0 }
        << QList<QByteArray> {};
    // Dropping ends at the line end of the overlong line, so the lines before and after it are
    // both delivered.
    QTest::newRow("1025 octets et leur fin de ligne d'un coup, abandonnés")
        << QList<QByteArray> { "1;REL;ON;50\n" + QByteArray(1025, 'x') + "\n1;AMP;150;62\n" }
        << QList<int> { 2 } << QList<QByteArray> { "1;REL;ON;50\n", "1;AMP;150;62\n" };
}

void TestLien::rassemblement()
{
    QFETCH(QList<QByteArray>, morceaux);
    QFETCH(QList<int>, nbBlocs);
    QFETCH(QList<QByteArray>, attendus);

    Banc banc;
    QVERIFY(banc.ouvrir());
    QSignalSpy recus(banc.lien.get(), &Voilien::sigData);
    QSignalSpy notifications(banc.port(), &QSerialPort::readyRead);
    QVERIFY(recus.isValid() && notifications.isValid());

    for (int i = 0; i < morceaux.size(); ++i) {
        const int avant = notifications.count();
        QVERIFY(banc.lampadaire.ecrire(morceaux.at(i)));
        // The whole piece must be waiting before the event loop runs again; otherwise it could
        // arrive in several notifications and the block counts would no longer be predictable.
        QVERIFY(banc.lampadaire.attendreEnAttente(morceaux.at(i).size()));
        QTRY_VERIFY(notifications.count() > avant && banc.lampadaire.octetsEnAttente() == 0);
        // Checks the premise of the expected counts, so that a split arrival is told apart from a
        // gathering error.
        QVERIFY2(notifications.count() == avant + 1, "le morceau devait arriver d'un seul coup");
        QVERIFY2(banc.port()->bytesAvailable() == 0, "des octets sont restés non lus");
        QCOMPARE(recus.count(), nbBlocs.at(i));
    }
    QCOMPARE(blocs(recus), attendus);
}

void TestLien::ligneTropLongue_data()
{
    QTest::addColumn<QByteArray>("octets");
    QTest::addColumn<int>("taille");
    QTest::addColumn<int>("ignorees");
    QTest::addColumn<QByteArray>("recu");

    const QByteArray mesure = "1;AMP;12.5;0\n";
    // Du bruit puis une réponse sur la même ligne : elle part avec le bruit, entière.
    const QByteArray bruit = QByteArray(2000, 'x') + "1;AMP;77;0\n" + mesure;
    // 750 times "x;" makes 1500 bytes: separators do not shorten a line, only the line end does.
    const QByteArray champs = QByteArray("x;").repeated(750) + "\n" + mesure;
    // One notice is expected although no line end ever comes, so it is given when the limit is
    // passed, and not repeated for the rest of the line.
    const QByteArray sansFin = QByteArray(5000, 'x');
    // From one byte at a time up to 2048, which takes the 2024 bytes of `bruit` in one piece.
    for (const int taille : { 1, 7, 100, 1000, 2048 }) {
        const QByteArray etiquette = " par " + QByteArray::number(taille);
        QTest::newRow("bruit puis mesure" + etiquette) << bruit << taille << 1 << mesure;
        QTest::newRow("750 champs puis mesure" + etiquette) << champs << taille << 1 << mesure;
        QTest::newRow("5000 octets sans fin" + etiquette) << sansFin << taille << 1 << QByteArray();
    }
    // The count starts afresh at each line end, so two overlong lines give two notices.
    QTest::newRow("deux lignes trop longues")
        << QByteArray(1100, 'x') + '\n' + QByteArray(1100, 'y') + '\n' + mesure << 300 << 2
        << mesure;
    QTest::newRow("juste à la borne") << QByteArray(kTailleLigneMax, 'x') + '\n'
                                      << 100 << 0 << QByteArray(kTailleLigneMax, 'x') + '\n';
}

void TestLien::ligneTropLongue()
{
    QFETCH(QByteArray, octets);
    QFETCH(int, taille);
    QFETCH(int, ignorees);
    QFETCH(QByteArray, recu);

    Banc banc;
    QVERIFY(banc.ouvrir());
    QSignalSpy recus(banc.lien.get(), &Voilien::sigData);
    QVERIFY(recus.isValid());
    QSignalSpy avis(banc.lien->avis(), &AvisLien::ligneIgnoree);
    QVERIFY(avis.isValid());

    // Le lien lit chaque morceau à part : ce qui arrive ne dépend pas du découpage.
    for (int debut = 0; debut < octets.size(); debut += taille) {
        // mid() shortens the last piece: 5000 bytes by 2048 give 2048, 2048 and 904.
        const QByteArray morceau = octets.mid(debut, taille);
        QVERIFY(banc.lampadaire.ecrire(morceau));
        QVERIFY(banc.lampadaire.attendreEnAttente(morceau.size()));
        // Both the terminal and the port's own buffer must be empty, or two pieces could be read
        // together.
        QTRY_VERIFY(banc.lampadaire.octetsEnAttente() == 0 && banc.port()->bytesAvailable() == 0);
    }
    // Leaves time for a surplus notice or block, which the exact counts below would then catch.
    QTest::qWait(20);
    QCOMPARE(avis.count(), ignorees);
    // Blocks are joined because only the bytes delivered matter here, not how they were grouped.
    QCOMPARE(blocs(recus).join(), recu);
}

void TestLien::rapportsTransmis()
{
    // Banc::ouvrir() is not used, because the spy has to see the opening's own NoError. That
    // report takes index 0, so the first one after the loss is at index 1.
    Banc banc;
    banc.creer(banc.lampadaire.chemin());
    QSignalSpy rapports(banc.lien.get(), &Voilien::sigErreur);
    QVERIFY(rapports.isValid());
    QCOMPARE(banc.lien->ouvrirPort(), 1);
    QCOMPARE(codes(rapports), QList<int> { QSerialPort::NoError });

    // L'adaptateur disparaît : le lien transmet le rapport et n'agit pas de lui-même.
    banc.lampadaire.fermerMaitre();
    QTRY_VERIFY(rapports.count() > 1);
    const int code = codes(rapports).at(1);
    // Either code is accepted, since the loss may be noticed as a failed read or as a vanished
    // device.
    QVERIFY2(code == QSerialPort::ReadError || code == QSerialPort::ResourceError,
        qPrintable(QString::number(code)));
    // Closing the port after a loss is left to whoever receives sigErreur.
    QVERIFY(banc.port()->isOpen());
}

void TestLien::destruction_data()
{
    QTest::addColumn<bool>("ouvert");
    QTest::addColumn<QList<int>>("rapports");

    QTest::newRow("port ouvert") << true << QList<int> {};
    // Closing a port that is not open makes QSerialPort report NotOpenError, and the link still
    // passes it on while being destroyed.
    QTest::newRow("port jamais ouvert") << false << QList<int> { QSerialPort::NotOpenError };
}

void TestLien::destruction()
{
    QFETCH(bool, ouvert);
    QFETCH(QList<int>, rapports);

    Banc banc;
    if (ouvert) {
        QVERIFY(banc.ouvrir());
    } else {
        banc.creer(banc.lampadaire.chemin());
    }
    QSignalSpy recus(banc.lien.get(), &Voilien::sigData);
    QSignalSpy erreurs(banc.lien.get(), &Voilien::sigErreur);
    QVERIFY(recus.isValid() && erreurs.isValid());
    if (ouvert) {
        // Une ligne commencée reste en cours de rassemblement.
        QVERIFY(banc.lampadaire.ecrire("1;AM"));
        QVERIFY(banc.lampadaire.attendreEnAttente(4));
        QTRY_VERIFY(banc.lampadaire.octetsEnAttente() == 0);
        // The four bytes have left the port, so the link alone holds them when it is destroyed.
        QCOMPARE(banc.port()->bytesAvailable(), 0);
    }
    // Only the reports caused by the destruction are to be counted.
    erreurs.clear();

    CaptureTraces traces;
    banc.lien.reset();
    QVERIFY(traces.messages().contains("Voilien::m_Sp est détruit"));
    // The unfinished "1;AM" is dropped, not sent as a last block.
    QCOMPARE(recus.count(), 0);
    QCOMPARE(codes(erreurs), rapports);
    // The link deletes the port itself, although `parent` is the port's Qt parent and is still
    // alive.
    QCOMPARE(banc.parent.findChildren<QSerialPort *>().size(), 0);

    // Le port fermé rend son verrou : un nouveau lien peut le prendre.
    QVERIFY(banc.ouvrir());
}

// The generated main() creates the application object that event processing depends on, then runs
// the slots. The moc file is included below because the Q_OBJECT class is defined in this source
// and must be visible first.
QTEST_MAIN(TestLien)
#include "tst_lien.moc"
