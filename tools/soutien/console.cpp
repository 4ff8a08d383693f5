#include "console.h"

#include "pseudoterminal.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSerialPort>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

void Console::cliquer(const char *nom)
{
    controle<QAbstractButton>(nom)->click();
}

QString Console::bouton() const
{
    return controle<QPushButton>("pbConnecterXbee")->text();
}

QString Console::courant() const
{
    return controle<QLabel>("lbCourant")->text();
}

QString Console::puissance() const
{
    return controle<QLabel>("lbPuissance")->text();
}

void Console::choisirPort(const QString &nom)
{
    QComboBox *ports = controle<QComboBox>("cbPorts");
    ports->addItem(nom);
    ports->setCurrentIndex(ports->count() - 1);
}

bool Console::connecter(const QString &nomPort)
{
    choisirPort(nomPort);
    appuyer();
    return bouton() == "Déconnecter";
}

bool Console::connecter(const PseudoTerminal &lampadaire)
{
    return connecter(lampadaire.nom());
}

int Console::nbLiens() const
{
    return fenetre.findChildren<QSerialPort *>().size();
}

QString Console::etat() const
{
    QString commandes, ports;
    for (const char *nom : kCommandes)
        commandes += controle<QWidget>(nom)->isEnabled() ? '1' : '0';
    for (const char *nom : kControlesPort)
        ports += controle<QWidget>(nom)->isEnabled() ? '1' : '0';
    return QString("%1 commandes=%2 ports=%3 liens=%4")
        .arg(bouton(), commandes, ports)
        .arg(nbLiens());
}

QStringList Console::journal() const
{
    QStringList lignes;
    const QTextDocument *document = controle<QTextEdit>("teDebug")->document();
    if (document->isEmpty())
        return lignes;
    for (QTextBlock bloc = document->begin(); bloc.isValid(); bloc = bloc.next())
        lignes.append(bloc.text());
    return lignes;
}

QStringList Console::sous(const QString &tete) const
{
    const QStringList lignes = journal();
    QStringList suivantes;
    for (int i = 0; i + 1 < lignes.size(); ++i)
        if (lignes.at(i) == tete)
            suivantes.append(lignes.at(++i));
    return suivantes;
}
