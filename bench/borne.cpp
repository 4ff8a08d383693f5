// Le journal borné, à travers le vrai lien : des réponses de mesure par le pseudo-terminal
// jusqu'à dix fois ce que la borne du journal peut tenir, dans la vraie fenêtre montrée.
// Imprime la mémoire résidente à chaque multiple de la borne, puis, autour de chaque retrait
// des plus anciennes lignes, le temps d'une réponse (reçue, au journal et peinte) juste avant
// et juste après, et le délai de la réponse qui a déclenché le retrait.
//
// Usage : lanterno-borne [--fois N]
// Imprime des lignes de couples clé=valeur ; les erreurs vont sur la sortie d'erreur.

#include "console_branchee.h"

#include "limites.h"
#include "mesure.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <malloc.h>

namespace {

constexpr const char *kProgramme = "lanterno-borne";
// Une réponse donne deux lignes de journal (« Reçu : » et son texte).
constexpr int kReponsesParBorne = kLignesJournalMax / 2;
// Moins que les 128 réponses différentes : la dernière d'une rafale ne revient pas dedans.
constexpr int kRafale = 100;
// Réponses une à une, mesurées, de part et d'autre d'un retrait.
constexpr int kAutour = 5;

using banc::mediane;
using banc::memoireResidenteKo;

class Remplissage
{
public:
    explicit Remplissage(banc::Fenetre &fenetre) : mFenetre(fenetre), mListe(banc::reponses()) { }

    void executer(int fois)
    {
        malloc_trim(0);
        std::printf(
            "pas=0 reponses=0 lignes=%d rss_ko=%ld\n", mFenetre.lignes(), memoireResidenteKo());
        std::fflush(stdout);
        for (int pas = 1; pas <= fois; ++pas) {
            const long fin = long(pas) * kReponsesParBorne;
            while (mEnvoyees < fin) {
                if (aMesurer())
                    uneAUne();
                else
                    rafale(int(
                        std::min<long>({ long(kRafale), fin - mEnvoyees, long(avantMesure()) })));
            }
            malloc_trim(0);
            std::printf("pas=%d reponses=%ld lignes=%d rss_ko=%ld\n", pas, mEnvoyees,
                mFenetre.lignes(), memoireResidenteKo());
            std::fflush(stdout);
        }
        std::printf(
            "borne=%d retirees=%d retraits=%d avant_us=%.1f apres_us=%.1f delai_max_ms=%.2f "
            "delai_median_ms=%.2f\n",
            kLignesJournalMax, kLignesJournalRetirees, mRetraits, mediane(mAvant) * 1e6,
            mediane(mApres) * 1e6, mDelaiMax * 1e3, mediane(mDelais) * 1e3);
    }

private:
    const QByteArray &suivante() { return mListe[size_t(mEnvoyees) % mListe.size()]; }

    // Près de la borne, on mesure réponse par réponse, tant qu'un retrait reste possible.
    bool aMesurer()
    {
        if (mSansRetrait)
            return false;
        if (mApresRestantes > 0)
            return true;
        return avantMesure() <= 0;
    }
    // Réponses qui peuvent encore partir en rafale avant celles qu'on mesure une à une.
    int avantMesure() { return (kLignesJournalMax - mFenetre.lignes()) / 2 - kAutour - 1; }

    // Des réponses à la suite, comme une radio qui déverse sa file : la console les reçoit
    // par blocs.
    void rafale(int nombre)
    {
        QByteArray octets;
        QByteArray derniere;
        for (int i = 0; i < nombre; ++i) {
            derniere = suivante();
            octets.append(derniere);
            ++mEnvoyees;
        }
        const int peintures = mFenetre.peintures();
        mFenetre.ecrire(octets);
        mFenetre.attendreAffichage(banc::texteJournal(derniere), peintures);
    }

    // Une réponse seule, chronométrée de son écriture à la peinture qui la montre. Elle part
    // un intervalle de peinture après la précédente : seule, elle est peinte aussitôt.
    void uneAUne()
    {
        laisserTourner(kIntervallePeintureMs);
        const QByteArray reponse = suivante();
        ++mEnvoyees;
        const int lignesAvant = mFenetre.lignes();
        const int peintures = mFenetre.peintures();
        const double t0 = banc::maintenant();
        mFenetre.ecrire(reponse);
        mFenetre.attendreAffichage(banc::texteJournal(reponse), peintures);
        const double duree = banc::maintenant() - t0;

        if (mFenetre.lignes() < lignesAvant) {
            ++mRetraits;
            mDelaiMax = std::max(mDelaiMax, duree);
            mAvant.insert(mAvant.end(), mDernieres.begin(), mDernieres.end());
            mDernieres.clear();
            mApresRestantes = kAutour;
            return;
        }
        mDelais.push_back(duree);
        if (mApresRestantes > 0) {
            mApres.push_back(duree);
            --mApresRestantes;
            return;
        }
        mDernieres.push_back(duree);
        if (int(mDernieres.size()) > kAutour)
            mDernieres.erase(mDernieres.begin());
        // Bien au-delà de la borne sans retrait : le journal n'en a pas.
        if (mFenetre.lignes() > kLignesJournalMax + 4 * kAutour)
            mSansRetrait = true;
    }

    banc::Fenetre &mFenetre;
    const std::vector<QByteArray> mListe;
    long mEnvoyees = 0;
    int mRetraits = 0;
    bool mSansRetrait = false;
    int mApresRestantes = 0;
    std::vector<double> mDernieres, mAvant, mApres, mDelais;
    double mDelaiMax = 0;
};

}

int main(int argc, char *argv[])
{
    banc::tracesCommeLeProgramme();
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    int fois = 10;
    const int option = arguments.indexOf("--fois");
    if (option > 0 && option + 1 < arguments.size())
        fois = arguments.at(option + 1).toInt();
    if (fois <= 0 || arguments.size() > 3) {
        std::fprintf(stderr, "usage : %s [--fois N]\n", kProgramme);
        return 2;
    }
    banc::Fenetre fenetre(kProgramme);
    fenetre.brancherConsole();
    Remplissage(fenetre).executer(fois);
    return 0;
}
