// Chronomètre de démarrage vu de l'extérieur : lance un programme sur l'affichage X courant et
// mesure le temps entre son lancement et la première peinture complète de sa fenêtre, puis sa
// mémoire de pointe une fois au repos. Le programme mesuré n'a rien à faire pour cela : on suit
// ce que le serveur X dessine (extension DAMAGE sur la racine, qui voit aussi les filles).
//
// Usage : lanterno-demarrage PROGRAMME [ARGUMENTS...]
// Imprime une ligne « demarrage_ms=… vmhwm_ko=… vmrss_ko=… largeur=… hauteur=… ».

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Au-delà, le programme est tenu pour bloqué : la mesure échoue plutôt que d'attendre.
constexpr double kDelaiFenetreS = 20.0;
// Le repos : le temps processeur du programme ne bouge plus pendant ce délai.
constexpr double kReposS = 0.3;
constexpr double kReposMaxS = 5.0;
// Plus petit qu'une fenêtre principale : une bulle ou un menu ne compte pas.
constexpr int kCoteMin = 100;

double maintenant()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

long champStatus(pid_t pid, const char *cle)
{
    char chemin[64];
    std::snprintf(chemin, sizeof chemin, "/proc/%d/status", int(pid));
    FILE *f = std::fopen(chemin, "r");
    if (!f)
        return -1;
    char ligne[256];
    long valeur = -1;
    const size_t n = std::strlen(cle);
    while (std::fgets(ligne, sizeof ligne, f)) {
        if (std::strncmp(ligne, cle, n) == 0 && ligne[n] == ':') {
            valeur = std::strtol(ligne + n + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return valeur;
}

// utime + stime, en tops d'horloge.
long tempsProcesseur(pid_t pid)
{
    char chemin[64];
    std::snprintf(chemin, sizeof chemin, "/proc/%d/stat", int(pid));
    FILE *f = std::fopen(chemin, "r");
    if (!f)
        return -1;
    char tampon[1024] = {};
    const size_t lus = std::fread(tampon, 1, sizeof tampon - 1, f);
    std::fclose(f);
    tampon[lus] = '\0';
    // Le nom du programme, entre parenthèses, peut contenir des blancs : on repart de la fin.
    const char *p = std::strrchr(tampon, ')');
    if (!p)
        return -1;
    long utime = 0, stime = 0;
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime)
        != 2)
        return -1;
    return utime + stime;
}

struct Geometrie
{
    int x = 0, y = 0, largeur = 0, hauteur = 0;
    bool surgissante = false;
};

int ignorerErreurX(Display *, XErrorEvent *)
{
    return 0;
}

void arreter(pid_t pid)
{
    kill(pid, SIGTERM);
    const double fin = maintenant() + 3.0;
    int etat = 0;
    while (maintenant() < fin) {
        if (waitpid(pid, &etat, WNOHANG) == pid)
            return;
        usleep(5000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &etat, 0);
}

}

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage : %s PROGRAMME [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    Display *affichage = XOpenDisplay(nullptr);
    if (!affichage) {
        std::fprintf(stderr, "impossible d'ouvrir l'affichage %s\n", std::getenv("DISPLAY"));
        return 2;
    }
    XSetErrorHandler(ignorerErreurX);
    int baseEvenements = 0, baseErreurs = 0;
    if (!XDamageQueryExtension(affichage, &baseEvenements, &baseErreurs)) {
        std::fprintf(stderr, "le serveur X n'a pas l'extension DAMAGE\n");
        return 2;
    }
    const Window racine = DefaultRootWindow(affichage);
    const int largeurEcran = DisplayWidth(affichage, DefaultScreen(affichage));
    const int hauteurEcran = DisplayHeight(affichage, DefaultScreen(affichage));
    XSelectInput(affichage, racine, SubstructureNotifyMask);
    // Rectangles bruts : chaque dessin du client arrive tel quel, en coordonnées de la racine.
    const Damage dommages = XDamageCreate(affichage, racine, XDamageReportRawRectangles);
    XSync(affichage, False);
    while (XPending(affichage)) {
        XEvent e;
        XNextEvent(affichage, &e);
    }

    // La sortie du programme mesuré n'a rien à faire dans celle du banc.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const double depart = maintenant();
    if (posix_spawnp(&pid, argv[1], &actions, nullptr, argv + 1, environ) != 0) {
        std::fprintf(stderr, "impossible de lancer %s : %s\n", argv[1], std::strerror(errno));
        return 2;
    }
    posix_spawn_file_actions_destroy(&actions);

    std::map<Window, Geometrie> fenetres;
    Window cible = 0;
    Geometrie geometrie;
    Region peinte = XCreateRegion();
    double peinture = -1;
    while (peinture < 0) {
        const double reste = depart + kDelaiFenetreS - maintenant();
        int etat = 0;
        if (reste <= 0 || waitpid(pid, &etat, WNOHANG) == pid) {
            std::fprintf(stderr, "%s : aucune fenêtre peinte\n", argv[1]);
            if (reste <= 0)
                arreter(pid);
            return 1;
        }
        if (!XPending(affichage)) {
            pollfd p { ConnectionNumber(affichage), POLLIN, 0 };
            poll(&p, 1, 50);
            if (!XPending(affichage))
                continue;
        }
        XEvent e;
        XNextEvent(affichage, &e);
        const double instant = maintenant();
        if (e.type == CreateNotify && e.xcreatewindow.parent == racine) {
            Geometrie &g = fenetres[e.xcreatewindow.window];
            g.x = e.xcreatewindow.x;
            g.y = e.xcreatewindow.y;
            g.largeur = e.xcreatewindow.width;
            g.hauteur = e.xcreatewindow.height;
            g.surgissante = e.xcreatewindow.override_redirect;
        } else if (e.type == ConfigureNotify && fenetres.count(e.xconfigure.window)) {
            Geometrie &g = fenetres[e.xconfigure.window];
            g.x = e.xconfigure.x;
            g.y = e.xconfigure.y;
            g.largeur = e.xconfigure.width;
            g.hauteur = e.xconfigure.height;
            if (e.xconfigure.window == cible)
                geometrie = g;
        } else if (e.type == MapNotify && !cible && fenetres.count(e.xmap.window)) {
            const Geometrie &g = fenetres[e.xmap.window];
            if (!g.surgissante && g.largeur >= kCoteMin && g.hauteur >= kCoteMin) {
                cible = e.xmap.window;
                geometrie = g;
            }
        } else if (e.type == baseEvenements + XDamageNotify && cible) {
            const XDamageNotifyEvent &d = reinterpret_cast<const XDamageNotifyEvent &>(e);
            XRectangle r;
            r.x = d.area.x;
            r.y = d.area.y;
            r.width = d.area.width;
            r.height = d.area.height;
            XUnionRectWithRegion(&r, peinte, peinte);
            // La partie visible de la fenêtre : ce qui dépasse de l'écran ne sera jamais peint.
            const int x0 = geometrie.x < 0 ? 0 : geometrie.x;
            const int y0 = geometrie.y < 0 ? 0 : geometrie.y;
            const int x1 = std::min(geometrie.x + geometrie.largeur, largeurEcran);
            const int y1 = std::min(geometrie.y + geometrie.hauteur, hauteurEcran);
            if (XRectInRegion(peinte, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0)) == RectangleIn)
                peinture = instant;
        }
    }
    XDestroyRegion(peinte);
    XDamageDestroy(affichage, dommages);
    XCloseDisplay(affichage);

    // Au repos : plus de temps processeur consommé pendant kReposS.
    const double limite = maintenant() + kReposMaxS;
    long avant = tempsProcesseur(pid);
    double depuis = maintenant();
    while (maintenant() < limite) {
        usleep(20000);
        const long cpu = tempsProcesseur(pid);
        if (cpu != avant) {
            avant = cpu;
            depuis = maintenant();
        } else if (maintenant() - depuis >= kReposS) {
            break;
        }
    }
    const long pointe = champStatus(pid, "VmHWM");
    const long residente = champStatus(pid, "VmRSS");
    arreter(pid);
    std::printf("demarrage_ms=%.2f vmhwm_ko=%ld vmrss_ko=%ld largeur=%d hauteur=%d\n",
        (peinture - depart) * 1000.0, pointe, residente, geometrie.largeur, geometrie.hauteur);
    return 0;
}
