/*
 * Clicks, resizes and sends keys to real tool bars and dialog button bars, then checks which
 * handlers ran, where the buttons stand and with which result the dialog closed. A handler that
 * raises or aborts has to leave the dialog open, and one that returns, or no handler at all, lets
 * it close. Errors raised in handlers arrive at a global hook that is shared by all tests here, so
 * a test that puts in its own hook has to take it out again.
 */
#include <QDialog>
#include <QFrame>
#include <QTimer>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "dialogs.h"
#include "errors.h"
#include "winbotbtns.h"
#include "wintoolbar.h"

// Tool bars and dialog button bars on real widgets.
class TestWinBars : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void toolButtonsByRole();
  void alwaysDisableFreezesState();
  void bottomButtonsFillFromRight();
  void failingOkKeepsFormOpen();
  void okAndCancelClose_data();
  void okAndCancelClose();
  void escapeRunsCancelHandler();
};

void TestWinBars::initTestCase() {
  // The empty hook keeps an error that a test provokes from opening a dialog that nobody would
  // answer.
  UiHooks().ShowError = [](const QString&, QObject*) {};
  InstallExceptionHandler();
}

void TestWinBars::toolButtonsByRole() {
  QWidget w;
  TWinToolBar bar(&w, &w);
  int clicks = 0;
  TWinToolBtn* add = bar.AddBtn(btAdd, QStringLiteral("Добавить"), [&] { ++clicks; });
  TWinToolBtn* other1 = bar.AddBtn(btOther, QStringLiteral("Первая"), nullptr);
  bar.AddBtn(btOther, QStringLiteral("Вторая"), [] { RaiseErr(QStringLiteral("отказ")); });
  QCOMPARE(bar.GetByBtnType(btAdd), add);
  // Two buttons share this role; the lookup gives the one added first.
  QCOMPARE(bar.GetByBtnType(btOther), other1);
  QVERIFY(!bar.GetByBtnType(btSave));
  QCOMPARE(add->Btn->text(), QStringLiteral("Добавить"));
  QCOMPARE(add->Btn->toolButtonStyle(), Qt::ToolButtonTextOnly);
  QCOMPARE(w.layout()->itemAt(0)->widget(), bar.ToolBar);  // docked at the top
  add->Btn->click();
  QCOMPARE(clicks, 1);
  // A raising handler goes to the error dialog, not out of the click.
  QStringList shown;
  UiHooks().ShowError = [&](const QString& t, QObject*) { shown << t; };
  // The third button added has index 2. It is reached through its action because a lookup by role
  // would give the first of the two.
  qobject_cast<QToolButton*>(bar.ToolBar->widgetForAction(bar.ToolBar->actions().at(2)))->click();
  QCOMPARE(shown, QStringList{QStringLiteral("отказ")});
  // The hook above refers to the local list, so it is replaced before that list goes away.
  UiHooks().ShowError = [](const QString&, QObject*) {};
  add->SetVisible(false);
  QVERIFY(!add->Visible());
}

void TestWinBars::alwaysDisableFreezesState() {
  QWidget w;
  TWinToolBar bar(&w, &w);
  TWinToolBtn* del = bar.AddBtn(btDel, QStringLiteral("Удалить"), nullptr);
  del->SetEnabled(false);
  // Set while disabled, so the later SetEnabled(true) has no effect.
  del->AlwaysDisable = true;
  del->SetEnabled(true);
  QVERIFY(!del->Enabled());
  TWinToolBtn* edit = bar.AddBtn(btEdit, QStringLiteral("Изменить"), nullptr);
  edit->AlwaysDisable = true;  // set while enabled: stays enabled
  edit->SetEnabled(false);
  QVERIFY(edit->Enabled());
}

void TestWinBars::bottomButtonsFillFromRight() {
  QDialog form;
  form.resize(400, 200);
  TWinBotBtns bar(&form, &form);
  bar.AddOkCancelBtns(nullptr, nullptr);
  TWinBotBtn* extra = bar.AddButton(QStringLiteral("Ещё"), nullptr, btNone);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  TWinBotBtn* ok = bar.GetButton(btOk);
  TWinBotBtn* cancel = bar.GetButton(btCancel);
  QCOMPARE(bar.Height(), 41);
  // A button takes 75 pixels and a gap of 8, so 83 a step. In a panel 400 wide Cancel starts at
  // 317, OK at 234 and the extra button at 151.
  QCOMPARE(cancel->geometry(), QRect(bar.Panel->width() - 83, 8, 75, 25));
  QCOMPARE(ok->x(), bar.Panel->width() - 83 - 83);
  QCOMPARE(extra->x(), bar.Panel->width() - 83 - 2 * 83);
  QVERIFY(ok->isDefault());
  form.resize(600, 250);
  QTRY_COMPARE(cancel->x(), bar.Panel->width() - 83);
  // QRect::right() is one less than x plus width: at 600 wide x is 517, right() 591, and 600 - 591
  // - 1 leaves 8.
  QCOMPARE(bar.Panel->width() - cancel->geometry().right() - 1, 8);
}

void TestWinBars::failingOkKeepsFormOpen() {
  QDialog form;
  TWinBotBtns bar(&form, &form);
  bool refuse = true;
  bar.AddOkCancelBtns([&] {
    if (refuse) RaiseErr(QStringLiteral("Значение не заполнено."));
  }, nullptr);
  form.show();
  bar.GetButton(btOk)->click();
  QVERIFY(form.isVisible());
  QCOMPARE(form.result(), int(mrNone));
  refuse = false;
  bar.GetButton(btOk)->click();
  QVERIFY(!form.isVisible());
  QCOMPARE(form.result(), int(mrOk));
}

void TestWinBars::okAndCancelClose_data() {
  QTest::addColumn<int>("button");
  QTest::addColumn<int>("result");
  QTest::newRow("ok") << int(btOk) << int(mrOk);
  QTest::newRow("cancel") << int(btCancel) << int(mrCancel);
}

void TestWinBars::okAndCancelClose() {
  QFETCH(int, button);
  QFETCH(int, result);
  QDialog form;
  TWinBotBtns bar(&form, &form);
  bar.AddOkCancelBtns(nullptr, nullptr);
  // The timer fires once exec() runs its event loop, so the click meets a dialog that is already
  // modal.
  QTimer::singleShot(0, &form, [&] { bar.GetButton(TButtonType(button))->click(); });
  QCOMPARE(form.exec(), result);
}

void TestWinBars::escapeRunsCancelHandler() {
  QDialog form;
  TWinBotBtns bar(&form, &form);
  int cancels = 0;
  bar.AddOkCancelBtns(nullptr, [&] {
    // The first Escape counts and aborts; the second gets past this line and the dialog closes.
    if (++cancels == 1) Abort();  // a Cancel that declines keeps the form
  });
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QTest::keyClick(&form, Qt::Key_Escape);
  QCOMPARE(cancels, 1);
  QVERIFY(form.isVisible());
  QTest::keyClick(&form, Qt::Key_Escape);
  QCOMPARE(cancels, 2);
  QVERIFY(!form.isVisible());
  QCOMPARE(form.result(), int(mrCancel));
}

QTEST_MAIN(TestWinBars)
#include "tst_winbars.moc"
