#ifndef PROCESSUS_H
#define PROCESSUS_H

#include <QProcess>
#include <QString>
#include <QStringList>

// Un programme lancé sans les descripteurs du test : un maître de pseudo-terminal hérité le
// garderait ouvert, et son esclave ne verrait jamais partir l'« adaptateur ».
class ProcessusPropre : public QProcess
{
protected:
    void setupChildProcess() override;
};

// Le simulateur de segment, lancé comme un programme à part, tel qu'un opérateur le lance : il
// crée son pseudo-terminal et en écrit le chemin sur une ligne de sa sortie.
class ProcessusSimulateur
{
public:
    ProcessusSimulateur() = default;
    ~ProcessusSimulateur();
    ProcessusSimulateur(const ProcessusSimulateur &) = delete;
    ProcessusSimulateur &operator=(const ProcessusSimulateur &) = delete;

    // Vrai quand le programme tourne et a donné le chemin de sa ligne.
    bool demarrer(const QString &programme, const QStringList &arguments);
    // "/dev/pts/3"
    QString chemin() const { return mChemin; }
    // "pts/3", le nom à mettre dans la liste des ports de la console
    QString nom() const { return mChemin.mid(5); }
    QProcess &processus() { return mProcessus; }

    // Tout ce qu'il a écrit jusqu'ici sur sa sortie d'erreur.
    QString erreurs();
    int nbLignesErreur(const QString &morceau);

    void signaler(int numero);
    // Le code de sortie ; -1 s'il ne finit pas à temps ou meurt d'un signal.
    int attendreFin(int delaiMs = 10000);

private:
    ProcessusPropre mProcessus;
    QString mChemin;
    QString mErreurs;
};

#endif
