// Mesures de la console (la vraie MainWindow, montrée) ou de la fenêtre témoin, sur un vrai
// pseudo-terminal : cadence de réception, rafale de réponses, croissance du journal, latence
// d'envoi. Un processus par mesure et par cible : le script du banc les alterne.
//
// Usage : lanterno-perf reception|journal|envoi console|reference [--nombre N]
// Imprime une ligne de couples clé=valeur ; les erreurs vont sur la sortie d'erreur.

#include "barreopaque.h"
#include "reception_qt.h"
#include "attente.h"
#include "console.h"
#include "fenetre_reference.h"
#include "limites.h"
#include "mainwindow.h"
#include "mesure.h"
#include "pseudoterminal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QBrush>
#include <QPalette>
#include <QFont>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSerialPort>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using banc::CompteurPeintures;
using banc::maintenant;
using banc::mediane;
using banc::memoireResidenteKo;
using banc::reponses;

// Au-delà, la cible ne répond plus : la mesure échoue au lieu d'attendre sans fin.
constexpr double kDelaiMaxS = 10.0;
constexpr int kReponsesRafale = 100;
constexpr int kRafales = 10;
constexpr int kLignesPetitJournal = 500;
constexpr int kReponsesMesureJournal = 20;
// Le grand journal s'arrête juste sous la borne de la console : un retrait pendant la mesure
// mesurerait le retrait, pas la croissance. Le témoin, sans borne, est rempli d'autant.
constexpr int kLignesGrandJournal = kLignesJournalMax - 10;
static_assert(kLignesGrandJournal - 2 * kReponsesMesureJournal > 10 * kLignesPetitJournal,
    "le grand journal doit rester bien plus long que le petit");
constexpr int kEnvois = 200;

[[noreturn]] void echouer(const char *message)
{
    std::fprintf(stderr, "lanterno-perf : %s\n", message);
    std::exit(1);
}

long tasOctets()
{
    const struct mallinfo2 m = mallinfo2();
    return long(m.uordblks + m.hblkhd);
}

// Ce que chaque mesure demande à la console ou au témoin.
class Cible
{
public:
    virtual ~Cible() = default;
    virtual QWidget *fenetre() = 0;
    virtual QTextEdit *journal() = 0;
    virtual bool connecter(PseudoTerminal &pty) = 0;
    // Une réponse remise directement à ce qui la traite, sans passer par le port.
    virtual void recevoir(const QByteArray &reponse) = 0;
    virtual QAbstractButton *boutonEnvoi() = 0;
    virtual QByteArray trameEnvoyee() const = 0;
};

class CibleConsole : public Cible
{
public:
    QWidget *fenetre() override { return &mConsole.fenetre; }
    QTextEdit *journal() override { return mConsole.controle<QTextEdit>("teDebug"); }
    bool connecter(PseudoTerminal &pty) override { return mConsole.connecter(pty); }
    void recevoir(const QByteArray &reponse) override
    {
        QMetaObject::invokeMethod(&mConsole.fenetre, "on_recevoirDataDuPeriph",
            Qt::DirectConnection, Q_ARG(QByteArray, reponse));
    }
    QAbstractButton *boutonEnvoi() override
    {
        return mConsole.controle<QAbstractButton>("pbRaffraichirMesures");
    }
    QByteArray trameEnvoyee() const override { return "1;AMP;0;66\n"; }

private:
    ::Console mConsole;
};

// Le même travail fait simplement avec Qt : QSerialPort, un QTextEdit::append par réponse ou
// par trame envoyée (les deux lignes ensemble), deux étiquettes.
class Reference : public Cible
{
public:
    Reference() : mReception(mFenetre.journal(), mFenetre.courant(), mFenetre.puissance())
    {
        // Le journal tel que la console le montre : même police, même fond, même barre.
        QTextEdit *journal = mFenetre.journal();
        QFont police("Source Code Pro", 8);
        police.setItalic(false);
        police.setStyleHint(QFont::Monospace);
        journal->setFont(police);
        QPalette palette = journal->palette();
        palette.setBrush(QPalette::Base, QBrush(QColor(240, 240, 255), Qt::SolidPattern));
        journal->setPalette(palette);
        rendreOpaqueSiPossible(journal->verticalScrollBar());
        QObject::connect(mFenetre.bouton(), &QPushButton::clicked, &mFenetre, [this] {
            const QByteArray trame = trameEnvoyee();
            if (mReception.port().write(trame) == trame.size()) {
                mFenetre.journal()->append(QStringLiteral("Transmis :")
                    + QChar(QChar::ParagraphSeparator) + QString::fromUtf8(trame).remove('\n'));
            }
        });
    }
    QWidget *fenetre() override { return &mFenetre; }
    QTextEdit *journal() override { return mFenetre.journal(); }
    bool connecter(PseudoTerminal &pty) override { return mReception.ouvrir(pty.chemin()); }
    void recevoir(const QByteArray &reponse) override
    {
        mReception.afficher(QByteArray(reponse).replace('\n', QByteArray()));
    }
    QAbstractButton *boutonEnvoi() override { return mFenetre.bouton(); }
    QByteArray trameEnvoyee() const override { return "1;AMP;0;66\n"; }

private:
    FenetreReference mFenetre;
    banc::ReceptionQt mReception;
};

// Lit le côté maître d'un pseudo-terminal dans un fil à part et note l'instant où le dernier
// octet attendu arrive ; réveille alors la boucle d'événements du fil principal.
class EcouteMaitre
{
public:
    explicit EcouteMaitre(const PseudoTerminal &pty) : mMaitre(pty.maitre())
    {
        if (mMaitre < 0)
            echouer("pas de côté maître : pseudo-terminal non créé");
        mFil = std::thread([this] { lire(); });
    }
    ~EcouteMaitre()
    {
        mFin = true;
        mFil.join();
    }
    EcouteMaitre(const EcouteMaitre &) = delete;
    EcouteMaitre &operator=(const EcouteMaitre &) = delete;

    // Prépare la mesure suivante : `nombre` octets à attendre.
    void attendre(int nombre)
    {
        std::lock_guard<std::mutex> verrou(mVerrou);
        mRecu.clear();
        mAttendus = nombre;
        mArrivee = false;
    }
    bool arrivee() const { return mArrivee; }
    double instant() const { return mInstant; }
    QByteArray recu()
    {
        std::lock_guard<std::mutex> verrou(mVerrou);
        return mRecu;
    }

private:
    void lire()
    {
        while (!mFin) {
            pollfd p { mMaitre, POLLIN, 0 };
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char tampon[256];
            const ssize_t n = ::read(mMaitre, tampon, sizeof tampon);
            if (n <= 0)
                continue;
            const double instant = maintenant();
            std::lock_guard<std::mutex> verrou(mVerrou);
            mRecu.append(tampon, int(n));
            if (!mArrivee && mRecu.size() >= mAttendus) {
                mInstant = instant;
                mArrivee = true;
                // Un événement posté réveille la boucle qui attend.
                QMetaObject::invokeMethod(
                    qApp, [] {}, Qt::QueuedConnection);
            }
        }
    }

    const int mMaitre;
    std::thread mFil;
    std::mutex mVerrou;
    QByteArray mRecu;
    int mAttendus = 0;
    std::atomic<bool> mArrivee { false };
    std::atomic<double> mInstant { 0 };
    std::atomic<bool> mFin { false };
};

class Banc
{
public:
    explicit Banc(Cible &cible) : mCible(cible)
    {
        mCible.fenetre()->show();
        mCible.journal()->viewport()->installEventFilter(&mCompteur);
        // Réveille la boucle de temps en temps : une attente bloquante finit toujours.
        mReveil.start(100);
        laisserTourner(300);
    }

    int lignes() { return mCible.journal()->document()->blockCount(); }

    // Attend que le journal ait au moins `nombre` lignes, sans tourner à vide.
    void attendreLignes(int nombre)
    {
        const double fin = maintenant() + kDelaiMaxS;
        while (lignes() < nombre) {
            if (maintenant() > fin)
                echouer("les réponses n'arrivent pas au journal");
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }

    // Attend une peinture du journal postérieure à `avant`.
    void attendrePeinture(int avant)
    {
        const double fin = maintenant() + kDelaiMaxS;
        while (mCompteur.peintures <= avant) {
            if (maintenant() > fin)
                echouer("le journal ne se repeint pas");
            QCoreApplication::processEvents();
        }
    }

    // Réponses une à une : la suivante part quand la précédente est traitée et peinte.
    void reception(PseudoTerminal &pty, int nombre)
    {
        const std::vector<QByteArray> liste = reponses();
        // Mise en route : la première ligne d'un journal vide ne crée pas de nouveau bloc.
        pty.ecrire(liste[0]);
        attendreLignes(2);
        laisserTourner(100);

        // Chacune un intervalle de peinture après la précédente, hors du temps compté : seule,
        // elle est peinte aussitôt, comme chez le témoin.
        double duree = 0;
        for (int i = 0; i < nombre; ++i) {
            laisserTourner(kIntervallePeintureMs);
            const double debut = maintenant();
            const int cible = lignes() + 2;
            const int peintures = mCompteur.peintures;
            if (!pty.ecrire(liste[size_t(i) % liste.size()]))
                echouer("écriture impossible sur le pseudo-terminal");
            attendreLignes(cible);
            attendrePeinture(peintures);
            duree += maintenant() - debut;
        }
        const double cadence = nombre / duree;

        std::vector<double> traitees, peintes;
        QByteArray rafale;
        for (int i = 0; i < kReponsesRafale; ++i)
            rafale.append(liste[size_t(i) % liste.size()]);
        for (int r = 0; r < kRafales; ++r) {
            laisserTourner(20);
            const int cible = lignes() + 2 * kReponsesRafale;
            const double t0 = maintenant();
            if (!pty.ecrire(rafale))
                echouer("écriture impossible sur le pseudo-terminal");
            attendreLignes(cible);
            const double t1 = maintenant();
            const int peintures = mCompteur.peintures;
            attendrePeinture(peintures);
            traitees.push_back((t1 - t0) * 1000);
            peintes.push_back((maintenant() - t0) * 1000);
        }
        std::printf("reponses_par_s=%.1f rafale_ms=%.3f rafale_peinte_ms=%.3f\n", cadence,
            mediane(traitees), mediane(peintes));
    }

    // Coûts d'une réponse (deux lignes) suivie de sa peinture, en µs par ligne.
    void mesurerLignes(
        const std::vector<QByteArray> &liste, int nombre, std::vector<double> &durees)
    {
        for (int i = 0; i < nombre; ++i) {
            laisserTourner(kIntervallePeintureMs);
            const int peintures = mCompteur.peintures;
            const double t0 = maintenant();
            mCible.recevoir(liste[size_t(i) % liste.size()]);
            attendrePeinture(peintures);
            durees.push_back((maintenant() - t0) * 1e6 / 2);
        }
    }

    void remplir(const std::vector<QByteArray> &liste, int nombreLignes)
    {
        for (size_t i = 0; lignes() < nombreLignes; ++i) {
            mCible.recevoir(liste[i % liste.size()]);
            // Une peinture de temps en temps, comme pendant une rafale.
            if (i % 100 == 0)
                QCoreApplication::processEvents();
        }
        const int peintures = mCompteur.peintures;
        mCible.journal()->viewport()->update();
        attendrePeinture(peintures);
    }

    // Deux fenêtres du même programme, l'une vers 1 000 lignes, l'autre juste sous la borne du
    // journal : leurs mesures alternent par paquets, la dérive de la machine pèse sur les deux
    // à la fois.
    static void journal(Banc &petit, Banc &grand)
    {
        const std::vector<QByteArray> liste = reponses();
        const int mesurees = 2 * kReponsesMesureJournal;
        petit.remplir(liste, kLignesPetitJournal - mesurees / 2);
        malloc_trim(0);
        const long rss1 = memoireResidenteKo();
        const long tas1 = tasOctets();
        const int lignes1 = grand.lignes();
        // Les lignes mesurées finissent juste sous la borne, sans la franchir.
        grand.remplir(liste, kLignesGrandJournal - mesurees);
        const int remplies = grand.lignes();
        malloc_trim(0);
        const double ajoutees = remplies - lignes1;
        const double octets = (memoireResidenteKo() - rss1) * 1024.0 / ajoutees;
        const double tas = (tasOctets() - tas1) / ajoutees;

        std::vector<double> durees1, durees2;
        const int paquet = 20;
        for (int fait = 0; fait < kReponsesMesureJournal; fait += paquet) {
            petit.mesurerLignes(liste, paquet, durees1);
            grand.mesurerLignes(liste, paquet, durees2);
        }
        if (grand.lignes() < remplies || grand.lignes() > kLignesJournalMax)
            echouer("le grand journal a franchi la borne pendant la mesure");
        std::printf("ligne_1k_us=%.2f ligne_grand_us=%.2f grand_de=%d grand_a=%d borne=%d "
                    "octets_par_ligne=%.0f tas_par_ligne=%.0f\n",
            mediane(durees1), mediane(durees2), remplies, grand.lignes(), kLignesJournalMax, octets,
            tas);
    }

    // Du clic (le relâchement du bouton, qui fait partir l'ordre) au dernier octet de la trame
    // arrivé côté maître. L'appui a lieu avant, boucle au repos, comme sous le doigt de
    // l'opérateur. Un fil à part lit le maître et note l'arrivée dès que le noyau livre les
    // octets : lire depuis la boucle de la console ajouterait ce qu'elle fait ensuite (journal,
    // peinture) à un octet déjà parti.
    void envoi(PseudoTerminal &pty, int nombre)
    {
        QAbstractButton *bouton = mCible.boutonEnvoi();
        const QByteArray attendue = mCible.trameEnvoyee();
        EcouteMaitre ecoute(pty);
        // Un journal déjà long, qui défile à chaque ligne : l'état ordinaire de la console.
        remplir(reponses(), 200);
        std::vector<double> durees;
        const int miseEnRoute = 5;
        for (int i = 0; i < nombre + miseEnRoute; ++i) {
            QTest::mousePress(bouton, Qt::LeftButton);
            laisserTourner(2);
            const int peintures = mCompteur.peintures;
            ecoute.attendre(attendue.size());
            // Le relâchement tel que le système de fenêtres le livre, position globale comprise :
            // QTest::mouseRelease construit d'abord un événement sans elle, que Qt complète en
            // interrogeant le serveur X (QCursor::pos), un aller-retour qu'un vrai clic n'a pas.
            const QPoint centre = bouton->rect().center();
            QMouseEvent relache(QEvent::MouseButtonRelease, centre, bouton->mapToGlobal(centre),
                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            relache.setTimestamp(ulong(++QTest::lastMouseTimestamp));
            QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
            QSpontaneKeyEvent::setSpontaneous(&relache);
            const double t0 = maintenant();
            QApplication::instance()->notify(bouton, &relache);
            // Le fil réveille la boucle quand la trame est là ; d'ici là, la console travaille
            // comme d'habitude (écriture, peinture).
            while (!ecoute.arrivee()) {
                if (maintenant() - t0 > kDelaiMaxS)
                    echouer("la trame n'arrive pas côté maître");
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
            if (ecoute.recu() != attendue)
                echouer("la trame reçue côté maître n'est pas celle attendue");
            attendrePeinture(peintures);
            if (i >= miseEnRoute)
                durees.push_back((ecoute.instant() - t0) * 1e6);
        }
        std::printf("envoi_us=%.1f\n", mediane(durees));
    }

private:
    Cible &mCible;
    CompteurPeintures mCompteur;
    QTimer mReveil;
};

}

int main(int argc, char *argv[])
{
    banc::tracesCommeLeProgramme();
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 3) {
        std::fprintf(
            stderr, "usage : %s reception|journal|envoi console|reference [--nombre N]\n", argv[0]);
        return 2;
    }
    const QString mesure = arguments.at(1);
    int nombre = 0;
    const int option = arguments.indexOf("--nombre");
    if (option > 0 && option + 1 < arguments.size())
        nombre = arguments.at(option + 1).toInt();

    const QString nomCible = arguments.at(2);
    if (nomCible != "console" && nomCible != "reference")
        echouer("cible inconnue (console ou reference)");
    const auto creer = [&nomCible]() -> std::unique_ptr<Cible> {
        if (nomCible == "console")
            return std::make_unique<CibleConsole>();
        return std::make_unique<Reference>();
    };
    std::unique_ptr<Cible> cible = creer();

    if (mesure == "journal") {
        std::unique_ptr<Cible> autre = creer();
        // Côte à côte : aucune des deux fenêtres ne cache l'autre.
        autre->fenetre()->move(cible->fenetre()->width() + 20, 0);
        Banc petit(*cible);
        Banc grand(*autre);
        Banc::journal(petit, grand);
        return 0;
    }
    PseudoTerminal pty;
    if (!pty.estValide())
        echouer("pseudo-terminal impossible");
    Banc banc(*cible);
    if (!cible->connecter(pty))
        echouer("la cible n'a pas pu ouvrir le pseudo-terminal");
    pty.fermerEsclave();
    if (mesure == "reception")
        banc.reception(pty, nombre > 0 ? nombre : 1000);
    else if (mesure == "envoi")
        banc.envoi(pty, nombre > 0 ? nombre : kEnvois);
    else
        echouer("mesure inconnue (reception, journal ou envoi)");
    return 0;
}
