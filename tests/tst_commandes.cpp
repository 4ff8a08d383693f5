#include <QtTest>

class Testtst_commandes : public QObject
{
    Q_OBJECT
};

QTEST_MAIN(Testtst_commandes)
#include "tst_commandes.moc"
