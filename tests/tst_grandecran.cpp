// La fenêtre sur un écran assez grand pour elle (1024 x 768), sur un vrai serveur X : ce que le
// petit écran change ne la touche pas. Son arbre de contrôles, leurs places et ses pixels sont
// ceux du formulaire tel quel ; la molette n'y change que la valeur du contrôle qui a le clavier.

#include "console.h"
#include "pseudoterminal.h"
#include "serveurx.h"
#include "trame.h"
#include "ui_mainwindow.h"

#include "barreopaque.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTextEdit>
#include <QtTest>

#include "gestes.h"

namespace {

// Chaque widget et chaque mise en page, dans l'ordre de l'arbre : classe, nom, place, caché.
void decrire(const QObject *objet, const QString &retrait, QStringList &lignes)
{
    for (const QObject *enfant : objet->children()) {
        QString ligne = retrait + enfant->metaObject()->className() + " " + enfant->objectName();
        if (const auto *widget = qobject_cast<const QWidget *>(enfant)) {
            const QRect r = widget->geometry();
            ligne += QString(" %1,%2 %3x%4%5")
                         .arg(r.x())
                         .arg(r.y())
                         .arg(r.width())
                         .arg(r.height())
                         .arg(widget->isHidden() ? " caché" : "");
        } else if (!qobject_cast<const QLayout *>(enfant)) {
            continue;
        }
        lignes.append(ligne);
        decrire(enfant, retrait + "  ", lignes);
    }
}

QStringList arbre(const QWidget *fenetre)
{
    QStringList lignes;
    decrire(fenetre, QString(), lignes);
    return lignes;
}

} // namespace

class TestGrandEcran : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commeLeFormulaire();
    void moletteAuClavier_data();
    void moletteAuClavier();

private:
    Gestes mGestes;
};

void TestGrandEcran::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1024, 768));
    QVERIFY2(mGestes.estValide(), "le serveur X n'a pas l'extension XTEST");
}

// La fenêtre face au formulaire seul, posé sur une fenêtre ordinaire avec ce que le constructeur
// lui ajoute de visible : la couleur et la police du journal, sa barre, le calendrier caché, les
// champs de la date et de l'heure, la liste des ports.
void TestGrandEcran::commeLeFormulaire()
{
    MainWindow fenetre;
    QMainWindow temoin;
    Ui::MainWindow formulaire;
    formulaire.setupUi(&temoin);
    const auto *journal = fenetre.findChild<QTextEdit *>("teDebug");
    formulaire.teDebug->setPalette(journal->palette());
    formulaire.teDebug->setFont(journal->font());
    rendreOpaqueSiPossible(formulaire.teDebug->verticalScrollBar());
    formulaire.calendarWidget->hide();
    for (QLineEdit *champ : { formulaire.leDate, formulaire.leHeure })
        champ->setText(fenetre.findChild<QLineEdit *>(champ->objectName())->text());
    const auto *ports = fenetre.findChild<QComboBox *>("cbPorts");
    for (int i = 0; i < ports->count(); ++i)
        formulaire.cbPorts->addItem(ports->itemText(i));

    fenetre.show();
    temoin.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    QVERIFY(QTest::qWaitForWindowExposed(&temoin));
    QCOMPARE(fenetre.size(), QSize(701, 561));
    QCOMPARE(arbre(&fenetre), arbre(&temoin));

    const QImage image = fenetre.grab().toImage();
    const QImage attendue = temoin.grab().toImage();
    if (image != attendue) {
        image.save(QDir::temp().filePath("lanterno-grand-ecran.png"));
        attendue.save(QDir::temp().filePath("lanterno-grand-ecran-attendue.png"));
    }
    QVERIFY2(image == attendue,
        qPrintable("pixels différents : voir lanterno-grand-ecran*.png dans " + QDir::tempPath()));
}

void TestGrandEcran::moletteAuClavier_data()
{
    QTest::addColumn<QString>("nom");
    // "" : l'opérateur n'a rien choisi (Qt donne le clavier à l'adresse à l'ouverture) ;
    // "ailleurs" : il a cliqué dans « Décalage » ; "clic" : un vrai clic sur le contrôle, puis
    // 12 tapé dans l'adresse.
    QTest::addColumn<QString>("choix");
    QTest::addColumn<bool>("valeurChange");
    for (const char *nom : { "sbAdresse", "slDimmer", "slMax", "cbPorts" }) {
        QTest::addRow("%s sans choix", nom) << nom << "" << false;
        QTest::addRow("%s, clavier ailleurs", nom) << nom << "ailleurs" << false;
        QTest::addRow("%s choisi d'un clic", nom) << nom << "clic" << true;
    }
}

// Trois crans vers le haut au-dessus du contrôle : seul celui qui a le clavier les prend, et la
// demande de mesure qui suit part vers la lampe que l'adresse montre.
void TestGrandEcran::moletteAuClavier()
{
    QFETCH(QString, nom);
    QFETCH(QString, choix);
    QFETCH(bool, valeurChange);
    // La liste des ports ne se choisit qu'avant la connexion.
    const bool port = nom == "cbPorts";
    PseudoTerminal lampadaire;
    QVERIFY(lampadaire.estValide());
    Console console;
    auto *ports = console.controle<QComboBox>("cbPorts");
    if (port) {
        for (const char *nomPort : { "pts/a", "pts/b", "pts/c" })
            console.choisirPort(nomPort);
        ports->setCurrentIndex(1);
    } else {
        QVERIFY(console.connecter(lampadaire));
    }
    auto *adresse = console.controle<QSpinBox>("sbAdresse");
    const bool saisie = nom == "sbAdresse" && choix == "clic";
    adresse->setValue(saisie ? 7 : 12);
    console.controle<QSlider>("slDimmer")->setValue(50);
    console.controle<QSlider>("slMax")->setValue(60);
    MainWindow &fenetre = console.fenetre;
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    // Sans gestionnaire de fenêtres, personne ne donne le clavier à la fenêtre.
    fenetre.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&fenetre));
    QTRY_VERIFY(adresse->hasFocus());

    auto *controle = console.controle<QWidget>(qPrintable(nom));
    const QPoint point = controle->mapToGlobal(pointDeClic(controle));
    if (choix == "ailleurs") {
        auto *offset = console.controle<QWidget>("leOffset");
        mGestes.cliquer(offset->mapToGlobal(offset->rect().center()));
        QTRY_VERIFY(offset->hasFocus());
    } else if (choix == "clic") {
        mGestes.cliquer(point);
        if (port) {
            QTRY_VERIFY(QApplication::activePopupWidget());
            mGestes.touche(XK_Escape);
            QTRY_VERIFY(!QApplication::activePopupWidget());
        }
        QTRY_VERIFY(controle->hasFocus());
        if (saisie) {
            mGestes.touche(XK_a, XK_Control_L);
            mGestes.touche(XK_1);
            mGestes.touche(XK_2);
            QTRY_COMPARE(adresse->value(), 12);
        }
    }

    auto *curseur = qobject_cast<QAbstractSlider *>(controle);
    const auto valeur = [&] {
        return curseur ? curseur->value() : port ? ports->currentIndex() : adresse->value();
    };
    const int avant = valeur();
    Crans crans;
    qApp->installEventFilter(&crans);
    mGestes.molette(point, 3);
    QTRY_COMPARE(crans.nombre, 3);
    QApplication::processEvents();
    qApp->removeEventFilter(&crans);
    if (valeurChange)
        QVERIFY(valeur() != avant);
    else
        QCOMPARE(valeur(), avant);

    if (port)
        return;
    const int envoyees = console.transmis().size();
    auto *rafraichir = console.controle<QWidget>("pbRaffraichirMesures");
    mGestes.cliquer(rafraichir->mapToGlobal(rafraichir->rect().center()));
    const QList<QByteArray> lignes = lampadaire.lireLignes(envoyees + 1);
    QCOMPARE(lignes.size(), envoyees + 1);
    const int lampe = adresse->value();
    QCOMPARE(lignes.last(), QByteArray::fromStdString(segment::trame(lampe, "AMP", "0")));
    if (nom != "sbAdresse" || !valeurChange)
        QCOMPARE(lampe, 12);
}

int main(int argc, char **argv)
{
    oublierEchelleDuBureau();
    return executerSurXvfb(argc, argv, "1024x768x24", [](int argc, char **argv) {
        TestGrandEcran test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_grandecran.moc"
