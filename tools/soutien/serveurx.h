#ifndef SERVEURX_H
#define SERVEURX_H

#include <QString>

#include <functional>

#include <sys/types.h>

// Un vrai serveur X à soi (Xvfb), sur un affichage libre qu'il choisit lui-même : -displayfd
// donne son numéro une fois le serveur prêt à accepter les clients. Se démarre avant même
// l'application (Qt se connecte à l'affichage à sa création) et s'arrête avec l'objet.
class ServeurX
{
public:
    ServeurX() = default;
    ~ServeurX();
    Q_DISABLE_COPY(ServeurX)

    // ":3" pour un écran "800x480x24", ou vide si le serveur n'a pas démarré (voir erreurs()).
    QString demarrer(const QString &ecran);
    QString affichage() const { return mAffichage; }
    // Ce que le serveur a écrit sur sa sortie d'erreur, sans le saut de ligne final.
    QString erreurs() const;
    void arreter();

private:
    pid_t mPid = -1;
    int mErreurs = -1;
    QString mAffichage;
};

// L'application Qt qui sera créée ensuite s'affichera sur `affichage` (":3"), comme le programme
// livré : par xcb, sans intégration GLX pour des contrôles ordinaires.
void afficherSur(const QString &affichage);

// Le main d'un test sur un Xvfb à lui, d'écran `ecran` ("800x480x24") : démarre le serveur, crée
// l'application dessus, puis lance `tests` ; 1, après avoir dit pourquoi, si le serveur ne
// démarre pas.
int executerSurXvfb(
    int argc, char **argv, const QString &ecran, const std::function<int(int, char **)> &tests);

#endif
