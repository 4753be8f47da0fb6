#include <QLineEdit>
#include <QTest>

#include "cardtest.h"
#include "winatr.h"
#include "winbotbtns.h"
#include "wincard.h"
#include "winctrltree.h"

// Cards whose store the database refuses: a record another desk changed
// or holds, a value its constraints refuse. OK shows a clear message (over
// the field it names) and the card stays open with what was typed.
class TestCardRefusals : public QObject {
  Q_OBJECT
 private slots:
  void changedElsewhereKeepsCardOpen_data();
  void changedElsewhereKeepsCardOpen();
  void refusedValueShownAtItsField();
};

void TestCardRefusals::changedElsewhereKeepsCardOpen_data() {
  QTest::addColumn<QString>("elsewhere");  // what the other desk does meanwhile
  QTest::addColumn<QString>("message");    // the first line of the error dialog
  QTest::newRow("changed and stored")
      << "update DEAL set DEAL_NUM = 'T-1 другой' where DEAL_ID = 9001"
      << "Запись объекта \"Сделка\" с кодом \"9001\" изменена другим пользователем после того, как вы её открыли "
         "(изменено поле \"Номер\"). Ваши изменения не сохранены. Закройте карточку без сохранения и откройте запись "
         "снова.";
  QTest::newRow("changing now") << "hold"
                                << "Запись объекта \"Сделка\" с кодом \"9001\" сейчас изменяет другой пользователь. "
                                   "Ваши изменения не сохранены: сохраните их ещё раз немного позже.";
}

void TestCardRefusals::changedElsewhereKeepsCardOpen() {
  QFETCH(QString, elsewhere);
  QFETCH(QString, message);
  TCardFixture fix({QStringLiteral("insert into DEAL (DEAL_ID, DEAL_NUM, DEAL_DATE, CLIENT_ID, CURR_ID, USR_ID) "
                                   "values (9001, 'T-1', '2026-03-15', 2, 1, 1)")});
  TWinCard card(nullptr, nullptr);
  card.InitByUser(fix.Obj(QStringLiteral("DEAL")), DB->CurrentUserId);
  card.SetRecId(Variant(9001));
  card.Form->show();
  QApplication::setActiveWindow(card.Form);
  QVERIFY(QTest::qWaitForWindowActive(card.Form));
  QLineEdit* num = card.WinAtr->GetWinCtrlTreeByField(QStringLiteral("DEAL_NUM"))->Edit;
  num->setFocus();
  QTest::keyClicks(num, QStringLiteral("-a"));

  // The other desk, on its own connection.
  auto other = fix.Db->MakeDB();
  other->Connect();
  other->StartTransaction();
  auto q = other->CreateIBSQLC();
  q->SetText(elsewhere == QLatin1String("hold") ? QStringLiteral("update DEAL set DEAL_NOTE = 'занято' where DEAL_ID = 9001")
                                                : elsewhere);
  q->ExecQuery();
  if (elsewhere != QLatin1String("hold")) other->CommitTransaction();

  card.WinBotBtns->GetButton(btOk)->click();
  if (other->IBTRC()->InTransaction()) other->RollbackTransaction();
  QCOMPARE(fix.Errors.size(), 1);
  QCOMPARE(fix.Errors[0].split(QLatin1Char('\n')).value(0), message);
  QVERIFY(card.Form->isVisible());
  QCOMPARE(num->text(), QStringLiteral("T-1-a"));
  const QString stored = elsewhere == QLatin1String("hold") ? QStringLiteral("T-1") : QStringLiteral("T-1 другой");
  QCOMPARE(fix.Scalar(QStringLiteral("select DEAL_NUM from DEAL where DEAL_ID = 9001")).AsString(), stored);
  card.Form->hide();
}

void TestCardRefusals::refusedValueShownAtItsField() {
  // A product added to a deal with no quantity typed.
  TCardFixture fix;
  const int deal = fix.Scalar(QStringLiteral("select min(DEAL_ID) from DEAL")).AsInteger();
  const int before = fix.Count(QStringLiteral("DEALPROD"));
  TWinCard card(nullptr, nullptr);
  card.InitByUser(fix.Obj(QStringLiteral("DEALPROD")), DB->CurrentUserId);
  card.InitDefaultValues(fix.Link(QStringLiteral("DealProd")), Variant(deal));
  card.Form->show();
  QApplication::setActiveWindow(card.Form);
  QVERIFY(QTest::qWaitForWindowActive(card.Form));
  card.WinAtr->GetWinCtrlTreeByField(QStringLiteral("PROD_ID"))->SetValue(
      fix.Scalar(QStringLiteral("select min(PROD_ID) from PROD where PROD_PRICE > 0")));
  card.WinBotBtns->GetButton(btOk)->click();
  QCOMPARE(fix.Errors.size(), 1);
  QCOMPARE(fix.Errors[0].split(QLatin1Char('\n')).value(0),
           QStringLiteral("Запись объекта \"Продукт сделки\" не сохранена: значение поля \"Количество\" не "
                          "удовлетворяет условию \"Количество > 0\"."));
  TWinCtrlTree* ship = card.WinAtr->GetWinCtrlTreeByField(QStringLiteral("DEALPROD_SHIP"));
  QCOMPARE(fix.ErrorParents[0], static_cast<QObject*>(ship->FocusWidget()));
  QVERIFY(card.Form->isVisible());
  QCOMPARE(fix.Count(QStringLiteral("DEALPROD")), before);
  // Typed, it goes through.
  ship->Edit->setFocus();
  ship->Edit->selectAll();
  QTest::keyClicks(ship->Edit, QStringLiteral("3"));
  card.WinBotBtns->GetButton(btOk)->click();
  QCOMPARE(fix.Errors.size(), 1);
  QCOMPARE(fix.Count(QStringLiteral("DEALPROD")), before + 1);
}

QTEST_MAIN(TestCardRefusals)
#include "tst_cardrefusals.moc"
