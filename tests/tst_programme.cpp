// Le vrai programme, lancé sur un serveur X virtuel et fermé comme un bureau le ferait :
// le rendu hors écran ne permet pas de fermer la fenêtre d'un autre processus.

#include "attente.h"
#include "capturetraces.h"
#include "console.h"
#include "mainwindow.h"
#include "pseudoterminal.h"
#include "serveurx.h"

#include <QtTest>
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QString>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#ifndef LANTERNO_PROGRAMME
#error "LANTERNO_PROGRAMME doit donner le chemin du programme"
#endif

namespace {

const char kTitre[] = "Lanterno Gestion du Segment de Lampadaires";

// Une fenêtre peut disparaître entre la liste des fenêtres et la lecture de son titre.
int ignorerErreurX(Display *, XErrorEvent *)
{
    return 0;
}

QByteArray titreDe(Display *affichage, Window fenetre)
{
    const Atom nomNet = XInternAtom(affichage, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(affichage, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long nombre = 0, reste = 0;
    unsigned char *donnees = nullptr;
    QByteArray titre;
    if (XGetWindowProperty(affichage, fenetre, nomNet, 0, 1024, False, utf8, &type, &format,
            &nombre, &reste, &donnees)
            == Success
        && donnees) {
        if (type == utf8 && format == 8)
            titre = QByteArray(reinterpret_cast<const char *>(donnees), int(nombre));
        XFree(donnees);
    }
    if (titre.isEmpty()) {
        char *nom = nullptr;
        if (XFetchName(affichage, fenetre, &nom) && nom) {
            titre = nom;
            XFree(nom);
        }
    }
    return titre;
}

// Sans gestionnaire de fenêtres, la fenêtre de Qt est une fille de la racine ; on descend
// quand même tout l'arbre.
Window chercherFenetre(Display *affichage, Window depuis, const QByteArray &titre)
{
    if (titreDe(affichage, depuis) == titre)
        return depuis;
    Window racine = 0, parent = 0;
    Window *filles = nullptr;
    unsigned int nombre = 0;
    if (!XQueryTree(affichage, depuis, &racine, &parent, &filles, &nombre))
        return 0;
    Window trouvee = 0;
    for (unsigned int i = 0; i < nombre && !trouvee; ++i)
        trouvee = chercherFenetre(affichage, filles[i], titre);
    if (filles)
        XFree(filles);
    return trouvee;
}

// Les états demandés par la fenêtre elle-même : sans gestionnaire de fenêtres, personne
// n'agrandit la fenêtre, mais Qt y inscrit ce que le programme a demandé.
QList<QByteArray> etatsDe(Display *affichage, Window fenetre)
{
    Atom type = 0;
    int format = 0;
    unsigned long nombre = 0, reste = 0;
    unsigned char *donnees = nullptr;
    QList<QByteArray> etats;
    if (XGetWindowProperty(affichage, fenetre, XInternAtom(affichage, "_NET_WM_STATE", False), 0,
            64, False, XA_ATOM, &type, &format, &nombre, &reste, &donnees)
            == Success
        && donnees) {
        const Atom *atomes = reinterpret_cast<const Atom *>(donnees);
        for (unsigned long i = 0; i < nombre; ++i) {
            char *nom = XGetAtomName(affichage, atomes[i]);
            etats.append(nom);
            XFree(nom);
        }
        XFree(donnees);
    }
    return etats;
}

// La fenêtre du programme une fois montrée (et pas seulement créée), avec ses attributs ; 0 si
// elle ne vient pas ou si le programme s'arrête avant.
Window attendreFenetre(Display *affichage, QProcess &programme, XWindowAttributes &attributs)
{
    QElapsedTimer chrono;
    chrono.start();
    while (chrono.elapsed() < 15000 && programme.state() == QProcess::Running) {
        const Window fenetre = chercherFenetre(affichage, DefaultRootWindow(affichage), kTitre);
        if (fenetre && XGetWindowAttributes(affichage, fenetre, &attributs)
            && attributs.map_state == IsViewable)
            return fenetre;
        programme.waitForFinished(50);
    }
    return 0;
}

// Les pixels de la fenêtre, pour voir qu'elle a changé.
QByteArray imageDe(Display *affichage, Window fenetre, const XWindowAttributes &attributs)
{
    XImage *capture =
        XGetImage(affichage, fenetre, 0, 0, attributs.width, attributs.height, AllPlanes, ZPixmap);
    QByteArray octets;
    if (capture) {
        octets = QByteArray(capture->data, capture->bytes_per_line * capture->height);
        XDestroyImage(capture);
    }
    return octets;
}

// Ce que le serveur X dessine à l'écran, dans toute fenêtre (extension DAMAGE sur la racine) :
// la peinture d'un autre programme s'attend ainsi, sans deviner son heure. Suivi dès avant le
// lancement, le programme ne peut pas peindre sans qu'on le voie.
class Dessins
{
public:
    explicit Dessins(Display *affichage) : mAffichage(affichage), mPeint(XCreateRegion())
    {
        int erreurs = 0;
        if (!XDamageQueryExtension(affichage, &mBase, &erreurs))
            return;
        mDommages =
            XDamageCreate(affichage, DefaultRootWindow(affichage), XDamageReportRawRectangles);
        XSync(affichage, False);
    }
    ~Dessins()
    {
        if (mDommages)
            XDamageDestroy(mAffichage, mDommages);
        XDestroyRegion(mPeint);
    }
    Q_DISABLE_COPY(Dessins)

    bool estValide() const { return mDommages != 0; }
    // Ce qui a été dessiné jusqu'ici ne compte plus.
    void oublier()
    {
        lire();
        XDestroyRegion(mPeint);
        mPeint = XCreateRegion();
    }
    // Attend que `zone` (coordonnées de l'écran) ait été dessinée entière depuis le début du
    // suivi ou le dernier oubli.
    bool attendre(const QRect &zone, int delaiMs = 10000)
    {
        return attendreQue(
            [&] {
                lire();
                return XRectInRegion(
                           mPeint, zone.x(), zone.y(), uint(zone.width()), uint(zone.height()))
                    == RectangleIn;
            },
            delaiMs, 10);
    }

private:
    void lire()
    {
        while (XPending(mAffichage)) {
            XEvent e;
            XNextEvent(mAffichage, &e);
            if (e.type != mBase + XDamageNotify)
                continue;
            const XDamageNotifyEvent &d = reinterpret_cast<const XDamageNotifyEvent &>(e);
            XRectangle r { d.area.x, d.area.y, d.area.width, d.area.height };
            XUnionRectWithRegion(&r, mPeint, mPeint);
        }
    }

    Display *mAffichage;
    Region mPeint;
    int mBase = 0;
    Damage mDommages = 0;
};

// Ce que fait un bureau quand l'opérateur clique sur la croix de la fenêtre.
bool fermerCommeUnBureau(Display *affichage, Window fenetre)
{
    XEvent evenement {};
    evenement.xclient.type = ClientMessage;
    evenement.xclient.window = fenetre;
    evenement.xclient.message_type = XInternAtom(affichage, "WM_PROTOCOLS", False);
    evenement.xclient.format = 32;
    evenement.xclient.data.l[0] = long(XInternAtom(affichage, "WM_DELETE_WINDOW", False));
    evenement.xclient.data.l[1] = CurrentTime;
    const bool envoye = XSendEvent(affichage, fenetre, False, NoEventMask, &evenement);
    XFlush(affichage);
    return envoye;
}

} // namespace

class TestProgramme : public QObject
{
    Q_OBJECT

public:
    static void initMain() { oublierEchelleDuBureau(); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fermerLaFenetreTermineLeProgramme();
    void petitEcran();
    void tracesSurDemande_data();
    void tracesSurDemande();
    void sessionSansAvertissement();

private:
    void demarrerProgramme(QProcess &programme, const QString &affichage,
        const QProcessEnvironment &reglages = QProcessEnvironment(),
        QProcess::ProcessChannelMode canaux = QProcess::ForwardedErrorChannel);

    ServeurX mServeurX;
    QString mAffichage;
    // L'écran 7 pouces du Raspberry Pi.
    ServeurX mPetitServeurX;
    QString mPetitAffichage;
};

void TestProgramme::demarrerProgramme(QProcess &programme, const QString &affichage,
    const QProcessEnvironment &reglages, QProcess::ProcessChannelMode canaux)
{
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    environnement.insert("DISPLAY", affichage);
    environnement.insert("QT_QPA_PLATFORM", "xcb");
    for (const QString &nom : reglages.keys())
        environnement.insert(nom, reglages.value(nom));
    programme.setProcessEnvironment(environnement);
    programme.setProcessChannelMode(canaux);
    // Le paquet se vérifie sur le programme qu'il installe : la variable d'environnement
    // LANTERNO_PROGRAMME remplace alors le programme construit.
    programme.start(qEnvironmentVariable("LANTERNO_PROGRAMME", QStringLiteral(LANTERNO_PROGRAMME)),
        QStringList());
}

void TestProgramme::initTestCase()
{
    // Les fenêtres construites ici se comparent au programme, à la police d'un bureau.
    prendrePoliceDeBureau();
    mAffichage = mServeurX.demarrer("1024x768x24");
    QVERIFY2(!mAffichage.isEmpty(),
        qPrintable("Xvfb n'a pas donné son affichage : " + mServeurX.erreurs()));
    mPetitAffichage = mPetitServeurX.demarrer("800x480x24");
    QVERIFY2(!mPetitAffichage.isEmpty(),
        qPrintable("Xvfb (800x480) n'a pas donné son affichage : " + mPetitServeurX.erreurs()));
}

void TestProgramme::cleanupTestCase()
{
    mServeurX.arreter();
    mPetitServeurX.arreter();
}

void TestProgramme::fermerLaFenetreTermineLeProgramme()
{
    Display *affichage = XOpenDisplay(mAffichage.toLatin1().constData());
    QVERIFY2(affichage, qPrintable("impossible d'ouvrir l'affichage " + mAffichage));
    XSetErrorHandler(ignorerErreurX);
    const auto fermerAffichage = qScopeGuard([affichage] { XCloseDisplay(affichage); });

    QProcess programme;
    demarrerProgramme(programme, mAffichage);
    QVERIFY2(programme.waitForStarted(5000), qPrintable(programme.errorString()));

    // La fenêtre doit être montrée (et pas seulement créée), à sa taille, sans agrandissement.
    XWindowAttributes attributs {};
    const Window fenetre = attendreFenetre(affichage, programme, attributs);
    QVERIFY2(programme.state() == QProcess::Running, "le programme s'est arrêté de lui-même");
    QVERIFY2(fenetre, "aucune fenêtre visible ne porte le titre du programme");
    QCOMPARE(attributs.width, 701);
    QCOMPARE(attributs.height, 561);
    for (const QByteArray &etat : etatsDe(affichage, fenetre))
        QVERIFY2(!etat.startsWith("_NET_WM_STATE_MAXIMIZED") && etat != "_NET_WM_STATE_FULLSCREEN",
            etat.constData());

    // Une fois montrée, la fenêtre reste : rien ne doit terminer le programme à sa place.
    QVERIFY(!programme.waitForFinished(500));
    QCOMPARE(programme.state(), QProcess::Running);

    Atom *protocoles = nullptr;
    int nbProtocoles = 0;
    const Atom fermeture = XInternAtom(affichage, "WM_DELETE_WINDOW", False);
    bool fermetureAnnoncee = false;
    if (XGetWMProtocols(affichage, fenetre, &protocoles, &nbProtocoles)) {
        for (int i = 0; i < nbProtocoles; ++i)
            fermetureAnnoncee = fermetureAnnoncee || protocoles[i] == fermeture;
        XFree(protocoles);
    }
    QVERIFY2(fermetureAnnoncee, "la fenêtre n'accepte pas WM_DELETE_WINDOW");

    QVERIFY(fermerCommeUnBureau(affichage, fenetre));
    QVERIFY2(programme.waitForFinished(10000), "le programme survit à la fermeture de sa fenêtre");
    QCOMPARE(programme.exitStatus(), QProcess::NormalExit);
    QCOMPARE(programme.exitCode(), 0);
}

void TestProgramme::petitEcran()
{
    Display *affichage = XOpenDisplay(mPetitAffichage.toLatin1().constData());
    QVERIFY2(affichage, qPrintable("impossible d'ouvrir l'affichage " + mPetitAffichage));
    XSetErrorHandler(ignorerErreurX);
    const auto fermerAffichage = qScopeGuard([affichage] { XCloseDisplay(affichage); });
    int evenement, erreur, majeure, mineure;
    QVERIFY2(XTestQueryExtension(affichage, &evenement, &erreur, &majeure, &mineure),
        "le serveur X n'a pas l'extension XTEST");
    Dessins dessins(affichage);
    QVERIFY2(dessins.estValide(), "le serveur X n'a pas l'extension DAMAGE");

    QProcess programme;
    demarrerProgramme(programme, mPetitAffichage);
    QVERIFY2(programme.waitForStarted(5000), qPrintable(programme.errorString()));
    const auto arreter = qScopeGuard([&programme] {
        programme.terminate();
        if (!programme.waitForFinished(5000))
            programme.kill();
        programme.waitForFinished(5000);
    });

    XWindowAttributes attributs {};
    const Window fenetre = attendreFenetre(affichage, programme, attributs);
    QVERIFY2(fenetre, "aucune fenêtre visible ne porte le titre du programme");
    // Sans gestionnaire de fenêtres, la fenêtre est une fille de la racine : sa position est
    // celle de l'écran.
    QVERIFY2(attributs.x >= 0 && attributs.y >= 0 && attributs.x + attributs.width <= 800
            && attributs.y + attributs.height <= 480,
        qPrintable(QString("%1,%2 %3x%4")
                       .arg(attributs.x)
                       .arg(attributs.y)
                       .arg(attributs.width)
                       .arg(attributs.height)));
    QVERIFY(attributs.height < 561);

    // Le formulaire défile : trois crans de molette vers le bas au-dessus du titre « Actions »,
    // sous « Lampadaires » qui reste en place, changent ce que la fenêtre montre.
    const auto image = [&] { return imageDe(affichage, fenetre, attributs); };
    // La première peinture entière de la fenêtre.
    QVERIFY(dessins.attendre(QRect(attributs.x, attributs.y, attributs.width, attributs.height)));
    const QByteArray avant = image();
    QVERIFY(!avant.isEmpty());
    XTestFakeMotionEvent(affichage, -1, attributs.x + 150, attributs.y + 110, CurrentTime);
    for (int i = 0; i < 3; ++i) {
        XTestFakeButtonEvent(affichage, 5, True, CurrentTime);
        XTestFakeButtonEvent(affichage, 5, False, CurrentTime);
    }
    XFlush(affichage);
    QByteArray apres;
    QTRY_VERIFY((apres = image()) != avant);
    QCOMPARE(programme.state(), QProcess::Running);
}

void TestProgramme::tracesSurDemande_data()
{
    QTest::addColumn<QString>("regles");
    QTest::addColumn<bool>("traces");
    QTest::newRow("session ordinaire") << QString() << false;
    QTest::newRow("QT_LOGGING_RULES=*.debug=true") << QStringLiteral("*.debug=true") << true;
}

// Les traces de développement ne vont sur la sortie d'erreur que si l'utilisateur les demande
// par QT_LOGGING_RULES : sinon, démarrer, appuyer sur « Connecter » (port absent ou présent) et
// fermer la fenêtre n'y écrit rien.
void TestProgramme::tracesSurDemande()
{
    QFETCH(QString, regles);
    QFETCH(bool, traces);
    Display *affichage = XOpenDisplay(mAffichage.toLatin1().constData());
    QVERIFY2(affichage, qPrintable("impossible d'ouvrir l'affichage " + mAffichage));
    XSetErrorHandler(ignorerErreurX);
    const auto fermerAffichage = qScopeGuard([affichage] { XCloseDisplay(affichage); });

    // Ce que donne une session de bureau : sans dossier d'exécution, Qt s'en plaindrait.
    QTemporaryDir session;
    QVERIFY(session.isValid());
    QVERIFY(QFile::setPermissions(
        session.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment reglages;
    reglages.insert("XDG_RUNTIME_DIR", session.path());
    reglages.insert("QT_LOGGING_RULES", regles);
    reglages.insert("QT_LOGGING_CONF", "/dev/null");
    // Le pointeur hors de la fenêtre à venir : il y entrera, et le bouton sous lui se repeindra.
    const int ecran = DefaultScreen(affichage);
    XTestFakeMotionEvent(affichage, ecran, DisplayWidth(affichage, ecran) - 1,
        DisplayHeight(affichage, ecran) - 1, CurrentTime);
    XSync(affichage, False);
    Dessins dessins(affichage);
    QVERIFY2(dessins.estValide(), "le serveur X n'a pas l'extension DAMAGE");

    QProcess programme;
    demarrerProgramme(programme, mAffichage, reglages, QProcess::SeparateChannels);
    QVERIFY2(programme.waitForStarted(5000), qPrintable(programme.errorString()));
    const auto arreter = qScopeGuard([&programme] {
        if (programme.state() == QProcess::NotRunning)
            return;
        programme.kill();
        programme.waitForFinished(5000);
    });
    XWindowAttributes attributs {};
    const Window fenetre = attendreFenetre(affichage, programme, attributs);
    QVERIFY2(fenetre, "aucune fenêtre visible ne porte le titre du programme");

    // Le bouton est où il est dans une même fenêtre construite ici, à la même taille.
    MainWindow modele;
    modele.show();
    QVERIFY(QTest::qWaitForWindowExposed(&modele));
    QCOMPARE(modele.size(), QSize(attributs.width, attributs.height));
    auto *connecter = modele.findChild<QPushButton *>("pbConnecterXbee");
    QVERIFY(connecter);
    const QPoint centre = connecter->mapTo(&modele, connecter->rect().center());
    const QRect bouton(
        QPoint(attributs.x, attributs.y) + connecter->mapTo(&modele, QPoint()), connecter->size());

    // Le clic a été traité quand la fenêtre a changé (le journal dit ce qu'il est advenu).
    // L'image de référence a déjà le bouton survolé, peint entier puis repeint sous le
    // pointeur : le survol seul ne passe pas pour le clic.
    const auto image = [&] { return imageDe(affichage, fenetre, attributs); };
    QVERIFY(dessins.attendre(QRect(attributs.x, attributs.y, attributs.width, attributs.height)));
    dessins.oublier();
    XTestFakeMotionEvent(
        affichage, -1, attributs.x + centre.x(), attributs.y + centre.y(), CurrentTime);
    XFlush(affichage);
    QVERIFY2(dessins.attendre(bouton), "le bouton survolé n'a pas été repeint");
    const QByteArray avant = image();
    QVERIFY(!avant.isEmpty());
    XTestFakeButtonEvent(affichage, 1, True, CurrentTime);
    XTestFakeButtonEvent(affichage, 1, False, CurrentTime);
    XFlush(affichage);
    // Le premier clic d'un programme qui vient de naître peut tarder : la limite est large.
    // Une fois vu, le changement reste vu : le bouton enfoncé ne dure qu'un instant, et QTRY
    // relit sa condition.
    bool change = false;
    QTRY_VERIFY_WITH_TIMEOUT(change = change || image() != avant, 20000);
    QTest::qWait(300);

    QVERIFY(fermerCommeUnBureau(affichage, fenetre));
    QVERIFY2(programme.waitForFinished(10000), "le programme survit à la fermeture de sa fenêtre");
    QCOMPARE(programme.exitCode(), 0);
    const QByteArray erreurs = programme.readAllStandardError();
    if (traces) {
        // La trace de chaque lien créé, au premier clic sur « Connecter ».
        QVERIFY2(erreurs.contains("Voilien::L'objet m_Sp du port"), erreurs.constData());
    } else {
        QCOMPARE(erreurs, QByteArray());
    }
}

// Ce qui reste sur la sortie d'erreur une fois les traces coupées : les avertissements et les
// erreurs. Une session ordinaire (connexion, ordre, réponse, déconnexion) n'en donne aucun,
// seulement des traces.
void TestProgramme::sessionSansAvertissement()
{
    PseudoTerminal lampadaire;
    QVERIFY(lampadaire.estValide());
    CaptureTraces traces;
    {
        Console console;
        console.fenetre.show();
        QVERIFY(console.connecter(lampadaire));
        console.cliquer("pbRaffraichirMesures");
        QCOMPARE(lampadaire.lireLignes(1), QList<QByteArray> { "1;AMP;0;66\n" });
        QVERIFY(lampadaire.ecrire("1;AMP;150;62\n"));
        QTRY_COMPARE(console.recus(), QStringList { "1;AMP;150;62" });
        console.appuyer();
        QCOMPARE(console.bouton(), QStringLiteral("Connecter"));
    }
    QVERIFY(!traces.messages().isEmpty());
    QVERIFY2(traces.horsTraces().isEmpty(), qPrintable(traces.horsTraces().join('\n')));
}

QTEST_MAIN(TestProgramme)
#include "tst_programme.moc"
