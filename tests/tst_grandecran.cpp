// La fenêtre sur un écran assez grand pour elle (1024 x 768), sur un vrai serveur X : ce que le
// petit écran change ne la touche pas. Son arbre de contrôles, leurs places et ses pixels sont
// ceux du formulaire tel quel, et la molette y change la valeur sous le pointeur, comme avant.

#include "console.h"
#include "serveurx.h"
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
    void moletteCommeAvant_data();
    void moletteCommeAvant();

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

void TestGrandEcran::moletteCommeAvant_data()
{
    QTest::addColumn<QString>("nom");
    QTest::newRow("adresse") << "sbAdresse";
    QTest::newRow("gradateur") << "slDimmer";
    QTest::newRow("intensité max") << "slMax";
}

// Sans rien choisir, trois crans vers le haut au-dessus du contrôle changent sa valeur.
void TestGrandEcran::moletteCommeAvant()
{
    QFETCH(QString, nom);
    Console console;
    console.controle<QSpinBox>("sbAdresse")->setValue(12);
    console.controle<QSlider>("slDimmer")->setValue(50);
    console.controle<QSlider>("slMax")->setValue(60);
    console.fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console.fenetre));
    auto *boite = console.controle<QSpinBox>(qPrintable(nom));
    auto *curseur = console.controle<QAbstractSlider>(qPrintable(nom));
    const auto valeur = [&] { return curseur ? curseur->value() : boite->value(); };
    const int avant = valeur();

    auto *widget = console.controle<QWidget>(qPrintable(nom));
    const QPoint point = widget->mapToGlobal(widget->rect().center());
    mGestes.molette(point, 3);
    QTRY_VERIFY(valeur() > avant);
}

int main(int argc, char **argv)
{
    return executerSurXvfb(argc, argv, "1024x768x24", [](int argc, char **argv) {
        TestGrandEcran test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_grandecran.moc"
