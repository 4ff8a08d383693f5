#include <QtTest>

class Testtst_lien : public QObject
{
    Q_OBJECT
};

QTEST_MAIN(Testtst_lien)
#include "tst_lien.moc"
