// La vraie fenêtre de la console face au simulateur de segment, lancé comme un programme à part
// sur son pseudo-terminal : ce que la console écrit, ce que le simulateur reçoit et répond, ce
// que le journal et les étiquettes en montrent.

#include "mainwindow.h"

#include "enregistrement.h"
#include "processus.h"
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

// La fenêtre et ce qu'un opérateur en voit.
class Console
{
public:
    MainWindow fenetre;

    template <typename T> T *controle(const char *nom) const { return fenetre.findChild<T *>(nom); }
    void cliquer(const char *nom) { controle<QAbstractButton>(nom)->click(); }
    QString bouton() const { return controle<QPushButton>("pbConnecterXbee")->text(); }
    QString courant() const { return controle<QLabel>("lbCourant")->text(); }
    QString puissance() const { return controle<QLabel>("lbPuissance")->text(); }

    bool connecter(const QString &nomPort)
    {
        QComboBox *ports = controle<QComboBox>("cbPorts");
        ports->addItem(nomPort);
        ports->setCurrentIndex(ports->count() - 1);
        cliquer("pbConnecterXbee");
        return bouton() == "Déconnecter";
    }

    QStringList journal() const
    {
        QStringList lignes;
        const QTextDocument *document = controle<QTextEdit>("teDebug")->document();
        if (document->isEmpty())
            return lignes;
        for (QTextBlock bloc = document->begin(); bloc.isValid(); bloc = bloc.next())
            lignes.append(bloc.text());
        return lignes;
    }
    // Les lignes qui suivent chaque « Transmis : » (ou « Reçu : »).
    QStringList sous(const QString &tete) const
    {
        const QStringList lignes = journal();
        QStringList suivantes;
        for (int i = 0; i + 1 < lignes.size(); ++i)
            if (lignes.at(i) == tete)
                suivantes.append(lignes.at(++i));
        return suivantes;
    }
    QStringList transmis() const { return sous("Transmis :"); }
    QStringList recus() const { return sous("Reçu :"); }
};

// Note le courant affiché après chaque lecture du port par la console.
class Temoin : public QObject
{
public:
    Temoin(Console &console) : mConsole(console)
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

// Suit au fil de l'eau l'enregistrement du simulateur et le journal de la console : tout relire
// à chaque regard coûterait trop sous AddressSanitizer.
class Suivi
{
public:
    Suivi(const QString &enregistrement, const QTextDocument *journal, int nbLampadaires)
        : mEnregistrement(enregistrement), mJournal(journal), mNbLampadaires(nbLampadaires)
    { }

    QList<Evenement> evenements;
    QStringList trames; // reçues par le simulateur, sans saut de ligne
    QStringList ecrites; // les lignes complètes de tout ce qu'il a écrit
    QStringList transmis; // sous « Transmis : » au journal
    QStringList recus; // sous « Reçu : »

    // Vrai quand tout ce que la console a écrit est reçu et répondu (chaque trame vaut une
    // réponse par lampadaire visé, écrite ou perdue) et tout ce que le simulateur a écrit,
    // montré.
    bool calme()
    {
        lire();
        return mFaites == mAttendues && trames.size() == transmis.size()
            && ecrites.size() == recus.size();
    }

    // Ce qui manque au calme, pour le rapport d'un échec.
    QString ecart() const
    {
        QString texte =
            QString("%1 trames reçues pour %2 transmises, %3 réponses sur %4, %5 lignes "
                    "écrites pour %6 reçues")
                .arg(trames.size())
                .arg(transmis.size())
                .arg(mFaites)
                .arg(mAttendues)
                .arg(ecrites.size())
                .arg(recus.size());
        for (int i = 0; i < qMin(ecrites.size(), recus.size()); ++i)
            if (ecrites.at(i) != recus.at(i))
                return texte
                    + QString(" ; ligne %1 écrite « %2 », reçue « %3 »")
                          .arg(i)
                          .arg(ecrites.at(i), recus.at(i));
        return texte;
    }

private:
    void lire()
    {
        QFile fichier(mEnregistrement);
        if (fichier.open(QIODevice::ReadOnly) && fichier.seek(mPosition)) {
            QByteArray nouveau = fichier.readAll();
            nouveau.truncate(nouveau.lastIndexOf('\n') + 1);
            mPosition += nouveau.size();
            for (const Evenement &e : lireEvenements(nouveau)) {
                evenements.append(e);
                if (e.signe == '<') {
                    trames.append(QString::fromUtf8(e.octets).remove('\n'));
                    mAttendues += e.octets.startsWith("0;") ? mNbLampadaires : 1;
                    continue;
                }
                if (e.signe == 'x' || e.octets.contains(';'))
                    ++mFaites;
                if (e.signe != '>')
                    continue;
                mFlux += e.octets;
                int fin;
                while ((fin = mFlux.indexOf('\n')) >= 0) {
                    ecrites.append(QString::fromUtf8(mFlux.left(fin)));
                    mFlux.remove(0, fin + 1);
                }
            }
        }
        // Le journal ne fait que grandir par blocs entiers, une tête et sa ligne ensemble.
        if (mJournal->isEmpty())
            return;
        for (QTextBlock bloc = mJournal->findBlockByNumber(mBlocs); bloc.isValid();
             bloc = bloc.next()) {
            QStringList *sous = bloc.text() == "Transmis :" ? &transmis
                : bloc.text() == "Reçu :"                   ? &recus
                                                            : nullptr;
            if (sous) {
                if (!bloc.next().isValid())
                    break;
                bloc = bloc.next();
                ++mBlocs;
                sous->append(bloc.text());
            }
            ++mBlocs;
        }
    }

    QString mEnregistrement;
    const QTextDocument *mJournal;
    int mNbLampadaires;
    qint64 mPosition = 0;
    QByteArray mFlux;
    int mAttendues = 0;
    int mFaites = 0;
    int mBlocs = 0;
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
    bool calme() { return mSuivi->calme(); }
    // Attend le calme, puis compare à l'octet près ce qui est parti et ce qui est arrivé.
    void verifierEchanges(int delaiMs = 30000);

    QTemporaryDir mDossier;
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
    const QString enregistrement = mDossier.filePath(
        QString("%1-%2").arg(QTest::currentTestFunction(), QTest::currentDataTag()));
    mSuivi.reset(new Suivi(
        enregistrement, mConsole->controle<QTextEdit>("teDebug")->document(), nbLampadaires));
    QVERIFY(mSimulateur->demarrer(
        LANTERNO_SIMULATEUR, arguments + QStringList { "--enregistrer=" + enregistrement }));
    QVERIFY(mConsole->connecter(mSimulateur->nom()));
}

void TestBoutEnBout::verifierEchanges(int delaiMs)
{
    QTRY_VERIFY2_WITH_TIMEOUT(calme(), qPrintable(mSuivi->ecart()), delaiMs);
    QCOMPARE(mSuivi->trames, mSuivi->transmis);
    QCOMPARE(mSuivi->recus, mSuivi->ecrites);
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
    QCOMPARE(mSuivi->trames.mid(3), QStringList({ ligne("5;REL;ON;"), ligne("5;AMP;0;") }));
    QCOMPARE(mSuivi->ecrites.mid(3), QStringList({ ligne("5;REL;ON;"), ligne("5;AMP;230.00;") }));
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
    Temoin temoin(*mConsole);
    // Chaque geste attend ses réponses, pour que les étiquettes montrent chacune.
    auto geste = [&](const std::function<void()> &faire) {
        faire();
        QElapsedTimer chrono;
        chrono.start();
        while (!calme() && chrono.elapsed() < 10000)
            QTest::qWait(1);
        temoin.vus.insert(mConsole->courant());
        return calme();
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
    for (const Evenement &e : qAsConst(mSuivi->evenements)) {
        const QList<QByteArray> champs = e.octets.split(';');
        if (e.signe != '<' && champs.size() == 4 && champs.at(1) == "AMP")
            justes.insert(QString::fromLatin1(champs.at(2)) + " mA");
    }
    QVERIFY(temoin.vus.size() > 1);
    for (const QString &vu : temoin.vus)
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
    }
    verifierEchanges(60000);

    int reponses = 0;
    for (const Evenement &e : qAsConst(mSuivi->evenements))
        reponses += e.signe == '>' ? 1 : 0;
    qInfo(
        "%d trames, %d réponses, %lld ms", int(mSuivi->trames.size()), reponses, chrono.elapsed());
    QVERIFY(mSuivi->trames.size() > 3500);
    QVERIFY(reponses > 4500);
}

QTEST_MAIN(TestBoutEnBout)
#include "tst_bout_en_bout.moc"
