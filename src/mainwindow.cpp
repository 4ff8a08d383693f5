#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "barreopaque.h"
#include "cadence.h"
#include "journal.h"
#include "limites.h"
#include "petitecran.h"
#include "roulette.h"
#include "voilien.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QEvent>
#include <QFont>
#include <QIntValidator>
#include <QList>
#include <QLocale>
#include <QMetaObject>
#include <QPalette>
#include <QPointer>
#include <QRegExp>
#include <QRegExpValidator>
#include <QScrollBar>
#include <QSpinBox>
#include <QSerialPortInfo>
#include <QTime>

#include <functional>

// Le compte de l'horloge est un entier de 32 bits ; 0xFFFFFFFF marque une date invalide.
constexpr qint64 kHorlogeMax = 4294967294LL;

namespace {

// Voit la perte du focus d'un contrôle avant le contrôle lui-même : à la perte du focus, une boîte
// numérique remet l'ancienne valeur sans valueChanged, et la saisie que l'opérateur voyait n'est
// plus lisible qu'ici.
class AvantPerteDuFocus : public QObject
{
public:
    AvantPerteDuFocus(QWidget *controle, std::function<void()> action)
        : QObject(controle), mAction(std::move(action))
    {
        controle->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *evenement) override
    {
        if (evenement->type() == QEvent::FocusOut)
            mAction();
        return false;
    }

private:
    std::function<void()> mAction;
};

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::MainWindow), mAmpere(0), mWatt(0), mXbee(nullptr),
      mAdresse("1"), mOuvertureEnCours(false), mCadence(nullptr), mJournal(nullptr),
      mDateChoisie(false), mAdresseInachevee(false), mGardeAdresse(nullptr)
{
    ui->setupUi(this);

    QPalette palette = ui->teDebug->palette();
    palette.setBrush(QPalette::Base, QBrush(QColor(240, 240, 255), Qt::SolidPattern));
    ui->teDebug->setPalette(palette);
    rendreOpaqueSiPossible(ui->teDebug->verticalScrollBar());
    // Tab passe au contrôle suivant au lieu d'écrire une tabulation dans le relevé.
    ui->teDebug->setTabChangesFocus(true);
    mCadence = new Cadence(this, kIntervallePeintureMs);
    mJournal = new Journal(ui->teDebug, mCadence);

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
    // Une seule lecture de l'horloge : à minuit, la date et l'heure pourraient se contredire.
    const QDateTime maintenant = QDateTime::currentDateTime();
    ui->leHeure->setText(maintenant.time().toString("hh:mm:ss"));
    ui->leDate->setText(maintenant.date().toString("yyyy-MM-dd"));
    connect(ui->leDate, &QLineEdit::textEdited, this, [this] { mDateChoisie = true; });
    QSpinBox *adresse = ui->sbAdresse;
    mGardeAdresse = new AvantPerteDuFocus(adresse, [this, adresse] {
        if (!adresse->hasAcceptableInput())
            mAdresseInachevee = true;
    });
    ui->cbPorts->clear();
    ui->cbPorts->addItems(listerPorts());

    QIntValidator *valideurOffset = new QIntValidator(this);
    valideurOffset->setRange(10, 120);
    ui->leOffset->setValidator(valideurOffset);

    const QRegExp motifHeure(
        "(([0-1][0-9])|([2][0-3])):([0-5][0-9]):([0-5][0-9])", Qt::CaseSensitive, QRegExp::RegExp);
    ui->leHeure->setValidator(new QRegExpValidator(motifHeure, this));
    ui->leHeure->setInputMask("00:00:00");

    ajusterAEcran(this, ui);
    installerRoulette(this);
}

MainWindow::~MainWindow()
{
    // Détruits, le formulaire et ses contrôles perdent encore le focus : plus rien à garder.
    delete mGardeAdresse;
    delete ui;
    libererLien();
}

void MainWindow::on_pbCalendar_clicked()
{
    if (!ui->calendarWidget->isVisible()) {
        ui->calendarWidget->show();
    } else {
        ui->calendarWidget->hide();
        ui->leDate->setText(ui->calendarWidget->selectedDate().toString("yyyy-MM-dd"));
        mDateChoisie = true;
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
    connect(mXbee->avis(), &AvisLien::ligneIgnoree, this, [this] {
        mJournal->ecrireHorodatee(
            QString("Ligne reçue de plus de %1 octets ignorée (bruit radio ?)")
                .arg(kTailleLigneMax));
    });
    // Un adaptateur qui ne suit plus n'est pas un adaptateur retiré : la connexion reste, les
    // trames notées « Transmis : » partiront dans l'ordre quand la ligne se videra, et celles
    // qui attendraient au-delà ne partent pas.
    connect(mXbee->avis(), &AvisLien::lignePleine, this, [this](const QByteArray &trame) {
        mJournal->ecrireHorodatee(
            QString("Ligne saturée sur le port %1 : l'ordre %2 n'est pas parti")
                .arg(ui->cbPorts->currentText(), QString::fromUtf8(trame).remove('\n')));
    });
    // Le refus de permission seul ne dirait pas à l'opérateur quel fichier retirer, ni comment.
    connect(mXbee->avis(), &AvisLien::verrouPerime, this, [this](const QString &fichier) {
        mJournal->ecrireHorodatee(
            QString("Le verrou %1 reste d'un programme arrêté et ce compte ne peut pas le "
                    "retirer : « sudo rm %1 » le retire")
                .arg(fichier));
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
    const QString horodatee = Journal::horodatage();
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
    mJournal->ecrire(horodatee + message);

    // Un adaptateur retiré répète son erreur sans fin tant que le port reste ouvert, et une ligne
    // qui a refusé une écriture ne prend plus rien : on le note une fois, puis on se déconnecte
    // hors du signal qui l'a porté, qui ne survivrait pas à la destruction de son émetteur.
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
    mJournal->ecrire(journal);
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
        bool lu = false;
        mAmpere = trame.at(2).toFloat(&lu);
        // En 32 bits : 9.5 mA doit donner 2.18 W, pas 2.19 W.
        const float produit = mAmpere * 230.0f;
        mWatt = produit / 1000.0f;
        // « nan », « inf » ou un nombre hors des floats ne sont pas une mesure.
        if (!lu || !qIsFinite(mAmpere) || !qIsFinite(mWatt)) {
            mAmpere = 0;
            mWatt = 0;
        }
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
    mAdresseInachevee = false;
    if (ui->cbDiffusion->checkState() != Qt::Unchecked)
        mAdresse = "0";
    else
        mAdresse.setNum(arg1);
}

void MainWindow::on_cbDiffusion_stateChanged(int arg1)
{
    qDebug() << "Diffusion : " << arg1;
    mAdresseInachevee = false;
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
    // L'étiquette demande jj/mm/aaaa : ce jour-là part comme la même date écrite aaaa-mm-jj.
    const QDate jourEnTete = QDate::fromString(ui->leDate->text(), "dd/MM/yyyy");
    QDateTime laDate = QDateTime::fromString(jourEnTete.isValid()
            ? jourEnTete.toString("yyyy-MM-dd") + "T" + ui->leHeure->text()
            : stDate,
        Qt::ISODate);
    // L'heure saisie est prise telle quelle, sans décalage du fuseau de la machine.
    laDate.setOffsetFromUtc(0);
    qDebug() << laDate.toString(Qt::TextDate);

    const qint64 secondes = laDate.isValid() ? laDate.toSecsSinceEpoch() : -1;
    if (secondes < 0 || secondes > kHorlogeMax) {
        mJournal->ecrireHorodatee("Date ou heure invalide : " + stDate);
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
    // Passé minuit, l'heure du jour avec la date du démarrage mettrait l'horloge du lampadaire
    // un jour en arrière : la date que la console a écrite elle-même suit l'heure.
    const QDateTime maintenant = QDateTime::currentDateTime();
    ui->leHeure->setText(maintenant.time().toString("hh:mm:ss"));
    if (!mDateChoisie)
        ui->leDate->setText(maintenant.date().toString("yyyy-MM-dd"));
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
    // L'adresse que l'opérateur voyait avant son geste n'est pas celle de la trame : rien ne part
    // de tout le geste (un relais ou un dimmer en envoie deux) ; le suivant prend la boîte.
    if ((mAdresseInachevee || !ui->sbAdresse->hasAcceptableInput())
        && ui->cbDiffusion->checkState() == Qt::Unchecked) {
        QString ligne = "Adresse du lampadaire incomplète : l'ordre " + QString::fromUtf8(mOrdre)
            + " n'est pas parti";
        if (ui->sbAdresse->hasAcceptableInput())
            ligne += " ; l'adresse affichée est maintenant " + ui->sbAdresse->text();
        mJournal->ecrireHorodatee(ligne);
        QMetaObject::invokeMethod(
            this, [this] { mAdresseInachevee = false; }, Qt::QueuedConnection);
        return 0;
    }
    const unsigned char nbEcrits =
        static_cast<unsigned char>(mXbee->ecrire(trame.constData(), trame.size()));
    if (nbEcrits != trame.size())
        return 0;

    qDebug() << "Data transmisent : " << trame;
    // L'écho et sa trame en une seule modification : l'avis d'un retrait ne peut tomber entre eux.
    mJournal->ecrire(QStringLiteral("Transmis :") + QChar(QChar::ParagraphSeparator)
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
        mJournal->ecrireHorodatee(
            QString("%1 octets qui attendaient de partir sur le port %2 sont abandonnés")
                .arg(mXbee->enAttente())
                .arg(ui->cbPorts->currentText()));
    // Sur « Déconnecter », le port est encore ouvert : ce que sa fermeture aurait à signaler va
    // au journal.
    delete mXbee;
    mXbee = nullptr;
    mJournal->ecrireHorodatee("Le port " + ui->cbPorts->currentText() + " est fermé");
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
