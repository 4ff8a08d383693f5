// Instructions d'une réponse reçue suivie de la peinture de la fenêtre, comptées par callgrind :
// la console telle quelle, ou la même fenêtre dont le journal est écrit par QTextEdit::append
// depuis un QSerialPort ordinaire (le témoin). Les réponses partent une à une par le
// pseudo-terminal : la suivante quand la précédente est au journal et peinte.
//
// Usage : valgrind --tool=callgrind lanterno-comptes console|append|retrait [--nombre N]
// « retrait » : le journal de la console rempli juste sous sa borne, on compte la seule réponse
// qui la franchit, avec le retrait des lignes les plus anciennes, la peinture qui suit et tout
// ce que la console fait encore dans les secondes d'après (lancer avec --instr-atstart=no : le
// remplissage n'est pas compté).
// Les compteurs repartent de zéro après la mise en route ; le compte des N réponses est vidé
// dans le fichier de callgrind (suffixe .1). Hors de valgrind, le programme tourne sans compter.

#include "console_branchee.h"
#include "reception_qt.h"

#include "limites.h"
#include "mesure.h"

#include <QApplication>
#include <QLabel>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(texte)
#define CALLGRIND_START_INSTRUMENTATION
#endif

#include <cstdio>
#include <memory>

namespace {

constexpr const char *kProgramme = "lanterno-comptes";
constexpr int kMiseEnRoute = 20;
constexpr int kSuiteRetraitMs = 3000;

// Le témoin écrit dans la fenêtre de la console (même police, même fond, même barre), sur
// le même pseudo-terminal, la console n'étant pas connectée.
std::unique_ptr<banc::ReceptionQt> brancherTemoin(banc::Fenetre &fenetre)
{
    auto temoin = std::make_unique<banc::ReceptionQt>(fenetre.journal(),
        fenetre.console().findChild<QLabel *>("lbCourant"),
        fenetre.console().findChild<QLabel *>("lbPuissance"));
    if (!temoin->ouvrir(fenetre.pty().chemin()))
        banc::echouer(kProgramme, "le témoin n'a pas pu ouvrir le pseudo-terminal");
    fenetre.pty().fermerEsclave();
    return temoin;
}

}

int main(int argc, char *argv[])
{
    banc::tracesCommeLeProgramme();
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const QString cible = arguments.value(1);
    if (cible != "console" && cible != "append" && cible != "retrait") {
        std::fprintf(stderr, "usage : %s console|append|retrait [--nombre N]\n", kProgramme);
        return 2;
    }
    int nombre = 200;
    const int option = arguments.indexOf("--nombre");
    if (option > 0 && option + 1 < arguments.size())
        nombre = arguments.at(option + 1).toInt();
    if (nombre <= 0)
        banc::echouer(kProgramme, "--nombre demande un entier positif");

    banc::Fenetre fenetre(kProgramme);
    std::unique_ptr<banc::ReceptionQt> temoin;
    if (cible != "append")
        fenetre.brancherConsole();
    else
        temoin = brancherTemoin(fenetre);

    const std::vector<QByteArray> liste = banc::reponses();
    // Chaque réponse un intervalle de peinture après la précédente : seule, la console la peint
    // aussitôt, comme le témoin peint chacune.
    const auto recevoir = [&](int i) {
        laisserTourner(kIntervallePeintureMs);
        const QByteArray &reponse = liste[size_t(i) % liste.size()];
        const int peintures = fenetre.peintures();
        fenetre.ecrire(reponse);
        fenetre.attendreAffichage(banc::texteJournal(reponse), peintures);
    };
    if (cible == "retrait") {
        // Deux lignes par réponse : on s'arrête quand la suivante franchit la borne.
        int i = 0;
        while (fenetre.lignes() + 2 <= kLignesJournalMax) {
            QByteArray paquet;
            for (int n = 0; n < 50 && fenetre.lignes() + 2 * (n + 1) <= kLignesJournalMax; ++n)
                paquet.append(liste[size_t(i++) % liste.size()]);
            const int attendues = fenetre.lignes() + 2 * (paquet.count('\n'));
            fenetre.ecrire(paquet);
            while (fenetre.lignes() < attendues)
                laisserTourner(10);
        }
        laisserTourner(300);
        const int avant = fenetre.lignes();
        CALLGRIND_START_INSTRUMENTATION;
        CALLGRIND_ZERO_STATS;
        recevoir(i);
        // Ce que le retrait laisse à faire après sa peinture (mise en page différée, barre,
        // défilement) compte avec lui.
        laisserTourner(kSuiteRetraitMs);
        CALLGRIND_DUMP_STATS_AT("retrait");
        if (fenetre.lignes() >= avant)
            banc::echouer(kProgramme, "aucune ligne retirée");
        std::printf("borne=%d avant=%d apres=%d\n", kLignesJournalMax, avant, fenetre.lignes());
        return 0;
    }
    for (int i = 0; i < kMiseEnRoute; ++i)
        recevoir(i);
    CALLGRIND_ZERO_STATS;
    for (int i = 0; i < nombre; ++i)
        recevoir(kMiseEnRoute + i);
    CALLGRIND_DUMP_STATS_AT("reponses");
    std::printf("reponses=%d\n", nombre);
    return 0;
}
