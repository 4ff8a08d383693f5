// La fenêtre sur les bureaux qu'un Raspberry Pi fait vraiment tourner, sur un vrai serveur X :
// openbox avec le panneau lxpanel (le bureau X11 de Raspberry Pi OS) ou aucun gestionnaire de
// fenêtres, à plusieurs tailles d'écran, à la police ou à l'échelle d'un bureau plus grandes que
// celles du formulaire. Le cadre de la fenêtre tient dans la zone de travail, nul texte n'est
// rogné, et partout où la colonne défile, un ordre n'est jamais en vue sans la lampe qu'il vise.
//
// Chaque bureau a son serveur X et sa propre application (la police et l'échelle se lisent à sa
// création) : ce programme se relance lui-même pour chacun.

#include "attente.h"
#include "console.h"
#include "processus.h"
#include "pseudoterminal.h"
#include "serveurx.h"
#include "trame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QWindow>
#include <QtTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

QString decrire(const QRect &r)
{
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Au moins un pixel à l'écran.
bool enPartieEnVue(const QWidget *controle)
{
    if (!controle->isVisible())
        return false;
    QRect place = controle->rect();
    for (const QWidget *w = controle; !w->isWindow(); w = w->parentWidget()) {
        place.translate(w->pos());
        place &= w->parentWidget()->rect();
        if (place.isEmpty())
            return false;
    }
    return true;
}

// Ce que le serveur X dit, en pixels de l'écran : le cadre que le bureau a mis autour de la
// fenêtre (la fenêtre elle-même sans bureau), et la zone de travail qu'il publie.
QRect cadreX(Display *affichage, Window fenetre)
{
    Window racine = 0, parent = 0, *filles = nullptr;
    unsigned int nombre = 0;
    Window cadre = fenetre;
    while (XQueryTree(affichage, cadre, &racine, &parent, &filles, &nombre)) {
        if (filles)
            XFree(filles);
        if (parent == racine)
            break;
        cadre = parent;
    }
    XWindowAttributes attributs;
    if (!XGetWindowAttributes(affichage, cadre, &attributs))
        return QRect();
    int x = 0, y = 0;
    Window enfant;
    XTranslateCoordinates(affichage, cadre, racine, 0, 0, &x, &y, &enfant);
    return QRect(x - attributs.border_width, y - attributs.border_width,
        attributs.width + 2 * attributs.border_width,
        attributs.height + 2 * attributs.border_width);
}

QRect zoneDeTravail(Display *affichage)
{
    const Window racine = DefaultRootWindow(affichage);
    const Atom zone = XInternAtom(affichage, "_NET_WORKAREA", False);
    Atom type;
    int format;
    unsigned long nombre, reste;
    unsigned char *donnees = nullptr;
    QRect resultat(0, 0, DisplayWidth(affichage, 0), DisplayHeight(affichage, 0));
    if (XGetWindowProperty(affichage, racine, zone, 0, 4, False, XA_CARDINAL, &type, &format,
            &nombre, &reste, &donnees)
            == Success
        && donnees && nombre == 4) {
        const auto *v = reinterpret_cast<const long *>(donnees);
        resultat = QRect(int(v[0]), int(v[1]), int(v[2]), int(v[3]));
    }
    if (donnees)
        XFree(donnees);
    return resultat;
}

// Ce qui rend un texte lisible en entier dans son contrôle : sa largeur et sa hauteur dans la
// police du contrôle.
QString rogne(const QWidget *controle)
{
    const QFontMetrics mesure = controle->fontMetrics();
    // Ce que le parent laisse voir du contrôle.
    const QRect visible = controle->geometry() & controle->parentWidget()->rect();
    QString texte;
    QSize besoin;
    if (const auto *etiquette = qobject_cast<const QLabel *>(controle)) {
        texte = etiquette->text().trimmed();
        besoin = QSize(mesure.horizontalAdvance(texte), mesure.height());
        if (etiquette->alignment() & Qt::AlignHCenter)
            besoin.rwidth() = visible.width();
    } else if (qobject_cast<const QCheckBox *>(controle)
        || qobject_cast<const QRadioButton *>(controle)) {
        texte = static_cast<const QAbstractButton *>(controle)->text();
        besoin = controle->sizeHint();
    } else if (const auto *bouton = qobject_cast<const QPushButton *>(controle)) {
        texte = bouton->text();
        besoin = QSize(mesure.horizontalAdvance(texte) + 4, mesure.height());
    } else if (const auto *saisie = qobject_cast<const QLineEdit *>(controle)) {
        texte = saisie->displayText();
        besoin = QSize(mesure.horizontalAdvance(texte) + 4, mesure.height());
    } else {
        return QString();
    }
    if (texte.isEmpty()
        || (besoin.width() <= visible.width() && besoin.height() <= visible.height()))
        return QString();
    return QString("%1 « %2 » : %3x%4 dans %5")
        .arg(controle->objectName(), texte)
        .arg(besoin.width())
        .arg(besoin.height())
        .arg(decrire(visible));
}

} // namespace

// Dans le programme relancé : une console sur le bureau de la ligne.
class TestSurLeBureau : public QObject
{
    Q_OBJECT

public:
    TestSurLeBureau(const QString &nom, bool sansBureau, bool connexionFixe)
        : mNom(nom), mSansBureau(sansBureau), mConnexionFixe(connexionFixe)
    { }

private slots:
    void initTestCase();
    void cadreDansLaZone();
    void textesEtControlesEntiers();
    void lampadaireEnVue();
    void calendrierEnVue();
    void captures();
    void cleanupTestCase() { delete mConsole; }

private:
    QString mNom;
    bool mSansBureau;
    bool mConnexionFixe;
    Console *mConsole = nullptr;
};

void TestSurLeBureau::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    mConsole = new Console;
    mConsole->fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mConsole->fenetre));
}

void TestSurLeBureau::cadreDansLaZone()
{
    Display *affichage = XOpenDisplay(qgetenv("DISPLAY").constData());
    QVERIFY(affichage);
    const auto fermer = qScopeGuard([affichage] { XCloseDisplay(affichage); });
    const QRect zone = zoneDeTravail(affichage);
    const Window fenetre = Window(mConsole->fenetre.winId());
    // Une fenêtre qui ne tient pas dans l'écran en prend toute la hauteur ; à une échelle
    // fractionnaire, à un pixel logique près.
    const bool petitEcran = mConsole->controle<QScrollArea>("saDefilement");
    const int arrondi = qCeil(mConsole->fenetre.devicePixelRatioF()) - 1;
    QRect cadre;
    // La fenêtre prend sa place une fois son cadre connu : ce qu'elle demande, le bureau le fait
    // ensuite.
    const bool place = attendreQue([&] {
        cadre = cadreX(affichage, fenetre);
        return zone.contains(cadre)
            && (!mSansBureau || !petitEcran || cadre.height() >= zone.height() - arrondi);
    });
    QVERIFY2(place, qPrintable(decrire(cadre) + " hors de " + decrire(zone)));
    if (!mSansBureau) {
        // Le bureau a bien posé un cadre, barre de titre comprise, autour de la fenêtre.
        const QRect client(mConsole->fenetre.mapToGlobal(QPoint(0, 0)), mConsole->fenetre.size());
        QVERIFY2(cadre.top() < client.top() * mConsole->fenetre.devicePixelRatioF() - 10,
            qPrintable(decrire(cadre)));
    }
}

void TestSurLeBureau::textesEtControlesEntiers()
{
    QWidget *formulaire = mConsole->fenetre.centralWidget();
    QStringList fautes;
    const auto groupes = mConsole->fenetre.findChildren<QGroupBox *>();
    QCOMPARE(groupes.size(), 7);
    for (const QGroupBox *groupe : groupes) {
        for (const QWidget *controle :
            groupe->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            const QString texte = rogne(controle);
            if (!texte.isEmpty())
                fautes.append(texte);
            // « 100% » dépasse de son groupe, son texte non.
            if (!qobject_cast<const QLabel *>(controle)
                && !groupe->rect().contains(controle->geometry()))
                fautes.append(controle->objectName() + " déborde de " + groupe->objectName());
        }
        // « Connexion » commence un pixel au-dessus du formulaire, comme il a été dessiné.
        const QWidget *parent = groupe->parentWidget();
        if (!parent->rect().adjusted(0, -1, 0, 0).contains(groupe->geometry()))
            fautes.append(groupe->objectName() + " déborde de " + parent->objectName());
    }
    // La colonne ne défile que de haut en bas : toute sa largeur est en vue.
    auto *defilement = mConsole->controle<QScrollArea>("saDefilement");
    if (defilement && defilement->widget()->width() > defilement->viewport()->width())
        fautes.append("la colonne défile de côté");
    for (const QWidget *partie :
        formulaire->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (partie->isVisible()
            && !formulaire->rect().adjusted(0, -1, 0, 0).contains(partie->geometry()))
            fautes.append(partie->objectName() + " déborde de la fenêtre");
    }
    QVERIFY2(fautes.isEmpty(), qPrintable(fautes.join("\n")));
    const QRect ecran = mConsole->fenetre.screen()->geometry();
    QVERIFY2(ecran.contains(mConsole->fenetre.frameGeometry()),
        qPrintable(decrire(mConsole->fenetre.frameGeometry())));
}

// À chaque position de la colonne : un contrôle qui envoie un ordre n'est jamais en vue, même en
// partie, sans l'adresse et la diffusion entières ; « Mesures » et le journal, barre comprise,
// restent en vue, « Connexion » aussi quand la hauteur le permet.
void TestSurLeBureau::lampadaireEnVue()
{
    // Sans rien qui défile, la fenêtre entière en une position.
    auto *defilement = mConsole->controle<QScrollArea>("saDefilement");
    QScrollBar autre(Qt::Vertical);
    QScrollBar *barre = defilement ? defilement->verticalScrollBar() : &autre;
    QStringList toujours { "gbMesures", "teDebug", "gridLayoutWidget" };
    if (mConnexionFixe)
        toujours << "label_11"
                 << "cbPorts"
                 << "pbConnecterXbee"
                 << "pbRaffraichirListePorts";
    int vus = 0;
    for (int position = barre->minimum(); position <= barre->maximum(); ++position) {
        barre->setValue(position);
        QApplication::processEvents();
        for (const char *nom : kCommandes) {
            if (!enPartieEnVue(mConsole->controle<QWidget>(nom)))
                continue;
            ++vus;
            for (const char *lampe : { "gbAdresse", "sbAdresse", "cbDiffusion" })
                QVERIFY2(enVue(mConsole->controle<QWidget>(lampe)),
                    qPrintable(QString("%1 en vue sans %2 à la position %3")
                                   .arg(nom, lampe)
                                   .arg(position)));
        }
        for (const QString &nom : toujours)
            QVERIFY2(enVue(mConsole->controle<QWidget>(qPrintable(nom))),
                qPrintable(QString("%1 hors de vue à la position %2").arg(nom).arg(position)));
    }
    QVERIFY(vus > 0);
}

// Ouvert, le calendrier est entier à l'écran et laisse voir le bouton qui le referme.
void TestSurLeBureau::calendrierEnVue()
{
    auto *bouton = mConsole->controle<QPushButton>("pbCalendar");
    if (auto *defilement = mConsole->controle<QScrollArea>("saDefilement"))
        defilement->ensureWidgetVisible(bouton);
    QApplication::processEvents();
    QVERIFY(enVue(bouton));
    QTest::mouseClick(bouton, Qt::LeftButton);
    auto *calendrier = mConsole->controle<QWidget>("calendarWidget");
    QVERIFY(calendrier->isVisible());
    const auto fermer = qScopeGuard([bouton] { QTest::mouseClick(bouton, Qt::LeftButton); });
    QVERIFY2(enVue(calendrier), qPrintable(decrire(calendrier->geometry())));
    const QRect place(calendrier->mapToGlobal(QPoint(0, 0)), calendrier->size());
    const QRect placeBouton(bouton->mapToGlobal(QPoint(0, 0)), bouton->size());
    QVERIFY2(!place.intersects(placeBouton),
        qPrintable(decrire(place) + " sur " + decrire(placeBouton)));
}

// Les captures de la documentation, l'écran entier avec le bureau : LANTERNO_CAPTURES=dossier.
// Une console en service, la colonne en haut puis en bas.
void TestSurLeBureau::captures()
{
    const QString dossier = qEnvironmentVariable("LANTERNO_CAPTURES");
    if (dossier.isEmpty())
        QSKIP("sans LANTERNO_CAPTURES");
    PseudoTerminal lampadaire;
    QVERIFY(lampadaire.estValide());
    QVERIFY(mConsole->connecter(lampadaire));
    for (int courant = 100; courant <= 130; courant += 10) {
        mConsole->cliquer("pbRaffraichirMesures");
        QCOMPARE(lampadaire.lireLignes(1).size(), 1);
        QVERIFY(lampadaire.ecrire(
            QByteArray::fromStdString(segment::trame(1, "AMP", std::to_string(courant)))));
        QTRY_COMPARE(mConsole->courant(), QString("%1.00 mA").arg(courant));
    }
    // Une fenêtre entière ne défile pas : une seule capture.
    auto *defilement = mConsole->controle<QScrollArea>("saDefilement");
    // « openbox-800x480 », « aucun-800x480-dpi120 »…
    QString nom = mNom;
    if (qEnvironmentVariableIsSet("QT_FONT_DPI"))
        nom += "-dpi" + qEnvironmentVariable("QT_FONT_DPI");
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        nom += "-echelle" + qEnvironmentVariable("QT_SCALE_FACTOR");
    for (const bool bas : { false, true }) {
        if (bas && !defilement)
            break;
        if (defilement)
            defilement->verticalScrollBar()->setValue(
                bas ? defilement->verticalScrollBar()->maximum() : 0);
        laisserTourner(500);
        const QImage ecran = mConsole->fenetre.screen()->grabWindow(0).toImage();
        QVERIFY(ecran.save(QString("%1/%2%3.png").arg(dossier, nom, bas ? "-bas" : "")));
    }
}

// Le programme de test lui-même : chaque ligne relance ce programme sur son bureau.
class TestBureau : public QObject
{
    Q_OBJECT

private slots:
    void bureaux_data();
    void bureaux();
};

void TestBureau::bureaux_data()
{
    QTest::addColumn<QString>("ecran");
    QTest::addColumn<QString>("bureau");
    // Ce que le bureau change pour Qt : "QT_FONT_DPI=120", "QT_SCALE_FACTOR=1.5" ou rien.
    QTest::addColumn<QString>("reglage");
    // « Connexion » reste en vue quand la hauteur le permet.
    QTest::addColumn<bool>("connexionFixe");

    for (const char *ecran : { "800x480", "1024x600", "640x480" })
        QTest::addRow("openbox %s", ecran) << ecran << "openbox"
                                           << "" << true;
    for (const char *ecran : { "800x480", "640x480" })
        QTest::addRow("sans bureau %s", ecran) << ecran << "aucun"
                                               << "" << true;
    QTest::newRow("openbox 800x480 dpi 120") << "800x480"
                                             << "openbox"
                                             << "QT_FONT_DPI=120" << true;
    QTest::newRow("openbox 800x480 dpi 144") << "800x480"
                                             << "openbox"
                                             << "QT_FONT_DPI=144" << false;
    QTest::newRow("openbox 1280x720 dpi 120") << "1280x720"
                                              << "openbox"
                                              << "QT_FONT_DPI=120" << true;
    QTest::newRow("openbox 1280x720 dpi 144") << "1280x720"
                                              << "openbox"
                                              << "QT_FONT_DPI=144" << true;
    QTest::newRow("openbox 800x480 échelle 1,5") << "800x480"
                                                 << "openbox"
                                                 << "QT_SCALE_FACTOR=1.5" << false;
    QTest::newRow("openbox 1280x720 échelle 1,5") << "1280x720"
                                                  << "openbox"
                                                  << "QT_SCALE_FACTOR=1.5" << true;
    QTest::newRow("sans bureau 800x480 échelle 1,5") << "800x480"
                                                     << "aucun"
                                                     << "QT_SCALE_FACTOR=1.5" << false;
}

void TestBureau::bureaux()
{
    QFETCH(QString, ecran);
    QFETCH(QString, bureau);
    QFETCH(QString, reglage);
    QFETCH(bool, connexionFixe);

    ProcessusPropre enfant;
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    // Le réglage de la ligne, et lui seul : rien de celui de l'appelant.
    environnement.remove("QT_FONT_DPI");
    environnement.remove("QT_SCALE_FACTOR");
    if (!reglage.isEmpty())
        environnement.insert(reglage.section('=', 0, 0), reglage.section('=', 1));
    enfant.setProcessEnvironment(environnement);
    enfant.setProcessChannelMode(QProcess::MergedChannels);
    enfant.start(QCoreApplication::applicationFilePath(),
        { "--bureau", ecran, bureau, connexionFixe ? "1" : "0" });
    QVERIFY(enfant.waitForFinished(120000));
    const QString sortie = QString::fromLocal8Bit(enfant.readAll());
    QVERIFY2(
        enfant.exitStatus() == QProcess::NormalExit && enfant.exitCode() == 0, qPrintable(sortie));
}

namespace {

// openbox, puis son panneau : la zone de travail publiée laisse la place du panneau.
bool demarrerBureau(ProcessusPropre &openbox, ProcessusPropre &panneau, const QString &maison)
{
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    // Ni l'un ni l'autre ne lit de configuration de l'appelant : celles du système, comme pour
    // un nouveau compte.
    environnement.insert("HOME", maison);
    environnement.insert("XDG_CONFIG_HOME", maison + "/.config");
    environnement.insert("XDG_CACHE_HOME", maison + "/.cache");
    openbox.setProcessEnvironment(environnement);
    panneau.setProcessEnvironment(environnement);
    // Ce qu'ils disent d'un bureau sans session ne dit rien de la console.
    for (ProcessusPropre *p : { &openbox, &panneau }) {
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(QProcess::nullDevice());
    }
    openbox.start("openbox", { "--sm-disable" });
    if (!openbox.waitForStarted(5000))
        return false;
    panneau.start("lxpanel", QStringList());
    if (!panneau.waitForStarted(5000))
        return false;
    QScreen *ecran = QGuiApplication::primaryScreen();
    return attendreQue(
        [ecran] { return ecran->availableGeometry().height() < ecran->geometry().height(); },
        15000);
}

int surLeBureau(char **argv)
{
    const QString ecran = QString::fromLatin1(argv[2]);
    const bool sansBureau = QByteArray(argv[3]) == "aucun";
    const bool connexionFixe = QByteArray(argv[4]) == "1";
    ServeurX serveur;
    const QString affichage = serveur.demarrer(ecran + "x24");
    if (affichage.isEmpty()) {
        std::fprintf(stderr, "Xvfb n'a pas démarré : %s\n", qPrintable(serveur.erreurs()));
        return 1;
    }
    afficherSur(affichage);
    int arguments = 1;
    QApplication application(arguments, argv);
    QTemporaryDir maison;
    ProcessusPropre openbox, panneau;
    const auto arreter = qScopeGuard([&] {
        for (ProcessusPropre *p : { &panneau, &openbox }) {
            p->terminate();
            p->waitForFinished(5000);
        }
    });
    if (!sansBureau && !demarrerBureau(openbox, panneau, maison.path())) {
        std::fprintf(stderr,
            "openbox ou lxpanel n'a pas démarré : installer les paquets openbox "
            "et lxpanel\n");
        return 1;
    }
    TestSurLeBureau test(QString::fromLatin1(argv[3]) + "-" + ecran, sansBureau, connexionFixe);
    char *sesArguments[] = { argv[0], const_cast<char *>("-silent"), nullptr };
    return QTest::qExec(&test, 2, sesArguments);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && QByteArray(argv[1]) == "--bureau")
        return surLeBureau(argv);
    QCoreApplication application(argc, argv);
    TestBureau test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bureau.moc"
