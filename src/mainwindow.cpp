#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "barreopaque.h"
#include "cadence.h"
#include "limites.h"
#include "lotjournal.h"
#include "petitecran.h"
#include "voilien.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QFont>
#include <QIntValidator>
#include <QList>
#include <QLocale>
#include <QMenuBar>
#include <QMetaObject>
#include <QPalette>
#include <QPointer>
#include <QRegExp>
#include <QRegExpValidator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSerialPortInfo>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTime>

// Le compte de l'horloge est un entier de 32 bits ; 0xFFFFFFFF marque une date invalide.
constexpr qint64 kHorlogeMax = 4294967294LL;
// Place que le bureau prend autour de la fenêtre (barre de titre, bords), inconnue avant
// l'affichage : ce qu'il faut de plus que la fenêtre pour que l'écran la tienne entière.
constexpr int kMargeCadreLargeur = 8;
constexpr int kMargeCadreHauteur = 32;
// Au-dessus de la fenêtre, sous weston : son panneau (32) et son cadre, ombre comprise (59) ;
// le panneau de Raspberry Pi OS fait jusqu'à 36.
constexpr int kMargeBureauInconnu = 36 + 59;

// Le sens d'un paragraphe par la règle de QTextBlock::textDirection : son premier caractère
// fort, de gauche à droite s'il n'en a pas.
static Qt::LayoutDirection sensDuTexte(const QStringRef &texte)
{
    const QVector<uint> points = texte.toUcs4();
    for (const uint point : points) {
        switch (QChar::direction(point)) {
        case QChar::DirL:
            return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL:
            return Qt::RightToLeft;
        default:
            break;
        }
    }
    return Qt::LeftToRight;
}

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::MainWindow), mAmpere(0), mWatt(0), mXbee(nullptr),
      mAdresse("1"), mOuvertureEnCours(false), mCadence(nullptr), mLot(nullptr)
{
    ui->setupUi(this);

    QPalette palette = ui->teDebug->palette();
    palette.setBrush(QPalette::Base, QBrush(QColor(240, 240, 255), Qt::SolidPattern));
    ui->teDebug->setPalette(palette);
    rendreOpaqueSiPossible(ui->teDebug->verticalScrollBar());
    // Ce que la console écrit au journal est un relevé : Ctrl+Z ne doit pas l'effacer. Ce que
    // l'opérateur y tape entre comme avant, sans annulation non plus.
    ui->teDebug->setUndoRedoEnabled(false);
    mCadence = new Cadence(this, kIntervallePeintureMs);
    mLot = new LotJournal(ui->teDebug);
    mCadence->avantPeinture([this] { mLot->fermer(); });

    // Le calendrier parle français comme le reste de la fenêtre, quelle que soit la langue du
    // système (en_GB par défaut sur Raspberry Pi OS).
    ui->calendarWidget->setLocale(QLocale(QLocale::French, QLocale::France));
    ui->calendarWidget->setFirstDayOfWeek(Qt::Monday);
    // Sans « Source Code Pro », fontconfig donnerait une police proportionnelle et les trames ne
    // s'aligneraient plus : l'indice fait choisir la police à chasse fixe du bureau.
    QFont police = ui->teDebug->font();
    police.setStyleHint(QFont::Monospace);
    ui->teDebug->setFont(police);

    ui->calendarWidget->hide();
    ui->leHeure->setText(QTime::currentTime().toString("hh:mm:ss"));
    ui->leDate->setText(QDate::currentDate().toString("yyyy-MM-dd"));
    ui->cbPorts->clear();
    ui->cbPorts->addItems(listerPorts());

    QIntValidator *valideurOffset = new QIntValidator(this);
    valideurOffset->setRange(10, 120);
    ui->leOffset->setValidator(valideurOffset);

    const QRegExp motifHeure(
        "(([0-1][0-9])|([2][0-3])):([0-5][0-9]):([0-5][0-9])", Qt::CaseSensitive, QRegExp::RegExp);
    ui->leHeure->setValidator(new QRegExpValidator(motifHeure, this));
    ui->leHeure->setInputMask("00:00:00");

    ajusterAEcran();
}

MainWindow::~MainWindow()
{
    delete ui;
    libererLien();
}

void MainWindow::ajusterAEcran()
{
    const QScreen *ecran = screen();
    if (!ecran)
        return;
    const QRect disponible = ecran->availableGeometry();
    const QSize cadre(kMargeCadreLargeur, kMargeCadreHauteur);
    if (disponible.width() >= width() + cadre.width()
        && disponible.height() >= height() + cadre.height())
        return;
    // Écran trop petit (l'écran 7 pouces du Raspberry Pi fait 800 x 480) : la fenêtre prend la
    // place que l'écran lui laisse, et ce qui n'y tient pas défile. Sans zone de travail connue
    // (Xwayland n'en publie pas), le panneau et le cadre du bureau prennent encore leur place.
    const bool zoneConnue = disponible != ecran->geometry();
    const int hauteurMax =
        disponible.height() - (zoneConnue ? cadre.height() : kMargeBureauInconnu);
    const int largeurMax = disponible.width() - cadre.width();
    const int barre = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    QScrollArea *defilement = nullptr;
    if (width() + barre <= largeurMax) {
        defilement = disposerEnColonnes(this, ui);
        resize(width() + barre, hauteurMax);
    } else {
        // Trop étroit même pour les deux colonnes : le formulaire entier défile, tel quel, sous
        // la barre de menus, comme la fenêtre le lui donnerait (le formulaire la place à 26).
        const QSize taille(width(), height() - menuBar()->geometry().height());
        QWidget *formulaire = takeCentralWidget();
        formulaire->setFixedSize(taille);
        defilement = new QScrollArea(this);
        defilement->setObjectName("saDefilement");
        defilement->setFrameShape(QFrame::NoFrame);
        defilement->setWidget(formulaire);
        setCentralWidget(defilement);
        // Une seule barre si une seule dimension manque.
        resize(qMin(width() + (height() > hauteurMax ? barre : 0), largeurMax),
            qMin(height() + (width() > largeurMax ? barre : 0), hauteurMax));
    }
    new RouletteFormulaire(defilement);
    move(disponible.topLeft());
}

void MainWindow::on_pbCalendar_clicked()
{
    if (!ui->calendarWidget->isVisible()) {
        ui->calendarWidget->show();
    } else {
        ui->calendarWidget->hide();
        ui->leDate->setText(ui->calendarWidget->selectedDate().toString("yyyy-MM-dd"));
    }
}

void MainWindow::on_pbRaffraichirMesures_clicked()
{
    mData = "0";
    mOrdre = "AMP";
    envoyerCommande();
}

void MainWindow::on_pbConnecterXbee_clicked()
{
    if (ui->pbConnecterXbee->text() != "Connecter") {
        deconnecter();
        return;
    }

    const QString chemin = "/dev/" + ui->cbPorts->currentText();
    libererLien();
    mXbee = new Voilien(this, chemin);
    connect(mXbee, SIGNAL(sigErreur(QSerialPort::SerialPortError)), this,
        SLOT(on_erreur(QSerialPort::SerialPortError)));
    connect(mXbee, SIGNAL(sigData(QByteArray)), this, SLOT(on_recevoirDataDuPeriph(QByteArray)));
    mXbee->quandLigneIgnoree([this] {
        journaliser(horodatage()
            + QString("Ligne reçue de plus de %1 octets ignorée (bruit radio ?)")
                  .arg(kTailleLigneMax));
    });
    // Un adaptateur qui ne suit plus n'est pas un adaptateur retiré : la connexion reste, et les
    // trames notées « Transmis : » partiront dans l'ordre quand la ligne se videra.
    mXbee->quandLignePleine([this] {
        journaliser(horodatage()
            + QString("Ligne saturée sur le port %1 : plus de %2 octets attendent de partir, "
                      "ils partiront dans l'ordre")
                  .arg(ui->cbPorts->currentText())
                  .arg(kAttenteEcritureMax));
    });
    mXbee->initialiser(QSerialPort::Baud9600, QSerialPort::Data8, QSerialPort::NoParity,
        QSerialPort::OneStop, QSerialPort::NoFlowControl);

    // Qt rapporte NoError au début de toute ouverture, même de celle qui échoue : la ligne
    // « est ouvert » attend que le port le soit vraiment.
    mOuvertureEnCours = true;
    const int ouvert = mXbee->ouvrirPort();
    mOuvertureEnCours = false;
    if (ouvert) {
        on_erreur(QSerialPort::NoError);
        ui->pbConnecterXbee->setText("Déconnecter");
        qDebug() << "Port ouvert";
        for (QWidget *commande : commandes())
            commande->setEnabled(true);
        ui->cbPorts->setEnabled(false);
        ui->pbRaffraichirListePorts->setEnabled(false);
    } else {
        qDebug() << "Le Port n'est pas ouvert !";
        // « Rafraichir » est déjà désactivé hors connexion : on n'y touche pas.
        for (QWidget *commande : commandes().mid(1))
            commande->setEnabled(false);
        ui->cbPorts->setEnabled(true);
        ui->pbRaffraichirListePorts->setEnabled(true);
        // Un lien qui n'a pas pu s'ouvrir ne sert plus : on le rend tout de suite.
        libererLien();
    }
}

void MainWindow::on_erreur(QSerialPort::SerialPortError err)
{
    if (err == QSerialPort::NoError && mOuvertureEnCours)
        return;
    const QString horodatee = horodatage();
    const QString nom = ui->cbPorts->currentText();
    qDebug() << "Serial Port : " << err;

    QString message;
    switch (err) {
    case QSerialPort::NoError:
        message = "Le port " + nom + " est ouvert";
        break;
    case QSerialPort::DeviceNotFoundError:
        message = "Le port " + nom + " n'est pas présent sur le système";
        break;
    case QSerialPort::PermissionError:
        message = "Permissions d'accéder au port " + nom + " non accordées";
        break;
    case QSerialPort::OpenError:
        message = "Errur lors de l'ouvertur du port " + nom;
        break;
    case QSerialPort::WriteError:
        message = "Impossible d'écrire sur le port " + nom;
        break;
    case QSerialPort::ReadError:
        message = "Impossible de lire le port " + nom;
        break;
    case QSerialPort::ResourceError:
        message = "Le port " + nom + " est indisponible. Il a été retiré du système";
        break;
    case QSerialPort::NotOpenError:
        message = "Le port " + nom + " est ouvert mais l'opération ne peut être exécutée";
        break;
    default:
        message = "Erreur voie série !";
        break;
    }
    journaliser(horodatee + message);

    // Un adaptateur retiré répète son erreur sans fin tant que le port reste ouvert, et Qt
    // retente sans fin une écriture refusée (ENODEV avant le raccrochage, EINVAL…) : on la
    // note une fois, puis on se déconnecte hors du signal du port, qui ne survivrait pas à la
    // destruction de son émetteur.
    const bool appareilPerdu = err == QSerialPort::ResourceError || err == QSerialPort::ReadError
        || err == QSerialPort::WriteError;
    if (appareilPerdu && mXbee && ui->pbConnecterXbee->text() != "Connecter") {
        disconnect(mXbee, nullptr, this, nullptr);
        const QPointer<Voilien> lien(mXbee);
        QMetaObject::invokeMethod(
            this,
            [this, lien] {
                if (lien && lien == mXbee)
                    deconnecter();
            },
            Qt::QueuedConnection);
    }
}

void MainWindow::on_recevoirDataDuPeriph(QByteArray txt)
{
    qDebug() << txt;
    // Un bloc peut réunir plusieurs réponses, par exemple celle du relais et la mesure qui suit.
    // Toutes ses lignes de journal partent ensemble : le document ne se remet en page qu'une
    // fois par bloc, et cette mise en page coûte autant qu'une ligne entière.
    QList<QByteArray> lignes;
    QString journal;
    int debut = 0;
    do {
        const int finLigne = txt.indexOf('\n', debut);
        const int longueur = finLigne < 0 ? txt.size() - debut : finLigne + 1 - debut;
        const QByteArray ligne = txt.mid(debut, longueur);
        const int nul = ligne.indexOf('\0');
        if (!journal.isEmpty())
            journal += QChar(QChar::ParagraphSeparator);
        journal += QStringLiteral("Reçu :") + QChar(QChar::ParagraphSeparator)
            + QString::fromUtf8(nul < 0 ? ligne : ligne.left(nul)).remove('\n');
        lignes.append(ligne);
        debut += longueur;
    } while (debut < txt.size());
    journaliser(journal);
    for (const QByteArray &ligne : qAsConst(lignes))
        traiterLigne(ligne);
}

void MainWindow::traiterLigne(const QByteArray &ligne)
{
    const QList<QByteArray> trame = ligne.split(';');
    if (trame.size() < 3)
        return;
    qDebug() << "Adresse : " << trame.at(0);
    qDebug() << "Ordre : " << trame.at(1);
    qDebug() << "Data : " << trame.at(2);

    if (trame.at(1) == "AMP") {
        mAmpere = trame.at(2).toFloat();
        // En 32 bits : 9.5 mA doit donner 2.18 W, pas 2.19 W.
        const float produit = mAmpere * 230.0f;
        mWatt = produit / 1000.0f;
        ui->lbCourant->setText(QString::number(double(mAmpere), 'f', 2) + " mA");
        ui->lbPuissance->setText(QString::number(double(mWatt), 'f', 2) + " W");
        mCadence->signalerChangement();
    }
}

void MainWindow::on_cbRelais_stateChanged(int arg1)
{
    mOrdre = "REL";
    mData = arg1 != 0 ? "ON" : "OFF";
    envoyerCommande();
    on_pbRaffraichirMesures_clicked();
}

void MainWindow::on_sbAdresse_valueChanged(int arg1)
{
    if (ui->cbDiffusion->checkState() != Qt::Unchecked)
        mAdresse = "0";
    else
        mAdresse.setNum(arg1);
}

void MainWindow::on_cbDiffusion_stateChanged(int arg1)
{
    qDebug() << "Diffusion : " << arg1;
    if (arg1 != 0)
        mAdresse = "0";
    else
        mAdresse.setNum(ui->sbAdresse->value());
}

void MainWindow::on_pbDimmer_clicked()
{
    mOrdre = "DIM";
    mData.setNum(ui->slDimmer->value());
    envoyerCommande();
    on_pbRaffraichirMesures_clicked();
}

void MainWindow::on_rbAutomatique_toggled(bool checked)
{
    mData = checked ? "AUTO" : "MANUAL";
    mOrdre = "MOD";
    envoyerCommande();
}

void MainWindow::on_pbHorloge_clicked()
{
    mOrdre = "RTC";
    const QString stDate = ui->leDate->text() + "T" + ui->leHeure->text();
    qDebug() << stDate;
    QDateTime laDate = QDateTime::fromString(stDate, Qt::ISODate);
    // L'heure saisie est prise telle quelle, sans décalage du fuseau de la machine.
    laDate.setOffsetFromUtc(0);
    qDebug() << laDate.toString(Qt::TextDate);

    const qint64 secondes = laDate.isValid() ? laDate.toSecsSinceEpoch() : -1;
    if (secondes < 0 || secondes > kHorlogeMax) {
        journaliser(horodatage() + "Date ou heure invalide : " + stDate);
        return;
    }
    const uint timestamp = static_cast<uint>(secondes);
    qDebug() << timestamp;
    mData.setNum(timestamp);
    envoyerCommande();
}

void MainWindow::on_pbOffset_clicked()
{
    mOrdre = "OFS";
    // Le valideur laisse passer « +30 » ou « 0099 », et 121 à 999 comme saisies en cours : le
    // lampadaire reçoit le nombre en base 10, sans signe ni zéro de tête, ramené entre 10 et
    // 120, et le champ montre ce qui est parti.
    const int offset = qBound(10, ui->leOffset->text().toInt(), 120);
    ui->leOffset->setText(QString::number(offset));
    mData = ui->leOffset->text().toUtf8();
    envoyerCommande();
}

void MainWindow::on_pbMax_clicked()
{
    mOrdre = "MAX";
    mData.setNum(ui->slMax->value());
    envoyerCommande();
}

void MainWindow::on_cbEST_stateChanged(int arg1)
{
    mOrdre = "EST";
    mData = arg1 == 0 ? "False" : "True";
    envoyerCommande();
}

void MainWindow::on_pbHeure_clicked()
{
    ui->leHeure->setText(QTime::currentTime().toString("hh:mm:ss"));
}

void MainWindow::on_pbRaffraichirListePorts_clicked()
{
    ui->cbPorts->clear();
    ui->cbPorts->addItems(listerPorts());
}

unsigned char MainWindow::calculChecksum(QByteArray trame)
{
    unsigned char checksum = 0;
    for (const char octet : trame)
        checksum ^= static_cast<unsigned char>(octet);
    qDebug() << "Checksum = " << static_cast<char>(checksum);
    return checksum;
}

int MainWindow::envoyerCommande()
{
    QByteArray trame;
    trame.append(mAdresse).append(';').append(mOrdre).append(';').append(mData).append(';');
    const unsigned char checksum = calculChecksum(trame);
    trame.append(QByteArray::number(checksum, 16));
    trame.append('\n');

    if (!mXbee)
        return 0;
    const unsigned char nbEcrits =
        static_cast<unsigned char>(mXbee->ecrire(trame.constData(), trame.size()));
    if (nbEcrits != trame.size())
        return 0;

    qDebug() << "Data transmisent : " << trame;
    // L'écho et sa trame en une seule modification : l'avis d'un retrait ne peut tomber entre eux.
    journaliser(QStringLiteral("Transmis :") + QChar(QChar::ParagraphSeparator)
        + QString::fromUtf8(trame).remove('\n'));
    return 1;
}

QStringList MainWindow::listerPorts()
{
    QStringList noms;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : ports)
        noms.append(port.portName());
    return noms;
}

void MainWindow::deconnecter()
{
    ui->pbConnecterXbee->setText("Connecter");
    for (QWidget *commande : commandes())
        commande->setEnabled(false);
    ui->cbPorts->setEnabled(true);
    ui->pbRaffraichirListePorts->setEnabled(true);
    // Ce que la ligne n'avait pas encore pris ne partira plus : l'opérateur doit le savoir.
    if (mXbee && mXbee->enAttente() > 0)
        journaliser(horodatage()
            + QString("%1 octets qui attendaient de partir sur le port %2 sont abandonnés")
                  .arg(mXbee->enAttente())
                  .arg(ui->cbPorts->currentText()));
    // Le port est encore ouvert : ce que sa fermeture aurait à signaler va au journal.
    delete mXbee;
    mXbee = nullptr;
    journaliser(horodatage() + "Le port " + ui->cbPorts->currentText() + " est fermé");
}

QList<QWidget *> MainWindow::commandes() const
{
    // Dans l'ordre où la connexion les active.
    return { ui->pbRaffraichirMesures, ui->pbDimmer, ui->cbRelais, ui->pbHorloge, ui->rbAutomatique,
        ui->rbManuel, ui->pbOffset, ui->pbMax, ui->cbEST };
}

void MainWindow::libererLien()
{
    if (!mXbee)
        return;
    // Un port jamais ouvert se plaint qu'on le ferme : le journal ne doit pas l'entendre.
    disconnect(mXbee, nullptr, this, nullptr);
    delete mXbee;
    mXbee = nullptr;
}

void MainWindow::journaliser(const QString &ligne)
{
    // Comme QTextEdit::append, mais en texte brut : une réponse de lampadaire ne doit jamais
    // être lue comme du HTML. `ligne` peut en tenir plusieurs, séparées par
    // QChar::ParagraphSeparator (pas '\n' : un '\r' reçu juste avant s'y fondrait) ; elles
    // entrent en une seule modification du document, sans la mise en forme qu'un collage de
    // l'opérateur aurait laissée en fin de texte.
    // Le journal suit la fin quand sa vue la montre, où que soit le curseur : l'opérateur qui
    // a remonté, par la molette, la barre ou le doigt, garde les mêmes lignes sous les yeux.
    QTextDocument *document = ui->teDebug->document();
    const bool enBas = mLot->ouvrir();
    QTextCursor fin(document);
    fin.beginEditBlock();
    fin.movePosition(QTextCursor::End);
    bool premier = document->isEmpty();
    for (const QStringRef &paragraphe : ligne.splitRef(QChar::ParagraphSeparator)) {
        // Le sens du bloc, que Qt déduirait de son texte, est posé une fois ici : sinon la
        // mise en page le recherche dans chacun des blocs qu'elle replace à chaque ajout.
        QTextBlockFormat format;
        format.setLayoutDirection(sensDuTexte(paragraphe));
        if (premier)
            fin.setBlockFormat(format);
        else
            fin.insertBlock(format, QTextCharFormat());
        premier = false;
        // Les glyphes que la mise en page calcule restent pour la peinture qui suit, au lieu
        // d'être recalculés pour elle.
        fin.block().layout()->setCacheEnabled(true);
        fin.insertText(paragraphe.toString(), QTextCharFormat());
    }
    fin.endEditBlock();
    // Un lot ne fait rien peindre de lui-même : chaque ligne qui y entre demande la peinture,
    // et la cadence revoit à chaque fois si l'intervalle depuis la précédente est écoulé. Sans
    // lot, le document la demande.
    if (mLot->estOuvert())
        mCadence->demanderPeinture();
    else
        mCadence->signalerChangement();
    if (document->blockCount() > kLignesJournalMax) {
        // Retirer demande de savoir où sont les lignes : le lot se ferme d'abord.
        mLot->fermer();
        retirerLignesAnciennes(enBas);
    }
}

void MainWindow::retirerLignesAnciennes(bool enBas)
{
    QTextDocument *document = ui->teDebug->document();
    // Un dixième d'un coup ; plus seulement si un bloc reçu en apportait davantage, avis compris.
    const int nb = qMax(kLignesJournalRetirees, document->blockCount() + 1 - kLignesJournalMax);
    const QTextBlock premierGarde = document->findBlockByNumber(nb);
    QScrollBar *defilement = ui->teDebug->verticalScrollBar();
    // Hauteur de ce qui part : l'opérateur qui lit plus haut garde les mêmes lignes sous les yeux.
    // La marge du document reste en haut : seule compte la distance du premier bloc au premier
    // gardé.
    const QAbstractTextDocumentLayout *miseEnPage = document->documentLayout();
    const int hauteur = enBas ? 0
                              : qRound(miseEnPage->blockBoundingRect(premierGarde).top()
                                  - miseEnPage->blockBoundingRect(document->begin()).top());
    const int position = defilement->value();

    QTextCursor debut(document);
    debut.beginEditBlock();
    debut.setPosition(premierGarde.position(), QTextCursor::KeepAnchor);
    debut.removeSelectedText();
    debut.endEditBlock();
    if (!enBas)
        defilement->setValue(qMax(0, position - hauteur));

    journaliser(horodatage()
        + QString("Journal plein : les %1 lignes les plus anciennes ont été retirées").arg(nb));
}

QString MainWindow::horodatage()
{
    return QDate::currentDate().toString("dd/MM/yyyy") + " "
        + QTime::currentTime().toString("hh:mm:ss") + " : ";
}
