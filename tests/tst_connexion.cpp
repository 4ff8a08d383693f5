#include <QtTest>

class Testtst_connexion : public QObject
{
    Q_OBJECT
};

QTEST_MAIN(Testtst_connexion)
#include "tst_connexion.moc"
