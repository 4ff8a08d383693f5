#include <QtTest>

class Testtst_fenetre : public QObject
{
    Q_OBJECT
};

QTEST_MAIN(Testtst_fenetre)
#include "tst_fenetre.moc"
