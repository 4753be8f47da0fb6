/*
 * Runs the table window TWinTbl on real widgets and compares its rows, focus, buttons and stored
 * layout with what SQL gives for the same data. init makes a database fixture, a parent form and
 * an error hook; a test then builds a window, often with MakeRates, calls Open and works through
 * keys, clicks or methods. Rows are fetched as the grid needs them, so tests that compare whole
 * results call GotoEnd first. TTestWinTbl replaces the card and the delete question by members set
 * in the test, and CardChange is the call by which a stored record reaches the grid.
 */
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QLocale>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "../edit/editfixture.h"
#include "modaltest.h"
#include "ibsql.h"
#include "tsql.h"
#include "ttbl.h"
#include "statementwait.h"
#include "wintbl.h"
#include "wintblmodel.h"
#include "wintoolbar.h"

namespace {

// A table window whose card and confirmation are played by the test.
class TTestWinTbl : public TWinTbl {
 public:
  using TWinTbl::TWinTbl;
  using TWinTbl::vt;
  // True lets DeleteClick go through without a dialog; a test that wants a refusal sets it to
  // false.
  bool Confirm = true;
  int Confirms = 0;
  // Runs in place of the card; answers the card's OK.
  std::function<bool(bool ANew, TObjLink* ALink, const Variant& AParentId, int AId)> Card;
  // Counted before the answer is given, so Confirms also tells when no question was asked at all.
  bool ConfirmDelete() override {
    ++Confirms;
    return Confirm;
  }

 protected:
  // Without a Card the answer is false, the same as a cancelled card, so no add or edit takes
  // place.
  bool ExecCard(bool ANew, TObjLink* ALink, const Variant& AParentId, int AId) override {
    return Card ? Card(ANew, ALink, AParentId, AId) : false;
  }
};

// ACount further rates of the base currency, keys from 5000.
QString ManyRates(int ACount) {
  // N counts from 0 to ACount - 1, which is why ACount - 1 is passed: ManyRates(3) gives the keys
  // 5000, 5001 and 5002 with dates from 2010-01-01 on. ACount must be at least 1, as the first row
  // comes without a condition, and Firebird ends a recursion at 1024 levels.
  return QStringLiteral("insert into CURRATE (CURRATE_ID, CURR_ID, CURRATE_DATE, CURRATE_VALUE) "
                        "with recursive N as (select 0 I from RDB$DATABASE union all select I + 1 from N where I < %1) "
                        "select 5000 + I, 1, dateadd(I day to date '2010-01-01'), 1 from N")
      .arg(ACount - 1);
}

// Gives the message of an ExceptionPos, or an empty text when nothing was thrown. Other exceptions
// pass through and fail the test.
QString ErrorOf(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const ExceptionPos& e) {
    return e.Message();
  }
  return QString();
}

}  // namespace

// The table window on real widgets over a copy of the demo database.
class TestWinTbl : public QObject {
  Q_OBJECT
 private slots:
  void init();
  // Column texts are compared in Russian format: a decimal comma, a no-break space between digit
  // groups and dates such as 01.01.2030.
  void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
  void cleanup();
  void modelPassesTesterWhileRowsChange();
  void headerClickSortsByJoinedColumnAndBack();
  void quickSearchTakesTextLiterally();
  void sortedSearchedGridKeepsFocusAndNewRecords();
  void cancelledStatementLeavesTheGrid_data();
  void cancelledStatementLeavesTheGrid();
  void layoutKeptForItsUserOnly();
  void columnsBooleansAndDebugTexts();
  void emptyResultButtonsAndFirstNewRecord();
  void newRecordAtFocusedLine();
  void cardChangeOfExistingRow();
  void deleteLastAndOnlyLine();
  void declinedDeleteRunsNothing();
  void deleteOfRowDeletedElsewhere();
  void setFocusRecIdWithinAndBeyond100();
  void filtersOnceAfterRefreshes();
  void keysRunOnlyWhileButtonEnabled();
  void editAndDeleteFollowTheSelection();
  void inPlaceEditing();
  void checkBoxes();
  void dataByFieldRefusesOtherFields();
  void gotoEndFetchesEverything();

 private:
  // A window over the currency rates (12 demo rows, or more).
  std::unique_ptr<TTestWinTbl> MakeRates();
  TObj* Obj(const char* ATable) const { return FFix->Obj(QString::fromLatin1(ATable)); }
  std::unique_ptr<TEditFixture> FFix;
  std::unique_ptr<QWidget> FForm;
  QStringList FErrors;
};

void TestWinTbl::init() {
  FFix = std::make_unique<TEditFixture>();
  FForm = std::make_unique<QWidget>();
  FForm->resize(600, 300);
  FErrors.clear();
  // Errors are collected instead of shown; a message box would stop the test in a modal loop.
  UiHooks().ShowError = [this](const QString& AText, QObject*) { FErrors << AText; };
}

// The tests' windows are locals and are gone by now. The form goes before the fixture, and the
// hook is cleared because it captures this object.
void TestWinTbl::cleanup() {
  FForm.reset();
  UiHooks().ShowError = nullptr;
  DevMode = false;
  FFix.reset();
}

// The window is set up but not opened, so a test can look at its layout or closed state first. The
// caller owns it although it is built on FForm, and must release it before the form goes.
std::unique_ptr<TTestWinTbl> TestWinTbl::MakeRates() {
  auto w = std::make_unique<TTestWinTbl>(FForm.get(), FForm.get());
  w->InitByUser(Obj("CURRATE"), nullptr, DB->CurrentUserId, true);
  return w;
}

// A caption goes through three states: ascending, descending, then the view's own order. The sort
// is done by the engine, so the rows are compared with a separate query.
void TestWinTbl::headerClickSortsByJoinedColumnAndBack() {
  auto w = MakeRates();
  QAbstractItemModelTester tester(w->Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  FForm->resize(800, 600);
  FForm->show();
  QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
  w->Open();
  // Without it Rows would hold just the part fetched so far, and orders of different parts cannot
  // be compared.
  w->GotoEnd();
  auto ids = [&] {
    QList<int> r;
    for (const TRow& row : w->Rows) r << row[0].AsInteger();
    return r;
  };
  const QList<int> own = ids();
  // The ids in the order the engine gives for the currency's caption, the
  // key after it.
  TFld* joined = w->ColumnFld(0);
  // Column 0 shows a field of another object, so sorting by it needs the join.
  QVERIFY(joined->Obj() != Obj("CURRATE"));
  // %4 stands twice because the key follows the same direction as the caption; the key settles the
  // order of rates with the same currency.
  auto expected = [&](const char* ADir) {
    auto q = DB->CreateIBSQLS();
    q->SetText(QStringLiteral("select R.CURRATE_ID from CURRATE R join %1 C on C.%2 = R.CURR_ID order by C.%3 %4, "
                              "R.CURRATE_ID %4")
                   .arg(joined->Obj()->Table(), joined->Obj()->PKFld->Field(), joined->Field(), QLatin1String(ADir)));
    q->ExecQuery();
    QList<int> r;
    for (; !q->Eof(); q->Next()) r << q->Field(0).AsInteger();
    q->Close();
    return r;
  };
  QHeaderView* header = w->Grid()->horizontalHeader();
  // Aims at the middle of the caption, since a press near its edge would start a resize.
  auto clickCaption = [&](int AColumn) {
    const QPoint at(header->sectionViewportPosition(AColumn) + header->sectionSize(AColumn) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  };
  // A focused record is needed beforehand to see that the sort follows it to its new line.
  w->FocusLine(1);
  const Variant focused = w->FocusedRecId();
  clickCaption(0);
  w->GotoEnd();
  QCOMPARE(ids(), expected("asc"));
  QCOMPARE(header->sortIndicatorSection(), 0);
  QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
  QVERIFY(header->isSortIndicatorShown());
  QCOMPARE(w->FocusedRecId(), focused);  // the same record stays focused
  clickCaption(0);
  w->GotoEnd();
  QCOMPARE(ids(), expected("desc"));
  QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
  // A third click: the view's own order again.
  clickCaption(0);
  w->GotoEnd();
  QCOMPARE(ids(), own);
  QVERIFY(!header->isSortIndicatorShown());
  // The orders come round again on the statements already prepared: they
  // are run anew, rows added since among them.
  FFix->Db->Exec({ManyRates(3)});
  clickCaption(0);
  w->GotoEnd();
  QCOMPARE(ids(), expected("asc"));
  // 5002 is the last key added by ManyRates(3); a result kept from the first run would lack it.
  QVERIFY(ids().contains(5002));
  clickCaption(0);
  w->GotoEnd();
  QCOMPARE(ids(), expected("desc"));
}

void TestWinTbl::quickSearchTakesTextLiterally() {
  // The three captions differ just where a wildcard would hide it: 9101 has a real percent sign
  // and quotes, 9102 has neither and other letter case, 9103 has an underscore where the others
  // have a space. A doubled quote in the SQL is one quote in the text.
  FFix->Db->Exec({QStringLiteral("insert into PROD (PROD_ID, PROD_CAPT, CURR_ID) values (9101, 'Скидка 50% на ''всё''', 1)"),
                  QStringLiteral("insert into PROD (PROD_ID, PROD_CAPT, CURR_ID) values (9102, 'скидка 50 НА всё', 1)"),
                  QStringLiteral("insert into PROD (PROD_ID, PROD_CAPT, CURR_ID) values (9103, 'Скидка_5', 1)")});
  TTestWinTbl w(FForm.get(), FForm.get());
  w.InitByUser(Obj("PROD"), nullptr, DB->CurrentUserId, true);
  QAbstractItemModelTester tester(w.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  FForm->resize(800, 600);
  FForm->show();
  QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
  w.Open();
  w.GotoEnd();
  const int all = w.Count();
  auto found = [&] {
    w.GotoEnd();
    QList<int> r;
    for (const TRow& row : w.Rows) r << row[0].AsInteger();
    std::sort(r.begin(), r.end());
    return r;
  };
  QLineEdit* search = w.SearchEdit();
  // Ctrl+F on the grid brings the keys to the search line.
  w.Grid()->setFocus();
  QTest::keyClick(w.Grid(), Qt::Key_F, Qt::ControlModifier);
  // The form's focusWidget() is set even when the window is not active, unlike hasFocus().
  QCOMPARE(FForm->focusWidget(), search);
  // "%" and "_" are no wildcards, the quote no end of a text.
  QTest::keyClicks(search, QStringLiteral("50%"));
  // Typing starts the search by itself, possibly later than the last key, so the result is waited
  // for. Read as a wildcard, the percent sign would let 9102 in as well.
  QTRY_COMPARE(found(), QList<int>{9101});
  search->setText(QStringLiteral("'всё'"));
  w.ApplySearch();
  QCOMPARE(found(), QList<int>{9101});
  // As a wildcard the underscore would also match the space in "Скидка 50".
  search->setText(QStringLiteral("а_5"));
  w.ApplySearch();
  QCOMPARE(found(), QList<int>{9103});
  // Any case; a text longer than the column finds nothing and is no error.
  search->setText(QStringLiteral("СКИДКА 50"));
  w.ApplySearch();
  // 9103 is left out: it has an underscore where the search has a space.
  QCOMPARE(found(), (QList<int>{9101, 9102}));
  search->setText(QString(90, QLatin1Char('x')));
  w.ApplySearch();
  QCOMPARE(found(), QList<int>{});
  // Esc clears it: every row again.
  QTest::keyClick(search, Qt::Key_Escape);
  QVERIFY(search->text().isEmpty());
  w.GotoEnd();
  QCOMPARE(w.Count(), all);
}

void TestWinTbl::sortedSearchedGridKeepsFocusAndNewRecords() {
  // Keys 9200 to 9259 carry the numbers 00 to 59. The padding to two digits makes text order equal
  // to number order, so 9259 comes first when descending.
  QStringList rows;
  for (int i = 0; i < 60; ++i)
    rows << QStringLiteral("insert into PROD (PROD_ID, PROD_CAPT, CURR_ID) values (%1, 'Скидка %2', 1)")
                .arg(9200 + i)
                .arg(i, 2, 10, QLatin1Char('0'));
  FFix->Db->Exec(rows);
  TTestWinTbl w(FForm.get(), FForm.get());
  w.InitByUser(Obj("PROD"), nullptr, DB->CurrentUserId, true);
  QAbstractItemModelTester tester(w.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  FForm->show();
  QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
  w.Open();
  int capt = -1;
  for (int c = 0; c < w.Model()->columnCount(); ++c)
    if (w.ColumnFld(c)->Field() == QLatin1String("PROD_CAPT")) capt = c;
  QVERIFY(capt >= 0);
  w.SortByColumn(capt);
  w.SortByColumn(capt);  // descending: "Скидка 59" first
  w.SearchEdit()->setText(QStringLiteral("скидка"));
  w.ApplySearch();
  QCOMPARE(w.Rows.at(0)[0], Variant(9259));
  // A record beyond the first screen is found and focused.
  w.SetFocusRecId(9200);
  // 9200 is last of the sixty in this order, so rows must be fetched up to it, still within the
  // first 100 that the search looks at.
  QCOMPARE(w.FocusedRecId(), Variant(9200));
  // A new record comes in at the focused line and is focused.
  FFix->Db->Exec({QStringLiteral("insert into PROD (PROD_ID, PROD_CAPT, CURR_ID) values (9300, 'Скидка новая', 1)")});
  const int before = w.Count();
  const int at = w.Grid()->currentIndex().row();
  // The insert went past the window; CardChange with true is how it learns of the new key.
  w.CardChange(9300, true);
  QCOMPARE(w.Count(), before + 1);
  // The record is not placed by the sort: it takes the focused line, whatever its caption.
  QCOMPARE(w.Grid()->currentIndex().row(), at);
  QCOMPARE(w.FocusedRecId(), Variant(9300));
  // And goes again with the delete, from the database too.
  w.DeleteClick();
  QCOMPARE(w.Count(), before);
  QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from PROD where PROD_ID = 9300")).AsInteger(), 0);
  QVERIFY(FErrors.isEmpty());
}

void TestWinTbl::cancelledStatementLeavesTheGrid_data() {
  QTest::addColumn<bool>("byEscape");
  QTest::newRow("Отменить") << false;
  QTest::newRow("Esc") << true;
}

// Cancels a sort, a search and a refresh while their statements run, and checks that rows, focus
// and sort state stay as before. The data row decides between the button and Esc.
void TestWinTbl::cancelledStatementLeavesTheGrid() {
  QFETCH(bool, byEscape);
  // With 212 rates the opened grid has not fetched the whole result, so the old statement must
  // survive the cancel to deliver the rest.
  FFix->Db->Exec({ManyRates(200)});
  auto w = MakeRates();
  QAbstractItemModelTester tester(w->Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  FForm->show();
  QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
  w->Open();
  QTRY_VERIFY(w->Count() > 4);
  w->FocusLine(3);
  const Variant focused = w->FocusedRecId();
  auto ids = [&] {
    QList<int> r;
    for (const TRow& row : w->Rows) r << row[0].AsInteger();
    return r;
  };
  const QList<int> shown = ids();
  QVERIFY(w->CanFetch());
  // The person cancels as soon as the button shows.
  bool sawButton = false;
  // No delay, so that the button shows at once even for a short statement.
  TStatementWait::ShowDelay = 0;
  // Called while the statement is still running, so the key or click reaches the window in the
  // middle of it.
  TStatementWait::OnShown = [&] {
    auto* button = FForm->findChild<QPushButton*>();
    sawButton = button && button->isVisible() && button->text() == QStringLiteral("Отменить");
    if (byEscape)
      QTest::keyClick(w->Grid(), Qt::Key_Escape);
    else if (button)
      QTest::mouseClick(button, Qt::LeftButton);
  };
  // Both members are static and would carry over into later tests. The guard also runs when a
  // failed check returns early.
  auto restore = qScopeGuard([] {
    TStatementWait::ShowDelay = 400;
    TStatementWait::OnShown = nullptr;
  });
  w->SortByColumn(1);
  QVERIFY(sawButton);
  QCOMPARE(ids(), shown);
  QCOMPARE(w->SortColumn(), -1);
  QVERIFY(!w->Grid()->horizontalHeader()->isSortIndicatorShown());
  QCOMPARE(w->FocusedRecId(), focused);
  w->SearchEdit()->setText(QStringLiteral("нет такого"));
  w->ApplySearch();
  QCOMPARE(ids(), shown);
  QVERIFY(!FForm->findChild<QPushButton*>());
  QVERIFY(!TStatementWait::Running());
  // The grid goes on: it fetches the rest, and the same search and sort
  // run when asked again.
  w->GotoEnd();
  QCOMPARE(w->Count(), FFix->Scalar(QStringLiteral("select count(*) from CURRATE")).AsInteger());
  // Nobody cancels from here on, so the search text left in the edit finally runs and finds
  // nothing.
  TStatementWait::OnShown = nullptr;
  w->ApplySearch();
  QCOMPARE(w->Count(), 0);
  w->SearchEdit()->clear();
  w->ApplySearch();
  w->SortByColumn(1);
  QCOMPARE(w->SortColumn(), 1);
  QVERIFY(w->Count() > 4);
  // "Обновить" of the sorted grid runs the same way: cancelled, the rows
  // stay as they were, in their order.
  const QList<int> sorted = ids();
  sawButton = false;
  TStatementWait::OnShown = [&] {
    auto* button = FForm->findChild<QPushButton*>();
    sawButton = button && button->isVisible();
    QTest::keyClick(w->Grid(), Qt::Key_Escape);
  };
  // False tells that the refresh was cancelled; the sort column survives as well.
  QVERIFY(!w->Reopen());
  QVERIFY(sawButton);
  QCOMPARE(ids(), sorted);
  QCOMPARE(w->SortColumn(), 1);
  TStatementWait::OnShown = nullptr;
  QVERIFY(w->Reopen());
  QCOMPARE(ids(), sorted);
  QVERIFY(FErrors.isEmpty());
}

void TestWinTbl::layoutKeptForItsUserOnly() {
  FFix->Db->Exec({ManyRates(40)});
  FForm->show();
  QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
  const int me = DB->CurrentUserId;
  auto ids = [](TWinTbl* AWin) {
    QList<int> r;
    for (const TRow& row : AWin->Rows) r << row[0].AsInteger();
    return r.mid(0, 10);
  };
  QList<int> sorted;
  int defaultWidth = 0;
  {
    // The block ends the window's life, which stores the layout; the next window then reads it.
    auto w = MakeRates();
    w->Open();
    QHeaderView* h = w->Grid()->horizontalHeader();
    defaultWidth = h->sectionSize(1);
    // What a person does with the mouse: a wider column, the third column
    // dragged to the front, two clicks on a caption.
    h->resizeSection(1, defaultWidth + 77);
    // Takes visual positions, not column numbers: the column at place 2 moves to place 0.
    h->moveSection(2, 0);
    w->SortByColumn(1);
    w->SortByColumn(1);
    QVERIFY(w->SortDescending());
    w->GotoEnd();
    sorted = ids(w.get());
  }  // closed within the moment the change waits: kept all the same
  const QString layoutRows = QStringLiteral("select count(*) from USRLAYOUT");
  QCOMPARE(FFix->Scalar(layoutRows).AsInteger(), 1);
  {
    auto w = MakeRates();
    QHeaderView* h = w->Grid()->horizontalHeader();
    // Read before Open: the stored widths, places and sort are applied by InitByUser.
    QCOMPARE(h->sectionSize(1), defaultWidth + 77);
    QCOMPARE(h->visualIndex(2), 0);
    QCOMPARE(w->SortColumn(), 1);
    QVERIFY(w->SortDescending());
    QVERIFY(h->isSortIndicatorShown());
    w->Open();
    w->GotoEnd();
    QCOMPARE(ids(w.get()), sorted);
    // A change is kept in the same row.
    h->resizeSection(1, defaultWidth + 10);
    // Third step of the cycle after a stored descending sort, so no sort is stored.
    w->SortByColumn(1);  // back to the view's own order
  }
  QCOMPARE(FFix->Scalar(layoutRows).AsInteger(), 1);
  {
    auto w = MakeRates();
    QCOMPARE(w->Grid()->horizontalHeader()->sectionSize(1), defaultWidth + 10);
    QCOMPARE(w->SortColumn(), -1);
  }
  // Another user sees the view as it is made.
  DB->CurrentUserId =
      FFix->Scalar(QStringLiteral("select first 1 USR_ID from USR where USR_ID <> %1").arg(me)).AsInteger();
  // The current user is shared through DB, so it is set back even if a check below returns early.
  auto back = qScopeGuard([&] { DB->CurrentUserId = me; });
  {
    auto w = MakeRates();
    QHeaderView* h = w->Grid()->horizontalHeader();
    QCOMPARE(h->sectionSize(1), defaultWidth);
    QCOMPARE(h->visualIndex(2), 2);
    QCOMPARE(w->SortColumn(), -1);
  }
  // A damaged text keeps what it still says and drops the rest.
  FFix->Db->Exec({QStringLiteral("update USRLAYOUT set USRLAYOUT_COLS = 'x;%1:;:5;%1:150', USRLAYOUT_SORT = 999999")
                      .arg(FFix->Scalar(QStringLiteral("select min(TBLTREE_ID) from TBLTREE T join USRLAYOUT L "
                                                       "on L.TBL_ID = T.TBL_ID where T.TBLTREE_LFT > 1"))
                               .AsInteger())});
  // The damaged text is this user's. Its sort names 999999, which matches no column, so the window
  // opens unsorted.
  DB->CurrentUserId = me;
  {
    auto w = MakeRates();
    w->Open();
    QCOMPARE(w->SortColumn(), -1);
    QVERIFY(w->Count() > 0);
  }
  QVERIFY(FErrors.isEmpty());
}

void TestWinTbl::modelPassesTesterWhileRowsChange() {
  // Twelve demo rows and these sixty make the 72 used as the upper bound below.
  FFix->Db->Exec({ManyRates(60)});
  auto w = MakeRates();
  QAbstractItemModelTester tester(w->Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  FForm->show();
  QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
  w->Open();
  // The grid fills its screen and a little more, not the whole table.
  QTRY_VERIFY(w->Count() > 3);
  // Gives the grid time to finish fetches already started, so that screen is a settled count.
  QTest::qWait(50);
  const int screen = w->Count();
  QVERIFY2(screen < 72, qPrintable(QString::number(screen)));
  QVERIFY(w->CanFetch());
  // Scrolling to the end grows it.
  w->Grid()->scrollToBottom();
  QTRY_VERIFY(w->Count() > screen);

  // Insert, re-read, remove.
  FFix->Db->Exec({QStringLiteral("insert into CURRATE (CURRATE_ID, CURR_ID, CURRATE_DATE, CURRATE_VALUE) "
                                 "values (7001, 2, '2030-01-01', 5)")});
  // The focused line decides where the new record goes, hence row 1 in the checks below.
  w->FocusLine(1);
  w->CardChange(7001, true);
  QCOMPARE(w->FocusedRecId(), Variant(7001));
  FFix->Db->Exec({QStringLiteral("update CURRATE set CURRATE_VALUE = 6 where CURRATE_ID = 7001")});
  // With false the focused line is read again from the database, so the record must still be
  // focused.
  w->CardChange(7001, false);
  QCOMPARE(w->GetDataByIndexFld(1, Obj("CURRATE")->GetFldByField(QStringLiteral("CURRATE_VALUE"))).AsDouble(), 6.0);
  w->DeleteClick();
  QVERIFY(w->FocusedRecId() != Variant(7001));
  w->GotoEnd();
  QVERIFY(!w->CanFetch());
  QCOMPARE(Variant(w->Count()), FFix->Scalar(QStringLiteral("select count(*) from CURRATE")));
  // Reopen and Close replace and drop the rows while the tester is still watching the model.
  w->Reopen();
  w->Close();
  QCOMPARE(w->Model()->rowCount(), 0);
}

void TestWinTbl::columnsBooleansAndDebugTexts() {
  TWinTbl w(FForm.get(), FForm.get());
  w.InitByUser(Obj("CURR"), nullptr, DB->CurrentUserId, true);
  // The texts for reading one record and for deleting are logged by InitByUser, the select not
  // before Open.
  QCOMPARE(FFix->CountDebug(QStringLiteral("Запрос рефреша записи для объекта \"Валюта\"\r\r")), 1);
  const QString debug = FFix->Debug.last();
  QVERIFY(debug.contains(QStringLiteral("\r\rЗапрос удаления записи для объекта \"Валюта\"\r\rdelete")));
  QCOMPARE(FFix->CountDebug(QStringLiteral("Запрос выборки для таблицы объекта")), 0);
  w.Open();
  QCOMPARE(FFix->CountDebug(QStringLiteral("Запрос выборки для таблицы объекта \"Валюта\"\r\rselect")), 1);

  QAbstractItemModel* m = w.Model();
  QCOMPARE(m->columnCount(), 3);
  QCOMPARE(m->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Название"));
  // Every caption fits its column, in the grid's own font.
  const QFontMetrics fm = w.Grid()->fontMetrics();
  for (int c = 0; c < m->columnCount(); ++c)
    QVERIFY(w.Grid()->columnWidth(c) > fm.horizontalAdvance(m->headerData(c, Qt::Horizontal).toString()));
  w.GotoEnd();
  QStringList base;
  // Column 2 is the flag of the base currency, column 1 the code used to identify it below.
  for (int r = 0; r < w.Count(); ++r) base << m->index(r, 2).data().toString();
  // The base currency shows "да", the others nothing.
  QCOMPARE(base.count(QStringLiteral("да")), 1);
  QCOMPARE(base.count(QString()), w.Count() - 1);
  QCOMPARE(m->index(base.indexOf(QStringLiteral("да")), 1).data().toString(), QStringLiteral("RUB"));

  TWinTbl rates(FForm.get(), FForm.get());
  rates.InitByUser(Obj("CURRATE"), nullptr, DB->CurrentUserId, true);
  // A date and a large rate fit their columns whole.
  QVERIFY(rates.Grid()->columnWidth(1) > fm.horizontalAdvance(QStringLiteral("28.12.2030")));
  // The group separator in this locale is a no-break space, so the sample must have it too.
  QVERIFY(rates.Grid()->columnWidth(2) > fm.horizontalAdvance(QStringLiteral("99\u00A0999,0000")));
  // The currency by the caption of its link, not the path to its name.
  QCOMPARE(rates.Model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Валюта"));
  // ColumnTags translates a shown column to its place in SelFldList. The long caption keeps the
  // whole path, while the header shows its first part.
  QCOMPARE(rates.SelectSQL->SelFldList.Items(rates.ColumnTags()[0])->TblTree->LongCapt, QStringLiteral("Валюта>Название"));
}

void TestWinTbl::emptyResultButtonsAndFirstNewRecord() {
  TObj* ship = Obj("DEALSHIP");
  TObjLink* link = ship->ParentList.GetBySId(QStringLiteral("DealShip"));
  QVERIFY(link);
  TTestWinTbl w(FForm.get(), FForm.get());
  w.InitByUser(ship, link, DB->CurrentUserId, true);
  // The order is add, edit, delete, refresh, close, as in the lists compared below.
  auto enabled = [&] {
    QList<bool> r;
    for (TBtnType t : {btAdd, btEdit, btDel, btReopen, btClose}) r << w.WinToolBar->GetByBtnType(t)->Enabled();
    return r;
  };
  QCOMPARE(enabled(), (QList<bool>{false, false, false, false, false}));
  QVERIFY(!w.WinToolBar->GetByBtnType(btClose)->Visible());
  // The link filters by this parent. It is set before Open, and no such deal exists until the card
  // adds it.
  w.SetParentId(9001);  // a deal with no shipments
  w.Open();
  QCOMPARE(w.Count(), 0);
  QCOMPARE(enabled(), (QList<bool>{true, false, false, true, true}));

  // Adding: the card gets the link and the parent; its stored row comes first.
  TObjLink* gotLink = nullptr;
  Variant gotParent;
  int changes = 0;
  w.OnChangeData = [&](TWinTbl*) { ++changes; };
  // Plays the card: stores the deal and its shipment, tells the window the new key through
  // CardChange and answers OK. CardChange needs the row in the database first, since the window
  // reads it from there.
  w.Card = [&](bool ANew, TObjLink* ALink, const Variant& AParentId, int) {
    gotLink = ALink;
    gotParent = AParentId;
    FFix->Db->Exec({QStringLiteral("insert into DEAL (DEAL_ID, DEAL_NUM, DEAL_DATE, CLIENT_ID, CURR_ID, USR_ID) "
                                   "values (9001, 'T-1', '2026-03-15', 2, 1, 1)"),
                    QStringLiteral("insert into DEALSHIP (DEALSHIP_ID, DEAL_ID, DEALSHIP_DATE) values (9100, 9001, "
                                   "'2026-03-20')")});
    w.CardChange(9100, ANew);
    return true;
  };
  w.AddClick();
  QCOMPARE(gotLink, link);
  QCOMPARE(gotParent, Variant(9001));
  // One add is one change for the listener, although both CardChange and the accepted card take
  // part in it.
  QCOMPARE(changes, 1);
  QCOMPARE(w.Count(), 1);
  QCOMPARE(w.FocusedRecId(), Variant(9100));
  QCOMPARE(w.Grid()->currentIndex().row(), 0);
  // The first row is focused on arrival, so edit and delete come on without a click.
  QCOMPARE(enabled(), (QList<bool>{true, true, true, true, true}));
}

void TestWinTbl::newRecordAtFocusedLine() {
  auto w = MakeRates();
  w->Open();
  w->GotoEnd();
  QVERIFY(w->Count() >= 6);
  w->FocusLine(4);
  const Variant before = w->FocusedRecId();
  int focusChanges = 0;
  w->OnChangeFocus = [&] { ++focusChanges; };
  FFix->Db->Exec({QStringLiteral("insert into CURRATE (CURRATE_ID, CURR_ID, CURRATE_DATE, CURRATE_VALUE) "
                                 "values (7001, 2, '2030-01-01', 5)")});
  const int count = w->Count();
  w->CardChange(7001, true);
  QCOMPARE(w->Count(), count + 1);
  // The new record takes index 4 and pushes the one focused before to index 5.
  QCOMPARE(w->Rows[4][0], Variant(7001));
  QCOMPARE(w->Rows[5][0], before);
  QCOMPARE(w->FocusedRecId(), Variant(7001));
  QVERIFY(focusChanges >= 1);
  // A rate shows its four decimals, aligned to the right; it is edited
  // without the digit groups.
  QCOMPARE(w->Model()->index(4, 2).data().toString(), QStringLiteral("5,0000"));
  QCOMPARE(w->Model()->index(4, 2).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
  FFix->Db->Exec({QStringLiteral("update CURRATE set CURRATE_VALUE = 45680.5 where CURRATE_ID = 7001")});
  w->CardChange(7001, false);
  QCOMPARE(w->Model()->index(4, 2).data().toString(), QStringLiteral("45\u00A0680,5000"));
  // For editing, 45680.5 loses the trailing zeros as well as the grouping.
  QCOMPARE(w->Model()->index(4, 2).data(Qt::EditRole).toString(), QStringLiteral("45680,5"));
  // The date fits whole.
  const QString date = w->Model()->index(4, 1).data().toString();
  QCOMPARE(date, QStringLiteral("01.01.2030"));
  QVERIFY(w->Grid()->columnWidth(1) > w->Grid()->fontMetrics().horizontalAdvance(date));
  QCOMPARE(w->Model()->index(4, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
}

void TestWinTbl::cardChangeOfExistingRow() {
  auto w = MakeRates();
  w->Open();
  // Nothing focused: an edit has no line to re-read.
  QCOMPARE(ErrorOf([&] { w->CardChange(1, false); }), QStringLiteral("TWinTbl.CardChange: Запись не выделена."));
  w->FocusLine(0);
  const int id = w->FocusedRecId().AsInteger();
  // Written past the window, so 42 can appear in the grid just by reading the line again.
  FFix->Db->Exec({QStringLiteral("update CURRATE set CURRATE_VALUE = 42 where CURRATE_ID = %1").arg(id)});
  int edits = 0;
  w->OnChangeData = [&](TWinTbl*) { ++edits; };
  // The card reports the same key with ANew false, which re-reads the focused line.
  w->Card = [&](bool ANew, TObjLink*, const Variant&, int AId) {
    w->CardChange(AId, ANew);
    return true;
  };
  const int count = w->Count();
  w->EditClick();
  QCOMPARE(edits, 1);
  QCOMPARE(w->Model()->index(0, 2).data().toString(), QStringLiteral("42,0000"));
  QCOMPARE(w->Count(), count);  // re-read in place, no line added
  QCOMPARE(w->FocusedRecId(), Variant(id));
}

void TestWinTbl::deleteLastAndOnlyLine() {
  auto w = MakeRates();
  w->Open();
  w->GotoEnd();
  const int count = w->Count();
  w->FocusLine(count - 1);
  // Deleting the last line leaves no following one, so the focus must go to the line before.
  const Variant beforeLast = w->Rows[size_t(count - 2)][0];
  const Variant last = w->FocusedRecId();
  int changes = 0;
  w->OnChangeData = [&](TWinTbl*) { ++changes; };
  w->DeleteClick();
  QCOMPARE(changes, 1);
  QCOMPARE(w->Count(), count - 1);
  QCOMPARE(w->FocusedRecId(), beforeLast);
  QCOMPARE(w->Grid()->currentIndex().row(), count - 2);
  QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from CURRATE where CURRATE_ID = %1").arg(last.AsInteger())),
           Variant(0));

  // The only line: afterwards nothing is focused; edit and delete are off.
  TObj* ship = Obj("DEALSHIP");
  FFix->Db->Exec({QStringLiteral("insert into DEAL (DEAL_ID, DEAL_NUM, DEAL_DATE, CLIENT_ID, CURR_ID, USR_ID) "
                                 "values (9001, 'T-1', '2026-03-15', 2, 1, 1)"),
                  QStringLiteral("insert into DEALSHIP (DEALSHIP_ID, DEAL_ID, DEALSHIP_DATE) values (9100, 9001, "
                                 "'2026-03-20')")});
  TTestWinTbl one(FForm.get(), FForm.get());
  one.InitByUser(ship, ship->ParentList.GetBySId(QStringLiteral("DealShip")), DB->CurrentUserId, true);
  one.SetParentId(9001);
  one.Open();
  QCOMPARE(one.Count(), 1);
  one.FocusLine(0);
  QVERIFY(one.WinToolBar->GetByBtnType(btDel)->Enabled());
  one.DeleteClick();
  QCOMPARE(one.Count(), 0);
  QVERIFY(one.FocusedRecId().IsNull());
  QVERIFY(!one.WinToolBar->GetByBtnType(btEdit)->Enabled());
  QVERIFY(!one.WinToolBar->GetByBtnType(btDel)->Enabled());
  QVERIFY(one.WinToolBar->GetByBtnType(btAdd)->Enabled());
}

void TestWinTbl::declinedDeleteRunsNothing() {
  // The real confirmation, answered "&Нет".
  TWinTbl w(FForm.get(), FForm.get());
  // TWinTbl itself, because TTestWinTbl replaces the question asked here.
  w.InitByUser(Obj("CURRATE"), nullptr, DB->CurrentUserId, true);
  w.Open();
  w.FocusLine(0);
  const Variant id = w.FocusedRecId();
  QString text, title;
  // Prepared before DeleteClick, which waits inside the message box.
  OnModal<QMessageBox>(
      [&](QMessageBox* box) {
        text = box->text();
        title = box->windowTitle();
        for (QAbstractButton* b : box->buttons())
          if (b->text() == QStringLiteral("&Нет")) b->click();
      },
      nullptr, this);
  const int count = w.Count();
  w.DeleteClick();
  QCOMPARE(text, QStringLiteral("Удалить запись?"));
  QCOMPARE(title, QStringLiteral("Подтверждение"));
  QCOMPARE(w.Count(), count);
  QCOMPARE(w.FocusedRecId(), id);
  QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from CURRATE where CURRATE_ID = %1").arg(id.AsInteger())),
           Variant(1));
  // No statement reached the server: the prepared DELETE never ran.
  QCOMPARE(w.IBSQLDelete->RowsAffected(), 0);
  // The statement is prepared no earlier than its first run, so a refusal leaves it unprepared.
  QVERIFY(!w.IBSQLDelete->Prepared());
}

void TestWinTbl::deleteOfRowDeletedElsewhere() {
  auto w = MakeRates();
  w->Open();
  w->FocusLine(0);
  const Variant id = w->FocusedRecId();
  // Deleted behind the window's back: the grid still shows the line and holds its id.
  FFix->Db->Exec({QStringLiteral("delete from CURRATE where CURRATE_ID = %1").arg(id.AsInteger())});
  int changes = 0;
  w->OnChangeData = [&](TWinTbl*) { ++changes; };
  const int count = w->Count();
  const QString msg = ErrorOf([&] { w->DeleteClick(); });
  QCOMPARE(msg, QStringLiteral("Запись объекта \"Курс валюты\" с кодом \"%1\" не найдена: возможно, её удалил "
                               "другой пользователь. Обновите таблицу.")
                    .arg(id.AsInteger()));
  // The line stays until the user refreshes; nothing was reported as done.
  QCOMPARE(changes, 0);
  QCOMPARE(w->Count(), count);
  QCOMPARE(w->FocusedRecId(), id);
  QVERIFY(!DB->IBTRC()->InTransaction());
  w->Reopen();
  for (const TRow& r : w->Rows) QVERIFY(r[0] != id);
}

// SetFocusRecId looks at the first 100 rows and fetches no more than it needs. The test takes the
// keys at indexes 2, 99 and 100 and asks for them in a fresh window.
void TestWinTbl::setFocusRecIdWithinAndBeyond100() {
  FFix->Db->Exec({ManyRates(150)});
  auto all = MakeRates();
  all->Open();
  all->GotoEnd();
  QVERIFY(all->Count() > 101);
  const Variant third = all->Rows[2][0], hundredth = all->Rows[99][0], hundredFirst = all->Rows[100][0];
  all.reset();

  auto w = MakeRates();
  w->Open();
  QCOMPARE(w->Count(), 1);  // a hidden grid asked for nothing more
  w->SetFocusRecId(third.AsInteger());
  // The record is third, so two more rows are fetched and the search ends there.
  QCOMPARE(w->Count(), 3);
  QCOMPARE(w->FocusedRecId(), third);
  w->SetFocusRecId(hundredFirst.AsInteger());
  QCOMPARE(w->Count(), 101);  // fetched when the 100th was looked at, never compared
  QCOMPARE(w->FocusedRecId(), third);  // not found: the focus stays
  w->SetFocusRecId(hundredth.AsInteger());
  // Index 99 is the last one compared, so this record is still found.
  QCOMPARE(w->FocusedRecId(), hundredth);

  // Nothing to search in a closed grid.
  w->Close();
  w->SetFocusRecId(third.AsInteger());
  QVERIFY(w->FocusedRecId().IsNull());
}

void TestWinTbl::filtersOnceAfterRefreshes() {
  TWinTbl w(FForm.get(), FForm.get());
  // This view brings a filter of its own, which must be in the query once however often it is
  // opened.
  w.InitBySId(Obj("OBJ"), nullptr, QStringLiteral("Obj"));
  QCOMPARE(w.FilterList->Count(), 1);
  w.Open();
  // Called on the spot; the count is taken before the refreshes to compare with the count after
  // them.
  const int rows = [&] {
    w.GotoEnd();
    return w.Count();
  }();
  for (int i = 0; i < 4; ++i) w.Reopen();
  const QString text = w.IBSQLSelect->Text();
  // A filter added again by each of the four refreshes would stand here five times.
  QCOMPARE(CountSubStr(QStringLiteral("OBJ_META = :"), text), 1);
  QCOMPARE(w.SelectSQL->FilterList.Count(), 1);
  w.GotoEnd();
  QCOMPARE(w.Count(), rows);
  QCOMPARE(Variant(rows), FFix->Scalar(QStringLiteral("select count(*) from OBJ where OBJ_META = 0 or OBJ_TREE = 1")));
}

void TestWinTbl::keysRunOnlyWhileButtonEnabled() {
  auto w = MakeRates();
  FForm->show();
  // Closed: F5 is off.
  QTest::keyClick(w->Grid(), Qt::Key_F5);
  QCOMPARE(FFix->CountDebug(QStringLiteral("Запрос выборки")), 0);
  w->Open();
  QTest::keyClick(w->Grid(), Qt::Key_F5);
  // One query from Open and one from F5; the key press before Open added none.
  QCOMPARE(FFix->CountDebug(QStringLiteral("Запрос выборки")), 2);
  // Delete with no focused line asks nothing.
  w->Grid()->selectionModel()->clearCurrentIndex();
  QTest::keyClick(w->Grid(), Qt::Key_Delete);
  QCOMPARE(w->Confirms, 0);
  w->FocusLine(0);
  w->Confirm = false;
  QTest::keyClick(w->Grid(), Qt::Key_Delete);
  QCOMPARE(w->Confirms, 1);
  // Insert runs the add (the card of the test) while the button is on.
  int cards = 0;
  w->Card = [&](bool, TObjLink*, const Variant&, int) {
    ++cards;
    return false;
  };
  QTest::keyClick(w->Grid(), Qt::Key_Insert);
  QTest::keyClick(w->Grid(), Qt::Key_F2);
  QCOMPARE(cards, 2);
  w->WinToolBar->GetByBtnType(btAdd)->SetEnabled(false);
  // The key goes the way of the button: with add disabled, Insert no longer reaches the card.
  QTest::keyClick(w->Grid(), Qt::Key_Insert);
  QCOMPARE(cards, 2);
  // The double click edits.
  emit w->Grid()->doubleClicked(w->Model()->index(0, 0));
  QCOMPARE(cards, 3);
  // Ctrl+End fetches everything.
  QTest::keyClick(w->Grid(), Qt::Key_End, Qt::ControlModifier);
  QVERIFY(!w->CanFetch());
}

// Edit and delete act on the selected line, not on the current one. The two part when the grid
// gets the focus by Tab and when Ctrl+click takes a selection away; FocusedRecId is then null and
// both buttons and keys are off.
void TestWinTbl::editAndDeleteFollowTheSelection() {
  auto w = MakeRates();
  w->Open();
  FForm->show();
  QApplication::setActiveWindow(FForm.get());
  QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
  int cards = 0;
  Variant cardId;
  w->Card = [&](bool, TObjLink*, const Variant&, int AId) {
    ++cards;
    cardId = AId;
    return false;
  };
  auto editDel = [&] {
    return QList<bool>{w->WinToolBar->GetByBtnType(btEdit)->Enabled(), w->WinToolBar->GetByBtnType(btDel)->Enabled()};
  };
  TWinTblGrid* grid = w->Grid();
  auto lineCenter = [&](int ARow) { return grid->visualRect(w->Model()->index(ARow, 1)).center(); };

  // The grid takes the focus: Qt makes line 0 current, nobody selected it.
  grid->setFocus(Qt::TabFocusReason);
  QTRY_VERIFY(grid->hasFocus());
  QCOMPARE(grid->currentIndex().row(), 0);
  QVERIFY(!grid->selectionModel()->isRowSelected(0, QModelIndex()));
  QVERIFY(w->FocusedRecId().IsNull());
  QCOMPARE(editDel(), (QList<bool>{false, false}));
  QTest::keyClick(grid, Qt::Key_Delete);
  QTest::keyClick(grid, Qt::Key_F2);
  QCOMPARE(w->Confirms, 0);
  QCOMPARE(cards, 0);

  // Down selects the next line: edit and delete act on it.
  QTest::keyClick(grid, Qt::Key_Down);
  QCOMPARE(w->FocusedRecId(), w->Rows[1][0]);
  QCOMPARE(editDel(), (QList<bool>{true, true}));
  QTest::keyClick(grid, Qt::Key_F2);
  QCOMPARE(cards, 1);
  QCOMPARE(cardId, w->Rows[1][0]);

  // Ctrl+click deselects it: its id is gone and so are edit and delete.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, lineCenter(1));
  // The line is still the current one; what changed is its selection.
  QCOMPARE(grid->currentIndex().row(), 1);
  QVERIFY(!grid->selectionModel()->isRowSelected(1, QModelIndex()));
  QVERIFY(w->FocusedRecId().IsNull());
  QCOMPARE(editDel(), (QList<bool>{false, false}));
  QTest::keyClick(grid, Qt::Key_Delete);
  QTest::keyClick(grid, Qt::Key_F2);
  QCOMPARE(w->Confirms, 0);
  QCOMPARE(cards, 1);

  // A click selects a line again; the double click edits that line.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, lineCenter(2));
  QCOMPARE(w->FocusedRecId(), w->Rows[2][0]);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, lineCenter(2));
  QCOMPARE(cards, 2);
  QCOMPARE(cardId, w->Rows[2][0]);
  w->Confirm = false;
  QTest::keyClick(grid, Qt::Key_Delete);
  QCOMPARE(w->Confirms, 1);
}

void TestWinTbl::inPlaceEditing() {
  auto w = MakeRates();
  w->Open();
  TFld* value = Obj("CURRATE")->GetFldByField(QStringLiteral("CURRATE_VALUE"));
  // The result tells whether the table has such a column. A key of another object is not found,
  // and no column becomes editable.
  QVERIFY(!w->EditableColumn(Obj("CURR")->PKFld, true));
  QAbstractItemModel* m = w->Model();
  QVERIFY(!(m->flags(m->index(0, 2)) & Qt::ItemIsEditable));
  QVERIFY(w->EditableColumn(value, true));
  QVERIFY(m->flags(m->index(0, 2)) & Qt::ItemIsEditable);
  QVERIFY(!(m->flags(m->index(0, 1)) & Qt::ItemIsEditable));
  QCOMPARE(m->index(0, 2).data(Qt::BackgroundRole).value<QColor>(), QColor(0xDF, 0xDF, 0xFF));
  QVERIFY(!m->index(0, 1).data(Qt::BackgroundRole).isValid());

  const Variant before = w->GetDataByIndexFld(0, value);
  // setData refuses the text and reports it through the ShowError hook; the cell keeps its value.
  QVERIFY(!m->setData(m->index(0, 2), QStringLiteral("много"), Qt::EditRole));
  QCOMPARE(FErrors, QStringList{QStringLiteral("\"много\" не является правильным числом.")});
  QCOMPARE(w->GetDataByIndexFld(0, value), before);
  // More places than the field holds are refused, never rounded.
  QVERIFY(!m->setData(m->index(0, 2), QStringLiteral("12.34567"), Qt::EditRole));
  QCOMPARE(FErrors.value(1), QStringLiteral("Не более 4 знаков после запятой"));
  QCOMPARE(w->GetDataByIndexFld(0, value), before);
  // A decimal point is accepted beside the comma of the locale. Currency counts ten-thousandths,
  // so 12.3457 is 123457 units.
  QVERIFY(m->setData(m->index(0, 2), QStringLiteral("12.3457"), Qt::EditRole));
  QCOMPARE(w->GetDataByIndexFld(0, value).AsCurrency(), Currency::FromUnits(123457));
  // The database is not written.
  QCOMPARE(FFix->Scalar(QStringLiteral("select CURRATE_VALUE from CURRATE where CURRATE_ID = %1")
                            .arg(w->Rows[0][0].AsInteger())),
           before);
  // True again, since the column was found, although editing is being turned off.
  QVERIFY(w->EditableColumn(value, false));
  QVERIFY(!m->setData(m->index(0, 2), QStringLiteral("1"), Qt::EditRole));
}

void TestWinTbl::checkBoxes() {
  auto w = MakeRates();
  w->Open();
  w->GotoEnd();
  QAbstractItemModel* m = w->Model();
  QVERIFY(!m->index(0, 0).data(Qt::CheckStateRole).isValid());
  QVERIFY(w->GetNextChecked().IsNull());
  w->SetCheckSupport(true);
  QVERIFY(m->flags(m->index(0, 0)) & Qt::ItemIsUserCheckable);
  QVERIFY(w->GetFirstChecked().IsNull());
  // The model's role and SetChecked reach the same marks, as the next lines show.
  QVERIFY(m->setData(m->index(3, 0), Qt::Checked, Qt::CheckStateRole));
  w->SetChecked(1, true);
  QVERIFY(w->IsChecked(3) && w->IsChecked(1) && !w->IsChecked(2));
  QCOMPARE(m->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
  // Walks in row order, not in the order of checking: 1 comes before 3 although 3 was checked
  // first. After the last one the result stays null instead of starting over.
  QCOMPARE(w->GetFirstChecked(), w->Rows[1][0]);
  QCOMPARE(w->GetNextChecked(), w->Rows[3][0]);
  QVERIFY(w->GetNextChecked().IsNull());
  QVERIFY(w->GetNextChecked().IsNull());
  w->SetCheckSupport(false);
  QVERIFY(!m->index(0, 0).data(Qt::CheckStateRole).isValid());
}

void TestWinTbl::dataByFieldRefusesOtherFields() {
  auto w = MakeRates();
  w->Open();
  QCOMPARE(w->GetDataByIndexFld(0, Obj("CURRATE")->PKFld), w->Rows[0][0]);
  TFld* other = Obj("CLIENT")->GetFldByField(QStringLiteral("CLIENT_INN"));
  QCOMPARE(ErrorOf([&] { w->GetDataByIndexFld(0, other); }),
           QStringLiteral("GetDataByIndexFld: В таблице объекта \"Курс валюты\" не найдено поле \"ИНН\"."));
  QCOMPARE(ErrorOf([&] { w->SetDataByIndexFld(0, other, 1); }),
           QStringLiteral("SetDataByIndexFld: В таблице объекта \"Курс валюты\" не найдено поле \"ИНН\"."));
  w->SetDataByIndexFld(0, Obj("CURRATE")->GetFldByField(QStringLiteral("CURRATE_VALUE")), Variant(7));
  // The value lands at the field's place in SelFldList, which is the order of the elements in a
  // row.
  QCOMPARE(w->Rows[0][w->SelectSQL->SelFldList.IndexOf(w->SelectSQL->GetSelFld(
               Obj("CURRATE")->GetFldByField(QStringLiteral("CURRATE_VALUE"))))],
           Variant(7));
}

void TestWinTbl::gotoEndFetchesEverything() {
  auto w = MakeRates();
  w->GotoEnd();  // closed: nothing
  QCOMPARE(w->Count(), 0);
  w->Open();
  w->GotoEnd();
  QCOMPARE(Variant(w->Count()), FFix->Scalar(QStringLiteral("select count(*) from CURRATE")));
  QVERIFY(w->SelectOpen());  // the statement stays open at its end
}

QTEST_MAIN(TestWinTbl)
#include "tst_wintbl.moc"
