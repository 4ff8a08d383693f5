// Ce que l'opérateur peut taper : des touches au hasard dans l'heure, la date et le décalage de la
// vraie fenêtre, puis les boutons d'envoi. Aucune trame ne doit partir avec une somme fausse ou
// une donnée que son ordre n'admet pas, et une date refusée ne fait partir rien.

#include "console.h"
#include "pseudoterminal.h"
#include "trame.h"
#include "tramesattendues.h"

#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMap>
#include <QPair>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSlider>
#include <QTextEdit>
#include <QTime>
#include <QtTest>

namespace {

// Assez pour quelques milliers de touches, en quelques secondes.
constexpr int kTours = 400;
constexpr quint32 kGraineParDefaut = 20241219;
constexpr qint64 kHorlogeMax = 4294967294LL;

QByteArray somme(const QByteArray &corps)
{
    return QByteArray::fromStdString(segment::sommeDeControle(corps.toStdString()));
}

QByteArray trame(const QByteArray &ordre, const QByteArray &data)
{
    return avecSomme("1;" + ordre + ";" + data + ";");
}

// Un décalage tel qu'une trame doit le porter : un entier de 10 à 120 en décimal (le valideur du
// champ laisse taper un signe ou des zéros de tête, qui se lisent encore comme ce nombre).
bool decalageAdmis(const QByteArray &data)
{
    bool entier = false;
    const int minutes = data.toInt(&entier);
    return entier && minutes >= 10 && minutes <= 120;
}

// Les secondes d'une date et d'une heure écrites exactement "yyyy-MM-ddThh:mm:ss" ou
// "dd/MM/yyyyThh:mm:ss", comptées sans QDateTime ; -1 quand le texte n'a pas l'une de ces formes
// ou ne désigne pas un instant du compte.
qint64 secondesStrictes(const QString &texte)
{
    static const QRegularExpression forme(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})$");
    static const QRegularExpression jourEnTete(
        "^([0-9]{2})/([0-9]{2})/([0-9]{4})T([0-9]{2}):([0-9]{2}):([0-9]{2})$");
    QRegularExpressionMatch m = forme.match(texte);
    const bool anneeEnTete = m.hasMatch();
    if (!anneeEnTete)
        m = jourEnTete.match(texte);
    if (!m.hasMatch())
        return -1;
    const QDate jour(m.captured(anneeEnTete ? 1 : 3).toInt(), m.captured(2).toInt(),
        m.captured(anneeEnTete ? 3 : 1).toInt());
    const QTime heure(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!jour.isValid() || !heure.isValid())
        return -1;
    const qint64 secondes = (jour.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * 86400
        + heure.msecsSinceStartOfDay() / 1000;
    return secondes >= 0 && secondes <= kHorlogeMax ? secondes : -1;
}

// Ce que la saisie au hasard a compté : chaque sorte de faute, le nombre de fois et son premier
// exemple (la boucle va au bout), et les envois de l'horloge et du décalage.
struct BilanSaisie
{
    QMap<QString, QPair<int, QString>> fautes;
    int horloges = 0;
    int refusees = 0; // envois de l'horloge refusés par la console
    int decalages = 0;

    void noter(const QString &sorte, const QString &exemple)
    {
        auto &f = fautes[sorte];
        if (f.first++ == 0)
            f.second = exemple;
    }
};

// Vide quand la saisie est réussie : aucune faute, et le hasard a touché les deux issues de
// l'horloge et le décalage ; sinon ce qui ne va pas, une ligne par sorte.
QString verdict(const BilanSaisie &b)
{
    QStringList ecarts;
    for (auto f = b.fautes.cbegin(); f != b.fautes.cend(); ++f)
        ecarts << QString("%1 (%2 fois), d'abord au %3").arg(f.key()).arg(f->first).arg(f->second);
    if (b.refusees == 0)
        ecarts << "aucune date refusée : le hasard n'a pas éprouvé le refus";
    if (b.refusees >= b.horloges)
        ecarts << "aucune date acceptée : le hasard n'a pas éprouvé l'envoi de l'horloge";
    if (b.decalages == 0)
        ecarts << "aucun décalage envoyé";
    return ecarts.join('\n');
}

} // namespace

class TestSaisie : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void decalageTape_data();
    void decalageTape();
    void saisieAuHasard();
    void verdictDeLaSaisie_data();
    void verdictDeLaSaisie();
    void tabulationHorsDuJournal();

private:
    void envoyer(QPushButton *bouton, QList<QByteArray> &trames);
    QString verifierTrame(const QByteArray &recue) const;
    void toucheAuHasard(QLineEdit *champ, QString &trace);
    void saisirAuHasard(QLineEdit *champ, QString &trace);

    quint32 mGraine = kGraineParDefaut;
    int mTouches = 0;
    QRandomGenerator mHasard;
    PseudoTerminal *mLampadaire = nullptr;
    Console *mConsole = nullptr;
};

void TestSaisie::initTestCase()
{
    // Les traces de la fenêtre, par milliers, passeraient la limite des messages de QTest.
    QLoggingCategory::setFilterRules("default.debug=false");
    // Une autre graine se choisit sans recompiler : LANTERNO_GRAINE=1234 tst_saisie
    bool lue = false;
    const quint32 graine = qEnvironmentVariableIntValue("LANTERNO_GRAINE", &lue);
    if (lue)
        mGraine = graine;
    qInfo("graine : %u", mGraine);
}

void TestSaisie::init()
{
    mHasard.seed(mGraine);
    mLampadaire = new PseudoTerminal;
    QVERIFY(mLampadaire->estValide());
    mConsole = new Console;
    mConsole->fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mConsole->fenetre));
    QVERIFY2(mConsole->connecter(*mLampadaire), qPrintable(mConsole->etat()));
}

void TestSaisie::cleanup()
{
    delete mConsole;
    mConsole = nullptr;
    delete mLampadaire;
    mLampadaire = nullptr;
}

// Clique le bouton puis « Max » comme témoin : tout ce qui arrive avant la trame du témoin vient
// du bouton, sans attendre un silence pour conclure que rien n'est parti.
void TestSaisie::envoyer(QPushButton *bouton, QList<QByteArray> &trames)
{
    trames.clear();
    QPushButton *temoin = mConsole->controle<QPushButton>("pbMax");
    QVERIFY(temoin && bouton && bouton->isEnabled());
    QTest::mouseClick(bouton, Qt::LeftButton);
    QTest::mouseClick(temoin, Qt::LeftButton);
    const QByteArray attendue =
        trame("MAX", QByteArray::number(mConsole->controle<QSlider>("slMax")->value()));
    for (;;) {
        const QList<QByteArray> lignes = mLampadaire->lireLignes(1);
        QVERIFY2(!lignes.isEmpty(), "la trame du témoin n'arrive pas");
        if (lignes.first() == attendue)
            return;
        trames.append(lignes.first());
    }
}

// Vide quand la trame est juste ; sinon ce qui ne va pas.
QString TestSaisie::verifierTrame(const QByteArray &recue) const
{
    static const QRegularExpression forme("^([0-9]+);([A-Z]{3});([^;\n]*);([0-9a-f]+)\n$");
    const QRegularExpressionMatch m = forme.match(QString::fromLatin1(recue));
    if (!m.hasMatch())
        return "forme";
    const QByteArray corps = recue.left(recue.lastIndexOf(';') + 1);
    if (m.captured(4).toLatin1() != somme(corps))
        return "somme " + m.captured(4) + " au lieu de " + QString::fromLatin1(somme(corps));
    if (m.captured(1) != "1")
        return "adresse";
    const QString ordre = m.captured(2);
    const QByteArray data = m.captured(3).toLatin1();
    if (ordre == "OFS" && !decalageAdmis(data))
        return "décalage hors de 10 à 120";
    if (ordre == "RTC") {
        static const QRegularExpression compte("^(0|[1-9][0-9]{0,9})$");
        if (!compte.match(QString::fromLatin1(data)).hasMatch() || data.toLongLong() > kHorlogeMax)
            return "compte de l'horloge hors de 0 à 4294967294";
    }
    if (ordre == "DIM"
        && data != QByteArray::number(mConsole->controle<QSlider>("slDimmer")->value()))
        return "niveau du variateur";
    if (ordre == "AMP" && data != "0")
        return "demande de mesure";
    if (!QStringList { "OFS", "RTC", "DIM", "AMP" }.contains(ordre))
        return "ordre inattendu";
    return QString();
}

void TestSaisie::toucheAuHasard(QLineEdit *champ, QString &trace)
{
    static const QString signes = ":-T";
    static const QString accents = QString::fromUtf8("éü€°");
    ++mTouches;
    const int tirage = int(mHasard.bounded(100));
    if (tirage < 30) {
        const char c = char('0' + mHasard.bounded(10));
        QTest::keyClick(champ, c);
        trace += c;
    } else if (tirage < 40) {
        const char c = signes.at(int(mHasard.bounded(signes.size()))).toLatin1();
        QTest::keyClick(champ, c);
        trace += c;
    } else if (tirage < 50) {
        const char c = char(0x20 + mHasard.bounded(0x7f - 0x20));
        QTest::keyClick(champ, c);
        trace += c;
    } else if (tirage < 53) {
        // QTest ne connaît de touche que pour l'ASCII : le texte porte le caractère.
        const QString c = accents.at(int(mHasard.bounded(accents.size())));
        QTest::sendKeyEvent(QTest::Click, champ, Qt::Key_unknown, c, Qt::NoModifier);
        trace += c;
    } else {
        static const struct
        {
            Qt::Key touche;
            Qt::KeyboardModifiers modificateurs;
            const char *nom;
        } speciales[] = {
            { Qt::Key_Backspace, Qt::NoModifier, "<Eff>" },
            { Qt::Key_Backspace, Qt::NoModifier, "<Eff>" },
            { Qt::Key_Delete, Qt::NoModifier, "<Suppr>" },
            { Qt::Key_Home, Qt::NoModifier, "<Début>" },
            { Qt::Key_End, Qt::NoModifier, "<Fin>" },
            { Qt::Key_Left, Qt::NoModifier, "<Gauche>" },
            { Qt::Key_Right, Qt::NoModifier, "<Droite>" },
            { Qt::Key_Left, Qt::ShiftModifier, "<Maj+Gauche>" },
            { Qt::Key_Right, Qt::ShiftModifier, "<Maj+Droite>" },
            { Qt::Key_Home, Qt::ShiftModifier, "<Maj+Début>" },
            { Qt::Key_End, Qt::ShiftModifier, "<Maj+Fin>" },
            { Qt::Key_A, Qt::ControlModifier, "<Ctrl+A>" },
        };
        const auto &s = speciales[mHasard.bounded(int(std::size(speciales)))];
        QTest::keyClick(champ, s.touche, s.modificateurs);
        trace += QString::fromUtf8(s.nom);
    }
}

// Tantôt quelques touches sur le texte en place, tantôt tout est retapé, avec une date ou une heure
// presque bien formée et peu de touches après, pour que l'horloge parte aussi et touche ses bornes.
void TestSaisie::saisirAuHasard(QLineEdit *champ, QString &trace)
{
    int nb = 1 + int(mHasard.bounded(8));
    if (mHasard.bounded(3) == 0) {
        const auto nombre = [this](int min, int max) { return int(mHasard.bounded(min, max + 1)); };
        QString texte;
        if (champ->objectName() == "leDate") {
            const int annee = mHasard.bounded(4) ? nombre(1969, 2107) : nombre(0, 9999);
            const int mois = nombre(0, 13);
            const int jour = mHasard.bounded(4) ? nombre(1, 28) : nombre(0, 32);
            // Les deux formes que le champ admet : celle que la console écrit, celle de
            // l'étiquette.
            texte = mHasard.bounded(2) ? QString::asprintf("%04d-%02d-%02d", annee, mois, jour)
                                       : QString::asprintf("%02d/%02d/%04d", jour, mois, annee);
        } else if (champ->objectName() == "leHeure")
            texte =
                QString::asprintf("%02d:%02d:%02d", nombre(0, 25), nombre(0, 60), nombre(0, 60));
        else
            texte = QString::number(nombre(-5, 999));
        QTest::keyClick(champ, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(champ, Qt::Key_Backspace);
        QTest::keyClick(champ, Qt::Key_Home);
        QTest::keyClicks(champ, texte);
        mTouches += 3 + texte.size();
        trace += "<Ctrl+A><Eff><Début>" + texte;
        nb = int(mHasard.bounded(3));
    }
    for (int i = 0; i < nb; ++i)
        toucheAuHasard(champ, trace);
}

void TestSaisie::decalageTape_data()
{
    QTest::addColumn<QString>("tape");

    // Ce que le champ laisse taper en plus des nombres de 10 à 120 : un entier trop grand du même
    // nombre de chiffres (« en cours » pour le valideur), un signe, des zéros de tête.
    for (const char *tape : { "", "5", "10", "120", "999", "121", "+50", "050", "1,10" })
        QTest::newRow(*tape ? tape : "vide") << QString::fromLatin1(tape);
}

void TestSaisie::decalageTape()
{
    QFETCH(QString, tape);

    QLineEdit *champ = mConsole->controle<QLineEdit>("leOffset");
    QVERIFY(champ);
    QTest::keyClick(champ, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(champ, Qt::Key_Backspace);
    QTest::keyClicks(champ, tape);
    QCOMPARE(champ->text(), tape);

    QList<QByteArray> trames;
    envoyer(mConsole->controle<QPushButton>("pbOffset"), trames);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(trames.size(), 1);
    QVERIFY2(verifierTrame(trames.first()).isEmpty(),
        qPrintable(verifierTrame(trames.first()) + " : " + trames.first().trimmed()));
    // L'opérateur voit ce qui est parti.
    QCOMPARE(trames.first(), trame("OFS", champ->text().toLatin1()));
}

void TestSaisie::saisieAuHasard()
{
    QLineEdit *champs[] = { mConsole->controle<QLineEdit>("leHeure"),
        mConsole->controle<QLineEdit>("leDate"), mConsole->controle<QLineEdit>("leOffset") };
    QPushButton *horloge = mConsole->controle<QPushButton>("pbHorloge");
    QPushButton *decalage = mConsole->controle<QPushButton>("pbOffset");
    QPushButton *autres[] = { mConsole->controle<QPushButton>("pbDimmer"),
        mConsole->controle<QPushButton>("pbRaffraichirMesures") };
    for (QLineEdit *champ : champs)
        QVERIFY(champ);
    QVERIFY(horloge && decalage && autres[0] && autres[1]);
    static const QRegularExpression horodatage(
        "^[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} : ");

    BilanSaisie bilan;
    for (int tour = 0; tour < kTours; ++tour) {
        QLineEdit *champ = champs[mHasard.bounded(3)];
        QString trace;
        saisirAuHasard(champ, trace);
        QPushButton *bouton = champ->objectName() == "leOffset" ? decalage : horloge;
        if (mHasard.bounded(10) == 0)
            bouton = autres[mHasard.bounded(2)];

        const QString stDate = champs[1]->text() + "T" + champs[0]->text();
        const int avant = mConsole->journal().size();
        QList<QByteArray> trames;
        envoyer(bouton, trames);
        if (QTest::currentTestFailed())
            return;
        const QString ou = QString("tour %1, %2 « %3 » après %4 : ")
                               .arg(tour)
                               .arg(champ->objectName(), champ->text(), trace);

        QStringList attendu;
        for (const QByteArray &t : trames) {
            const QString pourquoi = verifierTrame(t);
            if (!pourquoi.isEmpty())
                bilan.noter(pourquoi, ou + QString::fromLatin1(t.trimmed()));
            attendu << "Transmis :" << QString::fromLatin1(t.trimmed());
        }
        if (bouton == horloge) {
            ++bilan.horloges;
            const qint64 secondes = secondesStrictes(stDate);
            if (trames.isEmpty()) {
                ++bilan.refusees;
                if (secondes >= 0)
                    bilan.noter("date valide refusée", ou + stDate);
                attendu << "[horodatage]Date ou heure invalide : " + stDate;
            } else if (trames.size() != 1 || !trames.first().startsWith("1;RTC;")) {
                bilan.noter("l'horloge envoie autre chose qu'une trame RTC", ou);
            } else if (secondes >= 0
                && trames.first() != trame("RTC", QByteArray::number(secondes))) {
                bilan.noter("compte faux", ou + stDate);
            }
        } else if (bouton == decalage) {
            ++bilan.decalages;
            if (trames.size() != 1 || trames.first() != trame("OFS", champs[2]->text().toLatin1()))
                bilan.noter("le décalage envoyé n'est pas celui du champ", ou);
        } else if (trames.size() != (bouton == autres[0] ? 2 : 1)) {
            // Le variateur est suivi de sa demande de mesure.
            bilan.noter("nombre de trames de " + bouton->objectName(), ou);
        }
        attendu << "Transmis :"
                << QString::fromLatin1(trame(
                       "MAX", QByteArray::number(mConsole->controle<QSlider>("slMax")->value()))
                                           .trimmed());

        // Le journal ne dit que cela : chaque trame partie, ou le refus de la date.
        QStringList ajout = mConsole->journal().mid(avant);
        for (QString &ligne : ajout) {
            const QRegularExpressionMatch m = horodatage.match(ligne);
            if (m.hasMatch())
                ligne = "[horodatage]" + ligne.mid(m.capturedLength());
        }
        if (ajout != attendu)
            bilan.noter("journal", ou + ajout.join(" | "));
    }
    qInfo("graine %u : %d touches, %d envois de l'horloge dont %d refusés, %d décalages", mGraine,
        mTouches, bilan.horloges, bilan.refusees, bilan.decalages);
    const QString ecarts = verdict(bilan);
    QVERIFY2(ecarts.isEmpty(), qPrintable("\n" + ecarts));
}

void TestSaisie::verdictDeLaSaisie_data()
{
    QTest::addColumn<QStringList>("fautes");
    QTest::addColumn<int>("horloges");
    QTest::addColumn<int>("refusees");
    QTest::addColumn<int>("decalages");
    QTest::addColumn<QString>("ecarts");

    QTest::newRow("réussie") << QStringList() << 10 << 3 << 5 << QString();
    QTest::newRow("une faute, deux fois") << QStringList { "compte faux", "compte faux" } << 10 << 3
                                          << 5 << "compte faux (2 fois), d'abord au exemple 1";
    QTest::newRow("deux sortes, dans l'ordre des sortes")
        << QStringList { "journal", "forme" } << 10 << 3 << 5
        << "forme (1 fois), d'abord au exemple 2\njournal (1 fois), d'abord au exemple 1";
    QTest::newRow("aucun refus") << QStringList() << 10 << 0 << 5
                                 << "aucune date refusée : le hasard n'a pas éprouvé le refus";
    QTest::newRow("tout refusé")
        << QStringList() << 4 << 4 << 5
        << "aucune date acceptée : le hasard n'a pas éprouvé l'envoi de l'horloge";
    QTest::newRow("aucune horloge")
        << QStringList() << 0 << 0 << 5
        << "aucune date refusée : le hasard n'a pas éprouvé le refus\n"
           "aucune date acceptée : le hasard n'a pas éprouvé l'envoi de l'horloge";
    QTest::newRow("aucun décalage") << QStringList() << 10 << 3 << 0 << "aucun décalage envoyé";
}

void TestSaisie::verdictDeLaSaisie()
{
    QFETCH(QStringList, fautes);
    QFETCH(int, horloges);
    QFETCH(int, refusees);
    QFETCH(int, decalages);
    QFETCH(QString, ecarts);
    BilanSaisie bilan;
    for (int i = 0; i < fautes.size(); ++i)
        bilan.noter(fautes.at(i), QString("exemple %1").arg(i + 1));
    bilan.horloges = horloges;
    bilan.refusees = refusees;
    bilan.decalages = decalages;
    QCOMPARE(verdict(bilan), ecarts);
}

// Tab et Maj+Tab sortent du journal vers ses voisins de la chaîne du focus, et y ramènent ; ce
// qu'on y tape y entre encore.
void TestSaisie::tabulationHorsDuJournal()
{
    MainWindow &fenetre = mConsole->fenetre;
    QApplication::setActiveWindow(&fenetre);
    QVERIFY(QTest::qWaitForWindowActive(&fenetre));
    QTextEdit *journal = mConsole->controle<QTextEdit>("teDebug");
    QVERIFY(journal);
    const QString avant = journal->toPlainText();

    for (const Qt::Key touche : { Qt::Key_Tab, Qt::Key_Backtab }) {
        const Qt::Key retour = touche == Qt::Key_Tab ? Qt::Key_Backtab : Qt::Key_Tab;
        journal->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(journal->hasFocus());
        QTest::keyClick(journal, touche);
        QWidget *voisin = QApplication::focusWidget();
        QVERIFY2(voisin && voisin != journal,
            qPrintable(QString("le focus est resté dans le journal (%1)").arg(touche)));
        QCOMPARE(journal->toPlainText(), avant);
        // La touche inverse y ramène : l'ordre est celui de la chaîne, dans les deux sens.
        QTest::keyClick(voisin, retour);
        QVERIFY2(journal->hasFocus(), qPrintable(voisin->objectName()));
    }

    QTest::keyClicks(journal, "note");
    QVERIFY2(journal->toPlainText().endsWith("note"), qPrintable(journal->toPlainText()));
    QVERIFY(!journal->toPlainText().contains('\t'));
}

QTEST_MAIN(TestSaisie)
#include "tst_saisie.moc"
