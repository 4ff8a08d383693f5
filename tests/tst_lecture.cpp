// Le journal sous les doigts de l'opérateur, sur un vrai serveur X et avec de vrais événements
// (XTEST) : il suit la fin tant que sa vue la montre, garde sous les yeux les lignes
// que l'opérateur lit plus haut, ne se laisse pas effacer par Ctrl+Z, et se peint par
// intervalles sans rien perdre ni montrer d'autre que ce qu'une peinture complète montrerait.

#include "attente.h"
#include "console.h"
#include "limites.h"
#include "pseudoterminal.h"
#include "serveurx.h"
#include "ui_mainwindow.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

#include "gestes.h"

#include <functional>
#include <memory>

namespace {

// Des réponses numérotées, toutes différentes, pour savoir lesquelles sont restées et où.
QByteArray reponses(int premiere, int nb)
{
    QByteArray tout;
    for (int i = premiere; i < premiere + nb; ++i)
        tout.append("1;AMP;").append(QByteArray::number(i)).append(";0\n");
    return tout;
}

// Ce que l'écran montre d'un widget : les pixels que le serveur X a reçus de la fenêtre.
QImage ecranDe(const QWidget *widget)
{
    const QWidget *fenetre = widget->window();
    const QPoint coin = widget->mapTo(fenetre, QPoint());
    return widget->screen()
        ->grabWindow(fenetre->winId(), coin.x(), coin.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// L'écran finit par montrer `attendu` : la peinture qui le fait peut attendre un intervalle,
// davantage sur une machine chargée. Faux au bout du délai ; la comparaison qui suit dit alors
// ce qui diffère.
bool ecranMontre(const QWidget *widget, const std::function<QImage()> &attendu)
{
    return attendreQue([&] { return ecranDe(widget) == attendu(); }, 10000, 20);
}

// La peinture d'un widget dans l'image de la fenêtre, sans passer par le serveur X.
QImage rendu(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Compte les peintures d'un widget, et note l'instant (sur `horloge`) de la première où
// `montre` est vrai.
class Peintures : public QObject
{
public:
    Peintures() { horloge.start(); }
    int nombre = 0;
    QElapsedTimer horloge;
    std::function<bool()> montre;
    qint64 montreA = -1;

protected:
    bool eventFilter(QObject *, QEvent *evenement) override
    {
        if (evenement->type() == QEvent::Paint) {
            ++nombre;
            if (montreA < 0 && montre && montre())
                montreA = horloge.elapsed();
        }
        return false;
    }
};

// La console montrée, reliée à un lampadaire sur pseudo-terminal, et les vrais gestes de
// l'opérateur sur son journal.
class Poste : public Gestes
{
public:
    PseudoTerminal lampadaire;
    Console console;
    QTextEdit *journal = console.controle<QTextEdit>("teDebug");
    QScrollBar *barre = journal->verticalScrollBar();
    int recues = 0;

    bool ouvrir()
    {
        console.fenetre.show();
        if (!QTest::qWaitForWindowExposed(&console.fenetre) || !console.connecter(lampadaire))
            return false;
        const QRect ecran = console.fenetre.screen()->geometry();
        laisserTourner(50);
        const QRect vu(journal->mapToGlobal(QPoint(0, 0)), journal->size());
        if (!ecran.contains(vu))
            qWarning(
                "journal hors de l'écran : %d,%d %dx%d", vu.x(), vu.y(), vu.width(), vu.height());
        return ecran.contains(vu);
    }

    // Par morceaux que le terminal tient, lus à mesure que la boucle tourne.
    bool recevoir(int nb)
    {
        const bool ok = lampadaire.livrerParMorceaux(reponses(recues + 1, nb), 2000);
        recues += nb;
        return ok && attendreQue([&] { return derniere() == QString("1;AMP;%1;0").arg(recues); })
            && console.attendreJournalAJour();
    }
    QString derniere() const
    {
        QTextBlock bloc = journal->document()->lastBlock();
        if (bloc.text().contains("Journal plein"))
            bloc = bloc.previous();
        return bloc.text();
    }

    // La ligne en haut de la vue et la distance de son haut à celui de la vue.
    QString enHaut() const
    {
        const QTextBlock haut = journal->cursorForPosition(QPoint(4, 4)).block();
        const int decalage = barre->value()
            - qRound(journal->document()->documentLayout()->blockBoundingRect(haut).top());
        return haut.text() + " | " + haut.next().text() + QString(" @%1").arg(decalage);
    }
    bool suitLaFin() const
    {
        return barre->value() == barre->maximum()
            && journal->cursorForPosition(QPoint(4, journal->viewport()->height() - 4))
                   .block()
                   .text()
            == derniere();
    }
    // Une fois au repos, l'écran montre la barre du journal comme une peinture neuve.
    bool barreMontree() const
    {
        return ecranMontre(barre, [this] { return rendu(barre); });
    }

    // Points de l'écran.
    QPoint dansLeTexte(int y) const { return journal->viewport()->mapToGlobal(QPoint(40, y)); }
    QPoint poignee() const { return barre->mapToGlobal(rectPoignee().center()); }
    int basDePoignee() const { return barre->mapToGlobal(rectPoignee().bottomLeft()).y(); }
    QRect rectPoignee() const
    {
        QStyleOptionSlider option;
        option.initFrom(barre);
        option.orientation = Qt::Vertical;
        option.minimum = barre->minimum();
        option.maximum = barre->maximum();
        option.sliderPosition = barre->sliderPosition();
        option.sliderValue = barre->value();
        option.singleStep = barre->singleStep();
        option.pageStep = barre->pageStep();
        return barre->style()->subControlRect(
            QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, barre);
    }
    QPoint fleche() const
    {
        return barre->mapToGlobal(QPoint(barre->width() / 2, barre->height() - barre->width() / 2));
    }
    QPoint piste(bool enBas) const
    {
        const QPoint p = poignee();
        const int haut = barre->mapToGlobal(QPoint(0, 0)).y();
        const int fleche = barre->width();
        return QPoint(p.x(), enBas ? haut + barre->height() - fleche - 3 : haut + fleche + 3);
    }
};

} // namespace

class TestLecture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void suivi_data();
    void suivi();
    void annulation();
    void echoEtAvis();
    void peintureRegroupee();
    void captureAvantPeinture();
    void mesuresPeintes_data();
    void mesuresPeintes();
};

void TestLecture::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY2(Gestes().estValide(), "le serveur X n'a pas l'extension XTEST");
}

// Chaque façon de remonter, puis de revenir à la fin, avec des lignes qui arrivent et un retrait
// des plus anciennes pendant la lecture.
void TestLecture::suivi_data()
{
    QTest::addColumn<QString>("monter");
    QTest::addColumn<QString>("descendre");
    QTest::newRow("molette") << "molette"
                             << "molette";
    QTest::newRow("glisser la poignée") << "glisser"
                                        << "glisser";
    QTest::newRow("piste de la barre") << "piste"
                                       << "piste";
    QTest::newRow("clic dans le texte, puis molette") << "clic+molette"
                                                      << "molette";
    QTest::newRow("molette, puis Ctrl+Fin") << "molette"
                                            << "Ctrl+Fin";
}

void TestLecture::suivi()
{
    QFETCH(QString, monter);
    QFETCH(QString, descendre);
    Poste poste;
    QVERIFY(poste.ouvrir());
    // Juste sous la borne : la lecture plus haut traverse un retrait.
    QVERIFY(poste.recevoir((kLignesJournalMax - 150) / 2));
    QVERIFY(poste.suitLaFin());

    if (monter == "molette")
        poste.molette(poste.dansLeTexte(60), 3);
    else if (monter == "clic+molette") {
        // Un toucher dans le texte, la vue à la fin, ne l'empêche pas de suivre.
        poste.cliquer(poste.dansLeTexte(poste.journal->viewport()->height() / 2));
        QVERIFY(!poste.journal->textCursor().atEnd());
        QVERIFY(poste.recevoir(5));
        QVERIFY2(poste.suitLaFin(), "un clic dans le texte a arrêté le suivi");
        poste.molette(poste.dansLeTexte(60), 3);
    } else if (monter == "glisser")
        poste.glisser(poste.poignee(), poste.poignee() - QPoint(0, 60));
    else
        poste.cliquer(poste.piste(false));
    QVERIFY(poste.barre->value() < poste.barre->maximum());
    const QString lu = poste.enHaut();
    const int avis = poste.console.journal().filter("Journal plein").size();
    QVERIFY(poste.recevoir(100));
    QCOMPARE(poste.console.journal().filter("Journal plein").size(), avis + 1);
    QCOMPARE(poste.enHaut(), lu);
    QVERIFY(poste.recevoir(10));
    QCOMPARE(poste.enHaut(), lu);
    QVERIFY(poste.barreMontree());

    // Revenu à la fin, il la suit de nouveau, retrait compris.
    if (descendre == "molette") {
        for (int i = 0; i < 40 && poste.barre->value() < poste.barre->maximum(); ++i)
            poste.molette(poste.dansLeTexte(60), -3);
    } else if (descendre == "glisser") {
        const QPoint bas(poste.poignee().x(),
            poste.barre->mapToGlobal(QPoint(0, 0)).y() + poste.barre->height() + 40);
        poste.glisser(poste.poignee(), bas);
    } else if (descendre == "piste") {
        // La piste sous la poignée, puis la flèche quand la poignée la couvre.
        for (int i = 0; i < 400 && poste.barre->value() < poste.barre->maximum(); ++i)
            poste.cliquer(poste.basDePoignee() + 3 < poste.piste(true).y() ? poste.piste(true)
                                                                           : poste.fleche());
    } else {
        poste.cliquer(poste.dansLeTexte(60));
        poste.touche(XK_End, XK_Control_L);
    }
    // La dernière ligne entière en vue : au plus la marge du document sous elle.
    QVERIFY(poste.barre->value()
        >= poste.barre->maximum() - poste.journal->document()->documentMargin());
    QVERIFY(poste.recevoir(kLignesJournalRetirees / 2 + 20));
    QCOMPARE(poste.console.journal().filter("Journal plein").size(), avis + 2);
    QVERIFY2(poste.suitLaFin(), qPrintable(poste.enHaut()));
    QVERIFY(poste.barreMontree());
}

// Ce que la console a écrit ne s'annule pas ; ce que l'opérateur tape entre toujours.
void TestLecture::annulation()
{
    Poste poste;
    QVERIFY(poste.ouvrir());
    QVERIFY(poste.recevoir(3));
    poste.cliquer(poste.dansLeTexte(4));
    poste.touche(XK_Home);
    for (const KeySym lettre : { XK_n, XK_o, XK_t, XK_e })
        poste.touche(lettre);
    QVERIFY(poste.recevoir(2));
    const QStringList avant = poste.console.journal();
    QVERIFY2(avant.first().startsWith("note"), qPrintable(avant.first()));
    for (int i = 0; i < 6; ++i)
        poste.touche(XK_z, XK_Control_L);
    QCOMPARE(poste.console.journal(), avant);
    QCOMPARE(poste.console.recus().size(), 5);
}

// L'écho d'un ordre et sa trame restent ensemble quand l'écho franchit la borne.
void TestLecture::echoEtAvis()
{
    Poste poste;
    QVERIFY(poste.ouvrir());
    QTextDocument *document = poste.journal->document();
    // Deux lignes par réponse ; un retour chariot en fait une de plus, pour tomber juste.
    QVERIFY(poste.recevoir((kLignesJournalMax - document->blockCount() - 3) / 2));
    if (document->blockCount() < kLignesJournalMax) {
        // « Reçu : », puis une ligne vide de part et d'autre du retour chariot.
        QVERIFY(poste.lampadaire.livrerParMorceaux("\r\n", 2000));
        QVERIFY(attendreQue([&] { return document->blockCount() >= kLignesJournalMax; }));
    }
    QCOMPARE(document->blockCount(), kLignesJournalMax);
    poste.cliquer(
        poste.console.controle<QWidget>("pbRaffraichirMesures")->mapToGlobal(QPoint(20, 10)));
    QCOMPARE(poste.lampadaire.lireLignes(1), QList<QByteArray> { "1;AMP;0;66\n" });
    const QStringList lignes = poste.console.journal();
    const int echo = lignes.lastIndexOf("Transmis :");
    QVERIFY(echo >= 0);
    QCOMPARE(lignes.value(echo + 1), QString("1;AMP;0;66"));
    QVERIFY2(lignes.value(echo + 2).contains("Journal plein"), qPrintable(lignes.value(echo + 2)));
}

// Les réponses qui se suivent sont peintes ensemble, une réponse seule tout de suite ; une fois
// la fenêtre au repos, l'écran montre exactement ce qu'une peinture complète montrerait, et
// chaque réponse est au journal, dans l'ordre.
void TestLecture::peintureRegroupee()
{
    Poste poste;
    QVERIFY(poste.ouvrir());
    Peintures peintures;
    poste.journal->viewport()->installEventFilter(&peintures);
    QVERIFY(poste.recevoir(40));
    // Plus d'un intervalle depuis la dernière peinture : la réponse suivante arrive seule.
    laisserTourner(3 * kIntervallePeintureMs);

    // Seule : sa peinture part avec la réponse, sans attendre de minuterie.
    const int avant = peintures.nombre;
    const qint64 ecritePrecedente = peintures.horloge.elapsed();
    QVERIFY(poste.lampadaire.ecrire(reponses(++poste.recues, 1)));
    QVERIFY(attendreQue(
        [&] { return poste.derniere().endsWith(QString(";%1;0").arg(poste.recues)); }, 5000, 0));
    QCoreApplication::sendPostedEvents();
    QVERIFY2(peintures.nombre > avant, "une réponse seule a attendu sa peinture");
    // Juste derrière : elle attend la fin de l'intervalle, puis se peint. L'intervalle part de
    // la peinture de la précédente, qui suit son écriture : si tard que la machine la livre
    // (valgrind, qemu), la suivante ne se montre pas moins d'un intervalle après cette écriture.
    const QString suivante = QString("1;AMP;%1;0").arg(poste.recues + 1);
    peintures.montre = [&] { return poste.derniere() == suivante; };
    QVERIFY(poste.lampadaire.ecrire(reponses(++poste.recues, 1)));
    QVERIFY(attendreQue([&] { return poste.derniere() == suivante; }, 5000, 0));
    QTRY_VERIFY(peintures.montreA >= 0);
    QVERIFY2(peintures.montreA - ecritePrecedente >= kIntervallePeintureMs,
        qPrintable(QString("peinte %1 ms après la précédente écrite")
                       .arg(peintures.montreA - ecritePrecedente)));

    // Une rafale, puis le repos : l'écran du journal et des mesures égale leur rendu complet.
    QVERIFY(poste.lampadaire.ecrire(reponses(poste.recues + 1, 300)));
    poste.recues += 300;
    QVERIFY(
        attendreQue([&] { return poste.derniere() == QString("1;AMP;%1;0").arg(poste.recues); }));
    // Sans curseur qui clignote : l'écran et le rendu le montreraient à deux instants.
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    QWidget *fenetre = &poste.console.fenetre;
    ecranMontre(fenetre, [&] { return rendu(fenetre); });
    QCOMPARE(ecranDe(fenetre), rendu(fenetre));
    QCOMPARE(poste.console.courant(), QString("%1.00 mA").arg(poste.recues));
    QStringList attendues;
    for (int i = 1; i <= poste.recues; ++i)
        attendues.append(QString("1;AMP;%1;0").arg(i));
    QCOMPARE(poste.console.recus(), attendues);
}

// Des réponses entrées au document mais pas encore peintes : une capture du journal, ou de toute
// la fenêtre, les montre déjà, la vue à la fin, comme l'écran les montrera.
void TestLecture::captureAvantPeinture()
{
    Poste poste;
    QVERIFY(poste.ouvrir());
    QVERIFY(poste.recevoir(40));
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    QVERIFY(ecranMontre(poste.journal, [&] { return rendu(poste.journal); }));
    Peintures peintures;
    poste.journal->viewport()->installEventFilter(&peintures);
    for (QWidget *vue :
        { static_cast<QWidget *>(poste.journal), static_cast<QWidget *>(&poste.console.fenetre) }) {
        // Sans repasser par la boucle : rien n'a pu mettre en page ni peindre.
        QVERIFY(QMetaObject::invokeMethod(&poste.console.fenetre, "on_recevoirDataDuPeriph",
            Qt::DirectConnection, Q_ARG(QByteArray, reponses(poste.recues + 1, 30))));
        poste.recues += 30;
        QVERIFY(!poste.console.journalAJour());
        const QImage capture = vue->grab().toImage();
        QVERIFY2(poste.suitLaFin(), qPrintable(vue->objectName()));
        // La peinture qui les montre à l'écran, après la capture.
        peintures.montreA = -1;
        peintures.montre = [] { return true; };
        QTRY_VERIFY(peintures.montreA >= 0);
        peintures.montre = nullptr;
        QCOMPARE(vue->grab().toImage(), capture);
    }
}

// L'écran montre le groupe « Mesures » comme le formulaire nu le peint avec les mêmes textes,
// au petit écran où il défile avec le reste, et encore après un changement de palette ou de
// feuille de style en route.
void TestLecture::mesuresPeintes_data()
{
    QTest::addColumn<QString>("cas");
    QTest::newRow("palette du bureau") << "";
    QTest::newRow("palette changée en route") << "palette";
    QTest::newRow("feuille de style") << "feuille";
}

void TestLecture::mesuresPeintes()
{
    QFETCH(QString, cas);
    Poste poste;
    QVERIFY(poste.ouvrir());
    QWidget *fenetre = &poste.console.fenetre;
    auto *courant = poste.console.controle<QLabel>("lbCourant");
    auto *puissance = poste.console.controle<QLabel>("lbPuissance");
    QVERIFY(poste.recevoir(3));
    if (cas == "palette") {
        QPalette palette = fenetre->palette();
        palette.setColor(QPalette::Window, QColor(250, 232, 196));
        fenetre->setPalette(palette);
        QVERIFY(poste.recevoir(1));
    } else if (cas == "feuille") {
        fenetre->setStyleSheet("QGroupBox#gbMesures { background: rgb(250, 232, 196); }");
        QVERIFY(poste.recevoir(1));
    }
    // Une réponse peinte, puis le repos, sans curseur qui clignote.
    QVERIFY(poste.recevoir(1));
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();

    QMainWindow nue;
    Ui::MainWindow formulaire;
    formulaire.setupUi(&nue);
    nue.setPalette(fenetre->palette());
    nue.setStyleSheet(fenetre->styleSheet());
    formulaire.lbCourant->setText(courant->text());
    formulaire.lbPuissance->setText(puissance->text());
    formulaire.pbRaffraichirMesures->setEnabled(
        poste.console.controle<QWidget>("pbRaffraichirMesures")->isEnabled());
    // Ce que les étiquettes couvrent, là où elles se peignent : le reste du groupe (l'aspect
    // du bouton) n'est pas leur affaire.
    const QImage attendu =
        formulaire.gbMesures->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QWidget *groupe = poste.console.controle<QWidget>("gbMesures");
    const QRect zone = courant->geometry().united(puissance->geometry());
    const QRect bouton = poste.console.controle<QWidget>("pbRaffraichirMesures")->geometry();
    const auto etiquettes = [&](QImage image) {
        QPainter(&image).fillRect(bouton, Qt::black);
        return image.copy(zone);
    };
    attendreQue([&] { return etiquettes(ecranDe(groupe)) == etiquettes(attendu); }, 10000, 20);
    const QImage ecran = ecranDe(groupe);
    if (etiquettes(ecran) != etiquettes(attendu)) {
        ecran.save(QDir::temp().filePath("mesures-montre.png"));
        attendu.save(QDir::temp().filePath("mesures-attendu.png"));
    }
    QCOMPARE(etiquettes(ecran), etiquettes(attendu));
}

int main(int argc, char **argv)
{
    oublierEchelleDuBureau();
    // L'écran de 7 pouces du Raspberry Pi : le journal y tient entier dans sa colonne, ses deux
    // flèches et toute la piste de sa barre sous le doigt.
    return executerSurXvfb(argc, argv, "800x480x24", [](int argc, char **argv) {
        TestLecture test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_lecture.moc"
