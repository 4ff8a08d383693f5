#include "console.h"

#include "limites.h"

#include "attente.h"
#include "pseudoterminal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSerialPort>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

QPoint pointDeClic(const QWidget *controle)
{
    // Une case à cocher ou un bouton radio ne réagit que sur sa marque et son texte, pas sur
    // toute sa largeur.
    const auto *bouton = qobject_cast<const QAbstractButton *>(controle);
    if (bouton
        && (qobject_cast<const QCheckBox *>(bouton)
            || qobject_cast<const QRadioButton *>(bouton))) {
        QStyleOptionButton option;
        option.initFrom(bouton);
        option.text = bouton->text();
        const QStyle::SubElement zone = qobject_cast<const QCheckBox *>(bouton)
            ? QStyle::SE_CheckBoxClickRect
            : QStyle::SE_RadioButtonClickRect;
        return bouton->style()->subElementRect(zone, &option, bouton).center();
    }
    // Un curseur saute d'un pas sous un clic hors de sa poignée.
    if (const auto *curseur = qobject_cast<const QSlider *>(controle))
        return poigneeDe(curseur).center();
    return controle->rect().center();
}

bool enVue(const QWidget *controle)
{
    if (!controle->isVisible())
        return false;
    QRect place = controle->rect();
    for (const QWidget *w = controle; !w->isWindow(); w = w->parentWidget()) {
        place.translate(w->pos());
        if (!w->parentWidget()->rect().contains(place))
            return false;
    }
    const QRect global(controle->mapToGlobal(QPoint(0, 0)), controle->size());
    return controle->screen()->geometry().contains(global);
}

QRect poigneeDe(const QSlider *curseur)
{
    QStyleOptionSlider option;
    option.initFrom(curseur);
    option.orientation = curseur->orientation();
    option.minimum = curseur->minimum();
    option.maximum = curseur->maximum();
    option.sliderPosition = curseur->sliderPosition();
    option.sliderValue = curseur->value();
    option.upsideDown = curseur->orientation() == Qt::Horizontal
        ? curseur->invertedAppearance() != (option.direction == Qt::RightToLeft)
        : !curseur->invertedAppearance();
    option.subControls = QStyle::SC_SliderHandle;
    return curseur->style()->subControlRect(
        QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, curseur);
}

void Pilote::cliquer(const char *nom)
{
    // click() acts directly, without a mouse position, and does nothing on a disabled button.
    controle<QAbstractButton>(nom)->click();
}

void Pilote::cliquerSouris(const char *nom)
{
    QAbstractButton *bouton = controle<QAbstractButton>(nom);
    QTest::mouseClick(bouton, Qt::LeftButton, Qt::NoModifier, pointDeClic(bouton));
}

QString Pilote::bouton() const
{
    return controle<QPushButton>("pbConnecterXbee")->text();
}

void oublierEchelleDuBureau()
{
    // Lues une fois, à la création de l'application ; le programme lancé les hérite.
    qunsetenv("QT_FONT_DPI");
    qunsetenv("QT_SCALE_FACTOR");
}

void prendrePoliceDeBureau()
{
    QFont police = QApplication::font();
    police.setPointSize(9);
    QApplication::setFont(police);
}

QString Pilote::courant() const
{
    return controle<QLabel>("lbCourant")->text();
}

QString Pilote::puissance() const
{
    return controle<QLabel>("lbPuissance")->text();
}

void Pilote::choisirPort(const QString &nom)
{
    QComboBox *ports = controle<QComboBox>("cbPorts");
    // The name is appended even if already listed, so the last index is the entry just added.
    ports->addItem(nom);
    ports->setCurrentIndex(ports->count() - 1);
}

void Pilote::appuyer()
{
    cliquer("pbConnecterXbee");
}

bool Pilote::connecter(const QString &nomPort)
{
    choisirPort(nomPort);
    appuyer();
    // Ce qu'un lampadaire écrit aussitôt après l'ouverture passe pour la fin d'une ligne commencée
    // avant et la console le tait : on laisse passer ce moment, comme l'opérateur qui se connecte.
    if (estConnectee())
        laisserTourner(kDebutCoupeMs);
    return estConnectee();
}

bool Pilote::connecter(const PseudoTerminal &lampadaire)
{
    return connecter(lampadaire.nom());
}

int Pilote::nbLiens() const
{
    return mFenetre.findChildren<QSerialPort *>().size();
}

QString Pilote::etat() const
{
    QString commandes, ports;
    // Each digit follows the order of the name array: ports=10 means the first port control is
    // enabled and the second is not.
    for (const char *nom : kCommandes)
        commandes += controle<QWidget>(nom)->isEnabled() ? '1' : '0';
    for (const char *nom : kControlesPort)
        ports += controle<QWidget>(nom)->isEnabled() ? '1' : '0';
    return QString("%1 commandes=%2 ports=%3 liens=%4")
        .arg(bouton(), commandes, ports)
        .arg(nbLiens());
}

QTextDocument *Pilote::document() const
{
    return controle<QTextEdit>("teDebug")->document();
}

bool Pilote::journalAJour() const
{
    // Un bloc que la mise en page n'a pas encore vu n'a aucune ligne, même vide ; un bloc
    // changé depuis garde les lignes de son ancien texte.
    const QTextBlock dernier = document()->lastBlock();
    const QTextLayout *miseEnPage = dernier.layout();
    if (!miseEnPage || miseEnPage->lineCount() == 0)
        return false;
    const QTextLine ligne = miseEnPage->lineAt(miseEnPage->lineCount() - 1);
    // A block's length counts its separator: "abc" has length 4, so the last line must reach
    // position 3.
    return ligne.textStart() + ligne.textLength() >= dernier.length() - 1;
}

bool Pilote::attendreJournalAJour() const
{
    // Un journal qu'on ne voit pas n'a ni lot ni mise en page : il est tel qu'il sera.
    if (!controle<QTextEdit>("teDebug")->isVisible())
        return true;
    return attendreQue([this] { return journalAJour(); });
}

QStringList Pilote::journal() const
{
    QStringList lignes;
    const QTextDocument *document = this->document();
    // An empty document still holds one block, which would otherwise come out as one empty line.
    if (document->isEmpty())
        return lignes;
    for (QTextBlock bloc = document->begin(); bloc.isValid(); bloc = bloc.next())
        lignes.append(bloc.text());
    return lignes;
}

QStringList Pilote::sous(const QString &tete) const
{
    const QStringList lignes = journal();
    QStringList suivantes;
    for (int i = 0; i + 1 < lignes.size(); ++i)
        if (lignes.at(i) == tete)
            suivantes.append(lignes.at(++i));
    return suivantes;
}
