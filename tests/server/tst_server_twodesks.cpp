#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "errors.h"
#include "tatr.h"
#include "tdb.h"
#include "testdb.h"
#include "tobj.h"

// Two processes edit the same records of the demo database through the
// Firebird server on loopback, each store a card's load-change-store: no
// store may overwrite one committed after its load, and every refusal is a
// clear message. Each desk counts up: a quantity of a deal product and a
// counterparty's phone (a text), so a lost update shows as a missing count.
class TestServerTwoDesks : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void noUpdateLost();

 private:
  QTemporaryDir FDir;
  QString FIni;
};

namespace {

constexpr int Rounds = 150;
constexpr int ProdId = 1;    // the deal product both desks count on (DEALPROD_ID)
constexpr int ClientId = 1;  // the counterparty both desks count on

// One round of a desk: loads the record as a card does, counts the field
// up by one after a pause, stores. Returns the refusal's text, empty when
// stored.
QString CountUp(const QString& ATable, int AId, const QString& AField) {
  TAtr atr;
  atr.WriteObj(DB->ObjList->GetObjByTable(ATable));
  for (TAtrItem* i : atr) i->ForCard = true;
  try {
    atr.WriteRecId(Variant(AId));
    TAtrItem* item = atr.GetByField(AField);
    const bool isText = item->Value().VType() == Variant::Type::String;
    const int now = isText ? item->Value().AsString().toInt() : qRound(item->Value().AsDouble());
    QThread::msleep(QRandomGenerator::global()->bounded(4));  // the user types
    item->SetValue(isText ? Variant(QString::number(now + 1)) : Variant(now + 1));
    DB->StartTransaction();
    try {
      atr.Post();
      DB->CommitTransaction();
    } catch (...) {
      DB->RollbackTransaction();
      throw;
    }
  } catch (...) {
    return ExceptionText(std::current_exception());
  }
  return QString();
}

// The desk process: prints "STORED table", "REFUSED text" lines.
int RunDesk(const QString& AIni) {
  TDB db;
  DB = &db;
  db.IniFileName = AIni;
  QTextStream out(stdout);
  try {
    db.Connect();
    db.Init();
    db.Login(QStringLiteral("telmar"), QStringLiteral("telmar"));
  } catch (...) {
    out << "FATAL " << ExceptionText(std::current_exception()).replace('\n', ' ') << Qt::endl;
    return 1;
  }
  // Both desks start their rounds together.
  out << "READY" << Qt::endl;
  QTextStream in(stdin);
  if (in.readLine() != QLatin1String("GO")) return 1;
  for (int r = 0; r < Rounds; ++r) {
    const bool prod = r % 2 == 0;
    const QString table = prod ? QStringLiteral("DEALPROD") : QStringLiteral("CLIENT");
    const QString text = prod ? CountUp(table, ProdId, QStringLiteral("DEALPROD_SHIP"))
                              : CountUp(table, ClientId, QStringLiteral("CLIENT_PHONE"));
    if (text.isEmpty())
      out << "STORED " << table << Qt::endl;
    else
      out << "REFUSED " << QString(text).replace('\n', ' ') << Qt::endl;
  }
  db.Disconnect();
  DB = nullptr;
  return 0;
}

}  // namespace

void TestServerTwoDesks::initTestCase() {
  const QString password = TTestDb::ServerPassword();
  QVERIFY2(!password.isEmpty(), "no SYSDBA password: set TERVALON_TEST_SERVER_PASSWORD");
  // The server runs as its own user: the folder and the file must be open to it.
  QVERIFY(QFile::setPermissions(FDir.path(), QFileDevice::Permissions(0x7777)));
  const QString path = FDir.filePath(QStringLiteral("office.fdb"));
  QVERIFY(QFile::copy(TTestDb::TemplatePath(), path));
  QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(0x6666)));
  FIni = FDir.filePath(QStringLiteral("client.ini"));
  QFile f(FIni);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(QStringLiteral("[DataBase]\nDataBaseName=localhost:%1\nuser_name=SYSDBA\npassword=%2\n")
              .arg(path, password)
              .toUtf8());
}

void TestServerTwoDesks::noUpdateLost() {
  TDB db;
  DB = &db;
  db.IniFileName = FIni;
  db.Connect();
  auto value = [&](const QString& ASQL) {
    auto q = db.CreateIBSQLS();
    q->SetText(ASQL);
    q->ExecQuery();
    const Variant v = q->Field(0);
    q->Close();
    return v;
  };
  const QString shipSQL = QStringLiteral("select DEALPROD_SHIP from DEALPROD where DEALPROD_ID = %1").arg(ProdId);
  const QString phoneSQL = QStringLiteral("select CLIENT_PHONE from CLIENT where CLIENT_ID = %1").arg(ClientId);
  {
    db.StartTransaction();
    auto q = db.CreateIBSQLC();
    q->SetText(QStringLiteral("update CLIENT set CLIENT_PHONE = '0' where CLIENT_ID = %1").arg(ClientId));
    q->ExecQuery();
    db.CommitTransaction();
  }
  const int ship0 = qRound(value(shipSQL).AsDouble());

  QProcess desks[2];
  for (QProcess& p : desks) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TERVALON_DESK_INI"), FIni);
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), QStringList());
  }
  QByteArray output[2];
  for (int k = 0; k < 2; ++k) {
    while (!output[k].contains("READY\n")) {
      QVERIFY2(desks[k].waitForReadyRead(60000), output[k].constData());
      output[k] += desks[k].readAllStandardOutput();
    }
  }
  for (QProcess& p : desks) {
    p.write("GO\n");
    QVERIFY(p.waitForBytesWritten(10000));
  }
  int stored[2] = {0, 0}, refused = 0;
  for (int k = 0; k < 2; ++k) {
    QProcess& p = desks[k];
    QVERIFY(p.waitForFinished(180000));
    QCOMPARE(p.exitCode(), 0);
    output[k] += p.readAllStandardOutput();
    for (const QString& line : QString::fromUtf8(output[k]).split('\n', Qt::SkipEmptyParts)) {
      if (line == QLatin1String("READY")) continue;
      if (line == QLatin1String("STORED DEALPROD")) {
        ++stored[0];
      } else if (line == QLatin1String("STORED CLIENT")) {
        ++stored[1];
      } else {
        ++refused;
        // A refusal says which record and why, in Russian; the engine's text only follows it.
        static const QRegularExpression clear(QStringLiteral(
            "^REFUSED Запись объекта \"(Продукт сделки|Контрагент)\" с кодом \"1\" (изменена другим пользователем "
            "после того, как вы её открыли \\(изменен[оы] пол[ея] \"(Количество|Телефон)\"[^)]*\\)|сейчас изменяет другой "
            "пользователь)\\. Ваши изменения не сохранены|^REFUSED Запись изменяет другой пользователь\\. "));
        QVERIFY2(clear.match(line).hasMatch(), qPrintable(line));
      }
    }
  }
  qInfo("stored: %d quantities, %d phones; refused: %d", stored[0], stored[1], refused);
  QCOMPARE(stored[0] + stored[1] + refused, 2 * Rounds);
  QVERIFY2(refused > 0, "the desks never met: the test shows nothing");
  QCOMPARE(qRound(value(shipSQL).AsDouble()), ship0 + stored[0]);
  QCOMPARE(value(phoneSQL).AsString().toInt(), stored[1]);
  db.Disconnect();
  DB = nullptr;
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (qEnvironmentVariableIsSet("TERVALON_DESK_INI")) return RunDesk(qEnvironmentVariable("TERVALON_DESK_INI"));
  TestServerTwoDesks test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_server_twodesks.moc"
