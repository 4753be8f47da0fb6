#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "ibdatabase.h"
#include "ibsql.h"
#include "testdb.h"

// The history through the Firebird server on loopback: an ordinary engine
// account, made for the run and dropped after, changes a deal with isql-fb
// and finds the change recorded under its name, while it can neither
// insert, change nor delete a history row itself.
class TestServerHistory : public QObject {
  Q_OBJECT

 private:
  QString FPassword;  // the server's SYSDBA password
  QString FConnStr;
  QString FUser;
  QString FUserPassword;
  QTemporaryDir FDir;

  void Sysdba(const QStringList& AStatements) {
    TIBDatabase db;
    db.DatabaseName = FConnStr;
    db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("password=") + FPassword
              << QStringLiteral("lc_ctype=UTF8");
    db.Open();
    TIBTransaction tr(&db);
    TIBSQL q(&db, &tr);
    for (const QString& s : AStatements) {
      tr.StartTransaction();
      q.SetText(s);
      q.ExecQuery();
      q.Close();
      tr.Commit();
    }
  }
  Variant Scalar(const QString& ASQL) {
    TIBDatabase db;
    db.DatabaseName = FConnStr;
    db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("password=") + FPassword
              << QStringLiteral("lc_ctype=UTF8");
    db.Open();
    TIBTransaction tr(&db);
    TIBSQL q(&db, &tr);
    tr.StartTransaction();
    q.SetText(ASQL);
    q.ExecQuery();
    const Variant v = q.Eof() ? Variant() : q.Field(0);
    q.Close();
    tr.Commit();
    return v;
  }
  // Runs a script with isql-fb as the test's account; its output and errors.
  QString Isql(const QString& AScript) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                                        QStringLiteral("-user"), FUser, QStringLiteral("-password"), FUserPassword,
                                        FConnStr});
    if (!p.waitForStarted()) return QStringLiteral("isql-fb did not start");
    p.write(AScript.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAll());
  }

 private slots:
  void initTestCase() {
    FPassword = TTestDb::ServerPassword();
    QVERIFY2(!FPassword.isEmpty(), "no SYSDBA password: set TERVALON_TEST_SERVER_PASSWORD");
    // The server runs as its own user: the folder and the file must be open to it.
    QVERIFY(QFile::setPermissions(FDir.path(), QFileDevice::Permissions(0x7777)));
    const QString path = FDir.filePath(QStringLiteral("office.fdb"));
    QVERIFY(QFile::copy(TTestDb::TemplatePath(), path));
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(0x6666)));
    FConnStr = QStringLiteral("localhost:") + path;
    // A name and a password of this run alone.
    FUser = QStringLiteral("TVHIST_%1_%2").arg(QCoreApplication::applicationPid()).arg(QRandomGenerator::global()->bounded(100000));
    FUserPassword = QString::number(QRandomGenerator::global()->generate64(), 36);
    Sysdba({QStringLiteral("create user %1 password '%2'").arg(FUser, FUserPassword),
            QStringLiteral("grant select, update on DEAL to user %1").arg(FUser)});
  }
  void cleanupTestCase() {
    if (FUser.isEmpty() || FPassword.isEmpty()) return;
    try {
      Sysdba({QStringLiteral("drop user %1").arg(FUser)});
      TIBDatabase db;
      db.DatabaseName = FConnStr;
      db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("password=") + FPassword;
      db.Open();
      db.DropDatabase();
    } catch (const std::exception& e) {
      qWarning("cleanup: %s", e.what());
    }
  }

  void ordinaryAccountRecordedButCannotWrite() {
    const int before = Scalar(QStringLiteral("select count(*) from HIST")).AsInteger();
    const QString out = Isql(QStringLiteral(
        "update DEAL set DEAL_NOTE = 'Изменено через isql-fb' where DEAL_ID = 1;\n"
        "commit;\n"
        "insert into HIST (HIST_ID, HIST_TIME, HIST_TABLE, HIST_KEY, HIST_ACT, HIST_FIELD) "
        "values (-1, current_timestamp, 'DEAL', 1, 2, 'DEAL_NOTE');\n"
        "update HIST set HIST_NEW = 'подделка';\n"
        "delete from HIST;\n"
        "commit;\n"));
    QCOMPARE(out.count(QStringLiteral("no permission for INSERT access to TABLE HIST")), 1);
    QCOMPARE(out.count(QStringLiteral("no permission for UPDATE access to TABLE HIST")), 1);
    QCOMPARE(out.count(QStringLiteral("no permission for DELETE access to TABLE HIST")), 1);
    // The change itself is recorded, under the account's name, with no
    // person of the program behind it.
    QCOMPARE(Scalar(QStringLiteral("select count(*) from HIST")).AsInteger(), before + 1);
    QCOMPARE(Scalar(QStringLiteral("select trim(HIST_USER) || '|' || coalesce(HIST_LOGIN, '-') || '|' || HIST_NEW "
                                   "from HIST where HIST_TABLE = 'DEAL' and HIST_KEY = 1 and HIST_FIELD = 'DEAL_NOTE' "
                                   "order by HIST_ID desc rows 1"))
                 .AsString(),
             FUser + QStringLiteral("|-|Изменено через isql-fb"));
  }

  // The account reads deals and nothing else: the table of the history is
  // closed to it, and its view shows the deals' changes alone, all of them.
  void readingFollowsTheObjectsRight() {
    const int deals = Scalar(QStringLiteral("select count(*) from HIST where HIST_TABLE = 'DEAL'")).AsInteger();
    const int others = Scalar(QStringLiteral("select count(*) from HIST where HIST_TABLE <> 'DEAL'")).AsInteger();
    QVERIFY(deals > 0 && others > 0);
    const QString out = Isql(QStringLiteral(
        "select count(*) from HIST;\n"
        "select 'DEALS=' || count(*) from HIST_READ where HIST_TABLE = 'DEAL';\n"
        "select 'OTHERS=' || count(*) from HIST_READ where HIST_TABLE <> 'DEAL';\n"));
    QVERIFY2(out.contains(QStringLiteral("no permission for SELECT access to TABLE HIST")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("DEALS=%1").arg(deals)), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("OTHERS=0")), qPrintable(out));
  }
};

QTEST_GUILESS_MAIN(TestServerHistory)
#include "tst_server_history.moc"
