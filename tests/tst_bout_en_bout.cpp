// La vraie fenêtre de la console face au simulateur de segment, lancé comme un programme à part
// sur son pseudo-terminal : ce que la console écrit, ce que le simulateur reçoit et répond, ce
// que le journal et les étiquettes en montrent.

#include "mainwindow.h"

#include "attente.h"
#include "console.h"
#include "enregistrement.h"
#include "processus.h"
#include "suivi.h"
#include "tramesattendues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>

#ifndef LANTERNO_SIMULATEUR
#error "LANTERNO_SIMULATEUR doit donner le chemin du simulateur"
#endif

namespace {

// Note le courant affiché après chaque lecture du port par la console.
class CourantsVus : public QObject
{
public:
    CourantsVus(Console &console) : mConsole(console)
    {
        QSerialPort *port = console.fenetre.findChild<QSerialPort *>();
        if (port)
            connect(
                port, &QSerialPort::readyRead, this, [this] { vus.insert(mConsole.courant()); });
    }
    QSet<QString> vus;

private:
    Console &mConsole;
};

} // namespace

class TestBoutEnBout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void relaisDuLampadaire5();
    void diffusionDeLaMesure();
    void defauts_data();
    void defauts();
    void simulateurTue();
    void longueSerie();

private:
    // Démarre le simulateur, qui enregistre tout, et y connecte la console.
    void lancer(const QStringList &arguments);
    bool calme()
    {
        mSuivi->lire();
        return mSuivi->calme();
    }
    // Attend le calme, puis compare à l'octet près ce qui est parti et ce qui est arrivé.
    void verifierEchanges(int delaiMs = 30000);

    QTemporaryDir mDossier;
    QString mEnregistrement;
    std::unique_ptr<ProcessusSimulateur> mSimulateur;
    std::unique_ptr<Console> mConsole;
    std::unique_ptr<Suivi> mSuivi;
};

void TestBoutEnBout::initTestCase()
{
    // Les traces de la console, des milliers ici, noieraient le rapport.
    QLoggingCategory::setFilterRules("default.debug=false");
}

void TestBoutEnBout::init()
{
    QVERIFY(mDossier.isValid());
    mSimulateur.reset(new ProcessusSimulateur);
    mConsole.reset(new Console);
}

void TestBoutEnBout::cleanup()
{
    // La console d'abord : sans elle le simulateur s'arrête de lui-même, la console partie.
    mSuivi.reset();
    mConsole.reset();
    if (mSimulateur->processus().state() != QProcess::NotRunning)
        QCOMPARE(mSimulateur->attendreFin(), 0);
    mSimulateur.reset();
}

void TestBoutEnBout::lancer(const QStringList &arguments)
{
    int nbLampadaires = 100;
    for (const QString &argument : arguments)
        if (argument.startsWith("--lampadaires="))
            nbLampadaires = argument.mid(14).toInt();
    mEnregistrement = mDossier.filePath(
        QString("%1-%2").arg(QTest::currentTestFunction(), QTest::currentDataTag()));
    mSuivi.reset(new Suivi(
        mEnregistrement, mConsole->controle<QTextEdit>("teDebug")->document(), nbLampadaires));
    QVERIFY(mSimulateur->demarrer(
        LANTERNO_SIMULATEUR, arguments + QStringList { "--enregistrer=" + mEnregistrement }));
    QVERIFY(mConsole->connecter(mSimulateur->nom()));
}

void TestBoutEnBout::verifierEchanges(int delaiMs)
{
    QTRY_VERIFY2_WITH_TIMEOUT(calme(), qPrintable(mSuivi->ecart()), delaiMs);
    QVERIFY2(
        ecarts(*mSuivi).isEmpty(), qPrintable((ecarts(*mSuivi) + mSuivi->exemples).join('\n')));
    QCOMPARE(mSimulateur->nbLignesErreur("trame ignorée"), 0);
}

void TestBoutEnBout::relaisDuLampadaire5()
{
    lancer({});
    mConsole->controle<QSpinBox>("sbAdresse")->setValue(5);
    mConsole->cliquer("rbManuel");
    mConsole->controle<QSlider>("slDimmer")->setValue(50);
    mConsole->cliquer("pbDimmer");
    // Relais encore ouvert : aucun courant.
    QTRY_COMPARE_WITH_TIMEOUT(mConsole->recus().size(), 3, 10000);
    QCOMPARE(mConsole->courant(), QString("0.00 mA"));

    mConsole->cliquer("cbRelais");
    QTRY_COMPARE_WITH_TIMEOUT(mConsole->courant(), QString("230.00 mA"), 10000);
    QCOMPARE(mConsole->puissance(), QString("52.90 W"));
    verifierEchanges();

    auto ligne = [](const QByteArray &corps) {
        return QString::fromLatin1(avecSomme(corps)).trimmed();
    };
    // Le suivi a vu le simulateur recevoir et écrire exactement ce que le journal montre.
    QCOMPARE(mConsole->transmis().mid(3), QStringList({ ligne("5;REL;ON;"), ligne("5;AMP;0;") }));
    QCOMPARE(mConsole->recus().mid(3), QStringList({ ligne("5;REL;ON;"), ligne("5;AMP;230.00;") }));
}

void TestBoutEnBout::diffusionDeLaMesure()
{
    lancer({});
    // Le 100 allumé en manuel, puis passé en automatique une nuit à 70 % : son courant change
    // sans qu'aucune mesure ne le montre encore.
    mConsole->controle<QSpinBox>("sbAdresse")->setValue(100);
    mConsole->cliquer("rbManuel");
    mConsole->controle<QSlider>("slDimmer")->setValue(50);
    mConsole->cliquer("pbDimmer");
    mConsole->cliquer("cbRelais");
    QTRY_COMPARE_WITH_TIMEOUT(mConsole->courant(), QString("230.00 mA"), 10000);
    mConsole->controle<QLineEdit>("leDate")->setText("2024-01-15");
    mConsole->controle<QLineEdit>("leHeure")->setText("23:00:00");
    mConsole->cliquer("pbHorloge");
    mConsole->controle<QSlider>("slMax")->setValue(70);
    mConsole->cliquer("pbMax");
    mConsole->cliquer("rbAutomatique");
    QTRY_COMPARE_WITH_TIMEOUT(mConsole->recus().size(), 8, 10000);
    QCOMPARE(mConsole->courant(), QString("230.00 mA"));

    mConsole->cliquer("cbDiffusion");
    mConsole->cliquer("pbRaffraichirMesures");
    QCOMPARE(mConsole->transmis().last(), QString("0;AMP;0;67"));
    // Cadencées, les cent réponses prennent plus d'une seconde et demie.
    QTRY_COMPARE_WITH_TIMEOUT(mConsole->recus().size(), 108, 30000);
    verifierEchanges();

    const QStringList diffusion = mConsole->recus().mid(8);
    for (int i = 1; i <= 100; ++i) {
        const QByteArray corps = QByteArray::number(i) + (i == 100 ? ";AMP;317.00;" : ";AMP;0.00;");
        QCOMPARE(diffusion.at(i - 1), QString::fromLatin1(avecSomme(corps)).trimmed());
    }
    QCOMPARE(mConsole->courant(), QString("317.00 mA"));
    QCOMPARE(mConsole->puissance(), QString("72.91 W"));
}

void TestBoutEnBout::defauts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("morceaux") << QStringList { "--morceaux" };
    QTest::newRow("pertes") << QStringList { "--pertes=20" };
    QTest::newRow("bruit") << QStringList { "--bruit=20" };
    QTest::newRow("sans fin de ligne") << QStringList { "--sans-fin-de-ligne=20" };
    QTest::newRow("tous ensemble")
        << QStringList { "--morceaux", "--pertes=10", "--bruit=10", "--sans-fin-de-ligne=10" };
}

void TestBoutEnBout::defauts()
{
    QFETCH(QStringList, arguments);
    lancer(arguments + QStringList { "--sans-cadence", "--lampadaires=10", "--graine=7" });
    CourantsVus courants(*mConsole);
    // Chaque geste attend ses réponses, pour que les étiquettes montrent chacune.
    auto geste = [&](const std::function<void()> &faire) {
        faire();
        const bool fini = attendreQue([&] { return calme(); }, 10000, 1);
        courants.vus.insert(mConsole->courant());
        return fini;
    };
    auto cliquer = [&](const char *nom) { return geste([&] { mConsole->cliquer(nom); }); };

    // Dix lampadaires allumés en manuel, chacun à son niveau : chaque mesure juste a sa valeur.
    mConsole->cliquer("cbDiffusion");
    QVERIFY2(cliquer("rbManuel"), qPrintable(mSuivi->ecart()));
    QVERIFY2(cliquer("cbRelais"), qPrintable(mSuivi->ecart()));
    mConsole->cliquer("cbDiffusion");
    for (int lampadaire = 1; lampadaire <= 10; ++lampadaire) {
        mConsole->controle<QSpinBox>("sbAdresse")->setValue(lampadaire);
        mConsole->controle<QSlider>("slDimmer")
            ->setValue(10 + 20 * (lampadaire % 5) + lampadaire / 6);
        QVERIFY2(cliquer("pbDimmer"), qPrintable(mSuivi->ecart()));
    }
    for (int i = 0; i < 40; ++i) {
        mConsole->controle<QSpinBox>("sbAdresse")->setValue(1 + i % 10);
        QVERIFY2(cliquer("pbRaffraichirMesures"), qPrintable(mSuivi->ecart()));
    }
    mConsole->cliquer("cbDiffusion");
    QVERIFY2(cliquer("pbRaffraichirMesures"), qPrintable(mSuivi->ecart()));

    verifierEchanges();
    QCOMPARE(mConsole->bouton(), QString("Déconnecter"));

    // Rien d'abîmé n'a été pris pour une mesure : chaque courant affiché est celui qu'un
    // lampadaire a donné.
    QSet<QString> justes { "0 mA" };
    for (const Evenement &e : lireEnregistrement(mEnregistrement)) {
        const QList<QByteArray> champs = e.octets.split(';');
        if (e.signe != '<' && champs.size() == 4 && champs.at(1) == "AMP")
            justes.insert(QString::fromLatin1(champs.at(2)) + " mA");
    }
    QVERIFY(courants.vus.size() > 1);
    for (const QString &vu : courants.vus)
        QVERIFY2(justes.contains(vu), qPrintable(vu));
}

void TestBoutEnBout::simulateurTue()
{
    lancer({});
    mConsole->cliquer("pbRaffraichirMesures");
    QTRY_COMPARE_WITH_TIMEOUT(mConsole->recus(), QStringList("1;AMP;0.00;48"), 10000);

    const QString port = mSimulateur->nom();
    mSimulateur->signaler(SIGKILL);
    QCOMPARE(mSimulateur->attendreFin(), -1);
    QTRY_COMPARE_WITH_TIMEOUT(mConsole->bouton(), QString("Connecter"), 10000);
    const QStringList journal = mConsole->journal();
    // Selon le moment, le port dit qu'il ne peut plus lire ou qu'il a disparu : une fois.
    const QRegularExpression depart(" : (Impossible de lire le port "
        + QRegularExpression::escape(port) + "|Le port " + QRegularExpression::escape(port)
        + " est indisponible. Il a été retiré du système)$");
    QVERIFY2(journal.filter(depart).size() == 1, qPrintable(journal.join('\n')));
    QVERIFY(journal.last().endsWith(" : Le port " + port + " est fermé"));

    // Un simulateur neuf, et la console s'y reconnecte.
    mSimulateur.reset(new ProcessusSimulateur);
    QVERIFY(mSimulateur->demarrer(LANTERNO_SIMULATEUR, {}));
    QVERIFY(mConsole->connecter(mSimulateur->nom()));
    mConsole->controle<QSpinBox>("sbAdresse")->setValue(2);
    mConsole->cliquer("pbRaffraichirMesures");
    QTRY_COMPARE_WITH_TIMEOUT(mConsole->recus().size(), 2, 10000);
    QCOMPARE(mConsole->recus().last(), QString("2;AMP;0.00;4b"));
}

void TestBoutEnBout::longueSerie()
{
    lancer({ "--sans-cadence" });
    QElapsedTimer chrono;
    chrono.start();
    QSpinBox *adresse = mConsole->controle<QSpinBox>("sbAdresse");
    QSlider *gradateur = mConsole->controle<QSlider>("slDimmer");
    QSlider *maximum = mConsole->controle<QSlider>("slMax");
    constexpr int kGestes = 3000;
    for (int i = 0; i < kGestes; ++i) {
        adresse->setValue(1 + i * 37 % 100);
        // De temps en temps, une mesure de tout le segment : cent réponses d'un coup.
        const bool diffusion = i % 250 == 125;
        if (diffusion)
            mConsole->cliquer("cbDiffusion");
        switch (diffusion ? 0 : i % 7) {
        case 0:
            mConsole->cliquer("pbRaffraichirMesures");
            break;
        case 1:
            mConsole->cliquer("cbRelais");
            break;
        case 2:
            gradateur->setValue(i % 101);
            mConsole->cliquer("pbDimmer");
            break;
        case 3:
            maximum->setValue(20 + i % 81);
            mConsole->cliquer("pbMax");
            break;
        case 4:
            mConsole->cliquer("cbEST");
            break;
        case 5:
            mConsole->cliquer(i / 7 % 2 ? "rbManuel" : "rbAutomatique");
            break;
        case 6:
            mConsole->cliquer("pbHorloge");
            break;
        }
        if (diffusion)
            mConsole->cliquer("cbDiffusion");
        QCoreApplication::processEvents();
        // La série dépasse la borne du journal : on le lit avant qu'il ne retire ses plus
        // anciennes lignes.
        if (i % 20 == 0)
            mSuivi->lire();
    }
    verifierEchanges(60000);

    const qint64 reponses = mSuivi->reponsesEcrites + mSuivi->lignesDeBruit;
    qInfo("%lld trames, %lld réponses, %lld ms", mSuivi->ordres, reponses, chrono.elapsed());
    QVERIFY(mSuivi->ordres > 3500);
    QVERIFY(reponses > 4500);
}

QTEST_MAIN(TestBoutEnBout)
#include "tst_bout_en_bout.moc"
