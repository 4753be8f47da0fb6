/*
 * Keeps the line of totals under a table window's grid: the row count and sums over the grid's
 * statement. Schedule starts a background count unless the last one still fits; Update counts at
 * once on the calling thread. When one record changes, RowChanging or RowStored notes the old row
 * and RowChanged then corrects the figures by it, or orders a full count where that would not be
 * exact. Rows below 0 means there is no finished count; Rows and Sums keep the last one apart from
 * Figures, whose columns are set anew in between.
 */
#include "wintbltotals.h"

#include <QLabel>

#include "errors.h"
#include "ibsql.h"
#include "tdb.h"
#include "tsql.h"
#include "wintbl.h"
#include "wintblmodel.h"

TWinTblTotals::TWinTblTotals(TWinTbl& AWinTbl, QWidget* AParent) : FWinTbl(AWinTbl) {
  FLabel = new QLabel(AParent);
  FLabel->setObjectName(QStringLiteral("TWinTblTotals"));
  FLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FLabel->setContentsMargins(4, 2, 4, 2);
  // Hidden until Schedule finds a column to total.
  FLabel->hide();
}

// The count's callback holds this object, so the task is cancelled before the members go.
TWinTblTotals::~TWinTblTotals() { FTask.Cancel(); }

void TWinTblTotals::Schedule(bool ARecount) {
  // Kept for the comparison below, as Columns is refilled in between.
  const std::vector<int> before = Columns;
  Figures.SetColumns(*FWinTbl.Query().SelectSQL, FWinTbl.Query().ColumnTags());
  Columns.clear();
  for (const TTotals::TColumn& c : Figures.Columns) Columns.push_back(c.Column);
  if (FLabel) FLabel->setVisible(!Columns.empty());
  if (Columns.empty() || !FWinTbl.SelectOpen()) {
    Cancel();
    return;
  }
  const QString text = Figures.SQL(*FWinTbl.Query().SelectSQL);
  TParamValues params = FWinTbl.Query().SelectSQL->ParamValues();
  // An unchanged request is passed over when its figures are ready or its count is still under
  // way. After a failure the counted text is empty, so the next call counts again.
  if (!ARecount && Columns == before && text == FCountedText && params == FCountedParams &&
      (Rows >= 0 || Counting())) {
    // The same rows as counted (a sort): the figures stand.
    if (Rows >= 0) {
      // SetColumns above has worked on Figures, so the finished count is put back from its copies.
      Figures.Rows = Rows;
      Figures.Sums = Sums;
    }
    return;
  }
  Start(text, std::move(params));
}

bool TWinTblTotals::Current() const {
  if (Rows < 0 || Counting() || FCountedText.isEmpty() || !FWinTbl.SelectOpen()) return false;
  // A separate TTotals is set up for the comparison, so that asking leaves Figures untouched.
  TTotals now;
  now.SetColumns(*FWinTbl.Query().SelectSQL, FWinTbl.Query().ColumnTags());
  if (now.Columns.size() != Figures.Columns.size()) return false;
  for (size_t i = 0; i < now.Columns.size(); ++i)
    if (now.Columns[i].Column != Figures.Columns[i].Column || now.Columns[i].SelFld != Figures.Columns[i].SelFld)
      return false;
  // Both are compared, because a new filter value can change the parameters while the text stays
  // the same.
  return now.SQL(*FWinTbl.Query().SelectSQL) == FCountedText &&
         FWinTbl.Query().SelectSQL->ParamValues() == FCountedParams;
}

void TWinTblTotals::Start(const QString& AText, TParamValues AParams) {
  FTask.Cancel();
  FCountedText = AText;
  // Copied before AParams is moved into the query below.
  FCountedParams = AParams;
  Rows = -1;
  Sums.clear();
  Figures.Clear();
  Show();
  FTask = TBackQuery::Start(FLabel, AText, std::move(AParams), [this](TBackResult& AResult) {
    // The finished task is let go first, before either return on failure. On failure Rows stays
    // -1, so Current answers false and RowChanged counts anew instead of adjusting.
    FTask = TBackTask();
    if (AResult.Failure) return ShowFailure(AResult.Failure);
    try {
      Figures.Read(AResult.Rows);
    } catch (...) {
      return ShowFailure(std::current_exception());
    }
    Rows = Figures.Rows;
    Sums = Figures.Sums;
    Show();
  });
}

void TWinTblTotals::Cancel() {
  FTask.Cancel();
  FTask = TBackTask();
  // With the text empty and Rows at -1, nothing passes for counted; the label keeps its old text.
  FCountedText.clear();
  FCountedParams.clear();
  Rows = -1;
  Sums.clear();
  Figures.Clear();
}

void TWinTblTotals::Show() {
  if (FLabel && FWinTbl.Model()) FLabel->setText(Figures.Text(FWinTbl.Model()->Captions));
}

void TWinTblTotals::ShowFailure(std::exception_ptr AFailure) {
  // In the line itself: the grid stays usable and no dialog comes up after
  // every refresh.
  FCountedText.clear();
  if (FLabel) FLabel->setText(QStringLiteral("Итоги не подсчитаны: ") + ExceptionMessage(AFailure));
}

void TWinTblTotals::Update() {
  Figures.SetColumns(*FWinTbl.Query().SelectSQL, FWinTbl.Query().ColumnTags());
  Columns.clear();
  for (const TTotals::TColumn& c : Figures.Columns) Columns.push_back(c.Column);
  if (Columns.empty() || !FWinTbl.SelectOpen()) return;
  // A background count under way is dropped, so that its late result cannot replace the newer
  // figures.
  FTask.Cancel();
  FTask = TBackTask();
  auto q = DB->CreateIBSQLS();
  q->SetText(Figures.SQL(*FWinTbl.Query().SelectSQL));
  FWinTbl.Query().SelectSQL->SetParams(*q);
  std::vector<std::vector<Variant>> rows;
  q->ForEachRow([&] {
    std::vector<Variant> r;
    for (int i = 0; i < q->FieldCount(); ++i) r.push_back(q->Field(i));
    rows.push_back(std::move(r));
  });
  Figures.Read(rows);
  // Recorded as Start does, so that Schedule and Current can tell whether these figures still
  // stand.
  FCountedText = q->Text();
  FCountedParams = FWinTbl.Query().SelectSQL->ParamValues();
  Rows = Figures.Rows;
  Sums = Figures.Sums;
  Show();
}

bool TWinTblTotals::ReadCurrency(int AId, Variant& AKey, QString& AText) {
  // Without a split by currency there is nothing to look up: the answer is true and AKey and AText
  // stay as they were. Otherwise false means that no record has this key.
  if (!Figures.ByCurrency()) return true;
  // A look-up by the key: one record, read at once.
  auto q = DB->CreateIBSQLS();
  q->SetText(FWinTbl.Query().SelectSQL->GetCurrencySQL(Figures.CurrPath, Figures.CurrText));
  q->ParamByName(QStringLiteral("ID")) = AId;
  bool found = false;
  q->ForEachRow([&] {
    AKey = q->Field(0);
    AText = q->Field(1).IsNull() ? QString() : q->Field(1).AsString().trimmed();
    found = true;
  });
  return found;
}

void TWinTblTotals::RowChanging(int AIndex, int AId) {
  // Both flags drop first, so an early return leaves no old row of an earlier change for
  // RowChanged to subtract.
  FHaveOld = false;
  FOldCurrKnown = false;
  if (Columns.empty() || Rows < 0 || Counting() || AIndex < 0 || AIndex >= FWinTbl.Count()) return;
  FOld = FWinTbl.Query().Rows.Row(AIndex);
  FHaveOld = true;
  QString text;
  // Must run before the record is stored or deleted, since the currency is read from the database.
  FOldCurrKnown = ReadCurrency(AId, FOldCurr, text);
}

void TWinTblTotals::RowStored(int AIndex) {
  FHaveOld = false;
  FOldCurrKnown = false;
  if (Columns.empty() || Rows < 0 || Counting() || AIndex < 0 || AIndex >= FWinTbl.Count()) return;
  FOld = FWinTbl.Query().Rows.Row(AIndex);
  FHaveOld = true;
  // Stored already: its currency before is known only while the rows hold
  // one.
  if (!Figures.ByCurrency()) {
    // With one group all counted rows share its currency, the old row too. With two or more it
    // cannot be told, and RowChanged counts again.
    FOldCurrKnown = true;
  } else if (Figures.Groups.size() == 1) {
    FOldCurr = Figures.Groups.front().CurrKey;
    FOldCurrKnown = true;
  }
}

void TWinTblTotals::RowChanged(int AIndex, int AId) {
  const bool haveOld = FHaveOld;
  // The noted row serves one change only.
  FHaveOld = false;
  if (Columns.empty()) return;
  if (Rows < 0 || Counting()) return Schedule(true);
  // A negative index means a deleted record: its old row and currency are needed to subtract it. A
  // new record has no old row and is only added.
  const bool gone = AIndex < 0;
  // A row stored under a search or a filter may no longer be one of the
  // rows selected: then only a count tells.
  const bool exact = gone ? haveOld && FOldCurrKnown
                          : !FWinTbl.Query().SelectSQL->HasConditions(FWinTbl.ParentFilterOf()) && (!haveOld || FOldCurrKnown);
  if (!exact) return Schedule(true);
  Variant newCurr;
  QString newText;
  TRow fresh;
  if (!gone) {
    // The currency is read again because storing may have changed it; a record no longer found
    // leads to a full count.
    if (AIndex >= FWinTbl.Count() || !ReadCurrency(AId, newCurr, newText)) return Schedule(true);
    fresh = FWinTbl.Query().Rows.Row(AIndex);
  }
  // A null first row means nothing to take away, a null fresh row nothing to add.
  Figures.Adjust(haveOld ? &FOld : nullptr, FOldCurr, gone ? nullptr : &fresh, newCurr, newText);
  Rows = Figures.Rows;
  Sums = Figures.Sums;
  Show();
}
