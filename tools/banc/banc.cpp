// Banc d'essai : la vraie fenêtre de la console face à un segment de lampadaires simulé sur un
// pseudo-terminal, pour essayer la console sans radio ni matériel.

#include "mainwindow.h"

#include "segment.h"

#include "console.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QIcon>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

// La borne de l'adresse dans la fenêtre.
constexpr int kNbLampes = 100;
// Le temps que les réponses reviennent entre deux gestes du scénario.
constexpr int kPasScenarioMs = 400;
// Le regard de l'essai sur le courant affiché.
constexpr int kRegardEssaiMs = 100;

static void afficher(const QString &ligne)
{
    // Vidé à chaque ligne : le banc est souvent lu à travers un tube.
    static QTextStream sortie(stdout);
    sortie << ligne << Qt::endl;
}

// L'adaptateur simulé et les lampadaires derrière lui, mis en tête de la liste des ports.
class AdaptateurSimule : public QObject
{
public:
    AdaptateurSimule(MainWindow &fenetre, int delaiDebranchement)
        : mPilote(fenetre), mPorts(fenetre.findChild<QComboBox *>("cbPorts")), mSegment(kNbLampes),
          mDelaiDebranchement(delaiDebranchement)
    {
        // La console désactive la liste des ports en se connectant et la réactive en se
        // déconnectant : c'est le signe le plus sûr de son état.
        mPorts->installEventFilter(this);
    }
    ~AdaptateurSimule() override { fermerPty(); }

    bool brancher()
    {
        fermerPty();
        // Le nom d'un adaptateur débranché ne doit pas rester proposé (-1 : déjà parti, sans
        // effet).
        mPorts->removeItem(mPorts->findText(mNomPort));
        char nom[128] = {};
        if (openpty(&mMaitre, &mEsclave, nom, nullptr, nullptr) != 0) {
            afficher("impossible de créer le pseudo-terminal : " + qt_error_string(errno));
            mMaitre = mEsclave = -1;
            return false;
        }
        // L'esclave reste ouvert ici, sans quoi le maître lirait EIO tant que la console n'a pas
        // ouvert le port ; c'est QSerialPort qui met alors la ligne en mode brut.
        fcntl(mMaitre, F_SETFL, fcntl(mMaitre, F_GETFL) | O_NONBLOCK);
        mNotifMaitre = surveiller(mMaitre, mRecu, &AdaptateurSimule::traiterTrame);
        mNomPort = QString::fromLocal8Bit(nom).mid(5); // sans « /dev/ », comme la liste des ports
        mPorts->insertItem(0, mNomPort);
        mPorts->setCurrentIndex(0);
        afficher("adaptateur simulé branché sur " + mNomPort + " : cliquez sur « Connecter »");
        return true;
    }

    void ecouterCommandes()
    {
        // Avec /dev/null ou un fichier en entrée, il n'y a personne pour taper des commandes.
        struct stat etat;
        if (!isatty(STDIN_FILENO) && (fstat(STDIN_FILENO, &etat) != 0 || !S_ISFIFO(etat.st_mode)))
            return;
        surveiller(STDIN_FILENO, mCommande, &AdaptateurSimule::executer);
        afficher("commandes : d + Entrée débranche l'adaptateur, r le rebranche, q quitte");
    }

    void jouerScenario()
    {
        // Le bouton de connexion d'abord : tel qu'un opérateur le ferait, sur le port mis en tête.
        int pas = 0;
        for (const char *nom : { "", "cbRelais", "pbRaffraichirMesures" }) {
            QTimer::singleShot(++pas * kPasScenarioMs, this, [this, nom] {
                if (*nom == '\0') {
                    afficher("scénario : clic sur « " + mPilote.bouton() + " »");
                    mPilote.appuyer();
                } else {
                    afficher(QString("scénario : clic sur ") + nom);
                    mPilote.cliquer(nom);
                }
            });
        }
    }

    // Sans personne devant la fenêtre (test du paquet installé) : la réponse est arrivée quand
    // la console montre un courant mesuré, avec ses deux décimales, au lieu de son « 0 mA ».
    void attendreMesure()
    {
        auto *regard = new QTimer(this);
        connect(regard, &QTimer::timeout, this, [this, regard] {
            const QString courant = mPilote.courant();
            if (!courant.contains('.'))
                return;
            regard->stop();
            afficher("essai réussi : la console affiche " + courant);
            QCoreApplication::exit(0);
        });
        regard->start(kRegardEssaiMs);
    }

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override
    {
        if (objet != mPorts || evenement->type() != QEvent::EnabledChange)
            return false;
        const bool connectee = !mPorts->isEnabled();
        afficher(connectee ? "la console est connectée" : "la console s'est déconnectée");
        if (connectee && mDelaiDebranchement >= 0) {
            QTimer::singleShot(mDelaiDebranchement, this, [this] { debrancher(); });
            mDelaiDebranchement = -1;
        }
        return false;
    }

private:
    // Réunit les octets de fd en lignes. Un seul read par réveil : le notificateur revient tant
    // qu'il reste des octets, et l'entrée standard, partagée avec le shell, reste bloquante.
    QSocketNotifier *surveiller(
        int fd, QByteArray &tampon, void (AdaptateurSimule::*traiter)(const QByteArray &))
    {
        auto *notif = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notif, &QSocketNotifier::activated, this, [this, fd, notif, &tampon, traiter] {
            char octets[4096];
            const ssize_t n = ::read(fd, octets, sizeof octets);
            if (n > 0)
                tampon.append(octets, int(n));
            else if (n == 0 || errno != EAGAIN)
                notif->setEnabled(false); // source tarie : il ne viendra plus rien
            int fin;
            while ((fin = tampon.indexOf('\n')) >= 0) {
                const QByteArray ligne = tampon.left(fin);
                tampon.remove(0, fin + 1);
                (this->*traiter)(ligne);
            }
        });
        return notif;
    }

    // Les mêmes lampadaires que ceux du simulateur, sans sa cadence ni ses défauts.
    void traiterTrame(const QByteArray &ligne)
    {
        afficher("lampe <- " + QString::fromUtf8(ligne));
        const segment::Application a =
            mSegment.appliquer(ligne.toStdString(), segment::Horloge::now());
        if (!a.verification.acceptee()) {
            afficher("trame ignorée, "
                + QString::fromStdString(segment::expliquer(a.verification, kNbLampes)));
            return;
        }
        for (const std::string &reponse : a.reponses)
            repondre(QByteArray::fromStdString(reponse));
    }

    void repondre(const QByteArray &octets)
    {
        afficher("lampe -> " + QString::fromUtf8(octets.left(octets.size() - 1)));
        if (::write(mMaitre, octets.constData(), size_t(octets.size())) != octets.size())
            afficher("réponse non envoyée en entier");
    }

    void executer(const QByteArray &ligne)
    {
        const QByteArray commande = ligne.trimmed();
        if (commande == "d")
            debrancher();
        else if (commande == "r" && !mPorts->isEnabled())
            afficher("la console est encore connectée : attendez qu'elle se déconnecte, puis r");
        else if (commande == "r")
            brancher();
        else if (commande == "q")
            QCoreApplication::quit();
        else if (!commande.isEmpty())
            afficher("commande inconnue : " + QString::fromUtf8(commande) + " (d, r ou q)");
    }

    void debrancher()
    {
        afficher(mMaitre < 0 ? "aucun adaptateur branché"
                             : "adaptateur débranché : " + mNomPort + " a disparu");
        fermerPty();
    }

    void fermerPty()
    {
        delete mNotifMaitre;
        mNotifMaitre = nullptr;
        if (mMaitre >= 0)
            ::close(mMaitre);
        if (mEsclave >= 0)
            ::close(mEsclave);
        mMaitre = mEsclave = -1;
        mRecu.clear();
    }

    Pilote mPilote;
    QComboBox *mPorts;
    segment::Segment mSegment;
    int mMaitre = -1, mEsclave = -1;
    QString mNomPort;
    QSocketNotifier *mNotifMaitre = nullptr;
    QByteArray mRecu;
    QByteArray mCommande;
    int mDelaiDebranchement; // négatif : pas de débranchement automatique
};

int main(int argc, char *argv[])
{
    // Comme la console : ses traces de développement n'iraient qu'au journal de la session, depuis
    // le menu ; QT_LOGGING_RULES="*.debug=true" les rallume.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QApplication app(argc, argv);
    // Le lanceur du menu et l'icône du lampadaire, celle qu'installe la console.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.lanterno.banc"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.lanterno.lanterno")));
    // Les textes de Qt lui-même (« Utilisation », « Options »...) en français, s'il les a.
    QTranslator traduction;
    if (traduction.load("qtbase_fr", QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&traduction);

    QCommandLineParser options;
    options.setApplicationDescription(
        "Banc d'essai de lanterno : la console face à des lampadaires simulés (1 à 100) sur un\n"
        "pseudo-terminal, mis en tête de la liste des ports.\n"
        "Sur l'entrée standard : d débranche l'adaptateur, r le rebranche, q quitte.");
    const QCommandLineOption aide({ "h", "aide", "help" }, "Affiche cette aide.");
    const QCommandLineOption debrancher("debrancher-apres",
        "Débranche l'adaptateur <ms> millisecondes après la connexion de la console.", "ms");
    const QCommandLineOption capture("capture",
        "Enregistre une image de la fenêtre dans <fichier.png>, puis quitte.", "fichier.png");
    const QCommandLineOption apres(
        "apres", "Délai de la capture après le démarrage, en millisecondes.", "ms", "3000");
    const QCommandLineOption scenario(
        "scenario", "Joue seul : connecte, allume le relais, puis rafraîchit les mesures.");
    const QCommandLineOption essai(
        "essai", "Joue le scénario, puis quitte dès que la console affiche le courant mesuré.");
    options.addOptions({ aide, debrancher, capture, apres, scenario, essai });
    options.process(app);
    if (options.isSet(aide))
        options.showHelp(0);

    // Un délai illisible ou négatif ne doit pas devenir 0 en silence.
    const auto delai = [&options](const QCommandLineOption &option) {
        bool lu = false;
        const int ms = options.value(option).toInt(&lu);
        return lu && ms >= 0 ? ms : -1;
    };
    const int delaiCapture = delai(apres);
    const int delaiDebranchement = options.isSet(debrancher) ? delai(debrancher) : -1;
    if (delaiCapture < 0 || (options.isSet(debrancher) && delaiDebranchement < 0)) {
        qCritical("lanterno-banc : un délai s'écrit en millisecondes, sans signe");
        return 1;
    }

    MainWindow fenetre;
    AdaptateurSimule adaptateur(fenetre, delaiDebranchement);
    if (!adaptateur.brancher())
        return 1;
    fenetre.show();
    adaptateur.ecouterCommandes();
    if (options.isSet(scenario) || options.isSet(essai))
        adaptateur.jouerScenario();
    if (options.isSet(essai))
        adaptateur.attendreMesure();
    if (options.isSet(capture)) {
        QTimer::singleShot(delaiCapture, &adaptateur, [&fenetre, fichier = options.value(capture)] {
            const bool faite = fenetre.grab().save(fichier, "PNG");
            afficher((faite ? "capture enregistrée dans " : "capture impossible dans ") + fichier);
            QCoreApplication::exit(faite ? 0 : 1);
        });
    }

    const int statut = app.exec();
    afficher("à la sortie, le bouton de connexion indique « " + Pilote(fenetre).bouton() + " »");
    return statut;
}
