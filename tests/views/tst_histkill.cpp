// A store killed in its middle (kill -9 of the process holding the
// transaction) leaves no history: the rows the history triggers wrote go
// with the changes they describe.
#include <QProcess>
#include <QTest>

#include "fblockdir.h"
#include "ibdatabase.h"
#include "ibsql.h"
#include "testdb.h"

class TestHistKill : public QObject {
  Q_OBJECT

  QString One(const QString& APath, const QString& ASQL) {
    TIBDatabase db;
    db.DatabaseName = APath;
    db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
    db.Open();
    TIBTransaction tr(&db);
    TIBSQL q(&db, &tr);
    tr.StartTransaction();
    q.SetText(ASQL);
    q.ExecQuery();
    const QString v = q.Eof() ? QString() : q.Field(0).AsString();
    q.Close();
    tr.Commit();
    db.Close();
    return v;
  }

 private slots:
  void killedStoreLeavesNoHistory() {
    UseOwnEmbeddedLockDir();  // the child opens the file with the same lock folder
    auto fix = TTestDb::FromTemplate();
    const QString path = fix->Path();
    const QString count = QStringLiteral("select count(*) from HIST");
    const QString state = QStringLiteral("select coalesce(D.DEAL_NOTE, '-') || '|' || (select sum(P.DEALPROD_SHIP) from DEALPROD P "
                                         "where P.DEAL_ID = D.DEAL_ID) from DEAL D where D.DEAL_ID = 1");
    const QString histBefore = One(path, count), before = One(path, state);
    QVERIFY(histBefore.toInt() > 0);
    // A deal's number and its products changed in one transaction, the
    // history triggers fired, and the process killed before it commits.
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"),
               {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"), QStringLiteral("-user"),
                QStringLiteral("SYSDBA"), path});
    QVERIFY(isql.waitForStarted());
    isql.write("update DEAL set DEAL_NOTE = 'убит на полпути' where DEAL_ID = 1;\n"
               "update DEALPROD set DEALPROD_SHIP = DEALPROD_SHIP + 1 where DEAL_ID = 1;\n"
               "select 'IN' || 'SIDE=' || count(*) from HIST;\n");
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += isql.readAll()).contains("INSIDE="), 30000);
    // The transaction saw its own history rows before it died.
    const int inside = QString::fromUtf8(out.mid(out.indexOf("INSIDE=") + 7)).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
    QVERIFY2(inside > histBefore.toInt(), out.constData());
    isql.kill();  // SIGKILL
    QVERIFY(isql.waitForFinished(10000));
    QCOMPARE(One(path, count), histBefore);
    QCOMPARE(One(path, state), before);
  }
};

QTEST_GUILESS_MAIN(TestHistKill)
#include "tst_histkill.moc"
