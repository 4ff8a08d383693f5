#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QSerialPort>
#include <QString>
#include <QStringList>

class Cadence;
class Journal;
class Voilien;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow();

private slots:
    void on_pbCalendar_clicked();
    void on_pbRaffraichirMesures_clicked();
    void on_pbConnecterXbee_clicked();
    void on_erreur(QSerialPort::SerialPortError err);
    void on_recevoirDataDuPeriph(QByteArray txt);
    void on_cbRelais_stateChanged(int arg1);
    void on_sbAdresse_valueChanged(int arg1);
    void on_cbDiffusion_stateChanged(int arg1);
    void on_pbDimmer_clicked();
    void on_rbAutomatique_toggled(bool checked);
    void on_pbHorloge_clicked();
    void on_pbOffset_clicked();
    void on_pbMax_clicked();
    void on_cbEST_stateChanged(int arg1);
    void on_pbHeure_clicked();
    void on_pbRaffraichirListePorts_clicked();

private:
    /* XORs every byte, the last ';' included: "1;AMP;0;" gives 0x66, sent as "1;AMP;0;66". */
    unsigned char calculChecksum(QByteArray trame);
    int envoyerCommande();
    QStringList listerPorts();

    void traiterLigne(const QByteArray &ligne);
    QList<QWidget *> commandes() const;
    void deconnecter();
    void libererLien();

    Ui::MainWindow *ui;
    float mAmpere;
    float mWatt;
    Voilien *mXbee;
    QByteArray mOrdre;
    QByteArray mAdresse;
    QByteArray mData;
    bool mOuvertureEnCours;
    Cadence *mCadence;
    Journal *mJournal;
    // Vrai dès que l'opérateur a tapé ou choisi la date : la console ne la récrit plus.
    bool mDateChoisie;
    // Vrai quand l'opérateur a quitté « Adresse du lampadaire » sur une saisie inachevée (vide,
    // « 0 ») : Qt y a remis l'ancienne adresse, que l'opérateur ne voyait pas avant son geste.
    bool mAdresseInachevee;
    QObject *mGardeAdresse;
};

#endif
