// Mesures du lien série sur un vrai pseudo-terminal : débit du rassemblement des lignes,
// mémoire face à une radio qui n'envoie jamais de fin de ligne, et charge du processeur
// après le retrait de l'adaptateur. Imprime des chiffres, ne juge rien.

#include "mainwindow.h"
#include "voilien.h"

#include "memoire.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSerialPort>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct Paire
{
    int maitre = -1;
    int esclave = -1;
    QString chemin;

    Paire()
    {
        char nom[128] = {};
        if (openpty(&maitre, &esclave, nom, nullptr, nullptr) != 0)
            return;
        termios t;
        tcgetattr(esclave, &t);
        cfmakeraw(&t);
        tcsetattr(esclave, TCSANOW, &t);
        chemin = QString::fromLocal8Bit(nom);
        // Non bloquant : la boucle d'événements doit tourner pendant que le tampon se vide.
        fcntl(maitre, F_SETFL, fcntl(maitre, F_GETFL) | O_NONBLOCK);
    }
    ~Paire()
    {
        if (maitre >= 0)
            close(maitre);
        if (esclave >= 0)
            close(esclave);
    }
    void ecrireTout(const QByteArray &octets)
    {
        int fait = 0;
        while (fait < octets.size()) {
            const ssize_t n = write(maitre, octets.constData() + fait, octets.size() - fait);
            if (n > 0)
                fait += int(n);
            QCoreApplication::processEvents();
        }
    }
};

double tempsProcesseur()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Attente dans la boucle d'événements, sans tourner à vide : seule la console compte.
void attendre(int ms)
{
    QEventLoop boucle;
    QTimer::singleShot(ms, &boucle, &QEventLoop::quit);
    boucle.exec();
}

void debitDesLignes()
{
    Paire paire;
    Voilien lien(nullptr, paire.chemin);
    lien.initialiser(QSerialPort::Baud9600, QSerialPort::Data8, QSerialPort::NoParity,
        QSerialPort::OneStop, QSerialPort::NoFlowControl);
    lien.ouvrirPort();
    long lignes = 0;
    QObject::connect(
        &lien, &Voilien::sigData, [&](const QByteArray &bloc) { lignes += bloc.count('\n'); });

    const QByteArray reponse("42;AMP;123.4;5c\n");
    const int nb = 20000;
    QByteArray tout;
    for (int i = 0; i < nb; ++i)
        tout.append(reponse);
    QElapsedTimer chrono;
    chrono.start();
    paire.ecrireTout(tout);
    while (lignes < nb && chrono.elapsed() < 20000)
        QCoreApplication::processEvents();
    std::printf("rassemblement : %ld lignes de %d octets en %lld ms (%.0f lignes/s)\n", lignes,
        int(reponse.size()), chrono.elapsed(), lignes * 1000.0 / qMax<qint64>(1, chrono.elapsed()));
}

void radioSansFinDeLigne()
{
    Paire paire;
    Voilien lien(nullptr, paire.chemin);
    lien.ouvrirPort();
    long blocs = 0;
    QObject::connect(&lien, &Voilien::sigData, [&](const QByteArray &) { ++blocs; });
    const QByteArray bruit(64 * 1024, 'x');
    const long avant = memoireResidenteKo();
    for (int i = 0; i < 160; ++i)
        paire.ecrireTout(bruit);
    attendre(200);
    std::printf(
        "10 Mo sans fin de ligne : mémoire résidente %ld ko avant, %ld ko après ; %ld bloc(s) "
        "transmis\n",
        avant, memoireResidenteKo(), blocs);
}

void adaptateurRetire()
{
    Paire paire;
    MainWindow fenetre;
    fenetre.show();
    auto *ports = fenetre.findChild<QComboBox *>("cbPorts");
    ports->insertItem(0, paire.chemin.mid(5));
    ports->setCurrentIndex(0);
    auto *bouton = fenetre.findChild<QAbstractButton *>("pbConnecterXbee");
    bouton->click();
    close(paire.esclave);
    paire.esclave = -1;
    attendre(100);
    auto *journal = fenetre.findChild<QTextEdit *>("teDebug");
    const int lignesAvant = journal->document()->blockCount();

    QElapsedTimer chrono;
    chrono.start();
    close(paire.maitre);
    paire.maitre = -1;
    while (bouton->text() != "Connecter" && chrono.elapsed() < 5000)
        QCoreApplication::processEvents();
    const qint64 reaction = chrono.elapsed();
    const double cpu0 = tempsProcesseur();
    attendre(1000);
    const double cpu = tempsProcesseur() - cpu0;
    std::printf("adaptateur retiré : déconnecté en %lld ms, %d ligne(s) de journal, %.1f %% d'un "
                "cœur pendant la seconde suivante\n",
        reaction, journal->document()->blockCount() - lignesAvant, cpu * 100.0);
}

}

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    debitDesLignes();
    radioSansFinDeLigne();
    adaptateurRetire();
    return 0;
}
