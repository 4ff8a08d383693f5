// Temps processeur par ligne reçue, à cadence fixe : la vraie console, montrée et branchée par
// ses propres contrôles sur un pseudo-terminal, ou CuteCom (le terminal série de Debian) ouvert
// sur un autre, nourris des mêmes réponses de 17 octets au même rythme par un processus à part.
// On compte le temps du programme mesuré et celui du serveur X pendant la même fenêtre : ce
// que le serveur fait pour l'un ou l'autre fait partie de ce que coûte une ligne.
//
// Les deux fenêtres se mesurent à la même taille : celle que la console prend sur l'écran du
// serveur X (--taille donne à CuteCom celle que la console a imprimée). Avant les rythmes, le
// journal est rempli jusqu'à sa borne (--avance, autant de réponses pour l'un et l'autre) :
// chaque fenêtre de mesure compte le régime établi, retraits des plus anciennes lignes compris
// quand elle tient un multiple des réponses qui séparent deux retraits. Le nombre de lignes lues
// se compte, pour l'un comme pour l'autre, à ce qui reste à lire sur le terminal.
//
// Usage : lanterno-debit console|cutecom --xserveur PID [--rythmes 5,15,56.47]
//                        [--lignes 300,300,600] [--avance N] [--taille LxH] [--compter]
// Par défaut : une fenêtre de mesure tient les réponses entre deux retraits (deux retraits
// au-delà de 30/s), et l'avance remplit le journal jusqu'à sa borne.
// Imprime « fenetre=LxH », puis une ligne par rythme : « rythme=… lignes=… ecrites=… recues=…
// programme_us=… x_us=… peintures=… attente_max_ms=… », les temps par ligne lue. --compter
// (console, sous callgrind) remet les compteurs à zéro au début de la fenêtre de mesure du
// premier rythme et les vide à sa fin.

#include "attente.h"
#include "limites.h"
#include "console.h"
#include "mesure.h"
#include "processus.h"
#include "pseudoterminal.h"
#include "tempsprocesseur.h"
#include "trame.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QScrollBar>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(texte)
#endif

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *kProgramme = "lanterno-debit";
// Avant la fenêtre de mesure : le programme a reçu ses premières lignes et peint.
constexpr double kEchauffementS = 1.0;

[[noreturn]] void echouer(const char *message)
{
    std::fprintf(stderr, "%s : %s\n", kProgramme, message);
    std::exit(1);
}

// Des réponses de mesure de 17 octets, justes, dont la valeur change d'une ligne à l'autre.
std::vector<QByteArray> reponses17()
{
    std::vector<QByteArray> liste;
    for (int k = 0; k < 2000 && liste.size() < 200; ++k) {
        const QByteArray donnee = QByteArray::number(1000.0 + k * 0.37, 'f', 2);
        const QByteArray reponse = QByteArray::fromStdString(
            segment::trame(1, "AMP", std::string(donnee.constData(), size_t(donnee.size()))));
        if (reponse.size() == 17)
            liste.push_back(reponse);
    }
    return liste;
}

// Le lampadaire : un processus à part écrit `nb` lignes au rythme donné, chacune à son heure
// (horloge absolue : un retard ne s'accumule pas).
pid_t nourrir(
    int maitre, const std::vector<QByteArray> &lignes, double rythme, int nb, const timespec &debut)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    for (int i = 0; i < nb; ++i) {
        const double decalage = i / rythme;
        timespec t = debut;
        t.tv_sec += time_t(decalage);
        t.tv_nsec += long((decalage - double(time_t(decalage))) * 1e9);
        if (t.tv_nsec >= 1000000000L) {
            t.tv_nsec -= 1000000000L;
            ++t.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
        const QByteArray &ligne = lignes[size_t(i) % lignes.size()];
        const char *p = ligne.constData();
        qsizetype reste = ligne.size();
        while (reste > 0) {
            const ssize_t n = ::write(maitre, p, size_t(reste));
            if (n <= 0)
                _exit(1);
            p += n;
            reste -= n;
        }
    }
    _exit(0);
}

double secondesDe(const timespec &t)
{
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double horloge()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return secondesDe(t);
}

// La boucle d'événements tourne jusqu'à `instant` (horloge()), à la milliseconde.
void tournerJusqua(double instant)
{
    QEventLoop boucle;
    QTimer minuterie;
    minuterie.setTimerType(Qt::PreciseTimer);
    minuterie.setSingleShot(true);
    QObject::connect(&minuterie, &QTimer::timeout, &boucle, &QEventLoop::quit);
    minuterie.start(int(std::max(0.0, (instant - horloge()) * 1000)));
    boucle.exec();
}

// Ce que la console peint du journal : combien de fois, et le plus long délai entre l'arrivée
// d'octets au port et la peinture qui les montre. Le document, lui, ne se met en page qu'avant
// la peinture : son changement ne dit pas quand la réponse est arrivée.
class Peintures : public QObject
{
public:
    Peintures(QTextEdit *journal, QSerialPort *port)
    {
        journal->viewport()->installEventFilter(this);
        connect(port, &QIODevice::readyRead, this, [this] {
            if (mDepuis < 0)
                mDepuis = banc::maintenant();
        });
    }
    void remettreAZero()
    {
        nombre = 0;
        attenteMax = 0;
    }
    int nombre = 0;
    double attenteMax = 0;

    bool eventFilter(QObject *, QEvent *evenement) override
    {
        if (evenement->type() == QEvent::Paint) {
            ++nombre;
            if (mDepuis >= 0)
                attenteMax = qMax(attenteMax, banc::maintenant() - mDepuis);
            mDepuis = -1;
        }
        return false;
    }

private:
    double mDepuis = -1;
};

// CuteCom arrêté par un signal laisse sur le pseudo-terminal le verrou de Qt (LCK..pts_N), à
// root quand le banc tourne en root : un compte ordinaire qui recevrait plus tard le même numéro
// se verrait refuser la ligne. Le verrou qui porte son numéro de processus part avec lui.
void retirerVerrouDe(pid_t pid, const QString &chemin)
{
    QString nom = chemin.mid(int(qstrlen("/dev/")));
    nom.replace('/', '_');
    for (const char *dossier : { "/var/lock", "/run/lock", "/tmp", "/var/tmp" }) {
        QFile verrou(QString("%1/LCK..%2").arg(QLatin1String(dossier), nom));
        if (verrou.open(QIODevice::ReadOnly) && verrou.readLine().trimmed().toLongLong() == pid) {
            verrou.close();
            verrou.remove();
        }
    }
}

// Les fenêtres de premier niveau de CuteCom (classe « cutecom ») qui sont montrées.
struct FenetreCuteCom
{
    Window id;
    XWindowAttributes attributs;
    bool transitoire; // une boîte de dialogue, transitoire pour une autre fenêtre
};

std::vector<FenetreCuteCom> fenetresCuteCom(Display *affichage)
{
    std::vector<FenetreCuteCom> fenetres;
    Window racine, parent, *enfants = nullptr;
    unsigned int nombre = 0;
    if (!XQueryTree(affichage, DefaultRootWindow(affichage), &racine, &parent, &enfants, &nombre))
        return fenetres;
    for (unsigned int i = 0; i < nombre; ++i) {
        FenetreCuteCom f { enfants[i], {}, false };
        XClassHint classe;
        if (!XGetWindowAttributes(affichage, f.id, &f.attributs)
            || f.attributs.map_state != IsViewable || !XGetClassHint(affichage, f.id, &classe))
            continue;
        if (qstrcmp(classe.res_name, "cutecom") == 0) {
            Window pour = 0;
            f.transitoire = XGetTransientForHint(affichage, f.id, &pour) && pour != 0;
            fenetres.push_back(f);
        }
        XFree(classe.res_name);
        XFree(classe.res_class);
    }
    if (enfants)
        XFree(enfants);
    return fenetres;
}

// Sur un pseudo-terminal, CuteCom ne peut régler la ligne DTR ; il le dit dans une boîte
// (« Inappropriate ioctl for device ») qu'il ouvre au milieu de l'ouverture du port, et ne lit
// la ligne que tant qu'elle reste ouverte : la fermer fermerait le port. Posée sur sa sortie,
// elle épargnerait au serveur X une part de ce que CuteCom y peint ; on la déplace à droite de
// sa fenêtre, comme si elle n'y était pas (sans gestionnaire de fenêtres, elle obéit).
void ecarterDialoguesCuteCom(Display *affichage)
{
    for (int i = 0; i < 10; ++i) {
        laisserTourner(100);
        const std::vector<FenetreCuteCom> fenetres = fenetresCuteCom(affichage);
        // À droite de la plus large de ses fenêtres, la principale.
        int droite = 0;
        for (const FenetreCuteCom &f : fenetres)
            droite = qMax(droite, f.attributs.x + f.attributs.width);
        bool ecartee = false;
        for (const FenetreCuteCom &f : fenetres)
            if (f.transitoire) {
                XMoveWindow(affichage, f.id, droite + 10, 0);
                ecartee = true;
            }
        if (ecartee) {
            XFlush(affichage);
            return;
        }
    }
}

// CuteCom ouvre le port de sa session quand on appuie sur « Open » : un vrai clic, par XTEST,
// sur le bouton en haut à gauche de sa fenêtre (sans gestionnaire de fenêtres, en 0, 0).
// Sa fenêtre principale prend ensuite `taille` (sans gestionnaire de fenêtres, elle obéit), et
// la taille qu'elle a prise est rendue dans `obtenue`.
bool ouvrirCuteCom(pid_t pid, const QString &chemin, const QSize &taille, QSize &obtenue)
{
    Display *affichage = XOpenDisplay(nullptr);
    if (!affichage)
        return false;
    const auto ouvert = [&] {
        const QDir fd(QString("/proc/%1/fd").arg(pid));
        for (const QFileInfo &f : fd.entryInfoList(QDir::System | QDir::NoDotAndDotDot))
            if (f.symLinkTarget() == chemin)
                return true;
        return false;
    };
    bool reussi = false;
    for (int essai = 0; essai < 8 && !reussi; ++essai) {
        laisserTourner(1000);
        if ((reussi = ouvert()))
            break;
        XTestFakeMotionEvent(affichage, -1, 50, 43, CurrentTime);
        XTestFakeButtonEvent(affichage, 1, True, CurrentTime);
        XTestFakeButtonEvent(affichage, 1, False, CurrentTime);
        XFlush(affichage);
        // Un second clic refermerait le port : sur une machine chargée, CuteCom peut mettre
        // quelques secondes à l'ouvrir.
        for (int i = 0; i < 60 && !(reussi = ouvert()); ++i)
            laisserTourner(100);
    }
    if (reussi && taille.isValid()) {
        for (const FenetreCuteCom &f : fenetresCuteCom(affichage))
            if (!f.transitoire)
                XMoveResizeWindow(
                    affichage, f.id, 0, 0, uint(taille.width()), uint(taille.height()));
        XFlush(affichage);
        laisserTourner(500);
    }
    if (reussi)
        ecarterDialoguesCuteCom(affichage);
    for (const FenetreCuteCom &f : fenetresCuteCom(affichage))
        if (!f.transitoire)
            obtenue = obtenue.expandedTo(QSize(f.attributs.width, f.attributs.height));
    XCloseDisplay(affichage);
    return reussi;
}

}

int main(int argc, char *argv[])
{
    banc::tracesCommeLeProgramme();
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const QString cible = arguments.value(1);
    const auto option = [&](const char *nom, const QString &defaut) {
        const int i = arguments.indexOf(nom);
        return i > 0 && i + 1 < arguments.size() ? arguments.at(i + 1) : defaut;
    };
    const pid_t xserveur = pid_t(option("--xserveur", "0").toInt());
    const bool compter = arguments.contains("--compter");
    // Deux lignes au journal par réponse.
    const int parRetrait = kLignesJournalRetirees / 2;
    const int avance = option("--avance", QString::number(kLignesJournalMax / 2)).toInt();
    const QStringList taille = option("--taille", "").split('x');
    const QSize tailleVoulue =
        taille.size() == 2 ? QSize(taille[0].toInt(), taille[1].toInt()) : QSize();
    std::vector<double> rythmes;
    for (const QString &r : option("--rythmes", "5,15,56.47").split(','))
        rythmes.push_back(r.toDouble());
    std::vector<int> nbLignes;
    if (arguments.contains("--lignes")) {
        for (const QString &n : option("--lignes", "").split(','))
            nbLignes.push_back(n.toInt());
    } else {
        // Au plein débit, un retrait toutes les 5,3 s : deux dans la fenêtre.
        for (const double r : rythmes)
            nbLignes.push_back(r > 30 ? 2 * parRetrait : parRetrait);
    }
    bool valide = (cible == "console" || cible == "cutecom") && xserveur > 0 && avance >= 0
        && nbLignes.size() == rythmes.size();
    for (size_t i = 0; valide && i < rythmes.size(); ++i)
        valide = rythmes[i] > 0 && nbLignes[i] > 0;
    if (!valide) {
        std::fprintf(stderr,
            "usage : %s console|cutecom --xserveur PID [--rythmes 5,15,56.47] "
            "[--lignes 300,300,600] [--avance N] [--taille LxH] [--compter]\n",
            kProgramme);
        return 2;
    }
    if (tempsProcesseur(xserveur) < 0)
        echouer("temps processeur du serveur X illisible");

    PseudoTerminal lampadaire;
    if (!lampadaire.estValide())
        echouer("pseudo-terminal impossible");
    std::unique_ptr<Console> console;
    std::unique_ptr<Peintures> peintures;
    ProcessusPropre cutecom;
    QTemporaryDir reglages;
    pid_t mesure = getpid();
    QSize tailleFenetre;
    if (cible == "console") {
        console = std::make_unique<Console>();
        console->fenetre.show();
        laisserTourner(300);
        if (!console->connecter(lampadaire))
            echouer("la console n'a pas pu ouvrir le pseudo-terminal");
        QSerialPort *port = console->fenetre.findChild<QSerialPort *>();
        if (!port)
            echouer("la console connectée n'a pas de port");
        peintures = std::make_unique<Peintures>(console->controle<QTextEdit>("teDebug"), port);
        tailleFenetre = console->fenetre.size();
    } else {
        // Une session neuve, sur notre pseudo-terminal, à la vitesse de la ligne ; ni
        // horodatage ni fichier de trace, comme la console.
        QDir(reglages.path()).mkpath("CuteCom");
        QFile fichier(reglages.path() + "/CuteCom/CuteCom5.conf");
        if (!fichier.open(QIODevice::WriteOnly))
            echouer("réglages de CuteCom impossibles");
        fichier.write(QString("[sessions]\n1\\BaudRate=9600\n1\\DataBits=8\n1\\Device=%1\n"
                              "1\\FlowControl=0\n1\\OpenMode=3\n1\\Parity=0\n1\\StopBits=1\n"
                              "1\\autoReconnect=false\n1\\name=Default\n"
                              "1\\showCtrlCharacters=false\n1\\showTimestamp=false\nsize=1\n")
                          .arg(lampadaire.chemin())
                          .toUtf8());
        fichier.close();
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        environnement.insert("XDG_CONFIG_HOME", reglages.path());
        cutecom.setProcessEnvironment(environnement);
        cutecom.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        cutecom.start("cutecom", QStringList());
        if (!cutecom.waitForStarted(5000))
            echouer("CuteCom ne démarre pas");
        mesure = pid_t(cutecom.processId());
        if (!ouvrirCuteCom(mesure, lampadaire.chemin(), tailleVoulue, tailleFenetre))
            echouer("CuteCom n'a pas ouvert le pseudo-terminal");
    }
    // Notre copie de l'esclave reste ouverte : elle dit ce qui reste à lire sur la ligne.
    std::printf("fenetre=%dx%d avance=%d par_retrait=%d\n", tailleFenetre.width(),
        tailleFenetre.height(), avance, parRetrait);
    std::fflush(stdout);

    const std::vector<QByteArray> lignes = reponses17();
    const int octetsParLigne = lignes.front().size();
    const auto vider = [&] {
        const double fin = horloge() + 120;
        while (lampadaire.octetsEnAttente() > 0 && horloge() < fin)
            laisserTourner(20);
        if (lampadaire.octetsEnAttente() != 0) {
            std::fprintf(stderr, "%s : %d octets restent à lire\n", kProgramme,
                lampadaire.octetsEnAttente());
            echouer("le terminal ne se vide pas");
        }
        laisserTourner(1000);
    };
    if (avance > 0) {
        // Par paquets de cent, comme une radio qui vide sa file.
        for (int i = 0; i < avance; i += 100) {
            QByteArray paquet;
            for (int k = i; k < qMin(avance, i + 100); ++k)
                paquet.append(lignes[size_t(k) % lignes.size()]);
            if (!lampadaire.deverser(paquet, 60000))
                echouer("le remplissage n'est pas lu");
        }
        vider();
    }

    bool premier = true;
    for (size_t r = 0; r < rythmes.size(); ++r) {
        const double rythme = rythmes[r];
        const double secondes = nbLignes[r] / rythme;
        const int nb = int(rythme * (kEchauffementS + 0.3)) + nbLignes[r];
        timespec debut;
        clock_gettime(CLOCK_MONOTONIC, &debut);
        const double t = secondesDe(debut);
        // Lignes écrites à un instant : chacune part à son heure.
        const auto ecrites = [&](double instant) {
            return qBound(0, int(std::floor((instant - t) * rythme)) + 1, nb);
        };
        const pid_t nourrice = nourrir(lampadaire.maitre(), lignes, rythme, nb, debut);
        laisserTourner(int(kEchauffementS * 1000));
        const int recuesAvant = console ? console->recus().size() : 0;
        if (peintures)
            peintures->remettreAZero();
        if (compter && premier)
            CALLGRIND_ZERO_STATS;
        const double p0 = tempsProcesseur(mesure), x0 = tempsProcesseur(xserveur);
        const double t0 = horloge();
        const int attente0 = lampadaire.octetsEnAttente();
        tournerJusqua(t0 + secondes);
        const double p1 = tempsProcesseur(mesure), x1 = tempsProcesseur(xserveur);
        const double t1 = horloge();
        const int attente1 = lampadaire.octetsEnAttente();
        if (compter && premier)
            CALLGRIND_DUMP_STATS_AT("fenetre");
        premier = false;
        // Les réponses que le journal a gagnées : juste tant qu'aucun retrait ne tombe dans la
        // fenêtre ; les lignes lues se comptent sur le terminal.
        const int recues = console ? console->recus().size() - recuesAvant : -1;
        const int nbPeintures = peintures ? peintures->nombre : -1;
        const double attente = peintures ? peintures->attenteMax * 1000 : -1.0;
        // Les lignes que le programme a lues pendant la fenêtre : écrites, moins ce qui s'est
        // accumulé sur la ligne.
        const int nbEcrites = ecrites(t1) - ecrites(t0);
        const double lues = nbEcrites - double(attente1 - attente0) / octetsParLigne;
        int etat = 0;
        while (waitpid(nourrice, &etat, WNOHANG) == 0)
            laisserTourner(50);
        vider();
        std::printf("rythme=%g lignes=%.1f ecrites=%d recues=%d programme_us=%.1f x_us=%.1f "
                    "peintures=%d attente_max_ms=%.1f\n",
            rythme, lues, nbEcrites, recues, (p1 - p0) / lues * 1e6, (x1 - x0) / lues * 1e6,
            nbPeintures, attente);
        std::fflush(stdout);
    }
    if (cutecom.state() != QProcess::NotRunning) {
        cutecom.terminate();
        if (!cutecom.waitForFinished(3000))
            cutecom.kill();
        cutecom.waitForFinished(3000);
        retirerVerrouDe(mesure, lampadaire.chemin());
    }
    return 0;
}
