// lanterno-endurance : la vraie fenêtre de la console, menée par ses contrôles, face au
// simulateur de segment lancé à part, pendant des minutes : tous les ordres en boucle, à un
// lampadaire et à tous, au débit de la ligne et avec les défauts de la radio. Les comptes
// viennent de l'enregistrement du simulateur, à l'octet près, comparé au journal de la console ;
// la mémoire résidente est suivie à côté du texte du journal. Imprime des chiffres, ne chronomètre
// rien ; sort en erreur si une réponse complète manque au journal, si une trame arrive abîmée ou
// si, journal vidé, la mémoire grandit encore. Une fois, les lampadaires cessent de lire le temps
// que la ligne se remplisse : la console doit envoyer ensuite, dans l'ordre, tout ce qu'elle a
// noté « Transmis : », et refuser en le disant chaque ordre qui attendrait au-delà de sa borne.

#include "mainwindow.h"

#include "attente.h"
#include "console.h"
#include "enregistrement.h"
#include "processus.h"
#include "suivi.h"
#include "verdict.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <memory>

#ifndef LANTERNO_SIMULATEUR
#error "LANTERNO_SIMULATEUR doit donner le chemin du simulateur"
#endif

namespace {

constexpr int kNbLampadairesMax = 100; // la borne de sbAdresse
constexpr int kExemplesMax = 5;
// Le calme se guette à ce rythme : assez vite pour que la ligne reste occupée, assez lentement
// pour ne pas prendre un cœur au simulateur.
constexpr int kRegardMs = 10;
// La fin de ligne qui manque à la dernière réponse arrive avec une réponse suivante : on en
// redemande au plus autant.
constexpr int kRelancesMax = 50;
// Le calage : des mesures tant que la console ne refuse pas d'ordre (le noyau en tient de 4 à
// 20 ko selon sa version), puis quelques-unes encore ; au-delà de kTramesCalageMax, la ligne ne
// se remplit pas et l'endurance échoue.
constexpr int kTramesCalageMax = 6000;
constexpr int kTramesApresAvis = 20;
// Le tableau des relevés.
const QStringList kColonnes { "tours", "ordres", "réponses", "perdues", "trouvées", "lignes",
    "texte (ko)", "RSS (ko)", "anon (ko)", "HWM (ko)" };
constexpr int kLargeurBilan = 56;
constexpr int kLargeurs[] = { 5, 7, 8, 7, 8, 7, 10, 9, 9, 9 };

// Une ligne sur la sortie, vidée aussitôt : l'endurance se lit souvent à travers un tube.
void imprimer(const QString &ligne)
{
    std::printf("%s\n", ligne.toUtf8().constData());
    std::fflush(stdout);
}

struct Options
{
    qint64 dureeMs = 5 * 60 * 1000;
    int nbLampadaires = 100;
    bool morceaux = true;
    bool calage = true;
    double pertes = 10;
    double bruit = 10;
    double sansFinDeLigne = 10;
    quint32 graine = 1;
    int attenteS = 120;
    int pauseMs = 20;
    QString simulateur = QStringLiteral(LANTERNO_SIMULATEUR);
    QString enregistrement;
};

// « 5 » ou « 5m » : des minutes ; « 90s » : des secondes.
bool lireDuree(const QString &texte, qint64 &ms)
{
    static const QRegularExpression motif("^([0-9]+(?:\\.[0-9]+)?)(s|m|min)?$");
    const QRegularExpressionMatch m = motif.match(texte.trimmed());
    if (!m.hasMatch())
        return false;
    const double valeur = m.captured(1).toDouble();
    ms = qint64(valeur * (m.captured(2) == "s" ? 1000 : 60000));
    return ms > 0;
}

bool lirePourcent(const QString &texte, double &valeur)
{
    bool ok = false;
    valeur = texte.toDouble(&ok);
    return ok && valeur >= 0 && valeur <= 100;
}

// Vide si tout va bien, sinon ce qui ne va pas.
QString lireOptions(const QCoreApplication &application, Options &o)
{
    QCommandLineParser p;
    p.setApplicationDescription(
        "Endurance de la console : sa vraie fenêtre face à lanterno-simulateur, tous les ordres "
        "en boucle, à un lampadaire et à tous, au débit de la ligne, avec les défauts de la "
        "radio.\nDURÉE : des minutes (« 5 », « 2.5 », « 5m ») ou des secondes (« 90s ») ; "
        "5 minutes par défaut.");
    p.addHelpOption();
    p.addPositionalArgument("DURÉE", "durée de l'endurance (5 minutes par défaut)", "[DURÉE]");
    const QCommandLineOption lampadaires(
        "lampadaires", "nombre de lampadaires, 1 à 100 (100)", "N", "100");
    const QCommandLineOption sansCalage("sans-calage",
        "sans le moment où les lampadaires cessent de lire jusqu'à remplir la ligne");
    const QCommandLineOption sansMorceaux(
        "sans-morceaux", "les réponses arrivent d'un bloc au lieu d'être découpées");
    const QCommandLineOption pertes("pertes", "part des réponses perdues (10)", "POURCENT", "10");
    const QCommandLineOption bruit(
        "bruit", "part des réponses suivies de bruit (10)", "POURCENT", "10");
    const QCommandLineOption sansFin(
        "sans-fin-de-ligne", "part des réponses sans leur saut de ligne (10)", "POURCENT", "10");
    const QCommandLineOption graine("graine", "graine des défauts du simulateur (1)", "N", "1");
    const QCommandLineOption attente("attente",
        "attente la plus longue des réponses d'un geste, en secondes (120)", "SECONDES", "120");
    const QCommandLineOption pause(
        "pause", "pause entre deux gestes à un lampadaire, en ms (20)", "MS", "20");
    const QCommandLineOption simulateur(
        "simulateur", "chemin de lanterno-simulateur", "PROGRAMME", o.simulateur);
    const QCommandLineOption enregistrement("enregistrement",
        "garde l'enregistrement du simulateur dans ce fichier (sinon un fichier temporaire, "
        "gardé seulement en cas d'échec)",
        "FICHIER");
    p.addOptions({ lampadaires, sansCalage, sansMorceaux, pertes, bruit, sansFin, graine, attente,
        pause, simulateur, enregistrement });
    p.process(application);

    const QStringList positionnels = p.positionalArguments();
    if (positionnels.size() > 1)
        return "un seul argument, la durée";
    if (!positionnels.isEmpty() && !lireDuree(positionnels.first(), o.dureeMs))
        return "durée illisible : « " + positionnels.first() + " »";
    bool ok = false;
    o.nbLampadaires = p.value(lampadaires).toInt(&ok);
    if (!ok || o.nbLampadaires < 1 || o.nbLampadaires > kNbLampadairesMax)
        return "--lampadaires attend un nombre de 1 à 100";
    o.morceaux = !p.isSet(sansMorceaux);
    o.calage = !p.isSet(sansCalage);
    if (!lirePourcent(p.value(pertes), o.pertes) || !lirePourcent(p.value(bruit), o.bruit)
        || !lirePourcent(p.value(sansFin), o.sansFinDeLigne))
        return "les pourcentages vont de 0 à 100";
    o.graine = p.value(graine).toUInt(&ok);
    if (!ok)
        return "--graine attend un entier de 0 à 4294967295";
    o.attenteS = p.value(attente).toInt(&ok);
    if (!ok || o.attenteS < 1)
        return "--attente attend un nombre de secondes";
    o.pauseMs = p.value(pause).toInt(&ok);
    if (!ok || o.pauseMs < 0)
        return "--pause attend un nombre de millisecondes";
    o.simulateur = p.value(simulateur);
    o.enregistrement = p.value(enregistrement);
    return QString();
}

struct Memoire
{
    qint64 rssKo = 0; // VmRSS
    qint64 anonKo = 0; // RssAnon : le tas et les piles, sans les pages des bibliothèques
    qint64 hwmKo = 0; // VmHWM
};

Memoire lireMemoire()
{
    Memoire m;
    std::FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return m;
    char ligne[256];
    while (std::fgets(ligne, sizeof ligne, f)) {
        long long ko = 0;
        if (std::sscanf(ligne, "VmRSS: %lld", &ko) == 1)
            m.rssKo = ko;
        else if (std::sscanf(ligne, "RssAnon: %lld", &ko) == 1)
            m.anonKo = ko;
        else if (std::sscanf(ligne, "VmHWM: %lld", &ko) == 1)
            m.hwmKo = ko;
    }
    std::fclose(f);
    return m;
}

// Rend au système les pages libres du tas, pour que VmRSS dise la mémoire encore tenue et pas
// celle qu'un journal vidé a laissée.
Memoire memoireTenue()
{
    malloc_trim(0);
    return lireMemoire();
}

struct Releve
{
    qint64 ms = 0;
    Memoire memoire;
    qint64 lignes = 0; // blocs du journal tel qu'il est
    qint64 lignesLues = 0; // passées par le journal depuis le départ
    qint64 caracteres = 0; // characterCount du document
    qint64 octets = 0; // son texte en UTF-8
};

// Un geste de l'opérateur, qui rend le nombre de trames que la console doit écrire aussitôt.
struct Geste
{
    const char *nom;
    std::function<int()> faire;
};

class Endurance
{
public:
    explicit Endurance(const Options &options) : mOptions(options) { }

    int executer();

private:
    bool demarrerSimulateur();
    void lireErreurs();
    bool attendreCalme();
    void faire(const Geste &geste, const QString &cible);
    bool tour(int numero);
    void viderJournal();
    Releve relever(bool tenue);
    void suivreMemoire(const char *phase);
    bool caler();
    bool finir();
    int bilan(qint64 dureeMs);
    void echouer(const QString &raison)
    {
        if (mRaisonEchec.isEmpty())
            mRaisonEchec = raison;
    }

    const Options mOptions;
    Console mConsole;
    QTemporaryDir mDossier;
    QString mChemin;
    ProcessusSimulateur mSimulateur;
    std::unique_ptr<Suivi> mSuivi;
    QElapsedTimer mChrono;
    QByteArray mErreursEnCours;
    qint64 mTramesIgnorees = 0; // « trame ignorée » sur la sortie d'erreur du simulateur
    qint64 mAutresErreurs = 0;
    QStringList mExemplesErreurs;
    qint64 mGestesManques = 0;
    QStringList mExemplesGestes;
    int mTours = 0;
    int mRelances = 0;
    int mTramesCalage = 0;
    int mAvisCalage = -1; // trames envoyées avant le premier ordre refusé
    int mOrdresRefuses = 0; // pendant le calage, chacun dit au journal
    qint64 mRepriseCalageMs = -1;
    int mAvisSatures = -1;
    qint64 mDureeCalageMs = 0;
    qint64 ecoule() const { return mChrono.elapsed() - mDureeCalageMs; }
    int mSortieSimulateur = -1;
    QString mRaisonEchec;
    qint64 mIntervalleMs = 30000;
    qint64 mProchainReleveMs = 0;
    qint64 mPlusHautVideKo = 0;
    qint64 mPlusHautKo = 0;
    Releve mDebutVide, mFinVide, mMilieuGarde, mFinGarde, mFinale;
    qint64 mTexteVerifie = -1;
};

bool Endurance::demarrerSimulateur()
{
    QStringList arguments { "--lampadaires=" + QString::number(mOptions.nbLampadaires),
        "--pertes=" + QString::number(mOptions.pertes),
        "--bruit=" + QString::number(mOptions.bruit),
        "--sans-fin-de-ligne=" + QString::number(mOptions.sansFinDeLigne),
        "--graine=" + QString::number(mOptions.graine), "--enregistrer=" + mChemin };
    if (mOptions.morceaux)
        arguments.prepend("--morceaux");
    if (!mSimulateur.demarrer(mOptions.simulateur, arguments)) {
        if (mSimulateur.processus().error() == QProcess::FailedToStart)
            echouer("impossible de lancer " + mOptions.simulateur);
        else
            echouer("le simulateur n'a pas donné le chemin de sa ligne : " + mSimulateur.erreurs());
        return false;
    }
    QObject::connect(&mSimulateur.processus(), &QProcess::readyReadStandardError, &mConsole.fenetre,
        [this] { lireErreurs(); });

    // La console ouvre "/dev/" suivi du nom choisi : « pts/N ».
    if (!mConsole.connecter(mSimulateur.nom())) {
        echouer("la console ne s'est pas connectée à " + mSimulateur.chemin());
        return false;
    }
    return true;
}

void Endurance::lireErreurs()
{
    mErreursEnCours += mSimulateur.processus().readAllStandardError();
    int fin;
    while ((fin = mErreursEnCours.indexOf('\n')) >= 0) {
        const QString ligne = QString::fromUtf8(mErreursEnCours.left(fin));
        mErreursEnCours.remove(0, fin + 1);
        // Ses messages d'état : la graine, la console qui arrive ou qui part.
        if (ligne.contains("graine des défauts") || ligne.contains("la console a "))
            continue;
        if (ligne.contains("trame ignorée"))
            ++mTramesIgnorees;
        else
            ++mAutresErreurs;
        if (mExemplesErreurs.size() < kExemplesMax)
            mExemplesErreurs.append(ligne);
    }
}

bool Endurance::attendreCalme()
{
    QElapsedTimer chrono;
    chrono.start();
    for (;;) {
        mSuivi->lire();
        if (mSuivi->calme())
            return true;
        if (mSimulateur.processus().state() != QProcess::Running) {
            echouer("le simulateur s'est arrêté");
            return false;
        }
        if (!mConsole.estConnectee()) {
            echouer("la console s'est déconnectée");
            return false;
        }
        if (chrono.elapsed() > qint64(mOptions.attenteS) * 1000) {
            echouer(QString("pas de calme en %1 s : ").arg(mOptions.attenteS) + mSuivi->ecart());
            return false;
        }
        laisserTourner(kRegardMs);
    }
}

// La console écrit les trames d'un geste pendant le geste même : on les compte aussitôt.
void Endurance::faire(const Geste &geste, const QString &cible)
{
    mSuivi->lire();
    const qint64 avant = mSuivi->transmis;
    const int attendues = geste.faire();
    mSuivi->lire();
    const qint64 faites = mSuivi->transmis - avant;
    if (faites == attendues)
        return;
    ++mGestesManques;
    if (mExemplesGestes.size() < kExemplesMax)
        mExemplesGestes.append(QString("%1 %2 : %3 trames au lieu de %4")
                                   .arg(geste.nom, cible)
                                   .arg(faites)
                                   .arg(attendues));
}

// Un tour : chaque ordre à un lampadaire, l'un derrière l'autre comme un technicien pressé,
// puis un ordre à tous suivi de la pause qui laisse passer ses cent réponses.
bool Endurance::tour(int numero)
{
    const int adresse = 1 + numero * 37 % mOptions.nbLampadaires;
    const int niveau = numero * 29 % 101;
    const int maximum = 20 + numero * 53 % 81;
    // Un décalage sous 10 un tour sur cinq : la console le remplace par « 10 ».
    const QString decalage = numero % 5 == 4 ? "5" : QString::number(10 + numero * 17 % 111);

    // MOD tient en deux gestes, manuel puis automatique, pour que chacun envoie une trame.
    const QList<Geste> gestes {
        { "relais",
            [this] {
                mConsole.cliquerSouris("cbRelais");
                return 2;
            } },
        { "mode manuel",
            [this] {
                mConsole.cliquerSouris("rbManuel");
                return 1;
            } },
        { "gradateur",
            [this, niveau] {
                mConsole.controle<QSlider>("slDimmer")->setValue(niveau);
                mConsole.cliquerSouris("pbDimmer");
                return 2;
            } },
        { "intensité maximale",
            [this, maximum] {
                mConsole.controle<QSlider>("slMax")->setValue(maximum);
                mConsole.cliquerSouris("pbMax");
                return 1;
            } },
        { "décalage",
            [this, decalage] {
                QLineEdit *champ = mConsole.controle<QLineEdit>("leOffset");
                QTest::keyClick(champ, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(champ, decalage);
                mConsole.cliquerSouris("pbOffset");
                return 1;
            } },
        { "heure d'été",
            [this] {
                mConsole.cliquerSouris("cbEST");
                return 1;
            } },
        { "horloge",
            [this] {
                mConsole.cliquerSouris("pbHeure");
                mConsole.cliquerSouris("pbHorloge");
                return 1;
            } },
        { "mode automatique",
            [this] {
                mConsole.cliquerSouris("rbAutomatique");
                return 1;
            } },
        { "mesure",
            [this] {
                mConsole.cliquerSouris("pbRaffraichirMesures");
                return 1;
            } },
    };

    mConsole.controle<QSpinBox>("sbAdresse")->setValue(adresse);
    const QString auLampadaire = "au lampadaire " + QString::number(adresse);
    for (const Geste &g : gestes) {
        faire(g, auLampadaire);
        laisserTourner(mOptions.pauseMs);
    }
    if (!attendreCalme())
        return false;

    // À tous : un ordre différent à chaque tour, les deux modes ensemble (le mode automatique
    // seul n'enverrait rien, il est déjà choisi).
    const QList<QList<int>> aTousParTour { { 0 }, { 1, 7 }, { 2 }, { 3 }, { 4 }, { 5 }, { 6 },
        { 8 } };
    const QList<int> &aTous = aTousParTour.at(numero % aTousParTour.size());
    mConsole.cliquerSouris("cbDiffusion");
    for (const int i : aTous) {
        faire(gestes.at(i), "à tous");
        if (!attendreCalme())
            return false;
    }
    mConsole.cliquerSouris("cbDiffusion");
    ++mTours;
    return true;
}

// Comme un opérateur qui efface le journal ; l'endurance l'a lu jusqu'au bout juste avant.
void Endurance::viderJournal()
{
    mSuivi->lire();
    mConsole.controle<QTextEdit>("teDebug")->clear();
    mSuivi->journalVide();
}

Releve Endurance::relever(bool tenue)
{
    Releve r;
    r.ms = mChrono.elapsed();
    r.memoire = tenue ? memoireTenue() : lireMemoire();
    // Le noyau ne remet VmHWM à jour qu'à certains moments, pas quand malloc_trim rend des
    // pages : relu après, il peut être plus bas qu'un VmRSS d'avant. On garde le plus haut vu.
    mPlusHautKo = qMax(mPlusHautKo, qMax(r.memoire.hwmKo, r.memoire.rssKo));
    const QTextDocument *document = mConsole.document();
    r.lignes = document->isEmpty() ? 0 : document->blockCount();
    r.caracteres = document->isEmpty() ? 0 : document->characterCount();
    r.octets = mSuivi->octetsJournal;
    r.lignesLues = mSuivi->lignesLues;
    return r;
}

void Endurance::suivreMemoire(const char *phase)
{
    const Releve r = relever(false);
    if (std::strcmp(phase, "vidé") == 0)
        mPlusHautVideKo = qMax(mPlusHautVideKo, r.memoire.rssKo);
    if (r.ms < mProchainReleveMs)
        return;
    mProchainReleveMs = r.ms + mIntervalleMs;
    const QList<qint64> nombres { mTours, mSuivi->ordres, mSuivi->reponsesEcrites,
        mSuivi->reponsesPerdues, mSuivi->reponsesTrouvees, r.lignes, r.octets / 1024,
        r.memoire.rssKo, r.memoire.anonKo, r.memoire.hwmKo };
    QString texte = QString("%1  %2").arg(r.ms / 1000.0, 7, 'f', 1).arg(phase, -7);
    for (int i = 0; i < nombres.size(); ++i)
        texte += QString(" %1").arg(nombres.at(i), kLargeurs[i]);
    imprimer(texte);
}

// Les lampadaires cessent de lire (le simulateur arrêté), le technicien insiste : la ligne se
// remplit, les trames attendent dans la console jusqu'à sa borne, et chaque ordre de plus est
// refusé, une ligne au journal à chaque fois, sans « Transmis : ». Puis les lampadaires
// reprennent : tout ce qui a été noté part dans l'ordre, et chaque réponse arrive au journal.
bool Endurance::caler()
{
    const qint64 pid = mSimulateur.processus().processId();
    if (!attendreCalme())
        return false;
    ::kill(pid_t(pid), SIGSTOP);
    mConsole.controle<QSpinBox>("sbAdresse")->setValue(1);
    static const QString kRefus = QStringLiteral(" : l'ordre 1;AMP;0;66 n'est pas parti");
    int apres = 0;
    while (
        mTramesCalage < kTramesCalageMax && apres < kTramesApresAvis && mConsole.estConnectee()) {
        // Chaque mesure est notée « Transmis : » ou refusée, l'un ou l'autre.
        mSuivi->lire();
        const qint64 avant = mSuivi->transmis;
        mConsole.cliquerSouris("pbRaffraichirMesures");
        mSuivi->lire();
        const QString derniere = mConsole.document()->lastBlock().text();
        const bool refuse = derniere.contains(QStringLiteral("Ligne saturée"))
            && derniere.endsWith(kRefus) && mSuivi->transmis == avant;
        ++mTramesCalage;
        if (refuse) {
            ++mOrdresRefuses;
            if (mAvisCalage < 0)
                mAvisCalage = mTramesCalage - 1;
        } else if (mSuivi->transmis != avant + 1) {
            ++mGestesManques;
            if (mExemplesGestes.size() < kExemplesMax)
                mExemplesGestes.append("mesure pendant le calage : ni transmise ni refusée");
        }
        if (mAvisCalage >= 0)
            ++apres;
    }
    const qint64 reprise = mChrono.elapsed();
    ::kill(pid_t(pid), SIGCONT);
    if (mAvisCalage < 0) {
        echouer(QString("ligne jamais saturée après %1 trames, lampadaires arrêtés")
                    .arg(mTramesCalage));
        return false;
    }
    const bool calme = attendreCalme();
    mRepriseCalageMs = mChrono.elapsed() - reprise;
    mAvisSatures = 0;
    for (QTextBlock bloc = mConsole.document()->begin(); bloc.isValid(); bloc = bloc.next())
        mAvisSatures += bloc.text().contains(QStringLiteral("Ligne saturée")) ? 1 : 0;
    return calme;
}

// Une réponse sans son saut de ligne attend la suivante : on redemande une mesure jusqu'à ce
// qu'une fin de ligne la complète, puis on laisse passer le bruit qui suivrait encore.
bool Endurance::finir()
{
    mConsole.controle<QSpinBox>("sbAdresse")->setValue(1);
    while (mSuivi->ligneEnCours() && mRelances < kRelancesMax) {
        ++mRelances;
        faire({ "mesure de fin",
                  [this] {
                      mConsole.cliquerSouris("pbRaffraichirMesures");
                      return 1;
                  } },
            "au lampadaire 1");
        if (!attendreCalme())
            return false;
    }
    laisserTourner(2000);
    return attendreCalme();
}

int Endurance::executer()
{
    mChrono.start();
    mMilieuGarde.ms = -1;
    if (!mDossier.isValid()) {
        std::fprintf(stderr, "lanterno-endurance : pas de dossier temporaire\n");
        return 1;
    }
    mChemin = mOptions.enregistrement.isEmpty() ? mDossier.filePath("enregistrement")
                                                : mOptions.enregistrement;
    mSuivi.reset(new Suivi(mChemin, mConsole.document(), mOptions.nbLampadaires));
    mConsole.fenetre.show();

    const qint64 duree = mOptions.dureeMs;
    mIntervalleMs = qBound(qint64(5000), duree / 10, qint64(60000));
    std::printf("Endurance de lanterno : %.1f min, %d lampadaires au débit de la ligne, défauts : "
                "%spertes %g %%, bruit %g %%, sans fin de ligne %g %%, graine %u\n",
        duree / 60000.0, mOptions.nbLampadaires, mOptions.morceaux ? "morceaux, " : "",
        mOptions.pertes, mOptions.bruit, mOptions.sansFinDeLigne, mOptions.graine);
    std::printf("Phases : chauffe jusqu'à %.0f s ; %sjournal vidé à chaque tour jusqu'à %.0f s ; "
                "journal gardé jusqu'à %.0f s\n",
        duree * 0.1 / 1000,
        mOptions.calage ? "calage (lampadaires arrêtés jusqu'à la ligne saturée, puis toutes "
                          "leurs réponses), en plus ; "
                        : "",
        duree * 0.5 / 1000, duree / 1000.0);
    QString entete = QString("\n%1  %2").arg("temps", 7).arg("phase", -7);
    for (int i = 0; i < kColonnes.size(); ++i)
        entete += QString(" %1").arg(kColonnes.at(i), kLargeurs[i]);
    imprimer(entete);

    bool ok = demarrerSimulateur();
    int numero = 0;
    while (ok && (numero < 1 || mChrono.elapsed() < duree / 10)) {
        ok = tour(numero++);
        suivreMemoire("chauffe");
    }
    if (ok && mOptions.calage) {
        const qint64 debut = mChrono.elapsed();
        ok = caler();
        // Les phases qui suivent gardent leur durée : le calage s'y ajoute.
        mDureeCalageMs = mChrono.elapsed() - debut;
    }
    if (ok) {
        viderJournal();
        mDebutVide = relever(true);
    }
    while (ok && ecoule() < duree / 2) {
        ok = tour(numero++);
        if (ok)
            viderJournal();
        suivreMemoire("vidé");
    }
    if (ok)
        mFinVide = relever(true);
    const qint64 milieu = duree * 3 / 4;
    while (ok && ecoule() < duree) {
        ok = tour(numero++);
        if (ok && mMilieuGarde.ms < 0 && ecoule() >= milieu)
            mMilieuGarde = relever(true);
        suivreMemoire("gardé");
    }
    if (ok)
        ok = finir();
    mSuivi->lire();
    mSuivi->terminer();
    lireErreurs();
    mFinGarde = relever(true);
    mProchainReleveMs = 0;
    suivreMemoire(ok ? "fin" : "échec");
    mTexteVerifie = mConsole.document()->toPlainText().toUtf8().size();
    viderJournal();
    mFinale = relever(true);

    // Partie, la console laisse le simulateur finir de lui-même, avec le code 0.
    if (mConsole.estConnectee())
        mConsole.appuyer();
    if (mSimulateur.processus().state() != QProcess::NotRunning
        && !mSimulateur.processus().waitForFinished(10000))
        mSimulateur.processus().kill();
    mSimulateur.processus().waitForFinished(5000);
    lireErreurs();
    if (mSimulateur.processus().exitStatus() == QProcess::NormalExit)
        mSortieSimulateur = mSimulateur.processus().exitCode();
    return bilan(mChrono.elapsed());
}

QString ko(qint64 k)
{
    return QString::number(k) + " ko";
}

int Endurance::bilan(qint64 dureeMs)
{
    const Suivi &s = *mSuivi;
    auto ligne = [](const QString &quoi, const QString &valeur) {
        imprimer(QString("%1 %2").arg(quoi, -kLargeurBilan).arg(valeur));
    };
    auto nombre = [](qint64 n) { return QString::number(n); };
    imprimer(
        QString("\n== Bilan, après %1 s et %2 tours").arg(dureeMs / 1000.0, 0, 'f', 1).arg(mTours));
    ligne("Ordres envoyés (reçus par le simulateur)",
        QString("%1 (à un lampadaire %2, à tous %3)")
            .arg(s.ordres)
            .arg(s.ordres - s.ordresATous)
            .arg(s.ordresATous));
    QStringList parOrdre;
    for (auto i = s.parOrdre.cbegin(); i != s.parOrdre.cend(); ++i)
        parOrdre.append(QString("%1 %2+%3")
                            .arg(QString::fromLatin1(i.key()))
                            .arg(i.value().first)
                            .arg(i.value().second));
    ligne("  par ordre (à un + à tous)", parOrdre.join(", "));
    ligne("  journalisés « Transmis : »", nombre(s.transmis));
    ligne("Réponses écrites par le simulateur", nombre(s.reponsesEcrites));
    ligne("  dont sans leur saut de ligne", nombre(s.reponsesSansFinDeLigne));
    ligne("Réponses perdues exprès par le simulateur", nombre(s.reponsesPerdues));
    ligne("Lignes de bruit écrites par le simulateur", nombre(s.lignesDeBruit));
    ligne("Réponses reçues complètes et trouvées au journal", nombre(s.reponsesTrouvees));
    ligne("Réponses manquantes (0 attendu)", nombre(s.reponsesManquantes));
    ligne("Réponses sans saut de ligne à la fin", nombre(s.reponsesEnCours()));
    ligne("Mesures redemandées pour finir une ligne", nombre(mRelances));
    if (mOptions.calage) {
        ligne("Calage : mesures demandées, lampadaires arrêtés",
            QString("%1 (%2 refusées, la première après %3)")
                .arg(mTramesCalage)
                .arg(mOrdresRefuses)
                .arg(mAvisCalage));
        ligne("  toutes les réponses au journal, après la reprise",
            QString("%1 s (le calage ajoute %2 s aux phases)")
                .arg(mRepriseCalageMs / 1000.0, 0, 'f', 1)
                .arg(mDureeCalageMs / 1000.0, 0, 'f', 1));
        ligne("  avis « Ligne saturée » au journal (un par ordre refusé)", nombre(mAvisSatures));
    }
    ligne("Lignes au journal autres que celles écrites (0 attendu)",
        nombre(s.lignesDifferentes + s.lignesEnTrop));
    ligne("Trames rejetées par le simulateur (0 attendu)", nombre(mTramesIgnorees));
    ligne("Trames reçues autres que transmises (0 attendu)",
        nombre(s.tramesDifferentes + s.tramesFausses));
    ligne("Gestes sans leurs trames (0 attendu)", nombre(mGestesManques));
    ligne("Autres messages du simulateur", nombre(mAutresErreurs));
    ligne("Fin du simulateur (0 : la console est partie)", nombre(mSortieSimulateur));
    for (const QString &e : s.exemples + mExemplesErreurs + mExemplesGestes)
        imprimer("  ! " + e);

    // La mémoire, en VmRSS et en RssAnon : le journal et toute fuite vivent dans le tas, quand
    // VmRSS compte aussi les pages des bibliothèques que chaque nouveau chemin du code touche.
    auto memoire = [](const Memoire &m) {
        return QString("%1 ko (%2)").arg(m.rssKo).arg(m.anonKo);
    };
    auto ecart = [](const Memoire &depuis, const Memoire &jusqua) {
        Memoire d;
        d.rssKo = jusqua.rssKo - depuis.rssKo;
        d.anonKo = jusqua.anonKo - depuis.anonKo;
        return d;
    };
    auto parLigne = [](qint64 croissanceKo, qint64 lignes) {
        return lignes > 0 ? double(croissanceKo) * 1024 / lignes : 0.0;
    };
    auto octets = [](double n) { return QString::number(n, 'f', 0); };
    imprimer("\n== Mémoire de la console : VmRSS, et entre parenthèses RssAnon (le tas, sans les "
             "pages des bibliothèques) ;\n   aux bornes des phases, après malloc_trim qui rend au "
             "système les pages libres");

    const Memoire vide = ecart(mDebutVide.memoire, mFinVide.memoire);
    const qint64 lignesVide = mFinVide.lignesLues - mDebutVide.lignesLues;
    const Memoire garde = ecart(mFinVide.memoire, mFinGarde.memoire);
    const qint64 lignesGarde = mFinGarde.lignes - mFinVide.lignes;
    const double parLigneGarde = parLigne(garde.anonKo, lignesGarde);
    if (lignesVide > 0) {
        ligne("Journal vidé à chaque tour : début, fin",
            memoire(mDebutVide.memoire) + ", " + memoire(mFinVide.memoire));
        ligne("  plus haut VmRSS entre deux tours", ko(mPlusHautVideKo));
        ligne("  croissance hors journal",
            QString("%1 pour %2 lignes passées par le journal : %3 (%4) octets par ligne")
                .arg(memoire(vide))
                .arg(lignesVide)
                .arg(octets(parLigne(vide.rssKo, lignesVide)),
                    octets(parLigne(vide.anonKo, lignesVide))));
    } else
        ligne("Journal vidé à chaque tour", "phase trop courte pour une mesure");
    if (lignesGarde > 0) {
        ligne("Journal gardé : début, fin",
            memoire(mFinVide.memoire) + ", " + memoire(mFinGarde.memoire));
        ligne("  lignes ajoutées au journal (blockCount)", nombre(lignesGarde));
        ligne("  texte : characterCount, toPlainText().toUtf8().size()",
            QString("%1 caractères, %2 octets").arg(mFinGarde.caracteres).arg(mTexteVerifie));
        ligne("  croissance de la mémoire", memoire(garde));
        ligne("  croissance moins texte du journal (UTF-8)",
            QString("%1 ko (%2)")
                .arg((garde.rssKo * 1024 - mTexteVerifie) / 1024)
                .arg((garde.anonKo * 1024 - mTexteVerifie) / 1024));
        ligne("  croissance moins texte du journal (UTF-16, comme Qt)",
            QString("%1 ko (%2)")
                .arg((garde.rssKo * 1024 - 2 * mFinGarde.caracteres) / 1024)
                .arg((garde.anonKo * 1024 - 2 * mFinGarde.caracteres) / 1024));
        ligne("  octets de mémoire par ligne du journal",
            QString("%1 (%2)").arg(
                octets(parLigne(garde.rssKo, lignesGarde)), octets(parLigneGarde)));
        ligne("  dont texte du journal (UTF-8)", octets(double(mTexteVerifie) / lignesGarde));
        if (mMilieuGarde.ms >= 0) {
            const Memoire premiere = ecart(mFinVide.memoire, mMilieuGarde.memoire);
            const Memoire seconde = ecart(mMilieuGarde.memoire, mFinGarde.memoire);
            const qint64 lignesPremiere = mMilieuGarde.lignes - mFinVide.lignes;
            const qint64 lignesSeconde = mFinGarde.lignes - mMilieuGarde.lignes;
            ligne("  par ligne, première puis seconde moitié",
                QString("%1 (%2) puis %3 (%4)")
                    .arg(octets(parLigne(premiere.rssKo, lignesPremiere)),
                        octets(parLigne(premiere.anonKo, lignesPremiere)),
                        octets(parLigne(seconde.rssKo, lignesSeconde)),
                        octets(parLigne(seconde.anonKo, lignesSeconde))));
        }
    } else
        ligne("Journal gardé", "phase trop courte pour une mesure");
    if (lignesVide > 0)
        ligne("Journal vidé à la fin : mémoire, reste sur le départ",
            memoire(mFinale.memoire) + ", " + memoire(ecart(mDebutVide.memoire, mFinale.memoire)));
    ligne("VmHWM, le plus haut relevé", ko(mPlusHautKo));

    const bool mesuree = lignesVide > 0 && lignesGarde > 0;
    const double tolereeKo = croissanceToleree(parLigneGarde, lignesVide);
    const bool bornee = !mesuree || memoireBornee(vide.anonKo, parLigneGarde, lignesVide);
    ligne("Mémoire bornée hors journal",
        !mesuree ? QString("pas mesurée, endurance trop courte")
                 : QString("%1 : %2 ko de tas en plus, journal vidé, pour %3 ko tolérés")
                       .arg(bornee ? "oui" : "NON")
                       .arg(vide.anonKo)
                       .arg(tolereeKo, 0, 'f', 0));

    const bool complet = mRaisonEchec.isEmpty() && mTramesIgnorees == 0 && mGestesManques == 0
        && (!mOptions.calage || (mOrdresRefuses > 0 && mAvisSatures == mOrdresRefuses))
        && mSortieSimulateur == 0 && bornee;
    imprimer("");
    if (!mRaisonEchec.isEmpty())
        ligne("ÉCHEC", mRaisonEchec);
    if (!ecarts(s).isEmpty() || !complet) {
        mDossier.setAutoRemove(false);
        ligne("Enregistrement du simulateur gardé", mChemin);
        ligne("Résultat", "ÉCHEC");
        return 1;
    }
    ligne("Résultat", "rien de perdu, rien d'abîmé, mémoire bornée hors journal");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Sans écran par défaut ; un QT_QPA_PLATFORM donné l'emporte, pour regarder la fenêtre.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName("lanterno-endurance");
    // Les traces de la console, des centaines de milliers ici, ne sont pas le propos.
    QLoggingCategory::setFilterRules("default.debug=false");
    Options options;
    const QString erreur = lireOptions(application, options);
    if (!erreur.isEmpty()) {
        std::fprintf(stderr, "lanterno-endurance : %s\n", qPrintable(erreur));
        return 2;
    }
    Endurance endurance(options);
    return endurance.executer();
}
