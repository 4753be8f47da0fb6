/*
 * Exports one row with a text, a sum and an integer to CSV and compares the file byte by byte,
 * with its byte order mark, heading and line ends. The data rows vary only the text; the two
 * numbers stay negative throughout, which shows that a leading minus gets an apostrophe in a text
 * but not in a number.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "tblexport.h"
#include "tdb.h"
#include "testdb.h"

// The CSV file of an export as a spreadsheet reads it: texts that would
// start a formula stay texts, numbers stay numbers.
class TestTblExport : public QObject {
  Q_OBJECT
 private slots:
  void formulaTextsGetApostrophe_data();
  void formulaTextsGetApostrophe();
};

void TestTblExport::formulaTextsGetApostrophe_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QByteArray>("line");  // the row as written, ";" between the text, a sum and an integer
  // The apostrophe goes inside the quotes, and the quotes of the text itself are doubled.
  QTest::newRow("=HYPERLINK") << "=HYPERLINK(\"http://x\",\"y\")" << QByteArray("\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\";-12,50;-3");
  QTest::newRow("plus") << "+7 900 000" << QByteArray("'+7 900 000;-12,50;-3");
  QTest::newRow("minus") << "-1+1" << QByteArray("'-1+1;-12,50;-3");
  QTest::newRow("at") << "@SUM(A1)" << QByteArray("'@SUM(A1);-12,50;-3");
  QTest::newRow("tab") << "\tcmd" << QByteArray("'\tcmd;-12,50;-3");
  QTest::newRow("quoted with ;") << "=1;2" << QByteArray("\"'=1;2\";-12,50;-3");
  // An equals sign further inside the text starts no formula, so nothing is added.
  QTest::newRow("inside") << "ООО =Север" << QByteArray("ООО =Север;-12,50;-3");
  QTest::newRow("empty") << "" << QByteArray(";-12,50;-3");
}

void TestTblExport::formulaTextsGetApostrophe() {
  QFETCH(QString, text);
  QFETCH(QByteArray, line);
  TTestDb db({QStringLiteral("create table T (S varchar(60), N numeric(18,2), I integer)")});
  // Apostrophes are doubled for the SQL literal, so that a row's text may hold one.
  db.Exec({QStringLiteral("insert into T values ('%1', -12.5, -3)").arg(QString(text).replace("'", "''"))});
  auto conn = db.MakeDB();
  // Nothing hands the export a connection, so the global DB is pointed at this one first.
  DB = conn.get();
  conn->Connect();
  TTblExport e;
  // The numbers in Columns are the positions in this select. The first caption starts with "=" so
  // that the heading is tested as well.
  e.SQL = QStringLiteral("select S, N, I from T");
  e.Columns = {{QStringLiteral("=Название"), 0, ftString}, {QStringLiteral("Сумма"), 1, ftNum182},
               {QStringLiteral("Число"), 2, ftInt}};
  const QString file = db.Dir() + QStringLiteral("/t.csv");
  // The result counts the data rows; the heading is not among them.
  QCOMPARE(e.Write(file, TExportFormat::Csv), qint64(1));
  conn->Disconnect();
  DB = nullptr;
  QFile f(file);
  // Opened without the Text flag, so the "\r\n" line ends are compared as written.
  QVERIFY(f.open(QIODevice::ReadOnly));
  const QByteArray data = f.readAll();
  // The captions are texts too.
  QCOMPARE(data, QByteArray("\xEF\xBB\xBF'=Название;Сумма;Число\r\n") + line + "\r\n");
}

QTEST_GUILESS_MAIN(TestTblExport)
#include "tst_tblexport.moc"
