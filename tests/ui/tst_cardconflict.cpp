#include <QLineEdit>
#include <QTest>

#include "cardtest.h"
#include "winatr.h"
#include "winbotbtns.h"
#include "wincard.h"
#include "winctrltree.h"

// A deal card whose record another desk changes while it is open: OK
// refuses with a clear message and the card stays open with what was typed.
class TestCardConflict : public QObject {
  Q_OBJECT
 private slots:
  void changedElsewhereKeepsCardOpen_data();
  void changedElsewhereKeepsCardOpen();
};

void TestCardConflict::changedElsewhereKeepsCardOpen_data() {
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

void TestCardConflict::changedElsewhereKeepsCardOpen() {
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

QTEST_MAIN(TestCardConflict)
#include "tst_cardconflict.moc"
