#include <QTest>
class TestSchemaDDL : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TestSchemaDDL)
#include "tst_schemaddl.moc"
