/*
 * Checks the defaults a new deal card fills in: a number derived from the last deal added and the
 * base currency. The number rule is tested alone on strings first, then through a real card over a
 * database copy that the row's statements have prepared. An existing deal is opened at the end to
 * show that defaults do not replace stored values.
 */
#include <QLineEdit>
#include <QTest>

#include "../ui/cardtest.h"
#include "dealdefaults.h"
#include "dealmeta.h"
#include "winatr.h"
#include "wincard.h"
#include "winctrltree.h"

// What a new deal starts with: the next number and the base currency.
class TestDealDefaults : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void nextNumber_data();
  void nextNumber();
  void newDealCard_data();
  void newDealCard();
};

// Fixes the locale so that texts do not depend on the machine, and registers the deal windows
// before a card is made.
void TestDealDefaults::initTestCase() {
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  RegisterDealWindows();
}

// The digits at the end are counted up and keep their width: 009 becomes 010. When they overflow,
// as 999 does, the number grows by a digit. Text without final digits gets a 1 appended.
void TestDealDefaults::nextNumber_data() {
  QTest::addColumn<QString>("last");
  QTest::addColumn<QString>("next");
  QTest::newRow("year and count") << "2025-009" << "2025-010";
  QTest::newRow("plain") << "41" << "42";
  QTest::newRow("carry widens") << "999" << "1000";
  QTest::newRow("carry in width") << "A-0999" << "A-1000";
  QTest::newRow("no digits at end") << "Заказ" << "Заказ1";
  QTest::newRow("none yet") << "" << "1";
  QTest::newRow("blanks around") << " 7 " << "8";
}

void TestDealDefaults::nextNumber() {
  QFETCH(QString, last);
  QFETCH(QString, next);
  QCOMPARE(NextDealNum(last), next);
}

// An empty number or a currency of -1 means that the expected value is read from the prepared
// database.
void TestDealDefaults::newDealCard_data() {
  QTest::addColumn<QStringList>("statements");
  QTest::addColumn<QString>("number");
  QTest::addColumn<int>("currency");
  QTest::newRow("after the last one added")
      << QStringList{QStringLiteral("insert into DEAL (DEAL_ID, DEAL_NUM, DEAL_DATE, CLIENT_ID, CURR_ID, USR_ID) "
                                    "values (99001, '2026-041', '2026-03-15', 2, 1, 1)")}
      << "2026-042" << 1;
  // The last deal by key is 99001 with 041. Its successor 042 belongs to 99000, so the card has to
  // go on to 043.
  QTest::newRow("a number taken is passed over")
      << QStringList{QStringLiteral("insert into DEAL (DEAL_ID, DEAL_NUM, DEAL_DATE, CLIENT_ID, CURR_ID, USR_ID) "
                                    "values (99000, '2026-042', '2026-03-15', 2, 1, 1)"),
                     QStringLiteral("insert into DEAL (DEAL_ID, DEAL_NUM, DEAL_DATE, CLIENT_ID, CURR_ID, USR_ID) "
                                    "values (99001, '2026-041', '2026-03-15', 2, 1, 1)")}
      << "2026-043" << 1;
  QTest::newRow("the base currency moved")
      << QStringList{QStringLiteral("update CURR set CURR_BASE = 0"),
                     QStringLiteral("update CURR set CURR_BASE = 1 where CURR_CODE = 'EUR'")}
      << QString() << -1;
}

// The fixture runs the statements before the card exists, since the defaults are worked out from
// stored data.
void TestDealDefaults::newDealCard() {
  QFETCH(QStringList, statements);
  QFETCH(QString, number);
  QFETCH(int, currency);
  TCardFixture fix(statements);
  // "Last" means the highest DEAL_ID, the deal added last, whatever its date.
  if (number.isEmpty())
    number = NextDealNum(fix.Scalar(QStringLiteral("select first 1 DEAL_NUM from DEAL order by DEAL_ID desc")).AsString());
  if (currency < 0) currency = fix.Scalar(QStringLiteral("select CURR_ID from CURR where CURR_CODE = 'EUR'")).AsInteger();
  TWinCard card(nullptr, nullptr);
  card.InitByUser(fix.Obj(QStringLiteral("DEAL")), DB->CurrentUserId);
  card.InitDefaultValues(nullptr, Variant());
  TWinCtrlTree* num = card.WinAtr->GetWinCtrlTreeByField(QStringLiteral("DEAL_NUM"));
  TWinCtrlTree* curr = card.WinAtr->GetWinCtrlTreeByField(QStringLiteral("CURR_ID"));
  QCOMPARE(num->Edit->text(), number);
  QCOMPARE(curr->Value(), Variant(currency));
  // The value is a key; the edit must show a caption for it as well.
  QVERIFY(!curr->Edit->text().isEmpty());
  // Defaults are nothing the person typed: Cancel asks nothing.
  QVERIFY(!card.Modified());
  // An existing deal keeps its own.
  TWinCard old(nullptr, nullptr);
  old.InitByUser(fix.Obj(QStringLiteral("DEAL")), DB->CurrentUserId);
  const int some = fix.Scalar(QStringLiteral("select first 1 DEAL_ID from DEAL order by DEAL_ID")).AsInteger();
  // Loading a record replaces the new-deal state, so the number shown must equal the stored one.
  old.SetRecId(Variant(some));
  QCOMPARE(old.WinAtr->GetWinCtrlTreeByField(QStringLiteral("DEAL_NUM"))->Edit->text(),
           fix.Scalar(QStringLiteral("select DEAL_NUM from DEAL where DEAL_ID = ") + QString::number(some)).AsString());
}

QTEST_MAIN(TestDealDefaults)
#include "tst_dealdefaults.moc"
