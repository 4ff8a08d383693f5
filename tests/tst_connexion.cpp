// La connexion par la vraie fenêtre, sur de vrais pseudo-terminaux : états des contrôles,
// trames envoyées octet par octet, journal des erreurs du port et départ de l'appareil.

#include "mainwindow.h"

#include "limites.h"

#include "attente.h"
#include "capturetraces.h"
#include "console.h"
#include "panneecriture.h"
#include "processus.h"
#include "pseudoterminal.h"
#include "tempsprocesseur.h"
#include "tramesattendues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSerialPort>
#include <QSlider>
#include <QSpinBox>
#include <QSysInfo>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Vide si `ligne` est l'horodatage courant suivi de `message`, sinon ce qui ne va pas.
QString ecartHorodatee(const QString &ligne, const QString &message)
{
    static const QRegularExpression motif(R"(^(\d{2}/\d{2}/\d{4} \d{2}:\d{2}:\d{2}) : (.*)$)");
    const QRegularExpressionMatch m = motif.match(ligne);
    if (!m.hasMatch())
        return "sans horodatage : " + ligne;
    if (m.captured(2) != message)
        return QString("« %1 » au lieu de « %2 »").arg(m.captured(2), message);
    const QDateTime quand = QDateTime::fromString(m.captured(1), "dd/MM/yyyy hh:mm:ss");
    if (!quand.isValid() || qAbs(quand.secsTo(QDateTime::currentDateTime())) > 10)
        return "horodatage faux : " + m.captured(1);
    return QString();
}

#define VERIFIER_LIGNE(ligne, message)                                                             \
    do {                                                                                           \
        const QString ecart = ecartHorodatee(ligne, message);                                      \
        QVERIFY2(ecart.isEmpty(), qPrintable(ecart));                                              \
    } while (false)

// Le processeur que le processus a pris depuis la création de l'objet, en part du temps
// écoulé : près de 1 pour une boucle d'événements qui tourne à vide.
class PartProcesseur
{
public:
    PartProcesseur() : mDebut(tempsProcesseur()) { mMur.start(); }
    double part() const { return processeur() / ecoule(); }
    QString texte() const
    {
        return QString("%1 s de processeur en %2 s").arg(processeur()).arg(ecoule());
    }

private:
    double processeur() const { return tempsProcesseur() - mDebut; }
    double ecoule() const { return mMur.elapsed() / 1000.0; }

    const double mDebut;
    QElapsedTimer mMur;
};

// La même part pendant que la boucle d'événements tourne `ms`.
double partProcesseur(int ms)
{
    const PartProcesseur mesure;
    QTest::qWait(ms);
    return mesure.part();
}

// Note, dans l'ordre, chaque contrôle activé (+) ou désactivé (-).
class Activations : public QObject
{
public:
    QStringList changements;

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override
    {
        if (evenement->type() == QEvent::EnabledChange)
            changements.append(QString(static_cast<QWidget *>(objet)->isEnabled() ? "+" : "-")
                + objet->objectName());
        return false;
    }
};

// Connecte la console à une ligne qu'un second écrivain a d'abord remplie : ce que le noyau en
// tient varie d'une version à l'autre (4 ko, 20 ko…), les trames arrivent toujours sur une ligne
// pleine. `remplis` : les octets de remplissage, que le lampadaire lira avant les trames.
void connecterLignePleine(Console &console, PseudoTerminal &lampadaire, int &remplis)
{
    const int remplisseur =
        ::open(lampadaire.chemin().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(remplisseur >= 0);
    QVERIFY(console.connecter(lampadaire));
    remplis = remplirLigne(remplisseur);
    const int cause = errno;
    ::close(remplisseur);
    QVERIFY2(remplis > 0, std::strerror(cause));
}

// Un fichier de verrou UUCP du test, retiré à la fin quoi qu'il arrive : resté, il refuserait le
// pseudo-terminal de ce numéro aux tests qui suivent.
struct FichierVerrou
{
    QString chemin;
    ~FichierVerrou() { QFile::remove(chemin); }
};

// Ce qu'est un fichier sur le disque : inode, propriétaire, date de modification et contenu.
QString empreinte(const QString &chemin)
{
    struct stat info;
    if (::stat(QFile::encodeName(chemin).constData(), &info) != 0)
        return "absent";
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        return "illisible";
    return QString("inode %1, propriétaire %2, modifié à %3, contenu %4")
        .arg(info.st_ino)
        .arg(info.st_uid)
        .arg(info.st_mtim.tv_sec)
        .arg(QString::fromLatin1(fichier.readAll().toHex()));
}

// Un programme qui tient la ligne depuis une heure : Qt tiendrait aussi son verrou pour périmé à
// son âge.
bool vieillir(const QString &chemin)
{
    const timespec ilYaUneHeure { std::time(nullptr) - 3600, 0 };
    const timespec dates[2] = { ilYaUneHeure, ilYaUneHeure };
    return ::utimensat(AT_FDCWD, QFile::encodeName(chemin).constData(), dates, 0) == 0;
}

const QString kDeconnecte = "Connecter commandes=000000000 ports=11 liens=0";
const QString kConnecte = "Déconnecter commandes=111111111 ports=00 liens=1";

} // namespace

class TestConnexion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connexionDeconnexion();
    void tentativeManquee_data();
    void tentativeManquee();
    void portRefuse_data();
    void portRefuse();
    void trames_data();
    void trames();
    void ecritureCourte();
    void sansLien_data();
    void sansLien();
    void journalErreurs_data();
    void journalErreurs();
    void erreurConnecte_data();
    void erreurConnecte();
    void appareilRetire();
    void ligneTropLongue_data();
    void ligneTropLongue();
    void echecEcriture_data();
    void echecEcriture();
    void lignePleine();
    void deconnexionLignePleine();
    void ligneRefuseUnMoment_data();
    void ligneRefuseUnMoment();
    void octetsDAvant_data();
    void octetsDAvant();
    void reponseCoupee_data();
    void reponseCoupee();
    void verrouPartage();
    void verrouUucp_data();
    void verrouUucp();
    void verrouPerime();
    void balisesLitterales();
    void journalSuitLaFin();
    void destructionFenetre_data();
    void destructionFenetre();
};

void TestConnexion::initTestCase()
{
    qRegisterMetaType<QSerialPort::SerialPortError>();
}

void TestConnexion::connexionDeconnexion()
{
    PseudoTerminal lampadaire;
    QVERIFY(lampadaire.estValide());
    Console console;
    QCOMPARE(console.etat(), kDeconnecte);
    QVERIFY(console.journal().isEmpty());

    Activations activations;
    for (const char *nom : kCommandes)
        console.controle<QWidget>(nom)->installEventFilter(&activations);
    for (const char *nom : kControlesPort)
        console.controle<QWidget>(nom)->installEventFilter(&activations);
    QStringList allumes, eteints;
    for (const char *nom : kCommandes) {
        allumes << QString("+") + nom;
        eteints << QString("-") + nom;
    }

    CaptureTraces traces;
    QVERIFY(console.connecter(lampadaire));
    QCOMPARE(console.etat(), kConnecte);
    QVERIFY(traces.messages().contains("Port ouvert"));
    QCOMPARE(
        activations.changements, allumes + QStringList({ "-cbPorts", "-pbRaffraichirListePorts" }));
    // L'ouverture réussie rapporte NoError, une seule fois.
    QCOMPARE(console.journal().size(), 1);
    VERIFIER_LIGNE(console.journal().at(0), "Le port " + lampadaire.nom() + " est ouvert");

    // Le lien ouvert porte les trames jusqu'au lampadaire.
    console.controle<QPushButton>("pbRaffraichirMesures")->click();
    QCOMPARE(lampadaire.lireLignes(1), QList<QByteArray> { "1;AMP;0;66\n" });

    activations.changements.clear();
    traces.vider();
    console.appuyer();
    QCOMPARE(console.etat(), kDeconnecte);
    QCOMPARE(
        activations.changements, eteints + QStringList({ "+cbPorts", "+pbRaffraichirListePorts" }));
    QVERIFY(traces.messages().contains("Voilien::m_Sp est détruit"));
    const QStringList journal = console.journal();
    QCOMPARE(journal.mid(1, 2), (QStringList { "Transmis :", "1;AMP;0;66" }));
    QCOMPARE(journal.size(), 4);
    VERIFIER_LIGNE(journal.at(3), "Le port " + lampadaire.nom() + " est fermé");

    // Plus rien ne part : les commandes sont éteintes.
    console.controle<QPushButton>("pbRaffraichirMesures")->click();
    QCOMPARE(lampadaire.lire(1, 100), QByteArray());
    QTest::qWait(50);
    QCOMPARE(console.journal().size(), 4);
}

void TestConnexion::tentativeManquee_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("appareil absent")
        << portAbsent()
        << QStringList { "Le port %1 n'est pas présent sur le système",
               "Le port %1 est ouvert mais l'opération ne peut être exécutée" };
    // "/dev/" seul est un répertoire : Qt le rapporte comme erreur inconnue.
    QTest::newRow("liste vide") << QString()
                                << QStringList {
                                       "Erreur voie série !",
                                       "Le port  est ouvert mais l'opération ne peut être exécutée",
                                   };
}

void TestConnexion::tentativeManquee()
{
    QFETCH(QString, nom);
    QFETCH(QStringList, messages);

    Console console;
    QComboBox *ports = console.controle<QComboBox>("cbPorts");
    ports->clear();
    if (!nom.isEmpty())
        console.choisirPort(nom);

    CaptureTraces traces;
    console.appuyer();
    // Le lien manqué est rendu tout de suite, sans ligne de plus au journal.
    QCOMPARE(console.etat(), kDeconnecte);
    QVERIFY(traces.messages().contains("Le Port n'est pas ouvert !"));
    QVERIFY(traces.messages().contains("Voilien::m_Sp est détruit"));
    QTest::qWait(50);
    const QStringList journal = console.journal();
    QCOMPARE(journal.size(), messages.size());
    for (int i = 0; i < messages.size(); ++i)
        VERIFIER_LIGNE(journal.at(i), QString(messages.at(i)).replace("%1", nom));

    // Une seconde tentative sur un port présent réussit.
    PseudoTerminal lampadaire;
    QVERIFY(console.connecter(lampadaire));
    QCOMPARE(console.etat(), kConnecte);
    QCOMPARE(console.journal().size(), messages.size() + 1);
    VERIFIER_LIGNE(console.journal().last(), "Le port " + lampadaire.nom() + " est ouvert");
    console.controle<QPushButton>("pbRaffraichirMesures")->click();
    QCOMPARE(lampadaire.lireLignes(1), QList<QByteArray> { "1;AMP;0;66\n" });
}

// Une ligne que l'autre côté tient : la console refusée le dit en deux lignes, ne se dit jamais
// « ouverte », et ne dérange pas qui la tient. Une ligne de la table par façon de la tenir :
// comment l'autre côté la prend, ce qu'il en garde après le refus, et si la console la prend
// une fois qu'il l'a lâchée.
void TestConnexion::portRefuse_data()
{
    QTest::addColumn<QString>("tenue");

    // Qt refuse un appareil qu'un autre lien tient déjà par son fichier de verrou.
    QTest::newRow("tenu par une autre console") << "console";
    // Un esclave de pseudo-terminal (0620, root) est fermé à un utilisateur sans droits.
    QTest::newRow("utilisateur sans droits") << "droits";
    // Un programme la tient à 115200 bauds, exclusive et sous flock : la console n'y change
    // rien. En root, elle aurait pu l'ouvrir malgré l'exclusivité ; sinon son ouverture même
    // est refusée.
    QTest::newRow("tenu exclusif par un programme") << "exclusif";
    // Le verrou que prennent picocom et les autres outils série, tenu par un autre processus :
    // refusé comme un port que Qt trouve verrouillé.
    QTest::newRow("verrou d'un outil série") << "flock";
}

void TestConnexion::portRefuse()
{
    QFETCH(QString, tenue);

    PseudoTerminal lampadaire;
    QVERIFY(lampadaire.estValide());
    const QByteArray chemin = lampadaire.chemin().toLocal8Bit();
    std::unique_ptr<Console> autre;
    int tenant = -1;
    termios reglage {};
    QProcess outil;
    const auto lacher = [&] {
        if (tenant >= 0) {
            ::ioctl(tenant, TIOCNXCL);
            ::close(tenant);
            tenant = -1;
        }
        if (outil.state() != QProcess::NotRunning) {
            outil.kill();
            outil.waitForFinished(5000);
        }
    };
    const auto toujours = qScopeGuard(lacher);

    // L'autre côté prend la ligne.
    if (tenue == "console") {
        autre = std::make_unique<Console>();
        QVERIFY(autre->connecter(lampadaire));
    } else if (tenue == "droits") {
        if (geteuid() != 0)
            QSKIP("il faut être root pour emprunter une identité sans droits");
    } else if (tenue == "exclusif") {
        tenant = ::open(chemin.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(tenant >= 0);
        QCOMPARE(tcgetattr(tenant, &reglage), 0);
        cfsetspeed(&reglage, B115200);
        reglage.c_cflag |= CSTOPB | PARENB;
        QCOMPARE(tcsetattr(tenant, TCSANOW, &reglage), 0);
        QCOMPARE(tcgetattr(tenant, &reglage), 0);
        QCOMPARE(::ioctl(tenant, TIOCEXCL), 0);
        QCOMPARE(::flock(tenant, LOCK_EX | LOCK_NB), 0);
    } else if (tenue == "flock") {
        outil.start("flock",
            { "--exclusive", "--nonblock", "--no-fork", lampadaire.chemin(), "--command",
                "echo pris; exec sleep 30" });
        QVERIFY(outil.waitForStarted(5000));
        QVERIFY(outil.waitForReadyRead(5000));
        QCOMPARE(outil.readAllStandardOutput(), QByteArray("pris\n"));
    } else {
        QFAIL(qPrintable("façon de tenir la ligne inconnue : " + tenue));
    }

    Console console;
    console.choisirPort(lampadaire.nom());
    if (tenue == "droits")
        QCOMPARE(seteuid(65534), 0);
    console.appuyer();
    if (tenue == "droits")
        QCOMPARE(seteuid(0), 0);

    QCOMPARE(console.etat(), kDeconnecte);
    const QStringList journal = console.journal();
    // Une ouverture manquée ne se dit jamais « ouverte ».
    QCOMPARE(journal.size(), 2);
    VERIFIER_LIGNE(
        journal.at(0), "Permissions d'accéder au port " + lampadaire.nom() + " non accordées");
    VERIFIER_LIGNE(journal.at(1),
        "Le port " + lampadaire.nom() + " est ouvert mais l'opération ne peut être exécutée");

    // Ce que l'autre côté en garde.
    if (tenue == "console") {
        // La console qui tient le port n'en souffre pas.
        autre->controle<QPushButton>("pbRaffraichirMesures")->click();
        QCOMPARE(lampadaire.lireLignes(1), QList<QByteArray> { "1;AMP;0;66\n" });
        QCOMPARE(autre->journal().size(), 3);
    } else if (tenue == "exclusif") {
        termios apres {};
        QCOMPARE(tcgetattr(tenant, &apres), 0);
        QCOMPARE(cfgetispeed(&apres), speed_t(B115200));
        QCOMPARE(cfgetospeed(&apres), speed_t(B115200));
        QCOMPARE(apres.c_cflag, reglage.c_cflag);
        QCOMPARE(apres.c_iflag, reglage.c_iflag);
        QCOMPARE(apres.c_oflag, reglage.c_oflag);
        QCOMPARE(apres.c_lflag, reglage.c_lflag);
        QVERIFY(std::memcmp(apres.c_cc, reglage.c_cc, sizeof apres.c_cc) == 0);
        const int exclusive = exclusivite(tenant);
        if (exclusive >= 0)
            QCOMPARE(exclusive, 1);
        // Une seconde ouverture : refusée à un compte ordinaire ; root passe et lit
        // l'exclusivité.
        const int seconde = ::open(chemin.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (geteuid() != 0) {
            QCOMPARE(seconde, -1);
            QCOMPARE(errno, EBUSY);
        } else {
            QVERIFY(seconde >= 0);
            const int encore = exclusivite(seconde);
            ::close(seconde);
            if (encore >= 0)
                QCOMPARE(encore, 1);
        }
    }

    // Le programme parti, le verrou libéré, la console prend la ligne.
    if (tenue == "exclusif" || tenue == "flock") {
        lacher();
        QVERIFY(console.connecter(lampadaire));
    }
}

void TestConnexion::trames_data()
{
    QTest::addColumn<int>("adresse");
    QTest::addColumn<bool>("diffusion");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("offset");
    QTest::addColumn<QList<QByteArray>>("attendues");

    QTest::newRow("mesure de la lampe 1")
        << 1 << false << "mesure" << QString() << QList<QByteArray> { "1;AMP;0;66\n" };
    QTest::newRow("relais à toutes les lampes")
        << 1 << true << "relais" << QString()
        << QList<QByteArray> { "0;REL;ON;51\n", "0;AMP;0;67\n" };
    QTest::newRow("somme avec une lettre") << 1 << false << "offset"
                                           << "28" << QList<QByteArray> { "1;OFS;28;5a\n" };
    // Ce qui suit le nombre dans le champ ne part pas : la trame reste en ASCII.
    QTest::newRow("espace insécable après le décalage")
        << 10 << false << "offset" << QString::fromUtf8("30\u00a0")
        << QList<QByteArray> { "10;OFS;30;63\n" };
}

void TestConnexion::trames()
{
    QFETCH(int, adresse);
    QFETCH(bool, diffusion);
    QFETCH(QString, action);
    QFETCH(QString, offset);
    QFETCH(QList<QByteArray>, attendues);

    for (const QByteArray &trame : attendues)
        QCOMPARE(trame, avecSomme(trame.left(trame.lastIndexOf(';') + 1)));

    PseudoTerminal lampadaire;
    Console console;
    console.controle<QSpinBox>("sbAdresse")->setValue(adresse);
    console.controle<QCheckBox>("cbDiffusion")->setChecked(diffusion);
    QVERIFY(console.connecter(lampadaire));

    CaptureTraces traces;
    if (action == "mesure") {
        console.controle<QPushButton>("pbRaffraichirMesures")->click();
    } else if (action == "relais") {
        console.controle<QCheckBox>("cbRelais")->setChecked(true);
    } else {
        console.controle<QLineEdit>("leOffset")->setText(offset);
        console.controle<QPushButton>("pbOffset")->click();
    }

    QCOMPARE(lampadaire.lireLignes(attendues.size()), attendues);
    QCOMPARE(lampadaire.lire(1, 100), QByteArray());

    QStringList echo;
    for (const QByteArray &trame : attendues)
        echo << "Transmis :" << QString::fromUtf8(trame.left(trame.size() - 1));
    QCOMPARE(console.journal().mid(1), echo);

    // Une trace par trame, la somme vue comme un caractère et non comme un nombre.
    QStringList sommes;
    for (const QString &trace : traces.messages())
        if (trace.startsWith("Checksum = "))
            sommes << trace;
    QCOMPARE(sommes.size(), attendues.size());
    for (int i = 0; i < attendues.size(); ++i) {
        const QByteArray &trame = attendues.at(i);
        const QByteArray texte = trame.mid(trame.lastIndexOf(';') + 1).chopped(1);
        const int valeur = texte.toInt(nullptr, 16);
        if (valeur >= 0x20 && valeur < 0x7f)
            QVERIFY2(sommes.at(i).endsWith(QChar(valeur))
                    && !sommes.at(i).contains(QString::number(valeur)),
                qPrintable(sommes.at(i)));
    }
}

void TestConnexion::ecritureCourte()
{
    PseudoTerminal lampadaire;
    Console console;
    QVERIFY(console.connecter(lampadaire));
    QSerialPort *port = console.fenetre.findChild<QSerialPort *>();
    QVERIFY(port);
    port->close();

    console.controle<QPushButton>("pbRaffraichirMesures")->click();
    QCOMPARE(lampadaire.lire(1, 200), QByteArray());
    QCOMPARE(console.journal().size(), 1);

    // Ce que le port signale en se fermant va au journal, avant la ligne de fermeture.
    console.appuyer();
    QCOMPARE(console.etat(), kDeconnecte);
    QCOMPARE(console.journal().size(), 3);
    VERIFIER_LIGNE(console.journal().at(1),
        "Le port " + lampadaire.nom() + " est ouvert mais l'opération ne peut être exécutée");
    VERIFIER_LIGNE(console.journal().at(2), "Le port " + lampadaire.nom() + " est fermé");
}

void TestConnexion::sansLien_data()
{
    QTest::addColumn<QString>("avant");

    QTest::newRow("au départ") << "rien";
    QTest::newRow("après une tentative manquée") << "echec";
    QTest::newRow("après une déconnexion") << "deconnexion";
}

void TestConnexion::sansLien()
{
    QFETCH(QString, avant);

    PseudoTerminal lampadaire;
    Console console;
    if (avant == "echec") {
        console.choisirPort(portAbsent());
        console.appuyer();
    } else if (avant == "deconnexion") {
        QVERIFY(console.connecter(lampadaire));
        console.appuyer();
    }
    QCOMPARE(console.etat(), kDeconnecte);
    const int lignes = console.journal().size();

    // Aucune commande ne mène à une trame, même appelée sans passer par son contrôle.
    QVERIFY(QMetaObject::invokeMethod(&console.fenetre, "on_pbRaffraichirMesures_clicked"));
    QVERIFY(QMetaObject::invokeMethod(&console.fenetre, "on_cbRelais_stateChanged", Q_ARG(int, 2)));
    QVERIFY(QMetaObject::invokeMethod(&console.fenetre, "on_pbOffset_clicked"));
    QCOMPARE(lampadaire.lire(1, 100), QByteArray());
    QCOMPARE(console.journal().size(), lignes);
}

void TestConnexion::journalErreurs_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    const QString commun = "Erreur voie série !";
    const struct
    {
        int code;
        const char *modele;
    } table[] = {
        { 0, "Le port %1 est ouvert" },
        { 1, "Le port %1 n'est pas présent sur le système" },
        { 2, "Permissions d'accéder au port %1 non accordées" },
        { 3, "Errur lors de l'ouvertur du port %1" },
        { 4, nullptr },
        { 5, nullptr },
        { 6, nullptr },
        { 7, "Impossible d'écrire sur le port %1" },
        { 8, "Impossible de lire le port %1" },
        { 9, "Le port %1 est indisponible. Il a été retiré du système" },
        { 10, nullptr },
        { 11, nullptr },
        { 12, nullptr },
        { 13, "Le port %1 est ouvert mais l'opération ne peut être exécutée" },
        // Sans énumérateur mais dans la plage du type : toute autre valeur serait un
        // comportement indéfini avant même d'entrer dans la console.
        { 14, nullptr },
        { 15, nullptr },
    };
    for (const auto &ligne : table) {
        const QString modele = ligne.modele ? QString::fromUtf8(ligne.modele) : commun;
        QTest::addRow("code %d, ttyUSB0", ligne.code)
            << "ttyUSB0" << ligne.code << (ligne.modele ? modele.arg("ttyUSB0") : commun);
        if (ligne.modele)
            QTest::addRow("code %d, liste vide", ligne.code)
                << QString() << ligne.code << modele.arg(QString());
    }
    // Le nom vient de la liste : il s'affiche tel quel, balises comprises.
    QTest::newRow("nom balisé") << "<b>ttyUSB0</b>" << 1
                                << "Le port <b>ttyUSB0</b> n'est pas présent sur le système";
}

void TestConnexion::journalErreurs()
{
    QFETCH(QString, nom);
    QFETCH(int, code);
    QFETCH(QString, message);

    Console console;
    console.controle<QComboBox>("cbPorts")->clear();
    if (!nom.isEmpty())
        console.choisirPort(nom);

    CaptureTraces traces;
    QVERIFY(QMetaObject::invokeMethod(&console.fenetre, "on_erreur", Qt::DirectConnection,
        Q_ARG(QSerialPort::SerialPortError, static_cast<QSerialPort::SerialPortError>(code))));
    QCOMPARE(console.journal().size(), 1);
    VERIFIER_LIGNE(console.journal().at(0), message);
    QVERIFY(!console.controle<QTextEdit>("teDebug")->toHtml().contains("<b>"));
    QCOMPARE(traces.messages().size(), 1);
    QVERIFY2(traces.messages().first().startsWith("Serial Port : "),
        qPrintable(traces.messages().first()));

    // Déconnecté, aucun rapport ne fait rien d'autre.
    QTest::qWait(20);
    QCOMPARE(console.journal().size(), 1);
    QCOMPARE(console.etat(), kDeconnecte);
}

void TestConnexion::erreurConnecte_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("modele");
    QTest::addColumn<bool>("deconnecte");

    QTest::newRow("ressource perdue")
        << int(QSerialPort::ResourceError)
        << "Le port %1 est indisponible. Il a été retiré du système" << true;
    QTest::newRow("lecture impossible")
        << int(QSerialPort::ReadError) << "Impossible de lire le port %1" << true;
    QTest::newRow("écriture impossible")
        << int(QSerialPort::WriteError) << "Impossible d'écrire sur le port %1" << true;
    QTest::newRow("erreur de trame")
        << int(QSerialPort::FramingError) << "Erreur voie série !" << false;
}

void TestConnexion::erreurConnecte()
{
    QFETCH(int, code);
    QFETCH(QString, modele);
    QFETCH(bool, deconnecte);

    PseudoTerminal lampadaire;
    Console console;
    QVERIFY(console.connecter(lampadaire));
    const QString nom = lampadaire.nom();

    // Le rapport suit le vrai chemin : le port, le lien, puis la fenêtre ; deux fois de suite,
    // comme un appareil perdu qui se répète.
    QSerialPort *port = console.fenetre.findChild<QSerialPort *>();
    QVERIFY(port);
    const auto signaler = [port, code] {
        return QMetaObject::invokeMethod(port, "errorOccurred", Qt::DirectConnection,
            Q_ARG(QSerialPort::SerialPortError, static_cast<QSerialPort::SerialPortError>(code)));
    };
    QVERIFY(signaler());
    // Le lien n'est jamais détruit pendant que son propre signal est en cours.
    QCOMPARE(console.nbLiens(), 1);
    QVERIFY(signaler());
    const QString message = modele.contains("%1") ? modele.arg(nom) : modele;
    QStringList journal = console.journal();
    QCOMPARE(journal.size(), deconnecte ? 2 : 3);
    for (int i = 1; i < journal.size(); ++i)
        VERIFIER_LIGNE(journal.at(i), message);

    if (deconnecte) {
        QTRY_COMPARE_WITH_TIMEOUT(console.etat(), kDeconnecte, 1000);
        QCOMPARE(console.journal().size(), 3);
        VERIFIER_LIGNE(console.journal().at(2), "Le port " + nom + " est fermé");
        // Le port est rendu : l'opérateur peut se reconnecter aussitôt.
        QVERIFY(console.connecter(lampadaire));
    } else {
        QTest::qWait(50);
        QCOMPARE(console.etat(), kConnecte);
        QCOMPARE(console.journal().size(), 3);
    }
}

void TestConnexion::ligneTropLongue_data()
{
    QTest::addColumn<int>("taille");

    for (const int taille : { 1, 100, 2048 })
        QTest::newRow(qPrintable(QString("morceaux de %1").arg(taille))) << taille;
}

void TestConnexion::ligneTropLongue()
{
    QFETCH(int, taille);

    PseudoTerminal lampadaire;
    Console console;
    QVERIFY(console.connecter(lampadaire));
    // Une réponse, du bruit sans fin de ligne qui avale la mesure collée à lui, puis une mesure.
    const QByteArray octets =
        "1;REL;ON;50\n" + QByteArray(2000, 'x') + "1;AMP;77;0\n" + "1;AMP;12.5;0\n";
    QVERIFY(lampadaire.livrerParMorceaux(octets, taille));
    QTRY_COMPARE(console.journal().size(), 6);
    QTest::qWait(20);

    const QStringList journal = console.journal();
    QCOMPARE(journal.size(), 6);
    QCOMPARE(journal.mid(1, 2), QStringList({ "Reçu :", "1;REL;ON;50" }));
    VERIFIER_LIGNE(journal.at(3), "Ligne reçue de plus de 1024 octets ignorée (bruit radio ?)");
    QCOMPARE(journal.mid(4), QStringList({ "Reçu :", "1;AMP;12.5;0" }));
    QCOMPARE(console.courant(), QStringLiteral("12.50 mA"));
}

void TestConnexion::echecEcriture_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("modele");
    QTest::addColumn<bool>("enAttente");

    // ENODEV : un adaptateur USB débranché, avant son raccrochage.
    QTest::newRow("ENODEV") << ENODEV << "Impossible d'écrire sur le port %1" << false;
    QTest::newRow("EINVAL") << EINVAL << "Impossible d'écrire sur le port %1" << false;
    QTest::newRow("ENOSPC") << ENOSPC << "Impossible d'écrire sur le port %1" << false;
    QTest::newRow("ENXIO") << ENXIO << "Impossible d'écrire sur le port %1" << false;
    QTest::newRow("EIO") << EIO << "Le port %1 est indisponible. Il a été retiré du système"
                         << false;
    // La ligne bloquée refuse ensuite : les trames notées « Transmis : » qui attendaient sont
    // perdues, et le journal en dit le compte.
    QTest::newRow("EIO, des trames en attente")
        << EIO << "Le port %1 est indisponible. Il a été retiré du système" << true;
    QTest::newRow("ENODEV, des trames en attente")
        << ENODEV << "Impossible d'écrire sur le port %1" << true;
}

void TestConnexion::echecEcriture()
{
    QFETCH(int, code);
    QFETCH(QString, modele);
    QFETCH(bool, enAttente);

    PseudoTerminal lampadaire;
    Console console;
    int remplis = 0;
    if (enAttente) {
        connecterLignePleine(console, lampadaire, remplis);
        if (QTest::currentTestFailed())
            return;
    } else {
        QVERIFY(console.connecter(lampadaire));
    }
    const QString nom = lampadaire.nom();
    QSerialPort *port = console.fenetre.findChild<QSerialPort *>();
    QVERIFY(port && port->handle() >= 0);

    // Sous la borne : toutes notées « Transmis : », toutes en attente derrière la ligne pleine.
    constexpr int kNbEnAttente = 100;
    QByteArray notees;
    for (int i = 0; enAttente && i < kNbEnAttente; ++i) {
        console.controle<QSpinBox>("sbAdresse")->setValue(1 + i % 100);
        console.cliquer("pbRaffraichirMesures");
    }
    for (const QString &trame : console.transmis())
        notees += trame.toUtf8() + '\n';
    QCOMPARE(console.transmis().size(), enAttente ? kNbEnAttente : 0);

    gErrnoPanne = code;
    gEchecsRestants = -1;
    gDescripteurEnPanne = port->handle();
    const PartProcesseur mesure;
    if (enAttente) {
        // Le lampadaire lit de nouveau : la ligne libre, la console écrit et l'appareil refuse.
        QCOMPARE(lampadaire.lire(remplis, 5000).size(), remplis);
    } else {
        console.controle<QPushButton>("pbRaffraichirMesures")->click();
    }
    // Qt retenterait l'écriture à chaque notification : la console la note une fois et se
    // déconnecte, comme d'un adaptateur retiré.
    QTRY_COMPARE_WITH_TIMEOUT(console.etat(), kDeconnecte, 5000);
    gDescripteurEnPanne = -1;
    QTest::qWait(1000);
    QVERIFY2(mesure.part() < 0.5, qPrintable(mesure.texte()));
    // Ce qui est arrivé est le début de ce qui était noté, et rien d'autre.
    const QByteArray arrives = lampadaire.lire(notees.size() + 1, 200);
    QVERIFY2(notees.startsWith(arrives), arrives.constData());

    // La trame que l'appareil refuse sur-le-champ n'est pas notée « Transmis : ».
    QCOMPARE(console.transmis().size(), enAttente ? kNbEnAttente : 0);
    const QStringList journal = console.journal();
    QCOMPARE(journal.size(), 1 + 2 * console.transmis().size() + (enAttente ? 3 : 2));
    VERIFIER_LIGNE(journal.at(0), "Le port " + nom + " est ouvert");
    const int suite = 1 + 2 * console.transmis().size();
    VERIFIER_LIGNE(journal.at(suite), modele.arg(nom));
    if (enAttente)
        VERIFIER_LIGNE(journal.at(suite + 1),
            QString("%1 octets qui attendaient de partir sur le port %2 sont abandonnés")
                .arg(notees.size() - arrives.size())
                .arg(nom));
    VERIFIER_LIGNE(journal.last(), "Le port " + nom + " est fermé");
    QCOMPARE(lampadaire.lire(1, 100), QByteArray());
    // Le port est rendu : l'opérateur peut se reconnecter aussitôt.
    QVERIFY(console.connecter(lampadaire));
}

// L'autre bout cesse de lire : ce qui tient sous la borne attend dans le lien et part, dans
// l'ordre, quand il reprend ; chaque ordre de plus est refusé et le journal le dit, sans
// « Transmis : ». La console reste connectée et ne tourne pas à vide en attendant.
void TestConnexion::lignePleine()
{
    PseudoTerminal lampadaire;
    Console console;
    int remplis = 0;
    connecterLignePleine(console, lampadaire, remplis);
    if (QTest::currentTestFailed())
        return;
    const QString nom = lampadaire.nom();

    // Mille trames toutes différentes, pour en voir l'ordre : bien plus que la borne n'en tient.
    QList<QByteArray> trames;
    for (int i = 0; i < 1000; ++i) {
        const int adresse = 1 + i % 100;
        const int maximum = 20 + i / 100;
        console.controle<QSpinBox>("sbAdresse")->setValue(adresse);
        console.controle<QSlider>("slMax")->setValue(maximum);
        console.cliquer("pbMax");
        trames.append(
            avecSomme(QByteArray::number(adresse) + ";MAX;" + QByteArray::number(maximum) + ";"));
    }
    QCOMPARE(console.etat(), kConnecte);
    const double part = partProcesseur(500);
    QVERIFY2(part < 0.5, qPrintable(QString("%1 du processeur en attendant la ligne").arg(part)));

    // Chaque ordre, dans l'ordre des clics : noté « Transmis : » ou refusé, jamais les deux.
    const QStringList journal = console.journal();
    QList<QByteArray> transmises;
    int enAttente = 0;
    int ligne = 1;
    for (const QByteArray &trame : qAsConst(trames)) {
        const QString texte = QString::fromUtf8(trame.chopped(1));
        QVERIFY2(ligne < journal.size(), qPrintable(texte));
        if (journal.at(ligne) == "Transmis :") {
            QCOMPARE(journal.at(ligne + 1), texte);
            transmises.append(trame);
            enAttente += trame.size();
            ligne += 2;
        } else {
            VERIFIER_LIGNE(journal.at(ligne),
                QString("Ligne saturée sur le port %1 : l'ordre %2 n'est pas parti")
                    .arg(nom, texte));
            ++ligne;
        }
    }
    QCOMPARE(ligne, journal.size());
    // Ce qui attend tient sous la borne, à une trame près ; le reste est refusé.
    QVERIFY2(enAttente <= kAttenteEcritureMax + remplis && enAttente > kAttenteEcritureMax / 2,
        qPrintable(QString::number(enAttente)));
    QVERIFY(transmises.size() < 500);

    // Le lampadaire reprend : ce qui a été noté arrive, une fois, dans l'ordre, et rien d'autre.
    QCOMPARE(lampadaire.lire(remplis, 20000).size(), remplis);
    QCOMPARE(lampadaire.lireLignes(transmises.size(), 20000), transmises);
    QCOMPARE(lampadaire.lire(1, 100), QByteArray());
    QCOMPARE(console.etat(), kConnecte);
    QCOMPARE(console.journal().size(), journal.size());

    // La ligne vidée, la trame suivante part aussitôt.
    console.controle<QSpinBox>("sbAdresse")->setValue(1);
    console.cliquer("pbRaffraichirMesures");
    QCOMPARE(lampadaire.lireLignes(1), QList<QByteArray> { "1;AMP;0;66\n" });
    QCOMPARE(console.transmis().last(), QStringLiteral("1;AMP;0;66"));
}

// Déconnectée pendant que des trames attendent la ligne : elles ne partiront pas, et le journal
// le dit avant la ligne de fermeture.
void TestConnexion::deconnexionLignePleine()
{
    PseudoTerminal lampadaire;
    Console console;
    int remplis = 0;
    connecterLignePleine(console, lampadaire, remplis);
    if (QTest::currentTestFailed())
        return;
    // Assez pour que des octets attendent, même si le noyau a fait un peu de place entre-temps,
    // et sous la borne.
    constexpr int kNbTrames = 200;
    for (int i = 0; i < kNbTrames; ++i)
        console.cliquer("pbRaffraichirMesures");
    QCOMPARE(console.transmis().size(), kNbTrames);
    console.appuyer();
    QCOMPARE(console.etat(), kDeconnecte);
    const QStringList journal = console.journal();
    QCOMPARE(journal.size(), 1 + 2 * kNbTrames + 2);
    static const QRegularExpression abandon(
        "^(\\d+) octets qui attendaient de partir sur le port (.*) sont abandonnés$");
    const QRegularExpressionMatch m = abandon.match(journal.at(journal.size() - 2).mid(22));
    QVERIFY2(m.hasMatch(), qPrintable(journal.at(journal.size() - 2)));
    VERIFIER_LIGNE(journal.at(journal.size() - 2), m.captured(0));
    QCOMPARE(m.captured(2), lampadaire.nom());
    // Ce qui est parti et ce qui est abandonné font ensemble ce qui a été noté.
    QCOMPARE(lampadaire.lire(remplis, 5000).size(), remplis);
    const QByteArray partis = lampadaire.lire(kNbTrames * 11, 500);
    QVERIFY2(m.captured(1).toInt() > 0, qPrintable(m.captured(1)));
    QCOMPARE(partis.size() + m.captured(1).toInt(), kNbTrames * 11);
    VERIFIER_LIGNE(journal.last(), "Le port " + lampadaire.nom() + " est fermé");
}

void TestConnexion::ligneRefuseUnMoment_data()
{
    QTest::addColumn<int>("refus");

    QTest::newRow("EAGAIN une fois") << 1;
    // Une ligne qui se dit prête et refuse tout de même, tant que dure la panne.
    QTest::newRow("EAGAIN pendant une seconde") << -1;
}

void TestConnexion::ligneRefuseUnMoment()
{
    QFETCH(int, refus);

    PseudoTerminal lampadaire;
    Console console;
    QVERIFY(console.connecter(lampadaire));
    QSerialPort *port = console.fenetre.findChild<QSerialPort *>();
    QVERIFY(port && port->handle() >= 0);

    gErrnoPanne = EAGAIN;
    gEchecsRestants = refus;
    gDescripteurEnPanne = port->handle();
    console.controle<QCheckBox>("cbRelais")->setChecked(true);
    console.cliquer("pbRaffraichirMesures");
    if (refus < 0) {
        const double part = partProcesseur(1000);
        QVERIFY2(part < 0.5, qPrintable(QString("%1 du processeur pendant la panne").arg(part)));
        QCOMPARE(lampadaire.lire(1, 50), QByteArray());
    }
    gDescripteurEnPanne = -1;

    QCOMPARE(lampadaire.lireLignes(3),
        (QList<QByteArray> { "1;REL;ON;50\n", "1;AMP;0;66\n", "1;AMP;0;66\n" }));
    QCOMPARE(console.etat(), kConnecte);
    QCOMPARE(console.transmis(), (QStringList { "1;REL;ON;50", "1;AMP;0;66", "1;AMP;0;66" }));
    QCOMPARE(console.journal().size(), 1 + 6);
}

void TestConnexion::octetsDAvant_data()
{
    QTest::addColumn<bool>("dejaConnectee");

    QTest::newRow("avant la première connexion") << false;
    QTest::newRow("entre deux connexions") << true;
}

// Ce que la ligne a reçu pendant que la console n'était pas connectée ne répond à rien.
void TestConnexion::octetsDAvant()
{
    QFETCH(bool, dejaConnectee);

    PseudoTerminal lampadaire;
    Console console;
    if (dejaConnectee) {
        QVERIFY(console.connecter(lampadaire));
        console.appuyer();
        QCOMPARE(console.etat(), kDeconnecte);
    }
    const QString courant = console.courant();
    const QByteArray anciens = "zzzz;AMP;999;zz\n1;AMP;888;0\n";
    QVERIFY(lampadaire.ecrire(anciens));
    QVERIFY(lampadaire.attendreEnAttente(anciens.size()));

    QVERIFY(console.connecter(lampadaire));
    QTest::qWait(50);
    QCOMPARE(console.recus(), QStringList());
    QCOMPARE(console.courant(), courant);

    // La réponse venue après la connexion est lue, sans rien de ce qui attendait.
    QVERIFY(lampadaire.ecrire("1;AMP;12.5;0\n"));
    QTRY_COMPARE(console.recus(), QStringList { "1;AMP;12.5;0" });
    QCOMPARE(console.courant(), QStringLiteral("12.50 mA"));
}

void TestConnexion::reponseCoupee_data()
{
    QTest::addColumn<QByteArray>("avant");
    QTest::addColumn<bool>("aussitot");
    QTest::addColumn<bool>("trameDAbord");
    QTest::addColumn<QList<QByteArray>>("morceaux");
    QTest::addColumn<QStringList>("recus");

    const QList<QByteArray> coupee { "45.", "67;00\n", "1;AMP;12.5;0\n" };
    const QList<QByteArray> entiere { "1;AMP;3", "45.", "67;00\n" };
    // L'ouverture a vidé le début de la réponse : sa fin est tue, quand qu'elle arrive.
    QTest::newRow("début vidé, fin aussitôt")
        << QByteArray("1;AMP;3") << true << false << coupee << QStringList { "1;AMP;12.5;0" };
    QTest::newRow("début vidé, fin plus tard") << QByteArray("2;REL;ON;52\n1;AMP;3") << false
                                               << false << coupee << QStringList { "1;AMP;12.5;0" };
    // Rien n'attendait, mais la réponse était en route : ses premiers octets suivent l'ouverture.
    QTest::newRow("en route à l'ouverture")
        << QByteArray() << true << false
        << QList<QByteArray> { "1;AMP;3", "45.67;00\n", "1;AMP;12.5;0\n" }
        << QStringList { "1;AMP;12.5;0" };
    // Ce qui suit ne peut avoir commencé avant l'ouverture : rien n'est jeté.
    QTest::newRow("entière après l'ouverture")
        << QByteArray() << false << false << entiere << QStringList { "1;AMP;345.67;00" };
    QTest::newRow("lignes entières vidées") << QByteArray("2;REL;ON;52\n") << false << false
                                            << entiere << QStringList { "1;AMP;345.67;00" };
    // La réponse à la première trame commence une ligne, même derrière un début vidé.
    QTest::newRow("début vidé, puis une trame")
        << QByteArray("1;AMP;3") << false << true << entiere << QStringList { "1;AMP;345.67;00" };
}

// Une réponse arrive en morceaux pendant que l'opérateur se connecte : sa fin n'est pas une
// réponse, et la console n'en dit rien.
void TestConnexion::reponseCoupee()
{
    QFETCH(QByteArray, avant);
    QFETCH(bool, aussitot);
    QFETCH(bool, trameDAbord);
    QFETCH(QList<QByteArray>, morceaux);
    QFETCH(QStringList, recus);

    PseudoTerminal lampadaire;
    Console console;
    if (!avant.isEmpty()) {
        QVERIFY(lampadaire.ecrire(avant));
        QVERIFY(lampadaire.attendreEnAttente(avant.size()));
    }
    console.choisirPort(lampadaire.nom());
    console.appuyer();
    QCOMPARE(console.etat(), kConnecte);
    // Aussitôt : avant même que la boucle d'événements ne reprenne après l'ouverture.
    if (aussitot) {
        QVERIFY(lampadaire.ecrire(morceaux.first()));
        QVERIFY(lampadaire.attendreEnAttente(morceaux.first().size()));
    } else {
        QTest::qWait(3 * kDebutCoupeMs);
    }
    if (trameDAbord) {
        console.cliquer("pbRaffraichirMesures");
        QCOMPARE(lampadaire.lireLignes(1), QList<QByteArray> { "1;AMP;0;66\n" });
    }
    QVERIFY(lampadaire.livrerParMorceaux(
        (aussitot ? morceaux.mid(1) : morceaux).join(), aussitot ? 3 : 4));
    QTRY_COMPARE(console.recus(), recus);
    QTest::qWait(50);

    // Rien d'autre au journal : ni la fin de ligne jetée, ni un avis.
    QStringList attendu;
    if (trameDAbord)
        attendu << "Transmis :"
                << "1;AMP;0;66";
    attendu << "Reçu :" << recus;
    QCOMPARE(console.journal().mid(1), attendu);
    VERIFIER_LIGNE(console.journal().at(0), "Le port " + lampadaire.nom() + " est ouvert");
}

// Le verrou que prennent picocom et les autres outils série : refusé à un autre processus
// tant que la console tient le port, libre dès qu'elle le lâche.
void TestConnexion::verrouPartage()
{
    PseudoTerminal lampadaire;
    Console console;
    const auto prendreVerrou = [&lampadaire](QProcess &outil) {
        outil.start("flock",
            { "--exclusive", "--nonblock", "--no-fork", lampadaire.chemin(), "--command", "true" });
        return outil.waitForStarted(5000);
    };
    QVERIFY(console.connecter(lampadaire));
    QProcess outil;
    QVERIFY(prendreVerrou(outil));
    QVERIFY(outil.waitForFinished(5000));
    // Refusé par le verrou (root), ou dès l'ouverture du port que Qt tient en exclusivité.
    QVERIFY2(outil.exitCode() != 0, "le port tenu par la console devait être refusé");
    // Le verrou part avec le port.
    console.appuyer();
    QCOMPARE(console.etat(), kDeconnecte);
    QProcess apres;
    QVERIFY(prendreVerrou(apres));
    QVERIFY(apres.waitForFinished(5000));
    QCOMPARE(apres.exitCode(), 0);
}

void TestConnexion::verrouUucp_data()
{
    QTest::addColumn<QString>("forme");
    QTest::addColumn<bool>("nomCourt");
    QTest::addColumn<bool>("autreCompte");
    QTest::addColumn<bool>("vivant");

    // socat … lockfile= : le pid en ASCII, sans rien d'autre.
    QTest::newRow("socat lockfile=") << "socat" << false << false << true;
    // La ligne de minicom (pid sur dix colonnes, programme, compte), sous le nom qu'il donne
    // (LCK..3 pour /dev/pts/3).
    QTest::newRow("minicom, nom court") << "minicom" << true << false << true;
    // Le pid seul sur dix colonnes, à la manière UUCP d'autrefois.
    QTest::newRow("pid ASCII sur dix colonnes") << "ascii" << false << false << true;
    QTest::newRow("pid binaire") << "binaire" << false << false << true;
    // kill(pid, 0) répond EPERM : le processus vit sous un autre compte.
    QTest::newRow("tenu par root, console d'un autre compte") << "ascii" << false << true << true;
    QTest::newRow("pid mort : périmé") << "ascii" << false << false << false;
    QTest::newRow("pid binaire mort : périmé") << "binaire" << false << false << false;
}

// Un programme vivant qui ne tient la ligne que par un fichier de verrou UUCP : la console refusée
// n'y touche pas, et le programme garde ses réponses. Un verrou dont le pid est mort est périmé.
void TestConnexion::verrouUucp()
{
    QFETCH(QString, forme);
    QFETCH(bool, nomCourt);
    QFETCH(bool, autreCompte);
    QFETCH(bool, vivant);

    if (autreCompte && geteuid() != 0)
        QSKIP("il faut être root pour qu'un autre compte tienne la ligne");
    PseudoTerminal lampadaire;
    QVERIFY(lampadaire.estValide());
    FichierVerrou verrou { "/run/lock/LCK.."
        + (nomCourt ? QFileInfo(lampadaire.chemin()).fileName()
                    : lampadaire.nom().replace('/', '_')) };
    // Le verrou qu'un test interrompu aurait laissé à ce numéro de pseudo-terminal.
    QFile::remove(verrou.chemin);
    QVERIFY2(!QFile::exists(verrou.chemin), qPrintable(verrou.chemin + " existe déjà"));

    ProcessusPropre tenant;
    if (forme == "socat") {
        tenant.start(
            "socat", { lampadaire.chemin() + ",rawer,lockfile=" + verrou.chemin, "STDIO" });
        QVERIFY2(
            tenant.waitForStarted(5000), "socat manque : scripts/preparer.sh --tests l'installe");
        QVERIFY(attendreQue([&] { return QFile::exists(verrou.chemin); }));
    } else {
        tenant.start("sleep", { "60" });
        QVERIFY(tenant.waitForStarted(5000));
        const qint32 pid = qint32(tenant.processId());
        if (!vivant) {
            tenant.kill();
            QVERIFY(tenant.waitForFinished(5000));
        }
        QFile fichier(verrou.chemin);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        if (forme == "binaire")
            fichier.write(reinterpret_cast<const char *>(&pid), sizeof pid);
        else if (forme == "minicom")
            fichier.write(QString::asprintf("%10d minicom root\n", pid).toLatin1());
        else
            fichier.write(QByteArray::number(pid).rightJustified(10, ' ') + '\n');
        fichier.close();
    }
    QVERIFY(vieillir(verrou.chemin));
    if (autreCompte) {
        // Un compte du groupe dialout : il peut ouvrir la ligne, et retirer ce verrou.
        QCOMPARE(::chown(QFile::encodeName(verrou.chemin).constData(), 65534, 65534), 0);
        QCOMPARE(::chown(QFile::encodeName(lampadaire.chemin()).constData(), 65534, uid_t(-1)), 0);
    }
    const QString avant = empreinte(verrou.chemin);

    Console console;
    console.choisirPort(lampadaire.nom());
    const int sansDroits = autreCompte ? setresuid(65534, 65534, 0) : 0;
    console.appuyer();
    if (autreCompte)
        QCOMPARE(setresuid(0, 0, 0), 0);
    QCOMPARE(sansDroits, 0);

    if (!vivant) {
        QCOMPARE(console.etat(), kConnecte);
        return;
    }
    QCOMPARE(console.etat(), kDeconnecte);
    const QStringList journal = console.journal();
    QCOMPARE(journal.size(), 2);
    VERIFIER_LIGNE(
        journal.at(0), "Permissions d'accéder au port " + lampadaire.nom() + " non accordées");
    VERIFIER_LIGNE(journal.at(1),
        "Le port " + lampadaire.nom() + " est ouvert mais l'opération ne peut être exécutée");
    QCOMPARE(empreinte(verrou.chemin), avant);

    if (forme == "socat") {
        // La réponse du lampadaire va au programme qui tient la ligne.
        QVERIFY(lampadaire.ecrire("1;AMP;100;67\n"));
        QVERIFY(attendreQue([&] { return tenant.bytesAvailable() >= 13; }));
        QCOMPARE(tenant.readAllStandardOutput(), QByteArray("1;AMP;100;67\n"));
        QCOMPARE(console.recus(), QStringList());
    }

    // Le programme parti, son verrou avec lui, la console prend la ligne.
    tenant.terminate();
    QVERIFY(tenant.waitForFinished(5000));
    QFile::remove(verrou.chemin);
    QVERIFY(console.connecter(lampadaire));
}

// Une console lancée en root puis tuée laisse son verrou à root : un compte ordinaire est refusé
// jusqu'au redémarrage, et le journal lui dit quel fichier retirer et comment.
void TestConnexion::verrouPerime()
{
    if (geteuid() != 0)
        QSKIP("il faut être root pour laisser un verrou qu'un autre compte ne peut retirer");
    PseudoTerminal lampadaire;
    QVERIFY(lampadaire.estValide());
    FichierVerrou verrou { "/run/lock/LCK.." + lampadaire.nom().replace('/', '_') };
    QFile::remove(verrou.chemin);
    ProcessusPropre mort;
    mort.start("true", QStringList());
    QVERIFY(mort.waitForFinished(5000));
    QFile fichier(verrou.chemin);
    QVERIFY(fichier.open(QIODevice::WriteOnly));
    fichier.write(QByteArray::number(mort.processId()) + "\nlanterno\n"
        + QSysInfo::machineHostName().toLocal8Bit() + "\n");
    fichier.close();
    QVERIFY(vieillir(verrou.chemin));
    QCOMPARE(::chown(QFile::encodeName(lampadaire.chemin()).constData(), 65534, uid_t(-1)), 0);
    const QString avant = empreinte(verrou.chemin);

    Console console;
    console.choisirPort(lampadaire.nom());
    QCOMPARE(seteuid(65534), 0);
    console.appuyer();
    QCOMPARE(seteuid(0), 0);

    QCOMPARE(console.etat(), kDeconnecte);
    const QStringList journal = console.journal();
    QCOMPARE(journal.size(), 3);
    VERIFIER_LIGNE(
        journal.at(0), "Permissions d'accéder au port " + lampadaire.nom() + " non accordées");
    VERIFIER_LIGNE(journal.at(1),
        "Le port " + lampadaire.nom() + " est ouvert mais l'opération ne peut être exécutée");
    VERIFIER_LIGNE(journal.at(2),
        QString("Le verrou %1 reste d'un programme arrêté et ce compte ne peut pas le retirer : "
                "« sudo rm %1 » le retire")
            .arg(verrou.chemin));
    QCOMPARE(empreinte(verrou.chemin), avant);

    // Retiré, la ligne se prend.
    QVERIFY(QFile::remove(verrou.chemin));
    QVERIFY(console.connecter(lampadaire));
}

void TestConnexion::appareilRetire()
{
    auto lampadaire = std::make_unique<PseudoTerminal>();
    Console console;
    QVERIFY(console.connecter(*lampadaire));
    const QString nom = lampadaire->nom();
    CaptureTraces traces;

    lampadaire->fermerMaitre();
    QTRY_COMPARE_WITH_TIMEOUT(console.etat(), kDeconnecte, 1000);
    QVERIFY(traces.messages().contains("Voilien::m_Sp est détruit"));
    QStringList journal = console.journal();
    // Un seul rapport noté, puis la ligne de fermeture.
    QCOMPARE(journal.size(), 3);
    const QString perte =
        ecartHorodatee(journal.at(1), "Impossible de lire le port " + nom).isEmpty()
        ? QString()
        : ecartHorodatee(
            journal.at(1), "Le port " + nom + " est indisponible. Il a été retiré du système");
    QVERIFY2(perte.isEmpty(), qPrintable(perte));
    VERIFIER_LIGNE(journal.at(2), "Le port " + nom + " est fermé");

    // Plus rien ne tourne à vide ni n'écrit au journal.
    const double part = partProcesseur(300);
    QVERIFY2(part < 0.5, qPrintable(QString("%1 du processeur, la ligne perdue").arg(part)));
    QCOMPARE(console.journal().size(), 3);

    // L'adaptateur revient (sous un autre nom) : on se reconnecte.
    lampadaire = std::make_unique<PseudoTerminal>();
    QVERIFY(console.connecter(*lampadaire));
    console.controle<QPushButton>("pbRaffraichirMesures")->click();
    QCOMPARE(lampadaire->lireLignes(1), QList<QByteArray> { "1;AMP;0;66\n" });
}

void TestConnexion::balisesLitterales()
{
    PseudoTerminal lampadaire;
    Console console;
    QVERIFY(console.connecter(lampadaire));
    const QString balises = R"(<img src="/etc/hostname"><b>x</b>)";

    QVERIFY(lampadaire.ecrire("1;TXT;" + balises.toUtf8() + ";0\n"));
    QTRY_VERIFY(console.journal().size() >= 3);
    QTextEdit *journal = console.controle<QTextEdit>("teDebug");
    QVERIFY2(journal->toPlainText().contains("1;TXT;" + balises + ";0"),
        qPrintable(journal->toPlainText()));
    QVERIFY(!journal->toHtml().contains("<img"));
    QVERIFY(!journal->toHtml().contains("<b>"));
}

// Comme QTextEdit::append : le journal suit les lignes nouvelles tant que le curseur de
// l'opérateur est à la fin, et le laisse lire plus haut sinon.
void TestConnexion::journalSuitLaFin()
{
    Console console;
    console.fenetre.show();
    QTextEdit *journal = console.controle<QTextEdit>("teDebug");
    QScrollBar *defilement = journal->verticalScrollBar();
    const auto ecrireLignes = [&console](int nb) {
        for (int i = 0; i < nb; ++i)
            QVERIFY(QMetaObject::invokeMethod(&console.fenetre, "on_erreur", Qt::DirectConnection,
                Q_ARG(QSerialPort::SerialPortError, QSerialPort::FramingError)));
    };

    ecrireLignes(100);
    QCOMPARE(console.journal().size(), 100);
    QVERIFY(console.attendreJournalAJour());
    QVERIFY(defilement->maximum() > 0);
    QCOMPARE(defilement->value(), defilement->maximum());

    QTextCursor curseur = journal->textCursor();
    curseur.movePosition(QTextCursor::Start);
    journal->setTextCursor(curseur);
    defilement->setValue(0);
    ecrireLignes(50);
    QCOMPARE(console.journal().size(), 150);
    QVERIFY(console.attendreJournalAJour());
    QCOMPARE(defilement->value(), 0);
    QCOMPARE(journal->textCursor().position(), 0);
}

void TestConnexion::destructionFenetre_data()
{
    QTest::addColumn<bool>("rapportEnAttente");

    QTest::newRow("connectée") << false;
    // La déconnexion différée d'un appareil perdu ne doit pas survivre à la fenêtre.
    QTest::newRow("déconnexion en attente") << true;
}

void TestConnexion::destructionFenetre()
{
    QFETCH(bool, rapportEnAttente);

    PseudoTerminal lampadaire;
    auto console = std::make_unique<Console>();
    QVERIFY(console->connecter(lampadaire));
    if (rapportEnAttente)
        QVERIFY(QMetaObject::invokeMethod(&console->fenetre, "on_erreur", Qt::DirectConnection,
            Q_ARG(QSerialPort::SerialPortError, QSerialPort::ResourceError)));
    int changements = 0;
    QObject::connect(console->controle<QTextEdit>("teDebug")->document(),
        &QTextDocument::contentsChanged, [&changements] { ++changements; });

    CaptureTraces traces;
    console.reset();
    QVERIFY(traces.messages().contains("Voilien::m_Sp est détruit"));
    QCOMPARE(changements, 0);
    QTest::qWait(20);

    // Le lien détruit a rendu le port et son verrou.
    Console suivante;
    QVERIFY(suivante.connecter(lampadaire));
}

QTEST_MAIN(TestConnexion)
#include "tst_connexion.moc"
