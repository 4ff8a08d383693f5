// Cible libFuzzer du chemin de réception : des octets quelconques, coupés en morceaux quelconques,
// passent par le vrai lien série (un pseudo-terminal) et la vraie fenêtre jusqu'au journal et aux
// étiquettes. Après chaque entrée, le journal doit montrer exactement chaque ligne reçue.

#include "limites.h"

#include "console.h"
#include "pseudoterminal.h"
#include "trame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTextEdit>

#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sched.h>

namespace {

// Le tampon d'un terminal brut tient 4095 octets : un morceau plus grand n'arriverait pas d'un
// seul bloc, et la lecture ne serait plus reproductible.
constexpr size_t kMorceauMax = 4000;
// Une mesure connue qui termine chaque entrée : elle vide la ligne en cours et montre que la
// fenêtre répond encore.
const QByteArray kTemoin = "\n" + QByteArray::fromStdString(segment::trame(1, "AMP", "100"));
// Bien au-delà de ce que prend un morceau ; au-delà, le lien ou le terminal est bloqué.
constexpr qint64 kDelaiMs = 2000;

struct Banc
{
    QApplication *application = nullptr;
    PseudoTerminal *lampadaire = nullptr;
    Console *console = nullptr;
    QSerialPort *port = nullptr;
    QTextEdit *journal = nullptr;
    QLabel *courant = nullptr;
    QLabel *puissance = nullptr;
};
Banc banc;

[[noreturn]] void echouer(const char *pourquoi, const QString &detail = QString())
{
    std::fprintf(stderr, "lanterno-fuzz : %s %s\n", pourquoi, qPrintable(detail));
    std::abort();
}

// Les traces de développement (plusieurs par ligne reçue) noieraient la sortie et le débit.
void trier(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// L'avis d'une ligne trop longue, horodaté.
const QRegularExpression kAvis(QStringLiteral(
    "^[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} : Ligne reçue de plus de %1 octets "
    "ignorée \\(bruit radio \\?\\)$")
                                   .arg(kTailleLigneMax));

// Ce que le journal doit montrer : chaque ligne reçue, ou l'avis d'une ligne trop longue jetée
// jusqu'à sa fin de ligne, quel que soit le découpage.
class Attendu
{
public:
    void recevoir(const QByteArray &morceau)
    {
        int debut = 0;
        while (debut < morceau.size()) {
            const int finLigne = morceau.indexOf('\n', debut);
            const int fin = finLigne < 0 ? morceau.size() : finLigne + 1;
            if (mIgnorer) {
                mIgnorer = finLigne < 0;
            } else {
                mLigne.append(morceau.mid(debut, fin - debut));
                if (mLigne.size() - (finLigne >= 0 ? 1 : 0) > kTailleLigneMax) {
                    mLigne.clear();
                    mIgnorer = finLigne < 0;
                    mAvis.append(mBlocs.size());
                    mBlocs.append(QString());
                } else if (finLigne >= 0) {
                    livrer(mLigne);
                    mLigne.clear();
                }
            }
            debut = fin;
        }
    }
    // Vrai si le journal montre exactement ce qui est attendu ; sinon, le premier écart.
    bool comparer(const QStringList &journal, int &ecart) const
    {
        for (ecart = 0; ecart < qMax(journal.size(), mBlocs.size()); ++ecart) {
            if (ecart >= journal.size() || ecart >= mBlocs.size())
                return false;
            const bool egal = mAvis.contains(ecart) ? kAvis.match(journal.at(ecart)).hasMatch()
                                                    : journal.at(ecart) == mBlocs.at(ecart);
            if (!egal)
                return false;
        }
        return true;
    }
    const QStringList &blocs() const { return mBlocs; }
    bool mesureLivree() const { return mMesure; }

private:
    void livrer(const QByteArray &bloc)
    {
        int debut = 0;
        while (debut < bloc.size()) {
            const int fin = bloc.indexOf('\n', debut);
            const QByteArray ligne = bloc.mid(debut, fin + 1 - debut);
            debut = fin + 1;
            mBlocs.append("Reçu :");
            // QString::fromUtf8 de Qt 5 s'arrête au premier NUL, comme la fenêtre ; le document
            // fait un paragraphe de chaque retour chariot et séparateur de paragraphe ou de cadre.
            static const QRegularExpression separateurs(QStringLiteral("[\r\u2029\ufdd0\ufdd1]"));
            const QString texte = QString::fromUtf8(ligne).remove('\n');
            mBlocs.append(texte.split(separateurs, Qt::KeepEmptyParts));
            const QList<QByteArray> champs = ligne.split(';');
            if (champs.size() >= 3 && champs.at(1) == "AMP")
                mMesure = true;
        }
    }

    QByteArray mLigne;
    bool mIgnorer = false;
    QStringList mBlocs;
    QList<int> mAvis;
    bool mMesure = false;
};

// Écrit un morceau côté lampadaire et fait tourner la boucle jusqu'à ce que le lien l'ait lu.
// Pas livrerParMorceaux du soutien : l'alarme de libFuzzer y est masquée, et céder le processeur
// au lieu d'en dormir une milliseconde garde des milliers d'entrées par seconde.
void envoyer(const QByteArray &morceau)
{
    // L'alarme de libFuzzer (son -timeout) interromprait l'écriture : elle attend qu'elle finisse.
    sigset_t alarme, avant;
    sigemptyset(&alarme);
    sigaddset(&alarme, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarme, &avant);
    const bool ecrit = banc.lampadaire->ecrire(morceau);
    const int erreur = errno;
    pthread_sigmask(SIG_SETMASK, &avant, nullptr);
    if (!ecrit)
        echouer(
            "écriture refusée par le pseudo-terminal :", QString::fromLocal8Bit(strerror(erreur)));
    QElapsedTimer chrono;
    chrono.start();
    // Tout le morceau attend le port avant que la boucle ne tourne : la console le lit d'un coup.
    while (banc.lampadaire->octetsEnAttente() < morceau.size()) {
        if (chrono.elapsed() > kDelaiMs)
            echouer("le morceau n'arrive pas au port");
        sched_yield();
    }
    while (banc.lampadaire->octetsEnAttente() > 0 || banc.port->bytesAvailable() > 0) {
        if (chrono.elapsed() > kDelaiMs)
            echouer("le lien ne lit plus le port");
        QCoreApplication::processEvents();
    }
}

bool formeDeMesure(const QString &texte, const QString &unite)
{
    static const QRegularExpression forme(
        QStringLiteral("^(-?[0-9]+\\.[0-9]{2}|-?inf|nan) (mA|W)$"));
    const QRegularExpressionMatch m = forme.match(texte);
    return m.hasMatch() && m.captured(2) == unite;
}

// libFuzzer finit par exit() : on défait le banc comme un programme Qt qui se termine, avant
// que LeakSanitizer ne regarde ce qui reste.
void terminer()
{
    delete banc.console;
    delete banc.lampadaire;
    delete banc.application;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Q_UNUSED(argc);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(trier);
    // Qt garde une référence sur argc : il doit survivre à la fonction. Les options de libFuzzer
    // ne le concernent pas.
    static int argcQt = 1;
    static char *argvQt[] = { (*argv)[0], nullptr };
    banc.application = new QApplication(argcQt, argvQt);

    banc.lampadaire = new PseudoTerminal;
    if (!banc.lampadaire->estValide())
        echouer("pas de pseudo-terminal");
    // La fenêtre n'est pas montrée : la repeindre à chaque entrée quadruplerait le temps, pour
    // le seul rendu de Qt. Le journal met quand même son texte en page.
    banc.console = new Console;
    banc.journal = banc.console->controle<QTextEdit>("teDebug");
    banc.courant = banc.console->controle<QLabel>("lbCourant");
    banc.puissance = banc.console->controle<QLabel>("lbPuissance");
    if (!banc.journal || !banc.courant || !banc.puissance)
        echouer("contrôle introuvable");
    const bool connectee = banc.console->connecter(*banc.lampadaire);
    banc.port = banc.console->fenetre.findChild<QSerialPort *>();
    if (!connectee || !banc.port || !banc.port->isOpen())
        echouer("connexion impossible au pseudo-terminal", banc.lampadaire->chemin());
    std::atexit(terminer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    banc.journal->clear();
    banc.courant->setText("0 mA");
    banc.puissance->setText("0 W");

    Attendu attendu;
    FuzzedDataProvider entree(data, size);
    while (entree.remaining_bytes() > 0) {
        // La coupe se lit en fin d'entrée, les octets en tête : une graine reste lisible.
        const size_t taille = entree.ConsumeIntegralInRange<size_t>(1, kMorceauMax);
        const std::vector<char> octets = entree.ConsumeBytes<char>(taille);
        if (octets.empty())
            break;
        const QByteArray morceau(octets.data(), int(octets.size()));
        attendu.recevoir(morceau);
        envoyer(morceau);
    }

    if (!attendu.mesureLivree()
        && (banc.courant->text() != "0 mA" || banc.puissance->text() != "0 W"))
        echouer("étiquettes changées sans mesure :", banc.courant->text());
    if (!formeDeMesure(banc.courant->text(), "mA") && banc.courant->text() != "0 mA")
        echouer("courant mal écrit :", banc.courant->text());
    if (!formeDeMesure(banc.puissance->text(), "W") && banc.puissance->text() != "0 W")
        echouer("puissance mal écrite :", banc.puissance->text());

    attendu.recevoir(kTemoin);
    envoyer(kTemoin);
    const QStringList journal = banc.console->journal();
    int ecart = 0;
    if (!attendu.comparer(journal, ecart)) {
        std::fprintf(stderr, "journal : %d paragraphes, %d attendus\n", int(journal.size()),
            int(attendu.blocs().size()));
        std::fprintf(stderr, "paragraphe %d : vu « %s », attendu « %s »\n", ecart,
            qPrintable(journal.value(ecart).toHtmlEscaped()),
            qPrintable(attendu.blocs().value(ecart).toHtmlEscaped()));
        echouer("le journal ne montre pas exactement ce qui a été reçu");
    }
    if (banc.courant->text() != "100.00 mA" || banc.puissance->text() != "23.00 W")
        echouer("la fenêtre ne répond plus à une mesure :", banc.courant->text());
    if (!banc.console->estConnectee() || !banc.port->isOpen())
        echouer("le lien s'est fermé");
    return 0;
}
