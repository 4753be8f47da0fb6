#include <QCheckBox>
#include <QContextMenuEvent>
#include <QPointer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "cardtest.h"
#include "tdb.h"
#include "tfld.h"
#include "windata.h"
#include "winselval.h"
#include "wintbl.h"
#include "wintblmodel.h"
#include "wintoolbar.h"
#include "wintreegrp.h"

namespace {

// A table window that counts the cards it would open instead of opening
// them.
class TCardCountTbl : public TWinTbl {
 public:
  using TWinTbl::TWinTbl;
  QList<std::pair<bool, int>> Cards;  // new, record

 protected:
  bool ExecCard(bool ANew, TObjLink*, const Variant&, int AId) override {
    Cards << std::pair{ANew, AId};
    return false;
  }
};

// The texts and enabled states of the popup menu open now; its item AText
// is triggered (none when empty).
QStringList PopupItems(const QString& ATrigger = QString()) {
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (!menu) return {QStringLiteral("(no menu)")};
  QStringList r;
  QAction* chosen = nullptr;
  for (QAction* a : menu->actions()) {
    r << (a->isEnabled() ? a->text() : a->text() + QStringLiteral(" (off)"));
    if (a->text() == ATrigger) chosen = a;
  }
  menu->close();
  if (chosen) chosen->trigger();
  return r;
}

}  // namespace

// What every grid does with Enter and the right mouse button, the chooser's
// Enter and search, the captions over the columns.
class TestGridActions : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void enterOpensCardAsF2();
  void enterStaysWithEditableGrid();
  void contextMenuHasToolBarActions();
  void chooserEnterTakesCurrentLine();
  void searchLooksThroughAllGroups();
  void captionsAreWords_data();
  void captionsAreWords();

 private:
  std::unique_ptr<TCardFixture> FFix;
  std::unique_ptr<QWidget> FForm;
};

void TestGridActions::initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

void TestGridActions::init() {
  FFix = std::make_unique<TCardFixture>();
  FForm = std::make_unique<QWidget>();
  FForm->resize(800, 500);
}

void TestGridActions::cleanup() {
  FForm.reset();
  FFix.reset();
}

void TestGridActions::enterOpensCardAsF2() {
  TCardCountTbl t(FForm.get(), FForm.get());
  t.InitByUser(FFix->Obj(QStringLiteral("CLIENT")), nullptr, DB->CurrentUserId, true);
  t.Open();
  FForm->show();
  QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
  t.Grid()->setFocus();
  // The first line is current once the grid has the focus, not selected:
  // Enter takes it all the same.
  QTest::keyClick(t.Grid(), Qt::Key_Return);
  QCOMPARE(t.Cards, (QList<std::pair<bool, int>>{{false, t.Rows[0][0].AsInteger()}}));
  QCOMPARE(t.FocusedRecId(), t.Rows[0][0]);
  QTest::keyClick(t.Grid(), Qt::Key_Down);
  QTest::keyClick(t.Grid(), Qt::Key_Enter, Qt::KeypadModifier);
  QTest::keyClick(t.Grid(), Qt::Key_F2);
  QCOMPARE(t.Cards.size(), 3);
  QCOMPARE(t.Cards[1], t.Cards[2]);
  QCOMPARE(t.Cards[1].second, t.Rows[1][0].AsInteger());
  // With Ctrl it is no Enter of the grid's.
  QTest::keyClick(t.Grid(), Qt::Key_Return, Qt::ControlModifier);
  QCOMPARE(t.Cards.size(), 3);
}

void TestGridActions::enterStaysWithEditableGrid() {
  TCardCountTbl t(FForm.get(), FForm.get());
  TObj* clients = FFix->Obj(QStringLiteral("CLIENT"));
  t.InitByUser(clients, nullptr, DB->CurrentUserId, true);
  QVERIFY(t.EditableColumn(clients->GetFldByField(QStringLiteral("CLIENT_PHONE")), true));
  t.Open();
  FForm->show();
  QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
  t.FocusLine(0);
  t.Grid()->setFocus();
  QTest::keyClick(t.Grid(), Qt::Key_Return);
  QVERIFY(t.Cards.isEmpty());
}

void TestGridActions::contextMenuHasToolBarActions() {
  TCardCountTbl t(FForm.get(), FForm.get());
  t.InitByUser(FFix->Obj(QStringLiteral("CLIENT")), nullptr, DB->CurrentUserId, true);
  t.Open();
  FForm->show();
  QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
  auto rightClick = [&](int ARow) {
    const QRect r = t.Grid()->visualRect(t.Model()->index(std::max(ARow, 0), 0));
    const QPoint at = ARow >= 0 ? r.center() : QPoint(5, t.Grid()->viewport()->height() - 5);
    if (ARow >= 0) t.FocusLine(ARow);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, t.Grid()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(t.Grid()->viewport(), &e);
  };
  // Chosen by the keyboard: the command runs once the menu has done with
  // the key. Run inside it, a command with a dialog of its own (export)
  // let the closed menu be deleted under the key's handler, and the
  // program fell later on a broken heap.
  rightClick(0);
  QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  QVERIFY(menu);
  QTest::keyClick(menu, Qt::Key_Down);
  QTest::keyClick(menu, Qt::Key_Down);
  QCOMPARE(menu->activeAction()->text(), QStringLiteral("Изменить"));
  QTest::keyClick(menu, Qt::Key_Return);
  QVERIFY(t.Cards.isEmpty());
  QTRY_COMPARE(t.Cards.size(), 1);
  QTRY_VERIFY(menu.isNull());
  t.Cards.clear();
  // Closed: the actions are off as on the tool bar.
  t.Close();
  rightClick(-1);
  QCOMPARE(PopupItems(), (QStringList{"Добавить (off)", "Изменить (off)", "Удалить (off)", "Обновить (off)",
                                      "Экспорт… (off)", "Печать… (off)"}));
  // The group tree has its menu too.
  TWinData d(FForm.get(), FForm.get());
  d.InitByUser(FFix->Obj(QStringLiteral("PROD")), nullptr, DB->CurrentUserId, true);
  d.Open();
  QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(5, 5));
  QApplication::sendEvent(d.WinTreeGrp->View()->viewport(), &e);
  QCOMPARE(PopupItems(), (QStringList{"Добавить", "Изменить", "Удалить"}));
}

void TestGridActions::chooserEnterTakesCurrentLine() {
  TWinSelVal sel(FForm.get(), FForm.get());
  sel.Init(FFix->Obj(QStringLiteral("CLIENT")), QString(), QString());
  Variant first;
  bool selectedBefore = true;
  OnModal<QDialog>([&](QDialog* dlg) {
    TWinTbl* t = sel.WinData->WinTbl.get();
    QApplication::setActiveWindow(dlg);
    t->Grid()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(t->Grid()->currentIndex().isValid());
    first = t->Rows[size_t(t->Grid()->currentIndex().row())][0];
    selectedBefore = !t->FocusedRecId().IsNull();
    QTest::keyClick(t->Grid(), Qt::Key_Return);
    if (dlg->isVisible()) dlg->done(QDialog::Rejected);
  });
  QVERIFY(sel.Execute());
  QVERIFY(!selectedBefore);
  QVERIFY(!first.IsNull());
  QCOMPARE(sel.Value, first);
}

void TestGridActions::searchLooksThroughAllGroups() {
  TWinData d(FForm.get(), FForm.get());
  d.InitByUser(FFix->Obj(QStringLiteral("PROD")), nullptr, DB->CurrentUserId, true);
  d.Open();
  FForm->show();
  QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
  const int services =
      FFix->Scalar(QStringLiteral("select PRODGRP_ID from PRODGRP where PRODGRP_CAPT = 'Услуги'")).AsInteger();
  QVERIFY(d.WinTreeGrp->SetFocusRecId(services));
  TWinTbl* t = d.WinTbl.get();
  const Variant cables = FFix->Scalar(QStringLiteral("select count(*) from PROD where PROD_CAPT containing 'Кабель'"));
  QVERIFY(cables.AsInteger() >= 2);
  t->SearchEdit()->setText(QStringLiteral("Кабель"));
  t->ApplySearch();
  t->GotoEnd();
  // Found in other groups than the one chosen.
  QCOMPARE(Variant(t->Count()), cables);
  QCOMPARE(d.WinTreeGrp->RecId(), Variant(services));
  // Without a search the group rules as before.
  t->SearchEdit()->clear();
  t->ApplySearch();
  t->GotoEnd();
  QCOMPARE(Variant(t->Count()),
           FFix->Scalar(QStringLiteral("select count(*) from PROD where PRODGRP_ID = %1").arg(services)));
}

void TestGridActions::captionsAreWords_data() {
  QTest::addColumn<QString>("table");
  QTest::addColumn<QString>("link");
  QTest::addColumn<QStringList>("captions");
  QTest::newRow("deals") << "DEAL" << ""
                         << QStringList{"Номер", "Дата", "Контрагент", "Валюта", "Сумма", "Оплачено", "Ответственный",
                                        "Примечание"};
  QTest::newRow("deal products: two columns under one link")
      << "DEALPROD" << "DealProd"
      << QStringList{"Продукт", "Ед. изм.", "Количество", "Цена", "Сумма", "Оплачено", "Отгружено"};
}

void TestGridActions::captionsAreWords() {
  QFETCH(QString, table);
  QFETCH(QString, link);
  QFETCH(QStringList, captions);
  TWinTbl t(FForm.get(), FForm.get());
  t.InitByUser(FFix->Obj(table), link.isEmpty() ? nullptr : FFix->Link(link), DB->CurrentUserId, true);
  QStringList shown;
  for (int c = 0; c < t.Model()->columnCount(); ++c)
    shown << t.Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
  QCOMPARE(shown, captions);
}

QTEST_MAIN(TestGridActions)
#include "tst_gridactions.moc"
