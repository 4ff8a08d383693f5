#ifndef GESTES_H
#define GESTES_H

// Après les en-têtes de Qt : ceux de X11 définissent des macros (Bool, None…) qui les gêneraient.

#include "attente.h"

#include <QByteArray>
#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QtGlobal>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// De vrais gestes, par l'extension XTEST du serveur X de $DISPLAY : il les donne à la fenêtre
// comme ceux d'une souris, d'un doigt ou d'un clavier. Seuls les tests qui se lient à X11 et
// Xtst l'incluent, d'où un en-tête sans bibliothèque.
class Gestes
{
public:
    Gestes() : mAffichage(XOpenDisplay(qgetenv("DISPLAY").constData())) { }
    ~Gestes()
    {
        if (mAffichage)
            XCloseDisplay(mAffichage);
    }
    Gestes(const Gestes &) = delete;
    Gestes &operator=(const Gestes &) = delete;

    // Faux sans affichage, ou si le serveur n'a pas XTEST.
    bool estValide() const
    {
        int evenement, erreur, majeure, mineure;
        return mAffichage
            && XTestQueryExtension(mAffichage, &evenement, &erreur, &majeure, &mineure);
    }
    Display *affichage() const { return mAffichage; }

    void deplacer(const QPoint &p)
    {
        XTestFakeMotionEvent(mAffichage, -1, p.x(), p.y(), CurrentTime);
        finGeste();
    }
    void bouton(int numero, bool appuye)
    {
        XTestFakeButtonEvent(mAffichage, unsigned(numero), appuye, CurrentTime);
        finGeste();
    }
    void cliquer(const QPoint &p)
    {
        deplacer(p);
        bouton(1, true);
        bouton(1, false);
    }
    // Des crans positifs vers le haut (bouton 4), négatifs vers le bas (bouton 5).
    void molette(const QPoint &p, int crans)
    {
        deplacer(p);
        for (int i = 0; i < qAbs(crans); ++i) {
            bouton(crans > 0 ? 4 : 5, true);
            bouton(crans > 0 ? 4 : 5, false);
        }
    }
    void glisser(const QPoint &de, const QPoint &a)
    {
        deplacer(de);
        bouton(1, true);
        for (int i = 1; i <= 8; ++i)
            deplacer(de + (a - de) * i / 8);
        bouton(1, false);
    }
    void touche(KeySym touche, KeySym modificateur = NoSymbol)
    {
        const KeyCode mod = modificateur ? XKeysymToKeycode(mAffichage, modificateur) : 0;
        const KeyCode code = XKeysymToKeycode(mAffichage, touche);
        if (mod)
            XTestFakeKeyEvent(mAffichage, mod, True, CurrentTime);
        XTestFakeKeyEvent(mAffichage, code, True, CurrentTime);
        XTestFakeKeyEvent(mAffichage, code, False, CurrentTime);
        if (mod)
            XTestFakeKeyEvent(mAffichage, mod, False, CurrentTime);
        finGeste();
    }

private:
    // Le serveur a tout reçu, et la fenêtre a eu le temps de le lire.
    void finGeste()
    {
        XSync(mAffichage, False);
        laisserTourner(30);
    }

    Display *mAffichage;
};

// Compte les crans de molette venus du serveur X, une fois chacun : à leur arrivée sur le
// contrôle sous le pointeur (pas sur la fenêtre de Qt qui les lui passe, ni sur les parents qui
// les reçoivent quand il les refuse). Se pose sur l'application : un geste qui ne change rien
// s'attend ainsi sans délai.
class Crans : public QObject
{
public:
    int nombre = 0;

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override
    {
        if (evenement->type() == QEvent::Wheel && evenement->spontaneous() && objet->isWidgetType())
            ++nombre;
        return false;
    }
};

#endif
