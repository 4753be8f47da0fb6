// Statements run in the background on a connection of their own: the
// answer comes on the asking thread, a failure as a failure, a cancelled or
// orphaned task never answers, and the connection closes with the
// program's.
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QThread>

#include <memory>

#include "tbackquery.h"
#include "viewsdb.h"

// An answer is delivered through the event loop of the asking thread, so the tests wait with
// QTRY_VERIFY, which keeps processing events. The callbacks write to locals of the test by
// reference, and the context object passed to Start bounds how long they may be called.
class TestTBackQuery : public QObject {
  Q_OBJECT
 private slots:
  void init() { FDb = std::make_unique<TViewsDb>(); }
  void cleanup() { FDb.reset(); }

  void answersOnTheAskingThread();
  void failureComesAsFailure();
  void cancelledTaskNeverAnswersAndFreesTheWorker();
  void closesWithTheProgramsConnection();

 private:
  std::unique_ptr<TViewsDb> FDb;
};

void TestTBackQuery::answersOnTheAskingThread() {
  QObject context;
  bool answered = false;
  QThread* thread = nullptr;
  TBackResult got;
  // A change committed just before is seen.
  FDb->Exec({QStringLiteral("update CLIENT set CLIENT_CAPT = 'Фон' where CLIENT_ID = 1")});
  // The parameters are matched by name: ID is listed first although :N comes first in the
  // statement. 41 + 1 gives the 42 checked below.
  TBackQuery::Start(&context, QStringLiteral("select CLIENT_CAPT, cast(:N as integer) + 1 from CLIENT where CLIENT_ID = :ID"),
                    {{QStringLiteral("ID"), 1}, {QStringLiteral("N"), 41}}, [&](TBackResult& AResult) {
                      answered = true;
                      thread = QThread::currentThread();
                      // The result is moved out because the checks run after the callback has
                      // returned.
                      got = std::move(AResult);
                    });
  // However fast the statement is, its answer cannot arrive before the event loop runs again.
  QVERIFY(!answered);  // never within the call
  QTRY_VERIFY(answered);
  QCOMPARE(thread, QThread::currentThread());
  // The message is built only when there is a failure, since the argument may be evaluated even
  // when the check passes.
  QVERIFY2(!got.Failure, got.Failure ? qPrintable(ExceptionMessage(got.Failure)) : "");
  QCOMPARE(got.Rows.size(), size_t(1));
  QCOMPARE(got.Rows[0][0].AsString(), QStringLiteral("Фон"));
  QCOMPARE(got.Rows[0][1].AsInteger(), 42);
  QVERIFY(TBackQuery::Connected());
}

// A statement the engine refuses still calls back, with Failure set.
void TestTBackQuery::failureComesAsFailure() {
  QObject context;
  bool answered = false;
  QString message;
  TBackQuery::Start(&context, QStringLiteral("select NO_SUCH from CLIENT"), {}, [&](TBackResult& AResult) {
    answered = true;
    if (AResult.Failure) message = ExceptionMessage(AResult.Failure);
  });
  QTRY_VERIFY(answered);
  QVERIFY(!message.isEmpty());
  // The worker goes on with the next statement.
  answered = false;
  int n = 0;
  TBackQuery::Start(&context, QStringLiteral("select count(*) from CLIENT"), {}, [&](TBackResult& AResult) {
    answered = true;
    n = AResult.Rows.at(0).at(0).AsInteger();
  });
  QTRY_VERIFY(answered);
  // The background connection must count the same rows as the program's own.
  QCOMPARE(n, FDb->IntValue(QStringLiteral("select count(*) from CLIENT")));
}

void TestTBackQuery::cancelledTaskNeverAnswersAndFreesTheWorker() {
  QObject context;
  bool slowAnswered = false;
  // Runs for minutes unless it is stopped in the engine.
  TBackTask slow = TBackQuery::Start(
      &context, QStringLiteral("select count(*) from DEALPROD a, DEALPROD b, DEALPROD c, DEALPROD d"), {},
      [&](TBackResult&) { slowAnswered = true; });
  // Gives the statement time to start, so that Cancel meets a running statement and not one still
  // waiting.
  QTest::qWait(300);
  QElapsedTimer t;
  t.start();
  slow.Cancel();
  QVERIFY(slow.Cancelled());
  bool answered = false;
  // Can answer only once the worker is free of the slow join.
  TBackQuery::Start(&context, QStringLiteral("select 1 from RDB$DATABASE"), {}, [&](TBackResult& AResult) {
    answered = !AResult.Failure;
  });
  QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
  // The time runs from just before Cancel, so this bounds the stop and the next statement
  // together.
  QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
  // Checked after events have been processed, when a late answer would have shown up.
  QVERIFY(!slowAnswered);

  // A task whose context is gone answers nobody.
  auto gone = std::make_unique<QObject>();
  bool orphan = false;
  TBackQuery::Start(gone.get(), QStringLiteral("select 1 from RDB$DATABASE"), {}, [&](TBackResult&) { orphan = true; });
  // The context goes before the event loop has run, so no answer can have been delivered yet.
  gone.reset();
  answered = false;
  // Serves as a marker: once this later statement has answered, the orphan's turn is over.
  TBackQuery::Start(&context, QStringLiteral("select 1 from RDB$DATABASE"), {}, [&](TBackResult&) { answered = true; });
  QTRY_VERIFY(answered);
  QVERIFY(!orphan);
}

void TestTBackQuery::closesWithTheProgramsConnection() {
  QObject context;
  bool answered = false;
  TBackQuery::Start(&context, QStringLiteral("select 1 from RDB$DATABASE"), {}, [&](TBackResult&) { answered = true; });
  QTRY_VERIFY(answered);
  QVERIFY(TBackQuery::Connected());
  // Counted while both connections are open, the program's and the background one; Disconnect must
  // close the two, hence the minus 2.
  const int open = TIBDatabase::OpenCount();
  DB->Disconnect();
  QVERIFY(!TBackQuery::Connected());
  QCOMPARE(TIBDatabase::OpenCount(), open - 2);
}

QTEST_GUILESS_MAIN(TestTBackQuery)
#include "tst_tbackquery.moc"
