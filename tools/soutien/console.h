#ifndef CONSOLE_H
#define CONSOLE_H

#include "mainwindow.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class PseudoTerminal;
class QSlider;
class QTextDocument;

// Les commandes que la console n'offre qu'une fois connectée, et les contrôles du port qu'elle
// n'offre qu'avant.
inline const char *const kCommandes[] = { "pbRaffraichirMesures", "pbDimmer", "cbRelais",
    "pbHorloge", "rbAutomatique", "rbManuel", "pbOffset", "pbMax", "cbEST" };
inline const char *const kControlesPort[] = { "cbPorts", "pbRaffraichirListePorts" };

// La police d'un bureau (9 points) pour l'application : la plate-forme offscreen de Qt en donne
// une de 12, pour laquelle le formulaire n'a pas été dessiné et qu'il agrandirait. À appeler
// avant de créer une fenêtre dont on tient les places au pixel près.
void prendrePoliceDeBureau();
// Pour la même raison, ni points par pouce ni échelle imposés par l'appelant (QT_FONT_DPI,
// QT_SCALE_FACTOR), à ce processus comme aux programmes qu'il lance : le formulaire
// s'agrandirait. À appeler avant de créer l'application.
void oublierEchelleDuBureau();
// Où l'opérateur clique un contrôle, dans ses coordonnées : sur la marque ou le texte d'une case,
// sur la poignée d'un curseur, au milieu ailleurs.
QPoint pointDeClic(const QWidget *controle);
// La poignée d'un curseur, dans ses coordonnées.
QRect poigneeDe(const QSlider *curseur);
// Entier dans chacun de ses parents (la zone qui défile rogne ce qui en sort), dans la fenêtre
// et dans l'écran.
bool enVue(const QWidget *controle);

// Les gestes d'un opérateur sur une vraie fenêtre, et ce qu'il en voit : la seule façon de choisir
// le port, de se connecter, d'envoyer et de lire le journal, pour les tests comme pour les outils
// qui tiennent leur fenêtre eux-mêmes.
class Pilote
{
public:
    explicit Pilote(MainWindow &fenetre) : mFenetre(fenetre) { }
    Pilote(const Pilote &) = delete;
    Pilote &operator=(const Pilote &) = delete;

    template <typename T> T *controle(const char *nom) const
    {
        return mFenetre.findChild<T *>(QString::fromLatin1(nom));
    }
    void cliquer(const char *nom);
    // Un vrai clic de souris, appui puis relâche, là où l'opérateur le ferait.
    void cliquerSouris(const char *nom);
    QString bouton() const;
    bool estConnectee() const { return bouton() == "Déconnecter"; }
    QString courant() const;
    QString puissance() const;

    // Met le port en dernier dans la liste et l'y choisit ; "pts/3", comme la liste le montre.
    void choisirPort(const QString &nom);
    void appuyer();
    bool connecter(const QString &nomPort);
    bool connecter(const PseudoTerminal &lampadaire);
    int nbLiens() const;
    // L'état en une ligne lisible : texte du bouton, commandes, contrôles du port, liens.
    QString etat() const;

    QTextDocument *document() const;
    // Le journal est tel que l'opérateur le voit : mis en page jusqu'à sa dernière ligne, la vue
    // à la fin si elle la suivait. La console ne le met en page qu'avant de peindre ; une
    // vérification de la vue (barre, position d'une ligne) l'attend d'abord.
    bool journalAJour() const;
    bool attendreJournalAJour() const;
    // Les lignes du journal, lues bloc par bloc pour garder chaque caractère tel quel.
    QStringList journal() const;
    // Les lignes qui suivent chaque « Transmis : » (ou « Reçu : »).
    QStringList sous(const QString &tete) const;
    QStringList transmis() const { return sous("Transmis :"); }
    QStringList recus() const { return sous("Reçu :"); }

private:
    MainWindow &mFenetre;
};

// La fenêtre doit exister avant le pilote qui la mène : elle est donc dans une base d'abord.
struct FenetreDeConsole
{
    MainWindow fenetre;
};

// La vraie fenêtre, à soi, et ses gestes.
class Console : public FenetreDeConsole, public Pilote
{
public:
    Console() : Pilote(fenetre) { }
};

#endif
