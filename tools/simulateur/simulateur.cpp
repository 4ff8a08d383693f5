// lanterno-simulateur : un segment de lampadaires simulés derrière une seule ligne série, pour
// essayer, enseigner et tester la console sans radio ni lampadaires.
//
// Le modèle des lampadaires et la lecture des trames sont ceux de la bibliothèque du segment
// (tools/segment), que le --help redit à l'opérateur ; ici, la ligne, la cadence et les défauts.
//
// Sur un pseudo-terminal, le simulateur garde l'esclave ouvert : c'est par lui qu'il remet la
// ligne en état après chaque console, même quand celle-ci, tuée, l'a laissée exclusive (TIOCEXCL)
// et qu'aucun compte ordinaire ne pourrait plus l'ouvrir. Pour voir si une console le tient, il
// le lâche un instant : le maître signale POLLHUP quand plus personne ne tient l'esclave. Il le
// fait quand l'esclave est fermé (inotify) et tous les kSondeMs tant qu'une console est là ;
// qu'une console arrive, inotify le dit sans sonde, qui la gênerait au moment où elle prend
// l'esclave en exclusivité. Une exclusivité posée n'est jamais levée pendant qu'une console est
// là : un autre programme qui guette la ligne y entrerait.

#include "lecteur.h"
#include "segment.h"
#include "version.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using segment::echapper;

using segment::Horloge;
using segment::Instant;
using Duree = std::chrono::nanoseconds;

constexpr const char kNom[] = "lanterno-simulateur";
constexpr int kNbLampadairesDefaut = 100;
using segment::kNbLampadairesMax;
// 9600 bauds, 8N1 : dix bits par octet.
constexpr Duree kDureeOctet = std::chrono::microseconds(1000000 / 960);
using segment::kLigneMax;
// Morceaux d'une réponse découpée, et l'attente avant chacun, comme une radio qui envoie par
// paquets.
constexpr int kMorceauMax = 8;
constexpr int kAttenteMorceauMaxMs = 15;
constexpr int kBruitMin = 3;
constexpr int kBruitMax = 24;
// Sans point-virgule : la console ne peut pas y lire de mesure, et un test le reconnaît.
constexpr const char kAlphabetBruit[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                        "0123456789 !\"#$%&'()*+,-./:<=>?@[]^_`{|}~";
// Le temps entre deux regards sur un périphérique absent, et sur la présence d'une console au
// bout d'un pseudo-terminal.
constexpr int kAttentePeripheriqueMs = 500;
constexpr int kSondeMs = 20;
constexpr Duree kDureeSonde = std::chrono::milliseconds(kSondeMs);

volatile std::sig_atomic_t gSignal = 0;

void surSignal(int numero)
{
    gSignal = numero;
}

struct Options
{
    std::string port;
    int nbLampadaires = kNbLampadairesDefaut;
    bool cadence = true;
    bool morceaux = false;
    double pertes = 0;
    double bruit = 0;
    double sansFinDeLigne = 0;
    bool graineDonnee = false;
    unsigned long graine = 0;
    std::string enregistrement;
    bool reconnexion = false;
    bool verbeux = false;
};

void afficherAide()
{
    std::printf(
        "Usage : %s [OPTION]...\n"
        "Simule un segment de lampadaires derrière une ligne série, face à la console lanterno.\n"
        "\n"
        "Sans --port, crée un pseudo-terminal et écrit sur la sortie standard, sur une ligne, le\n"
        "chemin du périphérique que la console doit ouvrir.\n"
        "\n"
        "  -p, --port=PERIPHERIQUE   ouvre ce périphérique série (9600 bauds, 8N1, sans contrôle\n"
        "                            de flux) au lieu d'un pseudo-terminal, par exemple un\n"
        "                            adaptateur USB relié tête-bêche à celui de la console\n"
        "  -n, --lampadaires=N       nombre de lampadaires du segment, de 1 à %d (%d par défaut)\n"
        "      --sans-cadence        écrit les réponses d'un coup, sans suivre le débit de la\n"
        "                            ligne (par défaut, environ 1,04 ms par octet)\n"
        "  -e, --enregistrer=FICHIER note dans FICHIER chaque ligne reçue et tout ce qui est\n"
        "                            écrit, à l'octet près (voir plus bas)\n"
        "  -r, --reconnexion         quand la console ferme le port (ou que le périphérique\n"
        "                            disparaît), attend une nouvelle connexion au lieu de finir\n"
        "  -v, --verbeux             montre sur la sortie d'erreur chaque trame et chaque réponse\n"
        "  -h, --help                affiche cette aide et termine\n"
        "  -V, --version             affiche la version et termine\n"
        "\n"
        "Défauts d'une liaison radio, pour éprouver la console :\n"
        "      --morceaux            découpe chaque réponse en morceaux de 1 à %d octets, écrits\n"
        "                            chacun après une attente de 0 à %d ms\n"
        "      --pertes=POURCENT     perd cette part des réponses (l'ordre est tout de même\n"
        "                            appliqué)\n"
        "      --bruit=POURCENT      après cette part des réponses, écrit une ligne de bruit : de\n"
        "                            %d à %d caractères imprimables sans point-virgule, puis un\n"
        "                            saut de ligne\n"
        "      --sans-fin-de-ligne=POURCENT\n"
        "                            écrit cette part des réponses sans leur saut de ligne : la\n"
        "                            console les lit collées à la suivante\n"
        "      --graine=N            graine du tirage des défauts, pour rejouer une série à\n"
        "                            l'identique (sinon tirée au hasard et montrée au départ)\n"
        "\n"
        "Trames reçues : adresse;ORDRE;donnée;somme et un saut de ligne, où la somme est le OU\n"
        "exclusif de tous les octets qui la précèdent, en hexadécimal minuscule sans zéro en "
        "tête.\n"
        "L'adresse 0 vise tous les lampadaires ; une trame mal formée, d'une adresse hors du\n"
        "segment, d'un ordre inconnu, d'une donnée refusée ou d'une somme fausse est ignorée avec\n"
        "une ligne sur la sortie d'erreur qui dit pourquoi. Ordres et données :\n"
        "  AMP 0             mesure : le lampadaire répond par son courant en mA (deux décimales)\n"
        "  REL ON|OFF        relais          DIM 0 à 100      gradateur en %% (mode manuel)\n"
        "  MOD AUTO|MANUAL   mode            RTC 0 à 4294967294  horloge en secondes depuis 1970\n"
        "  EST True|False    heure d'été     OFS 10 à 120     décalage en minutes\n"
        "  MAX 20 à 100      intensité maximale en %% (mode automatique)\n"
        "\n"
        "Modèle : chaque lampadaire part relais ouvert, gradateur 100 %%, mode AUTO, heure d'été\n"
        "True, décalage 30, intensité maximale 100 %%, horloge à l'heure murale de la machine.\n"
        "Courant : 0 mA relais ouvert ; sinon 12,50 mA de veille plus 435 mA fois le niveau en "
        "%%,\n"
        "le niveau étant le gradateur en mode manuel, et en mode automatique l'intensité maximale\n"
        "la nuit (de 20:00 à 06:00 à l'horloge du lampadaire), 0 le jour. L'heure d'été et le\n"
        "décalage sont gardés et renvoyés sans effet sur le courant.\n"
        "\n"
        "Enregistrement : une ligne par événement, un signe puis un blanc puis les octets, où "
        "\\\\,\n"
        "\\n, \\r et \\xHH notent la barre oblique inverse, le saut de ligne, le retour chariot "
        "et\n"
        "les autres octets non imprimables :\n"
        "  < ligne reçue (trame bonne ou non), > octets écrits (réponse ou bruit), x réponse "
        "perdue\n"
        "\n"
        "Arrêt propre sur SIGINT et SIGTERM. Codes de sortie : 0 arrêt demandé ou console partie,\n"
        "1 erreur de la ligne ou du fichier, 2 mauvais usage.\n",
        kNom, kNbLampadairesMax, kNbLampadairesDefaut, kMorceauMax, kAttenteMorceauMaxMs, kBruitMin,
        kBruitMax);
}

[[noreturn]] void mauvaisUsage(const std::string &message)
{
    std::fprintf(stderr, "%s : %s\nEssayez « %s --help » pour plus d'informations.\n", kNom,
        message.c_str(), kNom);
    std::exit(2);
}

double lirePourcent(const char *option, const char *texte)
{
    char *fin = nullptr;
    errno = 0;
    const double v = std::strtod(texte, &fin);
    if (!*texte || errno != 0 || *fin || !(v >= 0 && v <= 100))
        mauvaisUsage(std::string("--") + option + " attend un pourcentage de 0 à 100, pas « "
            + texte + " »");
    return v;
}

Options lireOptions(int argc, char **argv)
{
    enum { kSansCadence = 256, kMorceaux, kPertes, kBruit, kSansFin, kGraine };
    static const option longues[] = {
        { "port", required_argument, nullptr, 'p' },
        { "lampadaires", required_argument, nullptr, 'n' },
        { "sans-cadence", no_argument, nullptr, kSansCadence },
        { "enregistrer", required_argument, nullptr, 'e' },
        { "reconnexion", no_argument, nullptr, 'r' },
        { "verbeux", no_argument, nullptr, 'v' },
        { "morceaux", no_argument, nullptr, kMorceaux },
        { "pertes", required_argument, nullptr, kPertes },
        { "bruit", required_argument, nullptr, kBruit },
        { "sans-fin-de-ligne", required_argument, nullptr, kSansFin },
        { "graine", required_argument, nullptr, kGraine },
        { "help", no_argument, nullptr, 'h' },
        { "version", no_argument, nullptr, 'V' },
        { nullptr, 0, nullptr, 0 },
    };
    Options o;
    opterr = 0; // les messages de getopt seraient en anglais
    for (;;) {
        const int precedent = optind;
        const int c = getopt_long(argc, argv, ":p:n:e:rvhV", longues, nullptr);
        if (c == -1)
            break;
        long long v = 0;
        switch (c) {
        case 'p':
            o.port = optarg;
            break;
        case 'n':
            if (!segment::lireEntier(optarg, 1, kNbLampadairesMax, v))
                mauvaisUsage(std::string("--lampadaires attend un nombre de 1 à ")
                    + std::to_string(kNbLampadairesMax) + ", pas « " + optarg + " »");
            o.nbLampadaires = int(v);
            break;
        case kSansCadence:
            o.cadence = false;
            break;
        case 'e':
            o.enregistrement = optarg;
            break;
        case 'r':
            o.reconnexion = true;
            break;
        case 'v':
            o.verbeux = true;
            break;
        case kMorceaux:
            o.morceaux = true;
            break;
        case kPertes:
            o.pertes = lirePourcent("pertes", optarg);
            break;
        case kBruit:
            o.bruit = lirePourcent("bruit", optarg);
            break;
        case kSansFin:
            o.sansFinDeLigne = lirePourcent("sans-fin-de-ligne", optarg);
            break;
        case kGraine:
            if (!segment::lireEntier(optarg, 0, 4294967295LL, v))
                mauvaisUsage(std::string("--graine attend un entier de 0 à 4294967295, pas « ")
                    + optarg + " »");
            o.graine = static_cast<unsigned long>(v);
            o.graineDonnee = true;
            break;
        case 'h':
            afficherAide();
            std::exit(0);
        case 'V':
            std::printf("%s %s\n", kNom, kVersion);
            std::exit(0);
        case ':':
            mauvaisUsage(std::string("l'option « ") + argv[precedent] + " » attend une valeur");
        default:
            mauvaisUsage(std::string("option inconnue « ") + argv[precedent] + " »");
        }
    }
    if (optind < argc)
        mauvaisUsage(std::string("argument en trop « ") + argv[optind] + " »");
    return o;
}

// Ce qui attend de partir sur la ligne.
struct Morceau
{
    std::string octets;
    Duree attente {}; // avant son premier octet
    bool dUnBloc = false; // écrit d'un seul write, une fois tous ses octets passés sur la ligne
    std::string note; // non vide sur le dernier morceau : la ligne entière, pour l'enregistrement
};

class Simulateur
{
public:
    explicit Simulateur(const Options &options)
        : mOptions(options), mSegment(options.nbLampadaires), mTirage(options.graine)
    { }
    ~Simulateur()
    {
        fermerLigne();
        if (mEnregistrement)
            std::fclose(mEnregistrement);
    }
    Simulateur(const Simulateur &) = delete;
    Simulateur &operator=(const Simulateur &) = delete;

    int executer()
    {
        if (!mOptions.enregistrement.empty()) {
            mEnregistrement = std::fopen(mOptions.enregistrement.c_str(), "w");
            if (!mEnregistrement)
                return erreur("impossible d'écrire " + mOptions.enregistrement, errno);
        }
        sigset_t bloques;
        sigemptyset(&bloques);
        sigaddset(&bloques, SIGINT);
        sigaddset(&bloques, SIGTERM);
        // Les signaux n'arrivent que pendant ppoll : aucun ne peut se glisser entre le test de
        // gSignal et l'attente.
        sigprocmask(SIG_BLOCK, &bloques, &mMasqueAttente);
        sigdelset(&mMasqueAttente, SIGINT);
        sigdelset(&mMasqueAttente, SIGTERM);
        struct sigaction action = {};
        action.sa_handler = surSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);

        // Le chemin annonce que tout est prêt, signaux compris.
        if (mOptions.port.empty() ? !creerPseudoTerminal() : !ouvrirPeripherique(true))
            return 1;
        std::printf("%s\n", mChemin.c_str());
        std::fflush(stdout);
        if (mOptions.pertes > 0 || mOptions.bruit > 0 || mOptions.sansFinDeLigne > 0
            || mOptions.morceaux)
            message("graine des défauts : " + std::to_string(mOptions.graine));

        while (!gSignal) {
            const int fin = mConnectee ? servir() : attendreConnexion();
            if (fin >= 0)
                return fin;
        }
        message(std::string("arrêt sur ") + (gSignal == SIGINT ? "SIGINT" : "SIGTERM"));
        return 0;
    }

private:
    int erreur(const std::string &quoi, int numero)
    {
        message(quoi + " : " + std::strerror(numero));
        return 1;
    }
    void message(const std::string &texte)
    {
        std::fprintf(stderr, "%s : %s\n", kNom, texte.c_str());
    }

    void noter(char signe, const std::string &octets)
    {
        if (mOptions.verbeux)
            message(std::string(1, signe) + " " + echapper(octets));
        if (!mEnregistrement)
            return;
        std::fprintf(mEnregistrement, "%c %s\n", signe, echapper(octets).c_str());
        std::fflush(mEnregistrement);
    }

    bool creerPseudoTerminal()
    {
        int esclave = -1;
        char nom[128] = {};
        if (openpty(&mLigne, &esclave, nom, nullptr, nullptr) != 0) {
            erreur("impossible de créer le pseudo-terminal", errno);
            return false;
        }
        reglerEsclave(esclave);
        tcflush(esclave, TCIOFLUSH);
        mGarde = esclave;
        fcntl(mLigne, F_SETFL, fcntl(mLigne, F_GETFL) | O_NONBLOCK);
        mChemin = nom;
        // Seule la fermeture que voit inotify dit qu'une console exclusive est partie.
        mVeille = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (mVeille < 0 || inotify_add_watch(mVeille, nom, IN_OPEN | IN_CLOSE) < 0) {
            erreur(std::string("impossible de veiller sur ") + nom, errno);
            return false;
        }
        return true;
    }

    // Brut, à 9600 8N1, comme un adaptateur qu'on vient de brancher.
    static void reglerEsclave(int esclave)
    {
        termios t {};
        if (tcgetattr(esclave, &t) == 0) {
            reglerLigne(t);
            tcsetattr(esclave, TCSANOW, &t);
        }
    }

    // Vrai si une console tient l'esclave. Nous le lâchons un instant : le maître signale
    // POLLHUP si nous étions les derniers. Une console qui l'a pris en exclusivité nous empêche de
    // le rouvrir, et lever son exclusivité le donnerait au premier qui guette : elle est là
    // jusqu'à ce qu'inotify voie une fermeture, la sienne (personne d'autre n'a pu l'ouvrir) ;
    // alors seulement l'exclusivité qu'elle a laissée est levée, et la sonde tranche.
    bool sonder()
    {
        // Ce qui est arrivé avant la sonde ; après, ce sont nos propres ouvertures et fermetures.
        mVu |= lireVeille();
        mDerniereSonde = Horloge::now();
        if (mGarde >= 0 && interditeANous()) {
            if (!mFermeeEnDernier)
                return true;
            ::ioctl(mGarde, TIOCNXCL);
        }
        if (mGarde >= 0)
            ::close(mGarde);
        pollfd p { mLigne, POLLIN, 0 };
        const bool presente = ::poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
        mGarde = ::open(mChemin.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        lireVeille();
        return presente;
    }

    // Vrai quand l'exclusivité d'une console nous interdit de rouvrir l'esclave (root le peut
    // toujours). Essayé par une ouverture : qemu-user ne traduit pas TIOCGEXCL.
    bool interditeANous() const
    {
        const int essai = ::open(mChemin.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (essai < 0)
            return errno == EBUSY;
        ::close(essai);
        return false;
    }

    // Les événements de l'esclave depuis la dernière lecture (IN_OPEN, IN_CLOSE…).
    uint32_t lireVeille()
    {
        uint32_t vus = 0;
        alignas(inotify_event) char tampon[4096];
        ssize_t n;
        while (mVeille >= 0 && (n = ::read(mVeille, tampon, sizeof tampon)) > 0) {
            for (char *p = tampon; p < tampon + n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(p);
                vus |= e->mask;
                if (e->mask & (IN_OPEN | IN_CLOSE | IN_Q_OVERFLOW))
                    mFermeeEnDernier = !(e->mask & IN_OPEN);
                p += sizeof(inotify_event) + e->len;
            }
        }
        return vus;
    }

    // Tout ce qui est arrivé depuis la dernière fois, sonde comprise.
    uint32_t evenementsEsclave()
    {
        const uint32_t vus = mVu | lireVeille();
        mVu = 0;
        return vus;
    }

    bool sondeDue() const { return Horloge::now() - mDerniereSonde >= kDureeSonde; }

    // Après le départ d'une console. Une console n'écrit qu'après s'être ouverte : ce qu'on lit
    // sur le maître avant de trouver l'esclave libre vient de celle qui est partie, et rien de
    // ce qu'écrit une suivante n'est jeté. Vrai si une suivante est déjà là.
    bool remettreLigne()
    {
        // Les réponses qu'elle n'a pas lues, dans l'esclave : aucune trame d'une suivante n'a
        // encore reçu de réponse, elles sont toutes à elle.
        if (mGarde >= 0)
            tcflush(mGarde, TCIFLUSH);
        const std::string restes = lireTout();
        // Une console qui ouvre l'esclave après le départ de la précédente : inotify l'a noté
        // avant qu'elle puisse écrire. Une ouverture faite pendant la sonde de départ peut
        // manquer : devant des octets à attribuer, la sonde, faite après les avoir lus, tranche.
        const uint32_t vus = evenementsEsclave();
        if ((vus & (IN_OPEN | IN_Q_OVERFLOW)) || (!restes.empty() && sonder())) {
            if (!restes.empty())
                recevoir(restes);
            return true;
        }
        if (!restes.empty()) {
            noter('<', restes);
            message("laissé par la console partie, abandonné : " + echapper(restes));
        }
        // Le mode canonique qu'elle a pu laisser garderait en lignes ce qui va à la suivante, et
        // son exclusivité, si elle a été tuée, la refuserait à tout compte ordinaire.
        if (mGarde >= 0) {
            reglerEsclave(mGarde);
            ::ioctl(mGarde, TIOCNXCL);
        }
        return false;
    }

    std::string lireTout()
    {
        std::string tout;
        char tampon[4096];
        ssize_t n;
        while ((n = ::read(mLigne, tampon, sizeof tampon)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                tout.append(tampon, std::size_t(n));
        return tout;
    }

    static void reglerLigne(termios &t)
    {
        cfmakeraw(&t);
        cfsetispeed(&t, B9600);
        cfsetospeed(&t, B9600);
        t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
        t.c_cflag |= CS8 | CLOCAL | CREAD;
        t.c_iflag &= ~(IXON | IXOFF | IXANY);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
    }

    bool ouvrirPeripherique(bool premiereFois)
    {
        mChemin = mOptions.port;
        const int fd = ::open(mChemin.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            if (premiereFois)
                erreur("impossible d'ouvrir " + mChemin, errno);
            return false;
        }
        termios t {};
        if (tcgetattr(fd, &t) != 0) {
            if (premiereFois)
                erreur(mChemin + " n'est pas une ligne série", errno);
            ::close(fd);
            return false;
        }
        reglerLigne(t);
        tcsetattr(fd, TCSANOW, &t);
        tcflush(fd, TCIOFLUSH);
        // Que la console, sur la même machine, ne puisse pas ouvrir la ligne du simulateur.
        ioctl(fd, TIOCEXCL);
        mLigne = fd;
        mConnectee = true;
        if (!premiereFois)
            message(mChemin + " est revenu");
        return true;
    }

    void fermerLigne()
    {
        for (int *fd : { &mLigne, &mGarde, &mVeille }) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

    void attendre(int delaiMs)
    {
        const timespec delai { delaiMs / 1000, (delaiMs % 1000) * 1000000L };
        ppoll(nullptr, 0, &delai, &mMasqueAttente);
    }

    // -1 pour continuer.
    int attendreConnexion()
    {
        if (mOptions.port.empty()) {
            // Sans l'esclave, que nous n'avons pas pu rouvrir (le maître signale alors POLLHUP sans
            // cesse), on regarde à intervalles.
            const bool veille = mGarde >= 0;
            pollfd attentes[] = { { mLigne, POLLIN, 0 }, { mVeille, POLLIN, 0 } };
            if (!veille)
                attendre(kSondeMs);
            else if (ppoll(attentes, 2, nullptr, &mMasqueAttente) < 0)
                return errno == EINTR ? -1 : erreur("attente sur " + mChemin, errno);
            const uint32_t vus = evenementsEsclave();
            if (veille && !(vus & (IN_OPEN | IN_Q_OVERFLOW)) && !(attentes[0].revents & POLLIN))
                return -1;
            // Lu avant de regarder : ce qu'une console partie entre-temps a laissé est jeté, et
            // ce qu'une console présente a écrit lui est rendu. Une ouverture vue suffit : sonder
            // maintenant gênerait la console qui prend l'esclave en exclusivité.
            const std::string ecrit = lireTout();
            if ((vus & IN_OPEN) || sonder()) {
                mDerniereSonde = Horloge::now();
                mConnectee = true;
                message("la console a ouvert " + mChemin);
                if (!ecrit.empty())
                    recevoir(ecrit);
            } else if (!ecrit.empty()) {
                noter('<', ecrit);
                message("laissé par une console partie, abandonné : " + echapper(ecrit));
            }
        } else if (!ouvrirPeripherique(false)) {
            attendre(kAttentePeripheriqueMs);
        }
        return -1;
    }

    // La console est partie (ou le périphérique) : -1 pour attendre la suivante.
    int perdreConsole()
    {
        if (!mLecteur.enCours().empty())
            noter('<', mLecteur.enCours());
        mLecteur.oublier();
        mFile.clear();
        mEcritsDuMorceau = 0;
        mBloque = false;
        mConnectee = false;
        if (mOptions.port.empty()) {
            const bool suivante = remettreLigne();
            message("la console a fermé " + mChemin
                + (mOptions.reconnexion ? " : en attente d'une nouvelle connexion" : ""));
            if (!mOptions.reconnexion)
                return 0;
            if (suivante) {
                mConnectee = true;
                message("la console a ouvert " + mChemin);
            }
            return -1;
        }
        fermerLigne();
        message(mChemin + " a disparu"
            + std::string(mOptions.reconnexion ? " : en attente de son retour" : ""));
        return mOptions.reconnexion ? -1 : 1;
    }

    int servir()
    {
        short evenements = POLLIN;
        timespec delai {};
        bool borne = false;
        if (mBloque)
            evenements |= POLLOUT;
        else if (!mFile.empty()) {
            // À la microseconde : un octet de la ligne dure à peine plus d'une milliseconde.
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                std::max(Duree::zero(), echeance() - Horloge::now()))
                                .count();
            delai = { time_t(us / 1000000), long(us % 1000000) * 1000 };
            borne = true;
        }
        const bool pseudoTerminal = mOptions.port.empty();
        if (pseudoTerminal) {
            const timespec sonde { 0, kSondeMs * 1000000L };
            if (!borne || delai.tv_sec > 0 || delai.tv_nsec > sonde.tv_nsec)
                delai = sonde;
            borne = true;
        }
        pollfd attentes[] = { { mLigne, evenements, 0 }, { mVeille, POLLIN, 0 } };
        const int n =
            ppoll(attentes, mVeille >= 0 ? 2 : 1, borne ? &delai : nullptr, &mMasqueAttente);
        if (n < 0)
            return errno == EINTR ? -1 : erreur("attente sur la ligne", errno);

        const pollfd &p = attentes[0];
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            if (!lire())
                return perdreConsole();
        }
        // Ce que la console a écrit avant de partir vient d'être lu : ses ordres s'appliquent.
        // Une console qui vient d'ouvrir l'esclave est laissée le prendre avant la sonde.
        if (pseudoTerminal) {
            const uint32_t vus = evenementsEsclave();
            if (vus & IN_OPEN)
                mDerniereSonde = Horloge::now();
            else if (((vus & (IN_CLOSE | IN_Q_OVERFLOW)) || sondeDue()) && !sonder())
                return perdreConsole();
        }
        if (p.revents & POLLOUT)
            mBloque = false;
        if (!mBloque && !ecrire())
            return perdreConsole();
        return -1;
    }

    // Faux quand la ligne est perdue.
    bool lire()
    {
        char tampon[4096];
        for (;;) {
            const ssize_t n = ::read(mLigne, tampon, sizeof tampon);
            if (n > 0) {
                recevoir(std::string(tampon, std::size_t(n)));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // EIO, ou 0 : plus personne de l'autre côté.
            return n < 0 && errno == EAGAIN;
        }
    }

    void recevoir(const std::string &octets)
    {
        for (const segment::Lu &lu : mLecteur.recevoir(octets)) {
            noter('<', lu.octets);
            if (!lu.abandonne)
                traiter(lu.octets.substr(0, lu.octets.size() - 1));
            else if (lu.debutAbandon)
                message("plus de " + std::to_string(kLigneMax)
                    + " octets sans saut de ligne, abandonnés jusqu'au prochain : "
                    + echapper(lu.octets));
        }
    }

    void traiter(const std::string &ligne)
    {
        const segment::Application a = mSegment.appliquer(ligne, Horloge::now());
        if (!a.verification.acceptee()) {
            message("trame ignorée, " + segment::expliquer(a.verification, mOptions.nbLampadaires)
                + " : " + echapper(ligne));
            return;
        }
        for (const std::string &reponse : a.reponses)
            repondre(reponse);
    }

    bool tirer(double pourcent) { return pourcent > 0 && mTirage() % 10000 < pourcent * 100; }
    int entre(int min, int max) { return min + int(mTirage() % unsigned(max - min + 1)); }

    void repondre(std::string reponse)
    {
        if (tirer(mOptions.pertes)) {
            noter('x', reponse);
            return;
        }
        if (tirer(mOptions.sansFinDeLigne))
            reponse.pop_back();
        envoyer(reponse);
        if (tirer(mOptions.bruit)) {
            std::string bruit;
            const int longueur = entre(kBruitMin, kBruitMax);
            for (int i = 0; i < longueur; ++i)
                bruit += kAlphabetBruit[entre(0, int(sizeof kAlphabetBruit) - 2)];
            envoyer(bruit + '\n');
        }
    }

    void envoyer(const std::string &ligne)
    {
        if (mFile.empty())
            mLigneLibre = std::max(mLigneLibre, Horloge::now());
        if (!mOptions.morceaux) {
            mFile.push_back({ ligne, {}, !mOptions.cadence, ligne });
            return;
        }
        for (std::size_t debut = 0; debut < ligne.size();) {
            const std::size_t taille =
                std::min(ligne.size() - debut, std::size_t(entre(1, kMorceauMax)));
            Morceau m { ligne.substr(debut, taille),
                std::chrono::milliseconds(entre(0, kAttenteMorceauMaxMs)), true, "" };
            debut += taille;
            if (debut == ligne.size())
                m.note = ligne;
            mFile.push_back(m);
        }
    }

    // Quand le prochain octet (ou le prochain morceau d'un bloc) peut partir.
    Instant echeance() const
    {
        const Morceau &m = mFile.front();
        const Instant debut = mLigneLibre + m.attente;
        if (!mOptions.cadence)
            return debut;
        const std::size_t nb = m.dUnBloc ? m.octets.size() : mEcritsDuMorceau + 1;
        return debut + kDureeOctet * long(nb);
    }

    // Écrit ce que la cadence permet ; faux quand la ligne est perdue.
    bool ecrire()
    {
        while (!mFile.empty()) {
            const Instant maintenant = Horloge::now();
            if (echeance() > maintenant)
                return true;
            Morceau &m = mFile.front();
            const Instant debut = mLigneLibre + m.attente;
            std::size_t jusquA = m.octets.size();
            if (mOptions.cadence && !m.dUnBloc)
                jusquA = std::min(jusquA, std::size_t((maintenant - debut) / kDureeOctet));
            const ssize_t n =
                ::write(mLigne, m.octets.data() + mEcritsDuMorceau, jusquA - mEcritsDuMorceau);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN) {
                    mBloque = true;
                    return true;
                }
                return false;
            }
            mEcritsDuMorceau += std::size_t(n);
            if (mEcritsDuMorceau < m.octets.size())
                continue;
            mLigneLibre = mOptions.cadence ? debut + kDureeOctet * long(m.octets.size())
                                           : std::max(debut, maintenant);
            if (!m.note.empty())
                noter('>', m.note);
            mFile.pop_front();
            mEcritsDuMorceau = 0;
        }
        return true;
    }

    const Options mOptions;
    segment::Segment mSegment;
    std::mt19937 mTirage;
    std::FILE *mEnregistrement = nullptr;
    std::string mChemin;
    int mLigne = -1;
    bool mConnectee = false;
    sigset_t mMasqueAttente {};
    segment::Lecteur mLecteur;
    // L'esclave, gardé ouvert, et la veille de ses ouvertures et fermetures.
    int mGarde = -1;
    int mVeille = -1;
    uint32_t mVu = 0;
    // La dernière ouverture ou fermeture vue est une fermeture.
    bool mFermeeEnDernier = false;
    Instant mDerniereSonde;
    std::deque<Morceau> mFile;
    std::size_t mEcritsDuMorceau = 0;
    Instant mLigneLibre;
    bool mBloque = false;
};

} // namespace

int main(int argc, char **argv)
{
    // Les messages du système dans la langue de l'opérateur ; les nombres restent lus à la C.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
    Options options = lireOptions(argc, argv);
    if (!options.graineDonnee)
        options.graine = std::random_device {}();
    Simulateur simulateur(options);
    return simulateur.executer();
}
