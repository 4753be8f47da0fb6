/*
 * Checks how errors are raised, chained, turned into text and routed to the user. The UI hooks are
 * replaced by lambdas that record what would be shown, so the tests run without windows and
 * compare the recorded lists. The rest covers debug messages behind their flag, conversions that
 * refuse null, and substring counting.
 */
#include <QTest>

#include "errors.h"

class TestErrors : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void chainOutermostFirst();
  void plainRaiseHasNoInner();
  void guardRoutesToHandler();
  void debugMessagesFollowFlag();
  void checkedConversions();
  void countSubStr_data();
  void countSubStr();

 private:
  QStringList FShown;
  // Runs parallel to the errors in FShown: the object passed with each, or nullptr. Debug texts go
  // to FShown alone.
  QList<QObject*> FParents;
};

// Starts each test with empty lists and debug messages off, since the hooks and ShowDebMsg are
// global and keep what the previous test left.
void TestErrors::init() {
  FShown.clear();
  FParents.clear();
  UiHooks().ShowError = [this](const QString& t, QObject* p) {
    FShown << t;
    FParents << p;
  };
  UiHooks().ShowDebug = [this](const QString& t) { FShown << t; };
  InstallExceptionHandler();
  ShowDebMsg = false;
}

void TestErrors::chainOutermostFirst() {
  QObject control;
  try {
    try {
      try {
        RaiseErr(QStringLiteral("Поле \"X\" не найдено."));
      } catch (...) {
        // Each further raise happens inside the catch of the one before, which is what links them;
        // the text then runs from the last raised to the first.
        RaiseErrFmt(QStringLiteral("Ошибка загрузки объекта \"%s\"."), {"Товары"});
      }
    } catch (...) {
      RaiseErr(QStringLiteral("Вход не выполнен."), &control);
    }
  } catch (const ExceptionPos& e) {
    QCOMPARE(e.Parent.data(), &control);
    QCOMPARE(ExceptionText(std::current_exception()),
             QStringLiteral("Вход не выполнен.\nОшибка загрузки объекта \"Товары\".\nПоле \"X\" не найдено."));
    return;
  }
  QFAIL("nothing raised");
}

void TestErrors::plainRaiseHasNoInner() {
  try {
    RaiseErr(QStringLiteral("one"));
  } catch (const ExceptionPos& e) {
    QVERIFY(!e.Inner);
  }
  // An inner exception of another class contributes its text.
  try {
    try {
      throw std::runtime_error("library failure");
    } catch (...) {
      RaiseErr(QStringLiteral("outer"));
    }
  } catch (...) {
    QCOMPARE(ExceptionText(std::current_exception()), QStringLiteral("outer\nlibrary failure"));
  }
}

void TestErrors::guardRoutesToHandler() {
  QObject control;
  QVERIFY(Guard([] {}));
  QVERIFY(!Guard([&] { RaiseErr(QStringLiteral("над контролом"), &control); }));
  QVERIFY(!Guard([] { throw std::runtime_error("plain"); }));
  // Abort makes Guard return false too, but reaches no hook: FShown holds only the two real
  // errors.
  QVERIFY(!Guard([] { Abort(); }));
  QCOMPARE(FShown, (QStringList{QStringLiteral("над контролом"), QStringLiteral("plain")}));
  QCOMPARE(FParents, (QList<QObject*>{&control, nullptr}));
}

void TestErrors::debugMessagesFollowFlag() {
  DebMsg(QStringLiteral("hidden"));
  DebFmt(QStringLiteral("hidden %d"), {1});
  QVERIFY(FShown.isEmpty());
  ShowDebMsg = true;
  DebFmt(QStringLiteral("Запрос %s\r\n\r\n%s"), {"X", "select 1"});
  QCOMPARE(FShown, QStringList{QStringLiteral("Запрос X\r\n\r\nselect 1")});
}

void TestErrors::checkedConversions() {
  QCOMPARE(VarToIntChecked(Variant(5)), 5);
  QCOMPARE(VarToBoolChecked(Variant(true)), true);
  // All three refuse null with one and the same message, so one loop covers them.
  for (auto f : {std::function<void()>([] { VarToIntChecked(Variant()); }),
                 std::function<void()>([] { VarToBoolChecked(Variant()); }),
                 std::function<void()>([] { CheckVarNotNull(Variant()); })}) {
    try {
      f();
      QFAIL("null accepted");
    } catch (const EVariantError& e) {
      QCOMPARE(e.Message(), QStringLiteral("Variant is null"));
    }
  }
  QVERIFY_THROWS_EXCEPTION(EVariantError, VarToIntChecked(Variant("x")));
}

void TestErrors::countSubStr_data() {
  QTest::addColumn<QString>("sub");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("count");
  QTest::newRow("two") << "%s" << "%s-%s" << 2;
  QTest::newRow("empty text") << "%s" << "" << 0;
  // Matches may overlap: "aa" is found at positions 0 and 1 of "aaa".
  QTest::newRow("overlapping") << "aa" << "aaa" << 2;
  QTest::newRow("empty sub") << "" << "abc" << 0;
}

void TestErrors::countSubStr() {
  QFETCH(QString, sub);
  QFETCH(QString, text);
  QFETCH(int, count);
  QCOMPARE(CountSubStr(sub, text), count);
}

QTEST_GUILESS_MAIN(TestErrors)
#include "tst_errors.moc"
