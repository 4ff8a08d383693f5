// Mesures du lien série sur un vrai pseudo-terminal : débit du rassemblement des lignes,
// mémoire face à une radio qui n'envoie jamais de fin de ligne, et charge du processeur
// après le retrait de l'adaptateur. Imprime des chiffres, ne juge rien.

#include "mainwindow.h"
#include "limites.h"
#include "voilien.h"

#include "attente.h"
#include "console.h"
#include "ligne8n1.h"
#include "memoire.h"
#include "pseudoterminal.h"
#include "tempsprocesseur.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QTextDocument>

#include <cstdio>

namespace {

// The clock covers writing the whole batch to the pseudo-terminal plus the wait until the last
// newline has come back through sigData, so the rate is that of the full path.
void debitDesLignes()
{
    PseudoTerminal lampadaire;
    Voilien lien(nullptr, lampadaire.chemin());
    initialiser8N1(lien);
    lien.ouvrirPort();
    // Ce qui arriverait aussitôt passerait pour la fin d'une ligne commencée avant l'ouverture.
    laisserTourner(kDebutCoupeMs);
    long lignes = 0;
    QObject::connect(
        &lien, &Voilien::sigData, [&](const QByteArray &bloc) { lignes += bloc.count('\n'); });

    const QByteArray reponse("42;AMP;123.4;5c\n");
    // 20000 lines of 16 bytes make 320000 bytes, assembled before the clock starts so that
    // building them costs the measurement nothing.
    const int nb = 20000;
    QByteArray tout;
    for (int i = 0; i < nb; ++i)
        tout.append(reponse);
    QElapsedTimer chrono;
    chrono.start();
    lampadaire.deverser(tout);
    // The wait is bounded: if lines go missing, the printed count stays below nb and the rate is
    // spread over the whole wait.
    attendreQue([&] { return lignes >= nb; }, 20000);
    std::printf("rassemblement : %ld lignes de %d octets en %lld ms (%.0f lignes/s)\n", lignes,
        int(reponse.size()), chrono.elapsed(), lignes * 1000.0 / qMax<qint64>(1, chrono.elapsed()));
}

void radioSansFinDeLigne()
{
    PseudoTerminal lampadaire;
    Voilien lien(nullptr, lampadaire.chemin());
    lien.ouvrirPort();
    laisserTourner(kDebutCoupeMs);
    long blocs = 0;
    QObject::connect(&lien, &Voilien::sigData, [&](const QByteArray &) { ++blocs; });
    const QByteArray bruit(64 * 1024, 'x');
    // Read once `bruit` is allocated, so the difference between the two figures leaves out the
    // test's own 64 KiB buffer.
    const long avant = memoireResidenteKo();
    // 160 blocks of 65536 bytes are 10485760 bytes, the 10 Mo of the printed text.
    for (int i = 0; i < 160; ++i)
        lampadaire.deverser(bruit);
    laisserTourner(200);
    std::printf(
        "10 Mo sans fin de ligne : mémoire résidente %ld ko avant, %ld ko après ; %ld bloc(s) "
        "transmis\n",
        avant, memoireResidenteKo(), blocs);
}

void adaptateurRetire()
{
    PseudoTerminal lampadaire;
    Console console;
    console.fenetre.show();
    console.connecter(lampadaire);
    lampadaire.fermerEsclave();
    laisserTourner(100);
    // Counted after the pause, so that journal lines written while connecting are not charged to
    // the removal.
    const int lignesAvant = console.document()->blockCount();

    QElapsedTimer chrono;
    chrono.start();
    lampadaire.fermerMaitre();
    attendreQue([&] { return !console.estConnectee(); }, 5000);
    // Kept now because the clock goes on running during the processor measurement below; read at
    // the printf, it would include that extra second.
    const qint64 reaction = chrono.elapsed();
    const double cpu0 = tempsProcesseur();
    laisserTourner(1000);
    // The window lasts one second, so processor seconds times 100 give a percentage of one core:
    // 0.25 prints as 25.0 %.
    const double cpu = tempsProcesseur() - cpu0;
    std::printf("adaptateur retiré : déconnecté en %lld ms, %d ligne(s) de journal, %.1f %% d'un "
                "cœur pendant la seconde suivante\n",
        reaction, console.document()->blockCount() - lignesAvant, cpu * 100.0);
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt needs the application object before any widget is created, and adaptateurRetire shows a
    // window.
    QApplication application(argc, argv);
    debitDesLignes();
    radioSansFinDeLigne();
    adaptateurRetire();
    return 0;
}
