#include "petitecran.h"
#include "ui_mainwindow.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>

#include <cmath>

namespace {

// Place que le bureau prend autour de la fenêtre (barre de titre, bords), inconnue avant
// l'affichage : ce qu'il faut de plus que la fenêtre pour que l'écran la tienne entière.
constexpr int kMargeCadreLargeur = 8;
constexpr int kMargeCadreHauteur = 32;
// Au-dessus de la fenêtre, sous weston : son panneau (32) et son cadre, ombre comprise (59) ;
// le panneau de Raspberry Pi OS fait jusqu'à 36.
constexpr int kMargeBureauInconnu = 36 + 59;
// De chaque côté, sous weston : l'ombre (32) et le bord (7) de son cadre. Une fenêtre plus large
// que l'écran moins ces deux marges est mise contre le bord gauche et sort à droite.
constexpr int kMargeCadreWeston = 2 * (32 + 7);
// Sous le bas de la fenêtre, comme la marge du formulaire sous « Mesures ».
constexpr int kMargeBas = 4;
// En dessous, la partie qui défile ne montrerait même plus un groupe : « Connexion » y entre.
constexpr int kDefilementMin = 120;

// La place qu'un texte du formulaire demande, dans la police de son contrôle. Une taille vide
// pour ce qui n'a rien à montrer.
QSize besoinDe(const QWidget *controle)
{
    const QFontMetrics mesure = controle->fontMetrics();
    const QStyle *style = controle->style();
    const auto largeur = [&mesure](QString texte) {
        // Un blanc final ne se voit pas : il n'est jamais rogné.
        while (texte.endsWith(' '))
            texte.chop(1);
        return mesure.horizontalAdvance(texte);
    };
    if (const auto *etiquette = qobject_cast<const QLabel *>(controle)) {
        if (etiquette->text().isEmpty())
            return QSize();
        return QSize(largeur(etiquette->text()) + 2 * etiquette->margin(), mesure.height());
    }
    if (qobject_cast<const QCheckBox *>(controle) || qobject_cast<const QRadioButton *>(controle))
        return controle->sizeHint();
    if (const auto *bouton = qobject_cast<const QPushButton *>(controle)) {
        const int cadre = 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, bouton);
        const int marge = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, bouton);
        return QSize(largeur(bouton->text()) + marge + cadre, mesure.height() + cadre);
    }
    if (const auto *saisie = qobject_cast<const QLineEdit *>(controle)) {
        // Les marges de texte d'une zone de saisie : 2 pixels de chaque côté, et le curseur.
        const int cadre = saisie->hasFrame()
            ? 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, saisie)
            : 0;
        return QSize(largeur(saisie->displayText()) + cadre + 2 * 2 + 1, mesure.height());
    }
    return QSize();
}

// Combien agrandir le formulaire pour que nul texte n'y soit rogné : 1 à la police pour
// laquelle il a été dessiné.
double agrandissement(const Ui::MainWindow *ui)
{
    double facteur = 1;
    for (const QWidget *controle : ui->centralWidget->findChildren<QWidget *>()) {
        if (ui->calendarWidget->isAncestorOf(controle))
            continue;
        const QSize besoin = besoinDe(controle);
        if (besoin.isEmpty())
            continue;
        // Ce que le parent en laisse voir (« 100% » dépasse de son groupe).
        const QRect visible = controle->geometry() & controle->parentWidget()->rect();
        if (visible.isEmpty())
            continue;
        facteur = qMax(facteur,
            qMax(double(besoin.width()) / visible.width(),
                double(besoin.height()) / visible.height()));
    }
    return facteur;
}

QRect agrandi(const QRect &place, double facteur)
{
    const auto fois = [facteur](int n) { return int(std::lround(n * facteur)); };
    const int gauche = fois(place.left());
    const int haut = fois(place.top());
    // Les bords se multiplient, pas les tailles : deux contrôles qui se touchent se touchent
    // encore.
    return QRect(gauche, haut, fois(place.left() + place.width()) - gauche,
        fois(place.top() + place.height()) - haut);
}

// Tout le formulaire à la même échelle : groupes, contrôles, calendrier et fenêtre.
void agrandir(QMainWindow *fenetre, Ui::MainWindow *ui, double facteur)
{
    for (QWidget *groupe :
        ui->centralWidget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        groupe->setGeometry(agrandi(groupe->geometry(), facteur));
        if (groupe == ui->calendarWidget)
            continue;
        for (QWidget *controle :
            groupe->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            controle->setGeometry(agrandi(controle->geometry(), facteur));
    }
    fenetre->resize(agrandi(fenetre->rect(), facteur).size());
}

// Les groupes donnés, l'un sous l'autre à leur taille, dans une zone qui ne défile que de haut
// en bas.
QScrollArea *zoneQuiDefile(QWidget *formulaire, const QList<QWidget *> &groupes)
{
    auto *defilement = new QScrollArea(formulaire);
    defilement->setObjectName("saDefilement");
    defilement->setFrameShape(QFrame::NoFrame);
    // Hors de l'ordre de tabulation, qui reste celui du formulaire ; la tabulation vers un
    // contrôle caché fait quand même défiler jusqu'à lui.
    defilement->setFocusPolicy(Qt::NoFocus);
    defilement->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *colonne = new QWidget(defilement);
    colonne->setObjectName("colonneDefilante");
    auto *pile = new QVBoxLayout(colonne);
    pile->setContentsMargins(0, 0, 0, 0);
    pile->setSpacing(0);
    for (QWidget *groupe : groupes) {
        groupe->setFixedSize(groupe->size());
        pile->addWidget(groupe);
    }
    colonne->setFixedSize(pile->sizeHint());
    defilement->setWidget(colonne);
    const int barre =
        formulaire->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, defilement);
    defilement->setFixedWidth(colonne->width() + barre);
    return defilement;
}

// Le journal prend la place qui reste ; sa zone de texte suit le cadre du groupe, aux marges du
// formulaire.
void journalExtensible(Ui::MainWindow *ui)
{
    const QRect texte = ui->gridLayoutWidget->geometry();
    // Les marges d'une mise en page s'ajoutent à celles que le style donne au groupe (titre,
    // cadre) : on ne garde que la différence.
    ui->gbDebug->ensurePolished();
    const QMargins style = ui->gbDebug->contentsMargins();
    auto *cadreJournal = new QVBoxLayout(ui->gbDebug);
    cadreJournal->setContentsMargins(texte.x() - style.left(), texte.y() - style.top(),
        ui->gbDebug->width() - texte.right() - 1 - style.right(),
        ui->gbDebug->height() - texte.bottom() - 1 - style.bottom());
    cadreJournal->addWidget(ui->gridLayoutWidget);
    ui->gbDebug->setMinimumHeight(texte.y() + 4 * ui->teDebug->fontMetrics().lineSpacing());
}

QVBoxLayout *pile(const QList<QWidget *> &groupes, QWidget *extensible)
{
    auto *colonne = new QVBoxLayout;
    colonne->setSpacing(0);
    for (QWidget *groupe : groupes) {
        if (groupe == extensible) {
            colonne->addWidget(groupe, 1);
        } else {
            groupe->setFixedSize(groupe->size());
            colonne->addWidget(groupe);
        }
    }
    return colonne;
}

// Ouvert, le calendrier couvre le haut du journal, dont les dernières lignes restent en vue. Plus
// large que le journal, il déborde sur la colonne des contrôles : il s'ouvre alors du côté où le
// bouton qui le referme n'est pas.
class CalendrierSurJournal : public QObject
{
public:
    // Les contrôles et non le formulaire : la fenêtre détruit le formulaire avant ses enfants,
    // dont les derniers événements passent encore par ici.
    explicit CalendrierSurJournal(Ui::MainWindow *ui)
        : QObject(ui->gbDebug), mJournal(ui->gbDebug), mCalendrier(ui->calendarWidget),
          mBouton(ui->pbCalendar), mFormulaire(ui->centralWidget)
    {
        ui->gbDebug->installEventFilter(this);
        ui->calendarWidget->installEventFilter(this);
        ui->calendarWidget->raise();
    }

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override
    {
        const QEvent::Type type = evenement->type();
        if ((objet == mJournal && (type == QEvent::Move || type == QEvent::Resize))
            || (objet == mCalendrier && type == QEvent::Show))
            placer(type == QEvent::Show);
        return false;
    }

private:
    void placer(bool ouverture)
    {
        const QRect journal = mJournal->geometry();
        QWidget *calendrier = mCalendrier;
        const QSize voulue = calendrier->sizeHint();
        const QSize minimum = calendrier->minimumSizeHint();
        const int largeur = qMax(qMin(voulue.width(), journal.width()), minimum.width());
        int hauteur = voulue.height();
        int haut = journal.y();
        if (largeur > journal.width()) {
            // Le bouton monte en haut de la colonne qui défile, pour laisser au calendrier toute
            // la place au-dessous.
            auto *defilement = mFormulaire->findChild<QScrollArea *>("saDefilement");
            if (ouverture && defilement && defilement->widget()->isAncestorOf(mBouton)) {
                QScrollBar *barre = defilement->verticalScrollBar();
                barre->setValue(
                    barre->value() + mBouton->mapTo(defilement->viewport(), QPoint(0, 0)).y());
            }
            // Au-dessus ou au-dessous du bouton, du côté où il y a le plus de place.
            const QRect bouton(mBouton->mapTo(mFormulaire, QPoint(0, 0)), mBouton->size());
            const int dessus = bouton.top() - journal.top();
            // Jusqu'au bas de la fenêtre, marge comprise.
            const int bas = mFormulaire->height();
            const int dessous = bas - 1 - bouton.bottom();
            hauteur = qMax(qMin(hauteur, qMax(dessus, dessous)), minimum.height());
            haut = dessous >= dessus ? bouton.bottom() + 1 : bouton.top() - hauteur;
            haut = qBound(journal.top(), haut, bas - hauteur);
        }
        calendrier->setGeometry(
            qMin(journal.x(), journal.right() + 1 - largeur), haut, largeur, hauteur);
    }

    QWidget *mJournal;
    QWidget *mCalendrier;
    QWidget *mBouton;
    QWidget *mFormulaire;
};

// Assez large pour les deux colonnes du formulaire : à gauche « Lampadaires », ce qui défile
// (actions, horloge) puis « Mesures » ; à droite « Connexion », « Mode » et le journal, qui prend
// la hauteur qui reste.
void disposerEnDeuxColonnes(Ui::MainWindow *ui)
{
    QWidget *formulaire = ui->centralWidget;
    const int gauche = ui->gbAdresse->x();
    const int ecart = ui->gbDebug->x() - ui->gbAdresse->geometry().right() - 1;
    QScrollArea *defilement = zoneQuiDefile(formulaire, { ui->gbActions, ui->gbRTC });
    journalExtensible(ui);
    ui->gbDebug->setFixedWidth(ui->gbDebug->width());
    QVBoxLayout *colonneGauche = pile({ ui->gbAdresse, defilement, ui->gbMesures }, defilement);
    QVBoxLayout *colonneDroite =
        pile({ ui->gbConnexionXbee, ui->groupBox, ui->gbDebug }, ui->gbDebug);
    auto *colonnes = new QHBoxLayout(formulaire);
    colonnes->setContentsMargins(gauche, 0, gauche, kMargeBas);
    colonnes->setSpacing(ecart);
    colonnes->addLayout(colonneGauche);
    colonnes->addLayout(colonneDroite);
    new CalendrierSurJournal(ui);
}

// Trop étroit pour deux colonnes : tous les contrôles dans une colonne, le journal à sa droite
// sur toute la hauteur. « Connexion », « Lampadaires » et « Mesures » restent en vue ; si la
// hauteur n'y suffit pas, « Connexion » défile avec les actions, l'horloge et le mode.
void disposerEnUneColonne(Ui::MainWindow *ui, bool connexionDefile)
{
    QWidget *formulaire = ui->centralWidget;
    const int gauche = ui->gbAdresse->x();
    const int ecart = ui->gbDebug->x() - ui->gbAdresse->geometry().right() - 1;
    QList<QWidget *> defilants { ui->gbActions, ui->gbRTC, ui->groupBox };
    QList<QWidget *> fixes { ui->gbAdresse };
    if (connexionDefile)
        defilants.prepend(ui->gbConnexionXbee);
    else
        fixes.prepend(ui->gbConnexionXbee);
    QScrollArea *defilement = zoneQuiDefile(formulaire, defilants);
    journalExtensible(ui);
    ui->gbDebug->setMinimumWidth(0);
    QVBoxLayout *colonneGauche =
        pile(fixes + QList<QWidget *> { defilement, ui->gbMesures }, defilement);
    auto *colonnes = new QHBoxLayout(formulaire);
    colonnes->setContentsMargins(gauche, 0, gauche, kMargeBas);
    colonnes->setSpacing(ecart);
    colonnes->addLayout(colonneGauche);
    colonnes->addWidget(ui->gbDebug, 1);
    new CalendrierSurJournal(ui);
}

// Le cadre du bureau n'est connu qu'une fois la fenêtre montrée : elle prend alors la place que
// la zone de travail lui laisse, cadre compris, et toute la hauteur de l'écran sans bureau. Un
// bureau qui ne dit pas où est son panneau (weston) pose la fenêtre lui-même : elle garde sa
// taille.
class AjustementAuCadre : public QObject
{
public:
    AjustementAuCadre(QMainWindow *fenetre, bool pleineLargeur)
        : QObject(fenetre), mFenetre(fenetre), mPleineLargeur(pleineLargeur)
    {
        fenetre->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override
    {
        if (objet == mFenetre && evenement->type() == QEvent::Show && mFenetre->windowHandle()) {
            mFenetre->windowHandle()->installEventFilter(this);
        } else if (objet == mFenetre->windowHandle() && evenement->type() == QEvent::Expose
            && mFenetre->windowHandle()->isExposed()) {
            mFenetre->windowHandle()->removeEventFilter(this);
            mFenetre->removeEventFilter(this);
            ajuster();
        }
        return false;
    }

private:
    void ajuster()
    {
        const QScreen *ecran = mFenetre->screen();
        const QRect zone = ecran->availableGeometry();
        const QMargins cadre = mFenetre->windowHandle()->frameMargins();
        // Xwayland ne publie pas de zone de travail, et son compositeur ajoute son cadre sans que
        // Qt le voie : la fenêtre garde la place d'un panneau et d'une barre de titre.
        const bool xwayland = ecran->name().startsWith("XWAYLAND");
        if (zone == ecran->geometry() && (!cadre.isNull() || xwayland))
            return;
        const int largeurMax = zone.width() - cadre.left() - cadre.right();
        // À une échelle fractionnaire, la zone en pixels logiques est arrondie : un pixel de
        // moins pour ne pas en sortir.
        const qreal echelle = mFenetre->devicePixelRatioF();
        const int arrondi = echelle == std::floor(echelle) ? 0 : 1;
        const QSize taille(
            (mPleineLargeur ? largeurMax : qMin(mFenetre->width(), largeurMax)) - arrondi,
            zone.height() - cadre.top() - cadre.bottom() - arrondi);
        mFenetre->resize(taille);
        const QRect place = mFenetre->frameGeometry();
        const QSize tailleCadre = taille.grownBy(cadre);
        const QPoint coin(qBound(zone.left(), place.left(), zone.right() + 1 - tailleCadre.width()),
            qBound(zone.top(), place.top(), zone.bottom() + 1 - tailleCadre.height()));
        if (coin != place.topLeft())
            mFenetre->move(coin);
    }

    QMainWindow *mFenetre;
    bool mPleineLargeur;
};

} // namespace

void ajusterAEcran(QMainWindow *fenetre, Ui::MainWindow *ui)
{
    const double facteur = agrandissement(ui);
    if (facteur > 1)
        agrandir(fenetre, ui, facteur);
    const QScreen *ecran = fenetre->screen();
    if (!ecran)
        return;
    const QRect disponible = ecran->availableGeometry();
    if (disponible.width() >= fenetre->width() + kMargeCadreLargeur
        && disponible.height() >= fenetre->height() + kMargeCadreHauteur)
        return;
    // Écran trop petit (l'écran 7 pouces du Raspberry Pi fait 800 x 480) : la fenêtre prend la
    // place que l'écran lui laisse, et ce qui n'y tient pas défile. Sans zone de travail connue
    // (Xwayland n'en publie pas), le panneau et le cadre du bureau prennent encore leur place
    // jusqu'à ce que la fenêtre soit montrée.
    const bool zoneConnue = disponible != ecran->geometry();
    const int hauteurMax =
        disponible.height() - (zoneConnue ? kMargeCadreHauteur : kMargeBureauInconnu);
    const bool xwayland = ecran->name().startsWith("XWAYLAND");
    const int largeurMax = disponible.width() - (xwayland ? kMargeCadreWeston : kMargeCadreLargeur);
    const int barre = fenetre->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (fenetre->width() + barre <= largeurMax) {
        disposerEnDeuxColonnes(ui);
        fenetre->resize(fenetre->width() + barre, hauteurMax);
        new AjustementAuCadre(fenetre, false);
        return;
    }
    const int fixes = fenetre->menuBar()->sizeHint().height() + ui->gbConnexionXbee->height()
        + ui->gbAdresse->height() + ui->gbMesures->height() + kMargeBas;
    // Sans zone de travail, la fenêtre prendra peut-être tout l'écran une fois montrée : la
    // hauteur qu'un bureau laisse d'ordinaire en décide.
    disposerEnUneColonne(ui, disponible.height() - kMargeCadreHauteur - fixes < kDefilementMin);
    fenetre->resize(largeurMax, hauteurMax);
    new AjustementAuCadre(fenetre, true);
}
