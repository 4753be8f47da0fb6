/*
 * Drives the group tree, grid, chooser dialog and MDI data window the way a user would, then
 * checks both what the widgets show and what SQL reads back from the fixture's database. Each test
 * starts by calling Start, which builds the fixture, a parent form and an error collector, and
 * cleanup takes them down again. Message boxes and the chooser block their caller, so an answer
 * (AnswerBox, AnswerMsg, OnModal or a zero-delay timer) has to be armed before the call that opens
 * them. DevMode and the ShowError hook are shared by the whole process and are therefore reset
 * between tests.
 */
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QTreeView>
#include <QToolButton>
#include <QTableView>
#include <QToolBar>
#include <QTest>
#include <QTimer>

#include "../edit/editfixture.h"
#include "modaltest.h"
#include "mdi.h"
#include "ttbl.h"
#include "ttree.h"
#include "winbotbtns.h"
#include "windata.h"
#include "winselval.h"
#include "wintbl.h"
#include "wintblmodel.h"
#include "wintoolbar.h"
#include "wintreegrp.h"

namespace {

// A group tree whose caption prompt is played by the test.
class TTestTreeGrp : public TWinTreeGrp {
 public:
  using TWinTreeGrp::TWinTreeGrp;
  // The caption InputCapt hands back as if typed. Set Ok to false to play Cancel instead; both
  // fields are read at each prompt, so a test can change them between calls.
  QString Answer;
  bool Ok = true;

 protected:
  // On Cancel AValue stays untouched, so a caller that ignored the false result would go on with
  // the value it passed in.
  bool InputCapt(const QString&, QString& AValue) override {
    if (Ok) AValue = Answer;
    return Ok;
  }
};

// Turns a thrown ExceptionPos into its message so that it can be compared in one line. An empty
// result means nothing was thrown; exceptions of other types pass through and fail the test.
QString ErrorOf(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const ExceptionPos& e) {
    return e.Message();
  }
  return QString();
}

// Answers the next message box with the button captioned AButton and
// keeps its text; waits for the box to come up.
void AnswerBox(QObject* AContext, const QString& AButton, QString* AText) { AnswerMsg(AButton, AText, AContext); }

}  // namespace

// The group tree, the data window, the value chooser and the data child
// window on real widgets over a copy of the demo database.
class TestWinData : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void groupedObjectOpensOnGroupOne();
  void objectWithoutGroups();
  void noGroupOneAndNothingFocused();
  void groupDeleteMovesSubtreeInOneTransaction();
  void rootRefusalsAddAndRename();
  void treeRebuiltAfterChangeElsewhere();
  void dropOnGroups();
  void rowDraggedOntoGroupMoves();
  void chooserTakesKeysOnItsGrid();
  void chooserPositionedAndOk();
  void chooserOkWithoutRowAndDoubleClick();
  void chooserOfMetadataReadOnly();
  void dataMenuOpensDataWindow();
  void deleteInDataWindowNeedsASelection();
  void chooserByKeyboard();

 private:
  void Start(const QStringList& AStatements = {});
  // Looks a group up by caption, so tests need not know the demo ids. The caption is pasted into a
  // quoted SQL literal: it must contain no apostrophe and should name one group only.
  int Grp(const QString& ACapt) const {
    return FFix->Scalar(QStringLiteral("select PRODGRP_ID from PRODGRP where PRODGRP_CAPT = '%1'").arg(ACapt))
        .AsInteger();
  }
  // The keys of the rows in the grid, taken from column 0. GotoEnd comes first because the grid
  // fetches rows in portions, and Rows would otherwise hold only a part of them. Sorting makes the
  // result independent of the order in the grid.
  QList<int> Ids(TWinTbl* AWinTbl) const {
    AWinTbl->GotoEnd();
    QList<int> r;
    for (const TRow& row : AWinTbl->Rows) r << row[0].AsInteger();
    std::sort(r.begin(), r.end());
    return r;
  }
  TObj* Prod() const { return FFix->Obj(QStringLiteral("PROD")); }
  // The fixture is declared before the form, so even without cleanup the form and its child
  // widgets are destroyed while the database still exists.
  std::unique_ptr<TEditFixture> FFix;
  std::unique_ptr<QWidget> FForm;
  // Texts that reached the ShowError hook since Start. A test that expects no reported error
  // checks that this is empty.
  QStringList FErrors;
};

// Nothing is prepared here because the tests need different data: each one calls Start with its
// own SQL statements, or with none.
void TestWinData::init() {}

// AStatements go to the fixture before any widget exists, so the windows under test read the
// altered data from their first query on. The hook captures this and must not outlive the test
// object; cleanup clears it.
void TestWinData::Start(const QStringList& AStatements) {
  FFix = std::make_unique<TEditFixture>(AStatements);
  FForm = std::make_unique<QWidget>();
  FForm->resize(700, 400);
  FErrors.clear();
  UiHooks().ShowError = [this](const QString& AText, QObject*) { FErrors << AText; };
}

// Also runs after a failed check, which returns from the test at once and can leave a dialog open
// or DevMode set. The form goes before the fixture, since its widgets work on the fixture's
// database.
void TestWinData::cleanup() {
  if (auto* dlg = QApplication::activeModalWidget()) dlg->close();
  FForm.reset();
  UiHooks().ShowError = nullptr;
  DevMode = false;
  FFix.reset();
}

void TestWinData::groupedObjectOpensOnGroupOne() {
  Start({QStringLiteral("insert into PROD (PROD_ID, PROD_CAPT, CURR_ID, PRODGRP_ID) values (9001, 'В корне', 1, 1)")});
  TWinData d(FForm.get(), FForm.get());
  d.InitByUser(Prod(), nullptr, DB->CurrentUserId, true);
  QVERIFY(d.WinTreeGrp && d.Splitter());
  // The testers watch their model until the end of the test: whenever it changes they check its
  // indexes, parents and row counts, and report a broken rule as a test failure.
  QAbstractItemModelTester tester(d.WinTreeGrp->Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  QAbstractItemModelTester gridTester(d.WinTbl->Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  // InitByUser fills the tree but focuses no group. Open is what puts the focus on group 1, as
  // checked further down.
  QVERIFY(d.WinTreeGrp->RecId().IsNull());
  QVERIFY(d.WinTbl->WinTreeGrp() == d.WinTreeGrp.get());
  // Root expanded with its children in sibling order.
  QAbstractItemModel* m = d.WinTreeGrp->Model();
  const QModelIndex root = m->index(0, 0);
  QCOMPARE(m->rowCount(), 1);
  QCOMPARE(m->rowCount(root), 4);
  QCOMPARE(m->index(0, 0, root).data().toString(), QStringLiteral("Кабельная продукция"));
  QCOMPARE(m->index(3, 0, root).data().toString(), QStringLiteral("Программное обеспечение"));
  QVERIFY(d.WinTreeGrp->View()->isExpanded(root));

  d.Open();
  QCOMPARE(d.WinTreeGrp->RecId(), Variant(1));
  // Only the root group's own rows, not those of its subgroups.
  QCOMPARE(Ids(d.WinTbl.get()), QList<int>{9001});
  // Focusing a group reopens the grid on it.
  QVERIFY(d.WinTreeGrp->SetFocusRecId(Grp(QStringLiteral("Силовой кабель"))));
  // Count covers only the rows fetched so far, so the grid is read to its end before it is
  // compared with count(*).
  d.WinTbl->GotoEnd();
  QCOMPARE(Variant(d.WinTbl->Count()),
           FFix->Scalar(QStringLiteral("select count(*) from PROD where PRODGRP_ID = %1")
                            .arg(Grp(QStringLiteral("Силовой кабель")))));
  // A null id and an id absent from the tree are both refused with false, not with an exception.
  QVERIFY(!d.WinTreeGrp->SetFocusRecId(Variant()));
  QVERIFY(!d.WinTreeGrp->SetFocusRecId(777));
}

// CLIENT has no groups, so InitByUser creates neither the tree nor the splitter. Code that uses
// WinTreeGrp has to allow for null, and Open must show the rows without waiting for a group.
void TestWinData::objectWithoutGroups() {
  Start();
  TWinData d(FForm.get(), FForm.get());
  d.InitByUser(FFix->Obj(QStringLiteral("CLIENT")), nullptr, DB->CurrentUserId, true);
  QVERIFY(!d.WinTreeGrp);
  QVERIFY(!d.Splitter());
  d.Open();
  QVERIFY(d.WinTbl->SelectOpen());
  QVERIFY(d.WinTbl->Count() > 0);
}

// A null RecId goes with two different states here. After Open with no group 1 to focus, the grid
// stays closed and its buttons are disabled. Once a group has been focused and the focus is then
// cleared, the grid opens on the rows whose PRODGRP_ID is null, and adding is possible.
void TestWinData::noGroupOneAndNothingFocused() {
  Start({QStringLiteral("update PRODGRP set PRODGRP_ID = 100 where PRODGRP_ID = 1"),
         QStringLiteral("insert into PROD (PROD_ID, PROD_CAPT, CURR_ID, PRODGRP_ID) values (9002, 'Без группы', 1, null)")});
  TWinData d(FForm.get(), FForm.get());
  d.InitByUser(Prod(), nullptr, DB->CurrentUserId, true);
  d.Open();
  QVERIFY(d.WinTreeGrp->RecId().IsNull());
  QVERIFY(!d.WinTbl->SelectOpen());
  for (TBtnType t : {btAdd, btEdit, btDel, btReopen}) QVERIFY(!d.WinTbl->WinToolBar->GetByBtnType(t)->Enabled());
  // A group focused, then none: the rows without a group.
  QVERIFY(d.WinTreeGrp->SetFocusRecId(Grp(QStringLiteral("Услуги"))));
  QCOMPARE(d.WinTbl->Count(), 1);
  d.WinTreeGrp->View()->selectionModel()->clearCurrentIndex();
  QVERIFY(d.WinTreeGrp->RecId().IsNull());
  QCOMPARE(Ids(d.WinTbl.get()), QList<int>{9002});
  QVERIFY(d.WinTbl->WinToolBar->GetByBtnType(btAdd)->Enabled());
}

void TestWinData::groupDeleteMovesSubtreeInOneTransaction() {
  Start();
  const int cable = Grp(QStringLiteral("Кабельная продукция")), power = Grp(QStringLiteral("Силовой кабель")),
            wire = Grp(QStringLiteral("Монтажный провод")), equip = Grp(QStringLiteral("Электрооборудование"));
  const QString inCable = QStringLiteral("select count(*) from PROD where PRODGRP_ID in (%1, %2, %3)")
                              .arg(cable)
                              .arg(power)
                              .arg(wire);
  // Taken before anything is deleted, as the later checks are relative: moving must still be there
  // after a failed or declined delete, and must be added to inRoot after a successful one.
  const Variant moving = FFix->Scalar(inCable);
  QVERIFY(moving.AsInteger() >= 3);
  const Variant inRoot = FFix->Scalar(QStringLiteral("select count(*) from PROD where PRODGRP_ID = 1"));
  TWinData d(FForm.get(), FForm.get());
  d.InitByUser(Prod(), nullptr, DB->CurrentUserId, true);
  QAbstractItemModelTester tester(d.WinTreeGrp->Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  d.Open();
  QVERIFY(d.WinTreeGrp->SetFocusRecId(cable));

  // The group's own delete fails after the rows were moved: both roll back.
  FFix->Db->Exec({QStringLiteral("create exception E_NODEL 'Группы не удаляются'"),
                  QStringLiteral("create trigger PRODGRP_NODEL for PRODGRP before delete as begin exception E_NODEL; end")});
  // The answer is armed first because DeleteGrp does not return while its question is on the
  // screen.
  AnswerBox(this, QStringLiteral("&Да"), nullptr);
  const QString msg = ErrorOf([&] { d.WinTreeGrp->DeleteGrp(); });
  QVERIFY2(msg.contains(QStringLiteral("Группы не удаляются")), qPrintable(msg));
  // The count over the group and its two subgroups is the proof of the rollback: had the move been
  // committed on its own, these rows would now be in the root.
  QCOMPARE(FFix->Scalar(inCable), moving);
  QCOMPARE(d.WinTreeGrp->Model()->rowCount(d.WinTreeGrp->Model()->index(0, 0)), 4);
  QCOMPARE(d.WinTreeGrp->RecId(), Variant(cable));

  // Declined: nothing.
  FFix->Db->Exec({QStringLiteral("drop trigger PRODGRP_NODEL")});
  QString asked;
  AnswerBox(this, QStringLiteral("&Нет"), &asked);
  d.WinTreeGrp->DeleteGrp();
  // With the figures: what is deleted, what moves where.
  QCOMPARE(asked, QStringLiteral("В группе \"Кабельная продукция\" 2 подгруппы и %1 (Продукты): подгруппы будут "
                                 "удалены, записи перейдут в \"Корень\". Удалить группу?")
                      .arg(moving.AsString() + [](int n) {
                        // Russian plural forms: 11 to 14 are tested first because their last digit
                        // would mislead. So 12 gives " записей", 21 gives " запись" and 3 gives "
                        // записи", while 5 or 20 fall through to " записей".
                        if (n % 100 >= 11 && n % 100 <= 14) return QStringLiteral(" записей");
                        if (n % 10 == 1) return QStringLiteral(" запись");
                        return n % 10 >= 2 && n % 10 <= 4 ? QStringLiteral(" записи") : QStringLiteral(" записей");
                      }(moving.AsInteger())));
  QCOMPARE(FFix->Scalar(inCable), moving);

  AnswerBox(this, QStringLiteral("&Да"), nullptr);
  d.WinTreeGrp->DeleteGrp();
  QCOMPARE(FFix->Scalar(inCable), Variant(0));
  // The rows go to the parent of the deleted group, here the root, and none is lost on the way:
  // the root gains exactly moving rows.
  QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from PROD where PRODGRP_ID = 1")), Variant(inRoot.AsInteger() + moving.AsInteger()));
  QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from PRODGRP where PRODGRP_ID in (%1, %2, %3)")
                            .arg(cable)
                            .arg(power)
                            .arg(wire)),
           Variant(0));
  // The next sibling is focused and shown.
  QCOMPARE(d.WinTreeGrp->RecId(), Variant(equip));
  QCOMPARE(Variant(Ids(d.WinTbl.get()).size()),
           FFix->Scalar(QStringLiteral("select count(*) from PROD where PRODGRP_ID = %1").arg(equip)));
  QCOMPARE(d.WinTreeGrp->Model()->rowCount(d.WinTreeGrp->Model()->index(0, 0)), 3);

  // The last child: the previous sibling; an only child: the parent.
  const int soft = Grp(QStringLiteral("Программное обеспечение")), services = Grp(QStringLiteral("Услуги"));
  d.WinTreeGrp->SetFocusRecId(soft);
  AnswerBox(this, QStringLiteral("&Да"), nullptr);
  d.WinTreeGrp->DeleteGrp();
  QCOMPARE(d.WinTreeGrp->RecId(), Variant(services));
  // Two deletes are needed to reach the last case. Removing the first subgroup leaves
  // "Автоматические выключатели" as the only child, and deleting that one has no sibling to focus,
  // so the focus goes up to equip.
  d.WinTreeGrp->SetFocusRecId(Grp(QStringLiteral("Распределительные щиты")));
  AnswerBox(this, QStringLiteral("&Да"), nullptr);
  d.WinTreeGrp->DeleteGrp();
  d.WinTreeGrp->SetFocusRecId(Grp(QStringLiteral("Автоматические выключатели")));
  AnswerBox(this, QStringLiteral("&Да"), nullptr);
  d.WinTreeGrp->DeleteGrp();
  QCOMPARE(d.WinTreeGrp->RecId(), Variant(equip));
  // The delete that failed on the trigger came back to the caller as an exception, so nothing may
  // have arrived at the ShowError hook as well.
  QVERIFY(FErrors.isEmpty());
}

void TestWinData::rootRefusalsAddAndRename() {
  Start();
  TTestTreeGrp t(FForm.get(), FForm.get());
  QAbstractItemModelTester tester(t.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  TObj* grp = FFix->Obj(QStringLiteral("PRODGRP"));
  t.Init(grp);
  QStringList captions;
  for (int i = 0; i < 3; ++i) captions << t.WinToolBar->ToolBar->actions().value(i)->text();
  // Group 1 is the root. No answer is armed for the delete below, so the refusal has to come
  // before the question is asked.
  t.SetFocusRecId(1);
  QCOMPARE(ErrorOf([&] { t.EditGrp(); }), QStringLiteral("Корневой элемент изменить нельзя."));
  QCOMPARE(ErrorOf([&] { t.DeleteGrp(); }), QStringLiteral("Корневой элемент удалить нельзя."));

  // Adding under a collapsed group expands it; the focus stays.
  const int power = Grp(QStringLiteral("Силовой кабель"));
  t.SetFocusRecId(power);
  // This index is read again after the add and the renames. That relies on the model inserting and
  // updating in place: a successful change must not reset the tree or move this row.
  const QModelIndex powerIndex = t.View()->currentIndex();
  QVERIFY(!t.View()->isExpanded(powerIndex));
  t.Answer = QStringLiteral("Бронированный");
  t.AddGrp();
  QCOMPARE(t.RecId(), Variant(power));
  QVERIFY(t.View()->isExpanded(powerIndex));
  QCOMPARE(t.Model()->rowCount(powerIndex), 1);
  QCOMPARE(t.Model()->index(0, 0, powerIndex).data().toString(), QStringLiteral("Бронированный"));
  QCOMPARE(Variant(Grp(QStringLiteral("Бронированный")) > 0), Variant(true));

  // Renaming stores the caption; Cancel changes nothing.
  t.Answer = QStringLiteral("Силовой кабель ВВГ");
  t.EditGrp();
  QCOMPARE(powerIndex.data().toString(), QStringLiteral("Силовой кабель ВВГ"));
  QCOMPARE(Grp(QStringLiteral("Силовой кабель ВВГ")), power);
  // From here the prompt plays Cancel for both calls. The row count of 1 shows that AddGrp
  // inserted nothing, and the lookup by caption that EditGrp stored nothing.
  t.Ok = false;
  t.EditGrp();
  t.AddGrp();
  QCOMPARE(Grp(QStringLiteral("Силовой кабель ВВГ")), power);
  QCOMPARE(t.Model()->rowCount(powerIndex), 1);

  // The keys run the actions.
  t.Ok = true;
  t.Answer = QStringLiteral("По клавише");
  FForm->show();
  // F2 must end in the same prompt as EditGrp, which now answers "По клавише".
  QTest::keyClick(t.View(), Qt::Key_F2);
  QCOMPARE(powerIndex.data().toString(), QStringLiteral("По клавише"));
}

void TestWinData::treeRebuiltAfterChangeElsewhere() {
  Start();
  TTestTreeGrp t(FForm.get(), FForm.get());
  QAbstractItemModelTester tester(t.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  t.Init(FFix->Obj(QStringLiteral("PRODGRP")));
  const int services = Grp(QStringLiteral("Услуги"));
  t.SetFocusRecId(services);
  int focusChanges = 0;
  t.OnChangeFocus = [&] { ++focusChanges; };
  // Another desk adds a group at the end of the root.
  const int rgt = FFix->Scalar(QStringLiteral("select PRODGRP_RGT from PRODGRP where PRODGRP_ID = 1")).AsInteger();
  // Groups are stored as nested intervals, so a new last child needs room inside the root. With a
  // root right bound of 20, the root is widened to 22 and the new group takes 20 and 21. The tree
  // control is not told, so what it holds is now out of date.
  FFix->Db->Exec({QStringLiteral("update PRODGRP set PRODGRP_RGT = %1 where PRODGRP_ID = 1").arg(rgt + 2),
                  QStringLiteral("insert into PRODGRP (PRODGRP_ID, PRODGRP_LFT, PRODGRP_RGT, PRODGRP_CAPT) "
                                 "values (500, %1, %2, 'С другого места')")
                      .arg(rgt)
                      .arg(rgt + 1)});
  t.Answer = QStringLiteral("Не сохранится");
  // The edit meets a stored tree that differs from the loaded one. It must give up with an error
  // saying that the tree was read again, and the caption typed in the prompt must not be stored.
  const QString msg = ErrorOf([&] { t.EditGrp(); });
  QVERIFY2(msg.contains(QStringLiteral("перечитано")), qPrintable(msg));
  // The control shows the tree as stored, the focus on the same group.
  const QModelIndex root = t.Model()->index(0, 0);
  QCOMPARE(t.Model()->rowCount(root), 5);
  QCOMPARE(t.Model()->index(4, 0, root).data().toString(), QStringLiteral("С другого места"));
  QCOMPARE(t.RecId(), Variant(services));
  QCOMPARE(t.View()->currentIndex().data().toString(), QStringLiteral("Услуги"));
  // Only a lower bound is checked: the rebuild has to report the focus, but how many times it does
  // so while restoring it is left open.
  QVERIFY(focusChanges >= 1);
}

void TestWinData::dropOnGroups() {
  Start();
  TWinData d(FForm.get(), FForm.get());
  d.InitByUser(Prod(), nullptr, DB->CurrentUserId, true);
  const int power = Grp(QStringLiteral("Силовой кабель")), wire = Grp(QStringLiteral("Монтажный провод"));
  d.WinTreeGrp->SetFocusRecId(power);
  d.WinTbl->GotoEnd();
  const int count = d.WinTbl->Count();
  QVERIFY(count >= 2);
  d.WinTbl->FocusLine(0);
  const int id = d.WinTbl->FocusedRecId().AsInteger();
  TWinTreeGrpModel* tm = d.WinTreeGrp->Model();
  // mimeData hands a new object to its caller, so the test owns it. The same payload serves all
  // the drops below.
  std::unique_ptr<QMimeData> mime(d.WinTbl->Model()->mimeData({d.WinTbl->Model()->index(0, 0)}));
  QVERIFY(mime);
  QVERIFY(d.WinTbl->Model()->flags(d.WinTbl->Model()->index(0, 0)) & Qt::ItemIsDragEnabled);
  const QModelIndex powerIndex = tm->IndexOf(tm->FindById(power)), wireIndex = tm->IndexOf(tm->FindById(wire));
  // Between groups, or from another grid: refused.
  QVERIFY(!tm->canDropMimeData(mime.get(), Qt::CopyAction, 0, 0, powerIndex.parent()));
  QVERIFY(!tm->canDropMimeData(mime.get(), Qt::CopyAction, -1, -1, QModelIndex()));
  // A second grid over the same object, but not tied to this tree. Its rows are refused although
  // they are products too: what counts is the grid they come from.
  TWinTbl other(FForm.get(), FForm.get());
  other.InitByUser(Prod(), nullptr, DB->CurrentUserId, true);
  other.Open();
  std::unique_ptr<QMimeData> foreign(other.Model()->mimeData({other.Model()->index(0, 0)}));
  QVERIFY(!tm->canDropMimeData(foreign.get(), Qt::CopyAction, -1, -1, wireIndex));
  // Onto the group shown: nothing.
  QVERIFY(tm->canDropMimeData(mime.get(), Qt::CopyAction, -1, -1, powerIndex));
  // Dropping a row on the group it is already in counts as handled and returns true, yet neither
  // the database nor the grid changes.
  QVERIFY(tm->dropMimeData(mime.get(), Qt::CopyAction, -1, -1, powerIndex));
  QCOMPARE(d.WinTbl->Count(), count);
  QCOMPARE(FFix->Scalar(QStringLiteral("select PRODGRP_ID from PROD where PROD_ID = %1").arg(id)), Variant(power));
  // Onto another group: the row moves and leaves the grid.
  QVERIFY(tm->dropMimeData(mime.get(), Qt::CopyAction, -1, -1, wireIndex));
  QCOMPARE(FFix->Scalar(QStringLiteral("select PRODGRP_ID from PROD where PROD_ID = %1").arg(id)), Variant(wire));
  QCOMPARE(d.WinTbl->Count(), count - 1);
  QVERIFY(d.WinTbl->FocusedRecId() != Variant(id));
  // The tree keeps showing the source group after the move, so the user can go on dragging further
  // rows out of it.
  QCOMPARE(d.WinTreeGrp->RecId(), Variant(power));
  // Detached, the grid drags nothing.
  d.WinTbl->SetWinTreeGrp(nullptr);
  QVERIFY(!(d.WinTbl->Model()->flags(d.WinTbl->Model()->index(0, 0)) & Qt::ItemIsDragEnabled));
  QVERIFY(!d.WinTreeGrp->DragSource());
}

void TestWinData::rowDraggedOntoGroupMoves() {
  // The events a mouse drag delivers to the group tree: entering, moving
  // over a group (which must be accepted, or the drop never comes) and the
  // drop itself.
  Start();
  // The form must be tall enough to leave free space below the last group, which the final check
  // of this test points at.
  FForm->resize(900, 600);
  TWinData d(FForm.get(), FForm.get());
  d.InitByUser(Prod(), nullptr, DB->CurrentUserId, true);
  FForm->show();
  // The events below carry pixel positions, and these mean something only after the window has
  // been shown and laid out.
  QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
  const int power = Grp(QStringLiteral("Силовой кабель")), services = Grp(QStringLiteral("Услуги"));
  d.WinTreeGrp->SetFocusRecId(power);
  d.WinTbl->FocusLine(0);
  const int id = d.WinTbl->FocusedRecId().AsInteger();
  std::unique_ptr<QMimeData> mime(d.WinTbl->Model()->mimeData({d.WinTbl->Model()->index(0, 0)}));
  QTreeView* tree = d.WinTreeGrp->View();
  TWinTreeGrpModel* tm = d.WinTreeGrp->Model();
  const QModelIndex target = tm->IndexOf(tm->FindById(services));
  // Scrolled into view first, because visualRect answers in viewport coordinates and the event
  // position has to lie inside the visible area.
  tree->scrollTo(target);
  const QPoint at = tree->visualRect(target).center();
  QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  // Item views receive drag events through their viewport, not through the view widget itself, and
  // the positions are relative to it. The events are sent by hand since a real drag would run its
  // own loop and wait for the mouse.
  QApplication::sendEvent(tree->viewport(), &enter);
  QVERIFY(enter.isAccepted());
  QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &move);
  QVERIFY(move.isAccepted());
  // The action stays Copy even though the row changes its group: the drop itself rewrites
  // PRODGRP_ID, and the source view has no row to remove on its own.
  QCOMPARE(move.dropAction(), Qt::CopyAction);
  QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &drop);
  QVERIFY(drop.isAccepted());
  QCOMPARE(FFix->Scalar(QStringLiteral("select PRODGRP_ID from PROD where PROD_ID = %1").arg(id)), Variant(services));
  QVERIFY(d.WinTbl->FocusedRecId() != Variant(id));

  // Over empty space below the groups: refused.
  const QPoint below(5, tree->viewport()->height() - 3);
  // Guards the check that follows: if a group reached down to this point, the refusal would prove
  // nothing about empty space.
  QVERIFY(!tree->indexAt(below).isValid());
  QDragMoveEvent nowhere(below, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &nowhere);
  QVERIFY(!nowhere.isAccepted());
}

void TestWinData::chooserPositionedAndOk() {
  Start();
  const int vvg5 = FFix->Scalar(QStringLiteral("select PROD_ID from PROD where PROD_ART = 'VVG-5x10'")).AsInteger();
  TWinSelVal sel(FForm.get(), FForm.get());
  sel.Init(Prod(), QString(), QString());
  QCOMPARE(sel.Form()->windowTitle(), QStringLiteral("Продукт"));
  QVERIFY(sel.Value.IsNull());
  // A value set before Execute decides where the chooser opens: the tree on the record's group and
  // the grid on the record.
  sel.Value = vvg5;
  Variant group, focused;
  bool shown = false;
  // The timer fires once the dialog's own event loop runs, so the lambda sees the window as shown.
  // It only stores what it sees, and the checks wait until Execute has returned: a failed QVERIFY
  // in here would leave just the lambda, the dialog would stay open and Execute would never
  // return.
  QTimer::singleShot(0, this, [&] {
    shown = sel.Form()->isVisible();
    group = sel.WinData->WinTreeGrp->RecId();
    focused = sel.WinData->FocusedTblRecId();
    sel.WinBotBtns->GetButton(btOk)->click();
  });
  QVERIFY(sel.Execute());
  QVERIFY(shown);
  QCOMPARE(group, Variant(Grp(QStringLiteral("Силовой кабель"))));
  QCOMPARE(focused, Variant(vvg5));
  QCOMPARE(sel.Value, Variant(vvg5));
}

void TestWinData::chooserTakesKeysOnItsGrid() {
  Start();
  auto prodId = [&](const char* AArt) {
    return FFix->Scalar(QStringLiteral("select PROD_ID from PROD where PROD_ART = '%1'").arg(QLatin1String(AArt)));
  };
  TWinSelVal sel(FForm.get(), FForm.get());
  sel.Init(Prod(), QString(), QString());
  sel.Value = prodId("VVG-5x10");
  QWidget* focus = nullptr;
  QList<QWidget*> chain;
  QStringList hidden;
  Variant afterDown, afterTyping;
  QWidget* afterTab = nullptr;
  QWidget* typedInto = nullptr;
  QString typed;
  QTimer::singleShot(0, this, [&] {
    QTableView* grid = sel.WinData->WinTbl->Grid();
    focus = sel.Form()->focusWidget();
    // Every tool button is on the screen, none behind an extension arrow,
    // and none takes a Tab stop.
    for (QToolBar* bar : sel.Form()->findChildren<QToolBar*>())
      for (QAction* a : bar->actions()) {
        auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a));
        if (a->isVisible() && b && (!b->isVisible() || b->focusPolicy() != Qt::NoFocus)) hidden << b->text();
      }
    // The focus chain is a ring that also holds hidden widgets and ones Tab skips, so only visible
    // Tab stops are collected. The search starts at the tree, which makes entry 1 the place Tab
    // leads to from there; it must be the grid.
    for (QWidget* w = sel.WinData->WinTreeGrp->View(); chain.size() < 3; w = w->nextInFocusChain())
      if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w != chain.value(0)) chain << w;
    // The grid fetches what its screen shows once it is laid out.
    QTest::qWaitFor([&] { return grid->model()->rowCount() > 5; });
    QTest::keyClick(grid, Qt::Key_Down);
    afterDown = sel.WinData->FocusedTblRecId();
    // Typing goes on in the search line; Down walks into the rows found,
    // on the first of them.
    for (const QString& ch : QStringLiteral("Кабель А").split(QString(), Qt::SkipEmptyParts))
      QTest::sendKeyEvent(QTest::Click, sel.Form()->focusWidget(), Qt::Key_unknown, ch, Qt::NoModifier);
    // Each letter went to whatever had the focus at that moment. The first one therefore hit the
    // grid, and the complete text here shows that it was passed on to the search line together
    // with the focus, not swallowed.
    typed = sel.WinData->WinTbl->SearchEdit()->text();
    typedInto = sel.Form()->focusWidget();
    QTest::keyClick(typedInto, Qt::Key_Down);
    afterTyping = sel.WinData->FocusedTblRecId();
    // Tab leaves the grid for the buttons, Shift+Tab comes back.
    QTest::keyClick(grid, Qt::Key_Tab);
    // Kept at once, because Shift+Tab on the next line moves the focus away again.
    afterTab = sel.Form()->focusWidget();
    QTest::keyClick(afterTab, Qt::Key_Backtab, Qt::ShiftModifier);
    // Return in the grid accepts the dialog as OK does, so no button is clicked in this test and
    // Execute still answers true.
    QTest::keyClick(grid, Qt::Key_Return);
  });
  QVERIFY(sel.Execute());
  QCOMPARE(focus, sel.WinData->WinTbl->Grid());
  QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(", ")));
  QCOMPARE(chain.value(1), sel.WinData->WinTbl->Grid());
  QCOMPARE(afterDown, prodId("G-0010"));
  QCOMPARE(typed, QStringLiteral("Кабель А"));
  QCOMPARE(typedInto, sel.WinData->WinTbl->SearchEdit());
  QCOMPARE(afterTyping, prodId("G-0017"));
  QCOMPARE(afterTab, sel.WinBotBtns->GetButton(btOk));
  QCOMPARE(sel.Value, prodId("G-0017"));
}

void TestWinData::chooserOkWithoutRowAndDoubleClick() {
  Start({QStringLiteral("insert into PROD (PROD_ID, PROD_CAPT, CURR_ID, PRODGRP_ID) values (9002, 'Без группы', 1, null)")});
  // Nothing focused in group 1 (no rows there): OK gives null.
  {
    TWinSelVal sel(FForm.get(), FForm.get());
    sel.Init(Prod(), QString(), QStringLiteral("Выбор продукта"));
    QCOMPARE(sel.Form()->windowTitle(), QStringLiteral("Выбор продукта"));
    QTimer::singleShot(0, this, [&] { sel.WinBotBtns->GetButton(btOk)->click(); });
    QVERIFY(sel.Execute());
    // Execute answers true with a null Value here, so a null alone does not mean that the user
    // cancelled: callers have to look at the result of Execute.
    QVERIFY(sel.Value.IsNull());
    // Cancel answers false.
    QTimer::singleShot(0, this, [&] { sel.WinBotBtns->GetButton(btCancel)->click(); });
    QVERIFY(!sel.Execute());
  }
  // A record without a group: the rows without a group, it focused; a
  // double click on another row takes that row.
  TWinSelVal sel(FForm.get(), FForm.get());
  sel.Init(Prod(), QString(), QString());
  sel.Value = 9002;
  // Starts as 0 and not null, so the null check after Execute can pass only if the lambda really
  // ran and found no group focused.
  Variant group = 0, focused;
  QTimer::singleShot(0, this, [&] {
    group = sel.WinData->WinTreeGrp->RecId();
    focused = sel.WinData->FocusedTblRecId();
    TWinTbl* t = sel.WinData->WinTbl.get();
    // The signal is emitted directly, which spares the test a mouse position. It must both take
    // the row and close the dialog, as nothing else here ends Execute.
    emit t->Grid()->doubleClicked(t->Model()->index(0, 0));
  });
  QVERIFY(sel.Execute());
  QVERIFY(group.IsNull());
  QCOMPARE(focused, Variant(9002));
  QCOMPARE(sel.Value, Variant(9002));
}

void TestWinData::chooserOfMetadataReadOnly() {
  Start();
  // Opens a chooser on AObj, focuses its first line and returns the enabled states of Add, Edit,
  // Delete and Reopen in that order. It leaves through Cancel, so no data is touched.
  auto enabledAfterFocus = [&](TObj* AObj) {
    TWinSelVal sel(FForm.get(), FForm.get());
    sel.Init(AObj, QString(), QString());
    QList<bool> r;
    QTimer::singleShot(0, this, [&] {
      TWinTbl* t = sel.WinData->WinTbl.get();
      // A line has to be focused first: Delete, for one, is disabled without a selected row, and
      // the result would then say nothing about read-only objects.
      t->FocusLine(0);
      for (TBtnType b : {btAdd, btEdit, btDel, btReopen}) r << t->WinToolBar->GetByBtnType(b)->Enabled();
      sel.WinBotBtns->GetButton(btCancel)->click();
    });
    sel.Execute();
    return r;
  };
  TObj* types = FFix->Obj(QStringLiteral("FLDTYPE"));
  QVERIFY(types->Meta());
  QCOMPARE(enabledAfterFocus(types), (QList<bool>{false, false, false, true}));
  DevMode = true;
  QCOMPARE(enabledAfterFocus(types), (QList<bool>{true, true, true, true}));
  // Switched off again before CLIENT is tried, to show that an ordinary object is editable without
  // DevMode.
  DevMode = false;
  QCOMPARE(enabledAfterFocus(FFix->Obj(QStringLiteral("CLIENT"))), (QList<bool>{true, true, true, true}));
}

void TestWinData::dataMenuOpensDataWindow() {
  Start();
  QMdiArea area;
  area.resize(800, 600);
  auto list = std::make_unique<TMDIList>(&area);
  auto* mdi = dynamic_cast<TMDITbl*>(list->Show(mtObj, Prod()));
  QVERIFY(mdi);
  QCOMPARE(mdi->Form()->windowTitle(), QStringLiteral("Продукты"));
  QCOMPARE(mdi->WinData()->WinTreeGrp->RecId(), Variant(1));
  QVERIFY(mdi->WinData()->WinTbl->SelectOpen());
  // Showing an object whose window is already open returns that same window and does not create a
  // second one.
  QCOMPARE(list->Show(mtObj, Prod()), mdi);
  // Closed by the user: the window and its data window go.
  mdi->Form()->close();
  // The window may leave the list later than close() returns, so this keeps the event loop running
  // until the count is 0 or the wait times out.
  QTRY_COMPARE(list->Count(), 0);
  auto* again = list->Show(mtObj, FFix->Obj(QStringLiteral("CLIENT")));
  QVERIFY(again);
  list.reset();  // log-out closes it
  QCOMPARE(area.subWindowList().size(), 0);
}

void TestWinData::deleteInDataWindowNeedsASelection() {
  Start();
  QMdiArea area;
  area.resize(800, 600);
  area.show();
  QApplication::setActiveWindow(&area);
  // A widget reports keyboard focus only inside the active window, so the hasFocus check further
  // down depends on this wait.
  QVERIFY(QTest::qWaitForWindowActive(&area));
  auto list = std::make_unique<TMDIList>(&area);
  auto* mdi = dynamic_cast<TMDITbl*>(list->Show(mtObj, FFix->Obj(QStringLiteral("DEAL"))));
  QVERIFY(mdi);
  TWinTbl* t = mdi->WinData()->WinTbl.get();
  QTableView* grid = t->Grid();
  grid->setFocus(Qt::TabFocusReason);
  QTRY_VERIFY(grid->hasFocus());
  QVERIFY(grid->currentIndex().isValid());
  auto deals = [&] { return FFix->Scalar(QStringLiteral("select count(*) from DEAL")).AsInteger(); };
  const int before = deals();

  // The first line is current, but nobody selected it: Delete does nothing.
  QString asked;
  {
    QObject watch;  // the answer is withdrawn at the end of the block
    // No box is expected, but an answer is armed all the same. If one did come up, "&Да" would
    // close it, and the mistake would show in asked and in the number of deals instead of hanging
    // the test.
    AnswerMsg(QStringLiteral("&Да"), &asked, &watch);
    QTest::keyClick(grid, Qt::Key_Delete);
  }
  QVERIFY(!t->WinToolBar->GetByBtnType(btDel)->Enabled());
  QCOMPARE(asked, QString());
  QCOMPARE(deals(), before);

  // A selected line is asked about.
  QTest::keyClick(grid, Qt::Key_Down);
  // Moving with Down selects the line, and only then does FocusedRecId name a record. A line that
  // is merely current, as after the grid got the focus, leaves Delete disabled.
  QVERIFY(!t->FocusedRecId().IsNull());
  QObject watch;
  AnswerMsg(QStringLiteral("&Нет"), &asked, &watch);
  QTest::keyClick(grid, Qt::Key_Delete);
  QCOMPARE(asked, QStringLiteral("Удалить запись?"));
  QCOMPARE(deals(), before);
}

void TestWinData::chooserByKeyboard() {
  Start();
  TObj* clients = FFix->Obj(QStringLiteral("CLIENT"));
  // Runs AKeys from the chooser's grid on (TabToCancel: "Отмена" takes
  // the focus) and answers what Execute gave.
  constexpr int TabToCancel = -1;
  // Plays one complete run of a fresh chooser. It returns the result of Execute along with the key
  // of the line that was current when Enter was pressed; the chosen value goes out through AValue,
  // because sel is gone once the call ends.
  auto choose = [&](const QList<int>& AKeys, Variant* AValue) {
    TWinSelVal sel(FForm.get(), FForm.get());
    sel.Init(clients, QString(), QString());
    Variant current;  // the key of the current line when Enter was pressed
    OnModal<QDialog>([&](QDialog* dlg) {
      TWinTbl* t = sel.WinData->WinTbl.get();
      QApplication::setActiveWindow(dlg);
      t->Grid()->setFocus(Qt::TabFocusReason);
      for (int key : AKeys) {
        // Read before the key is sent, since Enter may close the dialog. Without a Return in
        // AKeys, current stays null.
        if (key == Qt::Key_Return) {
          const QModelIndex i = t->Grid()->currentIndex();
          current = i.isValid() ? t->Rows[size_t(i.row())][0] : Variant();
        }
        if (key != TabToCancel) {
          // The focus is looked up again for every key, so digits typed in the grid follow it into
          // the search line. With no focus widget the dialog is rejected, and Execute returns
          // false at once.
          QWidget* f = dlg->focusWidget();
          if (!f) return dlg->reject();
          QTest::keyClick(f, Qt::Key(key));
          continue;
        }
        // (Tab moves between the grid's cells: the button is focused directly.)
        sel.WinBotBtns->GetButton(btCancel)->setFocus(Qt::TabFocusReason);
      }
      if (dlg->isVisible()) dlg->done(QDialog::Rejected);  // the keys left it open: fail, do not hang
    });
    const bool ok = sel.Execute();
    *AValue = sel.Value;
    return std::pair{ok, current};
  };
  Variant value;
  // Enter with a current line nobody selected: that line is taken.
  auto [ok, current] = choose({Qt::Key_Return}, &value);
  QVERIFY(ok);
  QVERIFY(!current.IsNull());
  QCOMPARE(value, current);
  // Down selects the next line; Enter takes it.
  std::tie(ok, current) = choose({Qt::Key_Down, Qt::Key_Return}, &value);
  QVERIFY(ok);
  QVERIFY(!current.IsNull());
  QCOMPARE(value, current);
  // Enter on a focused "Отмена" cancels, whatever is selected.
  std::tie(ok, current) = choose({Qt::Key_Down, TabToCancel, Qt::Key_Return}, &value);
  QVERIFY(!ok);
  // A cancelled chooser leaves Value null even though Down had selected a line before.
  QVERIFY(value.IsNull());
  // Typed digits go on in the search line; Down walks into the rows found,
  // Enter takes the first of them.
  std::tie(ok, current) =
      choose({Qt::Key_7, Qt::Key_8, Qt::Key_1, Qt::Key_2, Qt::Key_Down, Qt::Key_Return}, &value);
  QVERIFY(ok);
  // The four digits typed, 7812, are the beginning of this client's CLIENT_INN, which is how the
  // search finds the row.
  QCOMPARE(value, FFix->Scalar(QStringLiteral("select CLIENT_ID from CLIENT where CLIENT_INN = '7812345678'")));
}

// Creates the QApplication the widgets need and runs the private slots as tests. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestWinData)
#include "tst_windata.moc"
