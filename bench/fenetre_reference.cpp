/*
 * Builds the plain Qt window that the bench measures next to the console: ordinary controls at
 * fixed positions, with no reception or sending logic of its own. Everything happens in the
 * constructor, which creates most controls through one helper that places and counts them. The
 * log, two labels and a button stay in members so that the measuring code can feed and click them.
 * Qt parents own the widgets, so nothing is deleted here.
 */
#include "fenetre_reference.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QSlider>
#include <QSpinBox>
#include <QTextEdit>

// Can stay in the source file because it is private and called from the constructor alone. T must
// be constructible from just a parent; x and y are relative to that parent.
template <typename T>
T *FenetreReference::ajouter(QWidget *parent, int x, int y, int largeur, int hauteur)
{
    T *controle = new T(parent);
    controle->setGeometry(x, y, largeur, hauteur);
    ++mNombre;
    return controle;
}

FenetreReference::FenetreReference(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle("Fenêtre témoin");
    resize(701, 561);
    QWidget *centre = new QWidget(this);

    // Colonne de gauche : quatre groupes de contrôles ordinaires, textes génériques.
    const int hauteurs[4] = { 90, 110, 230, 80 };
    int y = 0;
    for (int g = 0; g < 4; ++g) {
        auto *groupe = ajouter<QGroupBox>(centre, 10, y, 331, hauteurs[g]);
        groupe->setTitle(QString("Groupe %1").arg(g + 1));
        y += hauteurs[g] + 5;
        // A row is kept if its bottom edge fits: height 90 gives two rows (51, 81), 230 gives six,
        // 80 gives one.
        for (int r = 0; 30 + r * 30 + 21 <= hauteurs[g]; ++r) {
            auto *etiquette = ajouter<QLabel>(groupe, 10, 30 + r * 30, 111, 21);
            etiquette->setText(QString("Étiquette %1.%2 :").arg(g + 1).arg(r + 1));
            // Adding g shifts the sequence, so neighbouring groups start with different controls.
            switch ((g + r) % 4) {
            case 0:
                ajouter<QLineEdit>(groupe, 130, 30 + r * 30, 121, 21)->setText("texte");
                break;
            case 1:
                ajouter<QCheckBox>(groupe, 130, 30 + r * 30, 121, 21)->setText("Case");
                break;
            case 2: {
                auto *curseur = ajouter<QSlider>(groupe, 130, 30 + r * 30, 121, 21);
                curseur->setOrientation(Qt::Horizontal);
                curseur->setRange(0, 100);
                break;
            }
            default:
                ajouter<QSpinBox>(groupe, 130, 30 + r * 30, 121, 21)->setRange(1, 100);
                break;
            }
            ajouter<QPushButton>(groupe, 260, 30 + r * 30, 61, 21)->setText("Ok");
        }
        // The last group's single row ends at 51, which leaves room for these labels from 55 to
        // 76.
        if (g == 3) {
            mCourant = ajouter<QLabel>(groupe, 10, 55, 101, 21);
            mCourant->setText("0 mA");
            mPuissance = ajouter<QLabel>(groupe, 170, 55, 101, 21);
            mPuissance->setText("0 W");
        }
    }

    // Colonne de droite : choix, mode, journal ; le calendrier par-dessus, caché.
    auto *choix = ajouter<QGroupBox>(centre, 350, 0, 341, 91);
    choix->setTitle("Choix");
    ajouter<QLabel>(choix, 10, 30, 91, 21)->setText("Liste :");
    // La liste des ports série, comme toute fenêtre qui en ouvre un la montre au démarrage.
    auto *ports = ajouter<QComboBox>(choix, 100, 30, 181, 21);
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts())
        ports->addItem(port.portName());
    mBouton = ajouter<QPushButton>(choix, 150, 60, 91, 21);
    mBouton->setText("Envoyer");
    ajouter<QPushButton>(choix, 290, 30, 41, 21)->setText("...");

    auto *mode = ajouter<QGroupBox>(centre, 350, 95, 341, 81);
    mode->setTitle("Mode");
    ajouter<QRadioButton>(mode, 20, 25, 114, 27)->setText("Premier");
    ajouter<QRadioButton>(mode, 20, 50, 114, 27)->setText("Second");

    auto *groupeJournal = ajouter<QGroupBox>(centre, 350, 180, 341, 361);
    groupeJournal->setTitle("Journal");
    auto *conteneur = ajouter<QWidget>(groupeJournal, 10, 30, 321, 321);
    auto *grille = new QGridLayout(conteneur);
    grille->setContentsMargins(0, 0, 0, 0);
    // The layout sets its geometry, so it bypasses the helper and is counted by hand.
    mJournal = new QTextEdit(conteneur);
    ++mNombre;
    grille->addWidget(mJournal, 0, 0, 1, 1);

    // Created after the log group, it stacks above it. The explicit hide keeps it hidden when the
    // window is shown, yet its construction still costs time and memory.
    ajouter<QCalendarWidget>(centre, 350, 200, 341, 211)->hide();

    setCentralWidget(centre);
    setMenuBar(new QMenuBar(this));
    // The count ends at 52, without the central widget or the grid.
    ++mNombre;
}
