#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "errors.h"
#include "decimal.h"
#include "ibsql.h"
#include "tdb.h"
#include "testdb.h"

// Two desks pay the same product at once through the server on loopback.
// Each desk's own check of what is owed reads what was committed before
// its parts; only the engine, on the product row its sum trigger updates,
// can refuse the second. The product is never overpaid.
class TestServerPaySame : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void secondPaymentRefused();

 private:
  QTemporaryDir FDir;
  QString FIni;
};

namespace {

// One desk: its own connection; DB points at the desk that acts.
struct TDesk {
  std::unique_ptr<TDB> Db = std::make_unique<TDB>();
  explicit TDesk(const QString& AIni) {
    Db->IniFileName = AIni;
    Db->Connect();
  }
  ~TDesk() { Db->Disconnect(); }
  void Act() { DB = Db.get(); }
  // Adds a part of the payment APaym to the product in its own
  // transaction, left open; the text of a refusal, empty when stored.
  QString Pay(int APartId, int APaymId, const QString& ASum) {
    Act();
    DB->StartTransaction();
    try {
      auto q = DB->CreateIBSQLC();
      q->SetText(QStringLiteral("insert into PRODPAYM (PRODPAYM_ID, DEALPAYM_ID, DEALPROD_ID, PRODPAYM_SUM) "
                                "values (:ID, :PAYM, 9101, :SUM)"));
      q->ParamByName(QStringLiteral("ID")) = APartId;
      q->ParamByName(QStringLiteral("PAYM")) = APaymId;
      Currency sum;
      DecimalFromText(ASum, 2, sum);
      q->ParamByName(QStringLiteral("SUM")) = Variant(sum);
      q->ExecQuery();
    } catch (...) {
      DB->RollbackTransaction();
      return ExceptionText(std::current_exception());
    }
    return QString();
  }
  void Commit() {
    Act();
    DB->CommitTransaction();
  }
  Variant Value(const QString& ASQL) {
    Act();
    auto q = DB->CreateIBSQLS();
    q->SetText(ASQL);
    q->ExecQuery();
    const Variant v = q->Field(0);
    q->Close();
    return v;
  }
};

}  // namespace

void TestServerPaySame::initTestCase() {
  const QString password = TTestDb::ServerPassword();
  QVERIFY2(!password.isEmpty(), "no SYSDBA password: set TERVALON_TEST_SERVER_PASSWORD");
  QVERIFY(QFile::setPermissions(FDir.path(), QFileDevice::Permissions(0x7777)));
  const QString path = FDir.filePath(QStringLiteral("paysame.fdb"));
  QVERIFY(QFile::copy(TTestDb::TemplatePath(), path));
  QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(0x6666)));
  FIni = FDir.filePath(QStringLiteral("client.ini"));
  QFile f(FIni);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(QStringLiteral("[DataBase]\nDataBaseName=localhost:%1\nuser_name=SYSDBA\npassword=%2\n")
              .arg(path, password)
              .toUtf8());
}

void TestServerPaySame::secondPaymentRefused() {
  TDesk a(FIni), b(FIni);
  // A product of 10,00 and two payments of 6,00 for it, one per desk.
  a.Act();
  DB->StartTransaction();
  {
    auto q = DB->CreateIBSQLC();
    for (const char* s :
         {"insert into DEALPROD (DEALPROD_ID, DEAL_ID, PROD_ID, DEALPROD_SHIP, DEALPROD_PRICE, DEALPROD_PAY) "
          "values (9101, 1, 1, 1, 10, 10)",
          "insert into DEALPAYM (DEALPAYM_ID, DEAL_ID, DEALPAYM_DATE, DEALPAYM_SUM) values (9201, 1, '2026-03-16', 6)",
          "insert into DEALPAYM (DEALPAYM_ID, DEAL_ID, DEALPAYM_DATE, DEALPAYM_SUM) values (9202, 1, '2026-03-16', 6)"}) {
      q->SetText(QString::fromUtf8(s));
      q->ExecQuery();
    }
  }
  a.Commit();
  const QString paid = QStringLiteral("select DEALPROD_PAID from DEALPROD where DEALPROD_ID = 9101");
  const QString parts = QStringLiteral("select coalesce(sum(PRODPAYM_SUM), 0) from PRODPAYM where DEALPROD_ID = 9101");

  // Both desks saw 10,00 owed. The first stores its part; while it has
  // not committed, the second is refused at once.
  QCOMPARE(a.Pay(9301, 9201, QStringLiteral("6")), QString());
  const QString atOnce = b.Pay(9302, 9202, QStringLiteral("6"));
  QVERIFY2(atOnce.startsWith(QStringLiteral("Запись изменяет другой пользователь.")), qPrintable(atOnce));
  a.Commit();

  // The second desk tries again after the first committed: its own check
  // came before, the engine refuses with the figures.
  const QString after = b.Pay(9302, 9202, QStringLiteral("6"));
  QVERIFY2(after.startsWith(QStringLiteral("Платёж больше долга по продукту: оплачено было бы 12,00 при сумме "
                                           "продукта 10,00")),
           qPrintable(after));
  QCOMPARE(b.Value(paid).AsCurrency(), Currency::FromInt(6));
  QCOMPARE(b.Value(parts).AsCurrency(), Currency::FromInt(6));

  // What is left is taken; nothing beyond.
  QCOMPARE(b.Pay(9302, 9202, QStringLiteral("4")), QString());
  b.Commit();
  QCOMPARE(a.Value(paid).AsCurrency(), Currency::FromInt(10));
  QCOMPARE(a.Value(parts).AsCurrency(), Currency::FromInt(10));
  DB = nullptr;
}

QTEST_GUILESS_MAIN(TestServerPaySame)
#include "tst_server_paysame.moc"
