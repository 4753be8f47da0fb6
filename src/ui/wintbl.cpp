#include "wintbl.h"

#include <QApplication>
#include <QGuiApplication>
#include <QDate>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QLineEdit>
#include <QShortcut>
#include <QTimer>
#include <QKeyEvent>
#include <QSplitter>
#include <QVBoxLayout>

#include "dialogs.h"
#include "errors.h"
#include "format.h"
#include "cardonlyobjs.h"
#include "celltext.h"
#include "rightslock.h"
#include "guardslot.h"
#include "ibsql.h"
#include "tatr.h"
#include "tatritem.h"
#include "tdb.h"
#include "tfilter.h"
#include "tobj.h"
#include "tsql.h"
#include "wincard.h"
#include "ttbl.h"
#include "wintblexport.h"
#include "wintblprint.h"
#include "wintblmodel.h"
#include "wintbltotals.h"
#include "wintoolbar.h"
#include "wintreegrp.h"
#include "keyfilter.h"
#include "statementwait.h"
#include "wintbllayout.h"
#include "wintblsearch.h"
#include "wintblgroup.h"
#include "winchart.h"
#include <QScopeGuard>

namespace {

// The width of a column in the grid's font: a typical value of its type
// (a date and a sum fit whole) or its caption, whichever is wider, the
// caption cut at a reasonable length.
int ColumnWidth(const TFld* AFld, const QString& ACaption, const QFontMetrics& AMetrics,
                const QFontMetrics& AHeaderMetrics) {
  QString sample;
  switch (AFld->FldType()) {
    case ftPK:
    case ftInt: sample = QStringLiteral("0000000"); break;
    case ftBoolean: sample = QStringLiteral("да"); break;
    case ftNum182: sample = CurrToGroupedStr(Currency::FromInt(99999999), 2); break;
    case ftNum183: sample = CurrToGroupedStr(Currency::FromInt(999999), 3); break;
    case ftNum184: sample = CurrToGroupedStr(Currency::FromInt(99999), 4); break;
    case ftDate: sample = QDate(2000, 12, 28).toString(QLocale().dateFormat(QLocale::ShortFormat)); break;
    default: {
      const int size = AFld->Size();
      sample = QString(std::clamp(size > 0 ? size : 20, 6, 28), QLatin1Char('n'));
      break;
    }
  }
  const int padding = AMetrics.horizontalAdvance(QStringLiteral("00"));
  const int value = AMetrics.horizontalAdvance(sample);
  const int caption =
      std::min(AHeaderMetrics.horizontalAdvance(ACaption), AHeaderMetrics.horizontalAdvance(QString(36, 'n')));
  return std::max(value, caption) + padding;
}

// Marks the cache as changing: the views may ask for more rows while they
// hear of a change, and must wait until it is complete.
struct TBusy {
  explicit TBusy(bool& AFlag) : Flag(AFlag) { Flag = true; }
  ~TBusy() { Flag = false; }
  bool& Flag;
};

}  // namespace

void PlaceInParent(QWidget* AParent, QWidget* APanel) {
  if (!AParent) return;
  if (auto* splitter = qobject_cast<QSplitter*>(AParent)) {
    splitter->addWidget(APanel);
    return;
  }
  if (auto* box = qobject_cast<QBoxLayout*>(AParent->layout())) {
    box->addWidget(APanel, 1);
    return;
  }
  if (AParent->layout()) {
    AParent->layout()->addWidget(APanel);
    return;
  }
  auto* l = new QVBoxLayout(AParent);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  l->addWidget(APanel, 1);
}

TWinTbl::TWinTbl(QWidget* AOwner, QWidget* AParent) : Owner(AOwner) {
  FPanel = new QWidget(AParent);
  FPanel->setObjectName(QStringLiteral("TWinTblPanel"));
  PlaceInParent(AParent, FPanel);
  IBSQLRefresh = DB->CreateIBSQLS();
  IBSQLDelete = DB->CreateIBSQLC();

  WinToolBar = std::make_unique<TWinToolBar>(AOwner, FPanel);
  WinToolBar->AddBtn(btAdd, QStringLiteral("Добавить"), [this] { AddClick(); });
  WinToolBar->AddBtn(btEdit, QStringLiteral("Изменить"), [this] { EditClick(); });
  WinToolBar->AddBtn(btDel, QStringLiteral("Удалить"), [this] { DeleteClick(); });
  WinToolBar->AddBtn(btReopen, QStringLiteral("Обновить"), [this] { Reopen(); });
  WinToolBar->AddBtn(btClose, QStringLiteral("Закрыть"), [this] { Close(); })->SetVisible(DevMode);
  WinToolBar->AddBtn(btExport, QStringLiteral("Экспорт…"), [this] { TWinTblExport(*this).Exec(); });
  AddPrintBtns(*this);
  WinToolBar->AddBtn(btOther, QStringLiteral("Диаграмма…"), [this] { ShowChart(*this); });

  FSearch = std::make_unique<TWinTblSearch>(
      FPanel, [this] { ApplySearch(); },
      [this] {
        if (!vt) return;
        vt->setFocus();
        if (FocusedIndex() < 0 && Count() > 0) FocusLine(0);
      });
  vt = new TWinTblGrid(FPanel);
  FPanel->layout()->addWidget(vt);
  Totals = std::make_unique<TWinTblTotals>(*this, FPanel);
  FPanel->layout()->addWidget(Totals->Label());
  FModel = new TWinTblModel(this, vt);
  FModel->DragView = vt;
  vt->setModel(FModel);
  FGroup = std::make_unique<TWinTblGroup>(*this, FPanel);
  // Tab leaves the grid for the next pane; arrows walk the cells.
  vt->setTabKeyNavigation(false);
  vt->horizontalHeader()->setHighlightSections(true);
  vt->horizontalHeader()->setSectionsClickable(true);
  vt->horizontalHeader()->setSortIndicatorShown(false);
  QObject::connect(vt->horizontalHeader(), &QHeaderView::sectionClicked, vt,
                   [this](int AColumn) { Guard([&] { SortByColumn(AColumn); }); });
  // Columns can be dragged to another place; the arrangement is kept.
  vt->horizontalHeader()->setSectionsMovable(true);
  FLayout = std::make_unique<TWinTblLayout>(*this);
  vt->verticalHeader()->hide();
  vt->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  vt->setShowGrid(true);
  vt->setSelectionBehavior(QAbstractItemView::SelectRows);
  vt->setSelectionMode(QAbstractItemView::SingleSelection);
  vt->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::AnyKeyPressed);
  vt->setWordWrap(false);
  vt->setDragEnabled(false);
  vt->setDragDropMode(QAbstractItemView::NoDragDrop);
  vt->setDropIndicatorShown(false);
  vt->OnKeyDown = [this](int AKey, Qt::KeyboardModifiers AMods) { return KeyDown(AKey, AMods); };
  FOnDblClick = [this] { EditClick(); };
  // The tool bar's actions, for the focused line.
  vt->OnContextMenu = [this](const QPoint&, const QPoint& AGlobalPos) { WinToolBar->PopupMenu(vt, AGlobalPos); };
  // A line counts as focused only while it is also selected: Qt makes a
  // line current without selecting it (when the grid gets the focus), and
  // Ctrl+click deselects the current line.
  QObject::connect(vt->selectionModel(), &QItemSelectionModel::currentChanged, vt,
                   GuardSlot([this] { GridSelectionChange(); }));
  QObject::connect(vt->selectionModel(), &QItemSelectionModel::selectionChanged, vt,
                   GuardSlot([this] { GridSelectionChange(); }));
  QObject::connect(vt, &QAbstractItemView::doubleClicked, vt, GuardSlot([this] { DblClick(); }));
  if (vt->focusPolicy() != Qt::NoFocus && vt->isVisible()) vt->setFocus();

  Tbl = std::make_unique<TTbl>();
  RefreshSQL = std::make_unique<TSQL>();
  DeleteSQL = std::make_unique<TSQL>();
  PKFilter = std::make_unique<TFilter>();
  PKFilter->FilterTreeRoot = std::make_unique<TFilterTree>();
  PKFilter->FilterTreeRoot->SetFilterTreeType(fttEqual);
}

TWinTbl::~TWinTbl() {
  // A change of the last moment is kept too.
  FLayout.reset();
  FGroup.reset();
  SetWinTreeGrp(nullptr);
  if (vt) {
    // The grid may outlive this object for a moment inside Qt's deletion:
    // it must no longer reach back.
    vt->OnKeyDown = nullptr;
    QObject::disconnect(vt->selectionModel(), nullptr, vt, nullptr);
    QObject::disconnect(vt, nullptr, vt, nullptr);
    vt->setModel(nullptr);
    delete FModel;
    delete vt.data();
  }
  WinToolBar.reset();
  Totals.reset();
  // The panel with the search line goes with the window: a window given up
  // leaves nothing behind in its place.
  delete FPanel.data();
  FSearch.reset();
}

TObj* TWinTbl::Obj() const { return Tbl->GetObj(); }

// --- virtual operations ---

void TWinTbl::DeleteRec() {
  PKFilter->FilterTreeRoot->SetValue(FocusedRecId());
  DeleteSQL->SetParams(*IBSQLDelete);
  IBSQLDelete->ExecQuery();
  // Another desk may have deleted the record already: then nothing was
  // deleted here, and saying so is the only honest answer.
  if (IBSQLDelete->RowsAffected() != 1)
    RaiseErrFmt(QStringLiteral("Запись объекта \"%s\" с кодом \"%s\" не найдена: возможно, её удалил другой "
                               "пользователь. Обновите таблицу."),
                {Obj()->Capt(), FocusedRecId().AsString()}, vt);
}

void TWinTbl::ChangeFocus() {
  UpdateButtons();
  if (OnChangeFocus) OnChangeFocus();
}

void TWinTbl::PrepareSQL() {
  TObj* obj = Obj();
  PKFilter->FilterTreeRoot->SetFld(obj->PKFld);

  RefreshSQL->SetObj(obj);
  RefreshSQL->AddTbl(*Tbl);
  RefreshSQL->AddFilter(PKFilter.get());
  IBSQLRefresh->SetText(RefreshSQL->GetSelectSQL());

  DeleteSQL->SetObj(obj);
  DeleteSQL->AddFilter(PKFilter.get());
  IBSQLDelete->SetText(DeleteSQL->GetDeleteSQL());

  DebFmt(QStringLiteral("Запрос рефреша записи для объекта \"%s\"\r\r%s\r\rЗапрос удаления записи для объекта "
                        "\"%s\"\r\r%s"),
         {obj->Capt(), IBSQLRefresh->Text(), obj->Capt(), IBSQLDelete->Text()});

  FQuery->Prepare(*Tbl);
  CreateColumns();
  RestoreLayout();
  UpdateButtons();
}

bool TWinTbl::ConfirmDelete() {
  return MsgDlg(QStringLiteral("Удалить запись?"), mtConfirmation, {mbYes, mbNo}, vt) == mrYes;
}

TWinCard* TWinTbl::CreateWinCard(bool ANew) {
  (void)ANew;
  auto card = std::make_unique<TWinCard>(Owner, vt);
  card->InitByUser(Obj(), DB->CurrentUserId);
  return card.release();
}

bool TWinTbl::ExecCard(bool ANew, TObjLink* ADefLink, const Variant& AParentId, int AId) {
  std::unique_ptr<TWinCard> card(CreateWinCard(ANew));
  if (ANew)
    card->InitDefaultValues(ADefLink, AParentId);
  else
    card->SetRecId(AId);
  card->OnCardChange = [this](int AId, bool ANew) { CardChange(AId, ANew); };
  card->OnCardDelete = [this](int AId) { CardDelete(AId); };
  // A card closed with Cancel may still have stored the record (before its
  // first detail) or its details: the data changed all the same.
  return card->ShowModalCard() == mrOk || card->Stored();
}

void TWinTbl::AfterDelete() {}

void TWinTbl::WriteParentId(const Variant& Value) { FQuery->SetParentId(Value); }

// --- initialisation ---

void TWinTbl::InitById(int AId) {
  Tbl->LoadById(AId, true);
  PrepareSQL();
}

void TWinTbl::InitBySId(TObj* AObj, TObjLink* AObjLink, const QString& ATblSId) {
  Tbl->LoadBySId(AObj, AObjLink, ATblSId, true);
  PrepareSQL();
  LockCardOnlyTbl(*this);
  LockByRights(*this);
}

bool TWinTbl::InitByUser(TObj* AObj, TObjLink* AObjLink, int AUserId, bool ARaise) {
  if (!Tbl->LoadByUser(AObj, AObjLink, AUserId, ARaise)) return false;
  PrepareSQL();
  LockCardOnlyTbl(*this);
  LockByRights(*this);
  return true;
}

void TWinTbl::CreateColumns() {
  const bool restoring = FLayout->Restoring;
  FLayout->Restoring = true;
  auto back = qScopeGuard([&] { FLayout->Restoring = restoring; });
  FModel->BeginReset();
  FModel->Captions.clear();
  std::vector<int> widths;
  // The caption of the current column is drawn in bold.
  QFont headerFont = vt->horizontalHeader()->font();
  headerFont.setBold(true);
  const QFontMetrics headerMetrics(headerFont);
  for (int i : ColumnTags()) FModel->Captions << ColumnCapt(SelectSQL->SelFldList.Items(i)->TblTree);
  // Columns that would read alike show their whole paths.
  const QStringList words = FModel->Captions;
  for (qsizetype c = 0; c < words.size(); ++c) {
    if (words.count(words[c]) > 1)
      FModel->Captions[c] = SelectSQL->SelFldList.Items(ColumnTags()[size_t(c)])->TblTree->LongCapt;
    widths.push_back(ColumnWidth(ColumnFld(int(c)), FModel->Captions[c], vt->fontMetrics(), headerMetrics));
  }
  FModel->EndReset();
  for (size_t c = 0; c < widths.size(); ++c) vt->setColumnWidth(int(c), widths[c]);
}

// --- open and close ---

bool TWinTbl::SelectOpen() const { return FQuery->Shown(); }

bool TWinTbl::CanFetch() const { return !FFetching && FQuery->CanFetch(); }

void TWinTbl::AddSelectConditions() {
  if (FWinTreeGrp) {
    FQuery->SetParentMode(TTblQuery::TParentMode::TreeGroup);
    const TTreeItem* root = FWinTreeGrp->Tree ? FWinTreeGrp->Tree->RootTreeItem.get() : nullptr;
    FQuery->SetTreeGroup(FWinTreeGrp->RecId(), root && FWinTreeGrp->RecId() == Variant(root->Id()));
  } else {
    FQuery->SetParentMode(Tbl->ObjLink() ? TTblQuery::TParentMode::Link : TTblQuery::TParentMode::None);
  }
  FQuery->ApplyConditions();
}

void TWinTbl::Open() {
  try {
    AddSelectConditions();
    FQuery->Open();
  } catch (...) {
    UpdateButtons();
    throw;
  }
  if (vt) FModel->FetchBatch = vt->ScreenRows();
  FetchRow();
  FGroup->Reload();
  UpdateButtons();
  ShowPrintFormsBtn(*this);
  Totals->Schedule();
}

bool TWinTbl::ReopenInPlace(bool ARecount) {
  if (!SelectOpen()) return true;
  const Variant id = FocusedRecId();
  const int want = std::max(1, vt ? vt->ScreenRows() : 50);
  AddSelectConditions();
  TTblQuery::TFresh fresh = FQuery->Fresh();
  bool done = false;
  try {
    // The rows shown stay while the statement runs: nothing may fetch more.
    TBusy busy(FFetching);
    done = TStatementWait::Run(vt, DB->IBDB(), [&] { TTblQuery::Run(fresh, want); });
  } catch (...) {
    FQuery->Drop(fresh);
    throw;
  }
  if (!done) {
    FQuery->Drop(fresh);
    return false;
  }
  const bool hadFocus = FocusedRow;
  {
    // The views ask for more rows while they hear of the reset.
    TBusy busy(FFetching);
    FModel->BeginReset();
    FQuery->Adopt(fresh);
    FChecked.assign(Rows.size(), 0);
    FModel->EndReset();
  }
  LastFindChecked = QPersistentModelIndex();
  FFoundFirstChecked = false;
  if (hadFocus) {
    FocusedRow = false;
    ChangeFocus();
  }
  if (!id.IsNull()) SetFocusRecId(id.AsInteger());
  FGroup->Reload();
  UpdateButtons();
  Totals->Schedule(ARecount);
  return true;
}

void TWinTbl::ReopenOrRestore(const std::function<void()>& ARestore) {
  bool done = false;
  try {
    done = ReopenInPlace();
  } catch (...) {
    ARestore();
    AddSelectConditions();
    throw;
  }
  if (done) return;
  // Cancelled: the grid shows what it showed, under the conditions it had.
  ARestore();
  AddSelectConditions();
}

void TWinTbl::Close() {
  Totals->Cancel();
  const bool hadFocus = FocusedRow;
  FModel->BeginReset();
  FQuery->Close();
  if (!hadFocus) UpdateButtons();
  FChecked.clear();
  FChecked.shrink_to_fit();
  FModel->EndReset();
  FGroup->Close();
  LastFindChecked = QPersistentModelIndex();
  FFoundFirstChecked = false;
  if (hadFocus) {
    FocusedRow = false;
    ChangeFocus();
  }
}

bool TWinTbl::Reopen() {
  if (!SelectOpen()) {
    Open();
    return true;
  }
  // As a sort click: the statement (a sort of every row, maybe) runs off
  // the interface thread while the rows shown stay; the data may have
  // changed, so the totals are counted again. Nothing else reads through
  // the connection right after it: the engine frees the sort replaced
  // meanwhile, and the interface would wait for that.
  return ReopenInPlace(true);
}

int TWinTbl::FetchRows(int AMax) {
  // The views may ask for more while they hear of the lines just added:
  // those lines must be in first.
  if (AMax <= 0 || FFetching || !FQuery->CanFetch()) return 0;
  TBusy busy(FFetching);
  // The rows go into the cache staged, and show once the views heard of
  // them.
  auto publish = [&] {
    const int first = Count();
    const int staged = Rows.Staged();
    if (staged == 0) return 0;
    FModel->BeginInsert(first, first + staged - 1);
    Rows.Publish();
    FChecked.resize(Rows.size(), 0);
    FModel->EndInsert();
    return staged;
  };
  try {
    FQuery->Stage(AMax);
  } catch (...) {
    // What was read so far is kept; the failure goes on.
    publish();
    throw;
  }
  return publish();
}

void TWinTbl::GotoEnd() {
  if (!SelectOpen()) return;
  // A long table takes seconds: the cursor says so meanwhile.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  struct TRestoreCursor {
    ~TRestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
  } restore;
  // Everything in one pass: the views hear of the new lines once.
  FetchRows(std::numeric_limits<int>::max());
}

// --- focus and buttons ---

int TWinTbl::FocusedIndex() const {
  if (!FocusedRow || !vt) return -1;
  const QModelIndex i = vt->selectionModel()->currentIndex();
  return i.isValid() ? i.row() : -1;
}

Variant TWinTbl::FocusedRecId() const {
  // Grouped, the row chosen in the tree of groups.
  if (FGroup && FGroup->Active()) return FGroup->FocusedRecId();
  const int i = FocusedIndex();
  if (i < 0 || i >= Count()) return Variant();
  return Rows[size_t(i)][0];
}

void TWinTbl::GridSelectionChange() {
  const QModelIndex i = vt ? vt->selectionModel()->currentIndex() : QModelIndex();
  FocusedRow = !Deleting && i.isValid() && vt->selectionModel()->isRowSelected(i.row(), QModelIndex());
  ChangeFocus();
}

void TWinTbl::FocusLine(int AIndex) {
  if (!vt || AIndex < 0 || AIndex >= Count()) return;
  const int column = std::max(0, vt->selectionModel()->currentIndex().column());
  const QModelIndex idx = FModel->index(AIndex, FModel->columnCount() > 0 ? column : 0);
  const QModelIndex before = vt->selectionModel()->currentIndex();
  vt->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Qt may have moved the current line there already (after a removal):
  // the focus change is still one.
  if (before == vt->selectionModel()->currentIndex() || !FocusedRow) GridSelectionChange();
  vt->scrollTo(idx);
}

void TWinTbl::UpdateButtons() {
  if (!WinToolBar->Alive()) return;  // Qt is tearing the window down
  const bool open = SelectOpen();
  const bool focused = !FocusedRecId().IsNull();
  WinToolBar->GetByBtnType(btAdd)->SetEnabled(open);
  WinToolBar->GetByBtnType(btEdit)->SetEnabled(focused);
  WinToolBar->GetByBtnType(btDel)->SetEnabled(focused);
  WinToolBar->GetByBtnType(btReopen)->SetEnabled(open);
  WinToolBar->GetByBtnType(btClose)->SetEnabled(open);
  WinToolBar->GetByBtnType(btExport)->SetEnabled(open);
  WinToolBar->GetByBtnType(btPrint)->SetEnabled(open);
}

void TWinTbl::EnableAddBtn() { WinToolBar->GetByBtnType(btAdd)->SetEnabled(true); }

bool TWinTbl::ButtonEnabled(int ABtnType) const {
  TWinToolBtn* b = WinToolBar->GetByBtnType(TBtnType(ABtnType));
  return b && b->Enabled();
}

void TWinTbl::SetFocus() {
  if (vt) vt->setFocus();
}

bool TWinTbl::KeyDown(int AKey, Qt::KeyboardModifiers AModifiers) {
  std::function<void()> action;
  TBtnType role = btOther;
  switch (AKey) {
    case Qt::Key_Insert: role = btAdd; action = [this] { AddClick(); }; break;
    case Qt::Key_F2: role = btEdit; action = [this] { EditClick(); }; break;
    case Qt::Key_Delete: role = btDel; action = [this] { DeleteClick(); }; break;
    case Qt::Key_F5: role = btReopen; action = [this] { Reopen(); }; break;
    case Qt::Key_End:
      if (AModifiers & Qt::ControlModifier) Guard([this] { GotoEnd(); });
      return false;  // the grid then moves to the last line as usual
    case Qt::Key_Return:
    case Qt::Key_Enter: return EnterKey(AModifiers);
    default: return false;
  }
  if (AModifiers & (Qt::ControlModifier | Qt::AltModifier)) return false;
  if (ButtonEnabled(role)) Guard(action);
  return true;
}

bool TWinTbl::EnterKey(Qt::KeyboardModifiers AModifiers) {
  if ((AModifiers & ~Qt::KeypadModifier) != Qt::NoModifier || !vt) return false;
  // Where Enter edits a cell, it stays the grid's own.
  for (int c = 0; c < FQuery->ColumnCount(); ++c)
    if (ColumnEditable(c)) return false;
  // The line Qt shows current without selecting it (the first one, when
  // the grid got the focus) is the one meant.
  const QModelIndex current = vt->selectionModel()->currentIndex();
  const bool ownDblClick = FOnDblClick && !FDblClickEdits;
  if (!ownDblClick && !ButtonEnabled(btEdit) && FocusedIndex() >= 0) return false;
  if (FocusedIndex() < 0) {
    if (!current.isValid()) return false;
    FocusLine(current.row());
  }
  // As a double click: the card opens (F2), a chooser takes the line.
  if (ownDblClick)
    Guard([this] { DblClick(); });
  else if (ButtonEnabled(btEdit))
    Guard([this] { EditClick(); });
  else
    return false;
  return true;
}

void TWinTbl::DblClick() {
  if (FOnDblClick) FOnDblClick();
}

void TWinTbl::SetOnDblClick(TNotifyEvent AValue) {
  FOnDblClick = std::move(AValue);
  FDblClickEdits = false;
}

// --- cells ---

bool TWinTbl::ColumnEditable(int AColumn) const { return FQuery->ColumnEditable(AColumn); }

TFld* TWinTbl::ColumnFld(int AColumn) const { return FQuery->ColumnFld(AColumn); }

QString TWinTbl::CellText(int ARow, int AColumn) const {
  if (AColumn < 0 || AColumn >= FQuery->ColumnCount() || ARow < 0 || ARow >= Count()) return {};
  return CellValueText(Rows.Value(ARow, ColumnTags()[size_t(AColumn)]), ColumnFld(AColumn)->FldType());
}

QString TWinTbl::CellEditText(int ARow, int AColumn) const {
  if (AColumn < 0 || AColumn >= FQuery->ColumnCount() || ARow < 0 || ARow >= Count()) return {};
  return Rows.Value(ARow, ColumnTags()[size_t(AColumn)]).AsString();
}

bool TWinTbl::ColumnNumeric(int AColumn) const {
  if (AColumn < 0 || AColumn >= FQuery->ColumnCount()) return false;
  return FldNumeric(ColumnFld(AColumn)->FldType());
}

void TWinTbl::SetCellText(int ARow, int AColumn, const QString& AText) {
  if (!ColumnEditable(AColumn) || ARow < 0 || ARow >= Count()) return;
  const Variant v = DB->StrToVarByFldType(AText, ColumnFld(AColumn)->FldType());
  Rows.SetValue(ARow, ColumnTags()[size_t(AColumn)], v);
}

bool TWinTbl::EditableColumn(TFld* AFld, bool AEditable) {
  TSelFld* s = SelectSQL->GetSelFld(AFld);
  if (!s) return false;
  s->Editable = AEditable;
  const int tag = SelectSQL->SelFldList.IndexOf(s);
  for (size_t c = 0; c < ColumnTags().size(); ++c)
    if (ColumnTags()[c] == tag) {
      FModel->ColumnChanged(int(c));
      return true;
    }
  return false;
}

Variant TWinTbl::GetDataByIndexFld(int AIndex, TFld* AFld) const {
  for (int i = 0; i < SelectSQL->SelFldList.Count(); ++i)
    if (SelectSQL->SelFldList.Items(i)->Fld == AFld) return Rows.at(size_t(AIndex)).at(size_t(i));
  RaiseErrFmt(QStringLiteral("GetDataByIndexFld: В таблице объекта \"%s\" не найдено поле \"%s\"."),
              {Obj()->Capt(), AFld ? AFld->Capt() : QString()}, vt);
}

void TWinTbl::SetDataByIndexFld(int AIndex, TFld* AFld, const Variant& AValue) {
  for (int i = 0; i < SelectSQL->SelFldList.Count(); ++i)
    if (SelectSQL->SelFldList.Items(i)->Fld == AFld) {
      Rows.SetValue(AIndex, i, AValue);
      return;
    }
  RaiseErrFmt(QStringLiteral("SetDataByIndexFld: В таблице объекта \"%s\" не найдено поле \"%s\"."),
              {Obj()->Capt(), AFld ? AFld->Capt() : QString()}, vt);
}

// --- check boxes ---

void TWinTbl::SetCheckSupport(bool AValue) {
  if (FCheckSupport == AValue) return;
  FModel->BeginReset();
  FCheckSupport = AValue;
  FModel->EndReset();
}

bool TWinTbl::IsChecked(int AIndex) const { return FChecked.at(size_t(AIndex)) != 0; }

void TWinTbl::SetChecked(int AIndex, bool AValue) {
  FChecked.at(size_t(AIndex)) = AValue ? 1 : 0;
  FModel->CheckChanged(AIndex);
}

Variant TWinTbl::GetFirstChecked() {
  LastFindChecked = QPersistentModelIndex();
  FFoundFirstChecked = false;
  for (int i = 0; i < Count(); ++i)
    if (FChecked[size_t(i)]) {
      LastFindChecked = FModel->index(i, 0);
      FFoundFirstChecked = true;
      return Rows[size_t(i)][0];
    }
  return Variant();
}

Variant TWinTbl::GetNextChecked() {
  if (!FFoundFirstChecked || !LastFindChecked.isValid()) return Variant();
  for (int i = LastFindChecked.row() + 1; i < Count(); ++i)
    if (FChecked[size_t(i)]) {
      LastFindChecked = FModel->index(i, 0);
      return Rows[size_t(i)][0];
    }
  LastFindChecked = QPersistentModelIndex();
  return Variant();
}

// --- rows ---

TRow TWinTbl::ReadRow(int AId) {
  PKFilter->FilterTreeRoot->SetValue(AId);
  RefreshSQL->SetParams(*IBSQLRefresh);
  try {
    IBSQLRefresh->ExecQuery();
    if (IBSQLRefresh->Eof())
      RaiseErrFmt(QStringLiteral("Запись объекта \"%s\" с кодом \"%d\" не найдена: возможно, её удалил другой "
                                 "пользователь. Обновите таблицу."),
                  {Obj()->Capt(), AId}, vt);
    TRow r(size_t(IBSQLRefresh->FieldCount()));
    for (int i = 0; i < IBSQLRefresh->FieldCount(); ++i) r[size_t(i)] = IBSQLRefresh->Field(i);
    IBSQLRefresh->Close();
    return r;
  } catch (...) {
    IBSQLRefresh->Close();
    throw;
  }
}

void TWinTbl::RefreshRow(int AIndex, int AId) { Rows.Replace(AIndex, ReadRow(AId)); }

void TWinTbl::CardChange(int AId, bool ANew) {
  if (!ANew && FGroup->Active()) {
    FGroup->RowStored(AId);
    // The grid's own row, when it was read, follows too.
    for (int i = 0; i < Count(); ++i)
      if (Rows.Value(i, 0) == Variant(AId)) {
        RefreshRow(i, AId);
        FModel->RowChanged(i);
        break;
      }
    Totals->Schedule(true);
    return;
  }
  if (ANew) {
    Totals->RowChanging(-1, AId);
    // The row is read first: a failing read leaves cache and grid as they were.
    const TRow r = ReadRow(AId);
    const int focused = FocusedIndex();
    const int p = focused >= 0 ? focused : 0;
    {
      TBusy busy(FFetching);
      FModel->BeginInsert(p, p);
      Rows.Insert(p, r);
      FChecked.insert(FChecked.begin() + p, 0);
      FModel->EndInsert();
    }
    FocusLine(p);
  } else {
    const int focused = FocusedIndex();
    if (focused < 0) throw ExceptionPos(QStringLiteral("TWinTbl.CardChange: Запись не выделена."), vt);
    Totals->RowStored(focused);
    RefreshRow(focused, AId);
    FModel->RowChanged(focused);
  }
  if (vt && !vt->hasFocus()) vt->viewport()->update();
  Totals->RowChanged(FocusedIndex(), AId);
}

void TWinTbl::CardDelete(int AId) {
  FGroup->RowDeleted(AId);
  // A record its card took back (a new one stored for its details): the
  // totals lose its row as after "Удалить", or are counted anew when the
  // row is not among those read.
  for (int i = 0; i < Count(); ++i)
    if (Rows.Value(i, 0) == Variant(AId)) {
      FocusLine(i);
      Totals->RowChanging(i, AId);
      RemoveFocusedRow();
      Totals->RowChanged(-1, 0);
      return;
    }
  Totals->Schedule(true);
}

void TWinTbl::RemoveFocusedRow() {
  const int p = FocusedIndex();
  if (p < 0) return;
  const int next = p + 1 < Count() ? p : p - 1;  // index after the removal
  Deleting = true;
  try {
    TBusy busy(FFetching);
    FModel->BeginRemove(p, p);
    Rows.Remove(p);
    FChecked.erase(FChecked.begin() + p);
    FModel->EndRemove();
  } catch (...) {
    Deleting = false;
    throw;
  }
  Deleting = false;
  if (next >= 0) {
    FocusLine(next);
  } else if (FocusedRow) {
    FocusedRow = false;
    ChangeFocus();
  }
}

// --- actions ---

void TWinTbl::AddClick() {
  if (OnAddClick) OnAddClick();
  TObjLink* link = nullptr;
  Variant parentId;
  if (FWinTreeGrp) {
    if (!FWinTreeGrp->RecId().IsNull()) {
      link = Obj()->GetObjTreeLink();
      parentId = FWinTreeGrp->RecId();
    }
  } else if (Tbl->ObjLink()) {
    link = Tbl->ObjLink();
    parentId = ParentId();
  }
  if (!ExecCard(true, link, parentId, 0)) return;
  // Grouped, the new row counts in its group.
  FGroup->Reload();
  if (OnChangeData) OnChangeData(this);
}

void TWinTbl::EditClick() {
  if (!ButtonEnabled(btEdit) || FocusedRecId().IsNull()) return;
  const int id = VarToIntChecked(FocusedRecId());
  if (ExecCard(false, nullptr, Variant(), id) && OnChangeData) OnChangeData(this);
}

bool TWinTbl::EditRecId(int AId) {
  if (!ExecCard(false, nullptr, Variant(), AId)) return false;
  if (OnChangeData) OnChangeData(this);
  return true;
}

void TWinTbl::DeleteClick() {
  const Variant id = FocusedRecId();
  if (id.IsNull() || !ConfirmDelete()) return;
  const bool grouped = FGroup->Active();
  if (!grouped) Totals->RowChanging(FocusedIndex(), id.AsInteger());
  DB->StartTransaction();
  try {
    DeleteRec();
    DB->CommitTransaction();
  } catch (...) {
    DB->RollbackTransaction();
    throw;
  }
  AfterDelete();
  if (grouped) {
    // The row leaves its group (whose count and sums follow) and the grid.
    CardDelete(id.AsInteger());
  } else {
    RemoveFocusedRow();
    Totals->RowChanged(-1, 0);
  }
  if (OnChangeData) OnChangeData(this);
}

Variant TWinTbl::ParentId() const { return ParentFilter->FilterTreeRoot->Value(); }

QLineEdit* TWinTbl::SearchEdit() const { return FSearch ? FSearch->Edit() : nullptr; }

void TWinTbl::ApplySearch() {
  if (!FSearch) return;
  FSearch->Stop();
  if (TStatementWait::Running()) {
    // Typed while another statement ran: it is applied after that one.
    FSearch->Again();
    return;
  }
  const QString text = FSearch->Text();
  if (text == FQuery->SearchText()) return;
  const QString before = FQuery->SearchText();
  FQuery->SetSearchText(text);
  ReopenOrRestore([&] { FQuery->SetSearchText(before); });
}

void TWinTbl::SetTypingSearches(bool AValue) {
  if (!vt) return;
  if (!AValue) {
    vt->OnTyped = nullptr;
    return;
  }
  vt->OnTyped = [this](const QString& AText) {
    QLineEdit* edit = SearchEdit();
    if (!edit || AText.isEmpty() || !AText.at(0).isPrint()) return;
    edit->setFocus(Qt::OtherFocusReason);
    edit->insert(AText);
  };
}

void TWinTbl::ShowSortIndicator() {
  if (!vt) return;
  QHeaderView* h = vt->horizontalHeader();
  const int column = FQuery->SortColumn();
  h->setSortIndicatorShown(column >= 0);
  if (column >= 0) h->setSortIndicator(column, FQuery->SortDesc() ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TWinTbl::SortByColumn(int AColumn) {
  if (AColumn < 0 || AColumn >= FQuery->ColumnCount()) return;
  const int column = FQuery->SortColumn();
  const bool desc = FQuery->SortDesc();
  if (AColumn != column)
    FQuery->SetSort(AColumn, false);
  else if (!desc)
    FQuery->SetSort(AColumn, true);
  else
    FQuery->SetSort(-1, false);
  ShowSortIndicator();
  ReopenOrRestore([&] {
    FQuery->SetSort(column, desc);
    ShowSortIndicator();
  });
  if (FQuery->SortColumn() != column || FQuery->SortDesc() != desc) ScheduleLayoutStore();
}

int TWinTbl::ColumnTblTreeId(int AColumn) const { return FQuery->ColumnTblTreeId(AColumn); }

void TWinTbl::RestoreLayout() { FLayout->Restore(); }

void TWinTbl::ScheduleLayoutStore() { FLayout->Schedule(); }

void TWinTbl::StoreLayout() { FLayout->Store(); }

void TWinTbl::SetFocusRecId(int AId) {
  if (Count() == 0) return;
  const Variant id(AId);
  for (int i = 0; i < 100; ++i) {
    if (Rows[size_t(i)][0] == id) {
      FocusLine(i);
      return;
    }
    if (i + 1 == Count() && !FetchRow()) return;
  }
}

// --- group tree ---

void TWinTbl::SetWinTreeGrp(TWinTreeGrp* AValue) {
  if (FWinTreeGrp && FWinTreeGrp != AValue) {
    FWinTreeGrp->SetDragSource(nullptr);
    FWinTreeGrp->OnChangeFocus = nullptr;
    FWinTreeGrp->OnDragDrop = nullptr;
  }
  if (AValue) {
    if (TObjLink* link = Obj()->GetObjTreeLink()) ParentFilter->FilterTreeRoot->SetFld(link->ChildFld());
    AValue->SetDragSource(vt);
    // A cancelled statement must not leave the rows of the group before.
    AValue->OnChangeFocus = [this] {
      if (!Reopen()) Close();
    };
    AValue->OnDragDrop = [this](int AGrpId) { GrpDragDrop(AGrpId); };
  }
  // Moving rows to another group changes them.
  const bool drag = AValue != nullptr && (!DB || DB->Rights.CanChange(Obj()->Table()));
  FModel->DragEnabled = drag;
  if (vt) {
    vt->setDragEnabled(drag);
    vt->setDragDropMode(drag ? QAbstractItemView::DragOnly : QAbstractItemView::NoDragDrop);
    vt->setDefaultDropAction(Qt::CopyAction);
  }
  FWinTreeGrp = AValue;
}

void TWinTbl::GrpDragDrop(int AGrpId) {
  if (!FWinTreeGrp || FWinTreeGrp->RecId() == Variant(AGrpId)) return;
  const Variant id = FocusedRecId();
  if (id.IsNull()) return;
  TObjLink* link = Obj()->GetObjTreeLink();
  auto atr = std::make_unique<TAtr>();
  atr->WriteObj(Obj());
  atr->WriteRecId(id);
  atr->GetByFld(link->ChildFld())->SetValue(AGrpId);
  DB->StartTransaction();
  try {
    atr->Post();
    DB->CommitTransaction();
  } catch (...) {
    DB->RollbackTransaction();
    throw;
  }
  atr.reset();
  RemoveFocusedRow();
  Totals->Schedule(true);
}
