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

#include "limites.h"
#include "mesure.h"

#include <QApplication>
#include <QLabel>
#include <QSerialPort>
#include <QTextEdit>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(texte)
#define CALLGRIND_START_INSTRUMENTATION
#endif

#include <cstdio>

namespace {

constexpr const char *kProgramme = "lanterno-comptes";
constexpr int kMiseEnRoute = 20;
constexpr int kSuiteRetraitMs = 3000;

// Le travail de réception fait simplement avec Qt, dans la fenêtre de la console (même
// police, même fond, même barre) : un QTextEdit::append des deux lignes de la réponse, comme la
// console les écrit en une fois, et les deux étiquettes.
class Temoin : public QObject
{
public:
    explicit Temoin(banc::Fenetre &fenetre)
        : mJournal(fenetre.journal()), mCourant(fenetre.console().findChild<QLabel *>("lbCourant")),
          mPuissance(fenetre.console().findChild<QLabel *>("lbPuissance"))
    {
        mPort.setPortName(fenetre.pty().chemin());
        mPort.setBaudRate(QSerialPort::Baud9600);
        mPort.setDataBits(QSerialPort::Data8);
        mPort.setParity(QSerialPort::NoParity);
        mPort.setStopBits(QSerialPort::OneStop);
        mPort.setFlowControl(QSerialPort::NoFlowControl);
        if (!mPort.open(QIODevice::ReadWrite))
            banc::echouer(kProgramme, "le témoin n'a pas pu ouvrir le pseudo-terminal");
        fenetre.pty().fermerEsclave();
        connect(&mPort, &QSerialPort::readyRead, this, [this] { lire(); });
    }

private:
    void lire()
    {
        mRecu.append(mPort.readAll());
        int fin;
        while ((fin = mRecu.indexOf('\n')) >= 0) {
            const QByteArray ligne = mRecu.left(fin);
            mRecu.remove(0, fin + 1);
            mJournal->append(QStringLiteral("Reçu :") + QChar(QChar::ParagraphSeparator)
                + QString::fromUtf8(ligne));
            const QList<QByteArray> champs = ligne.split(';');
            if (champs.size() >= 3 && champs.at(1) == "AMP") {
                const float courant = champs.at(2).toFloat();
                mCourant->setText(QString::number(double(courant), 'f', 2) + " mA");
                mPuissance->setText(
                    QString::number(double(courant * 230.0f / 1000.0f), 'f', 2) + " W");
            }
        }
    }

    QTextEdit *mJournal;
    QLabel *mCourant;
    QLabel *mPuissance;
    QSerialPort mPort;
    QByteArray mRecu;
};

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
    std::unique_ptr<Temoin> temoin;
    if (cible != "append")
        fenetre.brancherConsole();
    else
        temoin = std::make_unique<Temoin>(fenetre);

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
