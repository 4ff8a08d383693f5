#ifndef FENETRE_REFERENCE_H
#define FENETRE_REFERENCE_H

// La fenêtre témoin du banc : une fenêtre de la taille de la console, une cinquantaine de
// contrôles ordinaires, la liste des ports série et un calendrier caché, sans rien de la
// console.

#include <QMainWindow>

class QLabel;
class QPushButton;
class QTextEdit;

class FenetreReference : public QMainWindow
{
public:
    explicit FenetreReference(QWidget *parent = nullptr);

    // Ce que les mesures de réception et d'envoi du témoin utilisent.
    QTextEdit *journal() const { return mJournal; }
    QLabel *courant() const { return mCourant; }
    QLabel *puissance() const { return mPuissance; }
    QPushButton *bouton() const { return mBouton; }
    int nombreControles() const { return mNombre; }

private:
    template <typename T> T *ajouter(QWidget *parent, int x, int y, int largeur, int hauteur);

    QTextEdit *mJournal = nullptr;
    QLabel *mCourant = nullptr;
    QLabel *mPuissance = nullptr;
    QPushButton *mBouton = nullptr;
    int mNombre = 0;
};

#endif
