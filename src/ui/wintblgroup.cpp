/*
 * Shows a table window's rows as a tree of groups in the place of its grid, under a band that
 * names the grouping levels. Dropped captions, header menus and the band's buttons lead to Load,
 * which reads the new grouping under a cancellable wait and then lets Show swap grid and tree.
 * Groups not read yet come later through the model's OnFirstRead and ReadFirst. The tree's model
 * and this class share FGroupBy, which holds levels and order, while the window supplies the
 * query, captions, cards and the storing of the layout.
 */
#include "wintblgroup.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "errors.h"
#include "guardslot.h"
#include "keyfilter.h"
#include "statementwait.h"
#include "tbllayout.h"
#include "tdb.h"
#include "tfld.h"
#include "ttblquery.h"
#include "wintbl.h"
#include "wintblmodel.h"
#include "wintoolbar.h"

namespace {

// Group lines in bold.
class TWinTblGroupModel : public TGroupModel {
 public:
  using TGroupModel::TGroupModel;
  QVariant data(const QModelIndex& AIndex, int ARole) const override {
    if (ARole == Qt::FontRole && IsGroup(AIndex)) {
      QFont font;
      font.setBold(true);
      return font;
    }
    return TGroupModel::data(AIndex, ARole);
  }
};

// A caption of the grid or the tree dragged onto the band: the header moves
// the column as ever while the mouse is over it, and over the band the
// release groups by it instead.
class TCaptionDrag : public QObject {
 public:
  TCaptionDrag(QWidget* ABand, std::function<void(int AColumn)> ADropped)
      : QObject(ABand), FBand(ABand), FDropped(std::move(ADropped)) {}
  // Mouse events of a header arrive at its viewport, so the filter sits there. One object can
  // watch several headers, since one drag runs at a time.
  void Watch(QHeaderView* AHeader) { AHeader->viewport()->installEventFilter(this); }

 protected:
  // Answers false except for a release over the band, so resizing, moving and sorting by the
  // header go on as usual.
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    auto* viewport = qobject_cast<QWidget*>(AWatched);
    auto* header = viewport ? qobject_cast<QHeaderView*>(viewport->parentWidget()) : nullptr;
    if (!header) return false;
    switch (AEvent->type()) {
      case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(AEvent);
        // The logical number is kept, not the place on the screen, because the header may move the
        // section during the drag. -1 means no drag: another button, or a press beyond the last
        // column.
        FColumn = e->button() == Qt::LeftButton ? header->logicalIndexAt(e->position().toPoint()) : -1;
        FPress = e->position().toPoint();
        return false;
      }
      case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(AEvent);
        if (FColumn >= 0 && (e->buttons() & Qt::LeftButton)) Highlight(OverBand(e->globalPosition().toPoint()));
        return false;
      }
      case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(AEvent);
        const int column = FColumn;
        // Cleared before the events sent below: they pass through this same filter, and with -1
        // they fall through to the header instead of being taken for another drop.
        FColumn = -1;
        Highlight(false);
        if (column < 0 || e->button() != Qt::LeftButton || !OverBand(e->globalPosition().toPoint())) return false;
        // The header ends its move where it began (no column moves) and
        // takes the release for no click.
        QMouseEvent back(QEvent::MouseMove, FPress, viewport->mapToGlobal(FPress), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &back);
        const QPoint nowhere(-1, FPress.y());
        QMouseEvent release(QEvent::MouseButtonRelease, nowhere, viewport->mapToGlobal(nowhere), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &release);
        // Queued, so that the grouping, which may read data and hide the very header being
        // handled, starts after the mouse event is over. The call is dropped if this object is
        // deleted first.
        QMetaObject::invokeMethod(this, [this, column] { FDropped(column); }, Qt::QueuedConnection);
        // The header has already had its substitute release and must not see the real one.
        return true;
      }
      default: return false;
    }
  }

 private:
  QPointer<QWidget> FBand;
  std::function<void(int)> FDropped;
  int FColumn = -1;
  QPoint FPress;
  bool FLit = false;
  bool OverBand(const QPoint& AGlobal) const {
    // Global coordinates, because the mouse is held by the header, a different widget. A hidden
    // band takes no drop.
    return FBand && FBand->isVisible() && FBand->rect().contains(FBand->mapFromGlobal(AGlobal));
  }
  void Highlight(bool AOn) {
    // Called on each mouse move; the roles are set only when the state really changes.
    if (!FBand || AOn == FLit) return;
    FLit = AOn;
    FBand->setBackgroundRole(AOn ? QPalette::Highlight : QPalette::Window);
    FBand->setForegroundRole(AOn ? QPalette::HighlightedText : QPalette::WindowText);
  }
};

}  // namespace

TWinTblGroup::TWinTblGroup(TWinTbl& AWinTbl, QWidget* APanel) : FWinTbl(AWinTbl), FGroupBy(AWinTbl.Query()) {
  FBand = new QWidget(APanel);
  FBand->setObjectName(QStringLiteral("TWinTblGroupBand"));
  FBand->setAutoFillBackground(true);
  auto* band = new QHBoxLayout(FBand);
  band->setContentsMargins(4, 1, 4, 1);
  FBandText = new QLabel(FBand);
  band->addWidget(FBandText);
  FLevels = new QWidget(FBand);
  auto* levels = new QHBoxLayout(FLevels);
  levels->setContentsMargins(0, 0, 0, 0);
  band->addWidget(FLevels);
  band->addStretch(1);
  auto* clear = new QToolButton(FBand);
  clear->setText(QStringLiteral("Убрать группировку"));
  clear->setAutoRaise(true);
  clear->setObjectName(QStringLiteral("TWinTblGroupClear"));
  band->addWidget(clear);
  FClear = clear;
  QObject::connect(clear, &QToolButton::clicked, FBand, GuardSlot([this] { Clear(); }));
  // Owned by the band, so deleting the band ends the watching too.
  auto* drag = new TCaptionDrag(FBand, [this](int AColumn) {
    Guard([&] {
      TFld* f = FWinTbl.Query().ColumnFld(AColumn);
      // A dropped date is grouped by month, since each day apart would seldom gather rows; other
      // periods are in the header's menu.
      AddLevel(AColumn, f && f->FldType() == ftDate ? gpMonth : gpNone);
    });
  });

  FTree = new QTreeView(APanel);
  FTree->setObjectName(QStringLiteral("TWinTblGroupTree"));
  FModel = std::make_unique<TWinTblGroupModel>(FGroupBy);
  FTree->setModel(FModel.get());
  FTree->setUniformRowHeights(true);
  FTree->setAllColumnsShowFocus(true);
  FTree->setSelectionBehavior(QAbstractItemView::SelectRows);
  FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A header emits sectionClicked only when its sections are clickable.
  FTree->header()->setSectionsClickable(true);
  FTree->header()->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(FTree->header(), &QHeaderView::sectionClicked, FTree,
                   [this](int AColumn) { Guard([&] { HeaderClicked(AColumn); }); });
  QObject::connect(FTree->header(), &QWidget::customContextMenuRequested, FTree,
                   [this](const QPoint& APos) { Guard([&] { HeaderMenu(FTree->header(), APos, true); }); });
  QObject::connect(FTree, &QAbstractItemView::activated, FTree,
                   [this](const QModelIndex& AIndex) { Guard([&] { Activated(AIndex); }); });
  FTree->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(FTree, &QWidget::customContextMenuRequested, FTree, [this](const QPoint& APos) {
    FWinTbl.WinToolBar->PopupMenu(FTree, FTree->viewport()->mapToGlobal(APos));
  });
  // The keys of the grid's buttons (Insert, F2, Delete, F5) act on the row chosen.
  FTree->installEventFilter(new TKeyFilter(FTree, [this](QKeyEvent* AEvent) {
    switch (AEvent->key()) {
      case Qt::Key_Insert:
      case Qt::Key_F2:
      case Qt::Key_Delete:
      case Qt::Key_F5: return FWinTbl.KeyDown(AEvent->key(), AEvent->modifiers());
      default: return false;
    }
  }));
  // setModel creates the selection model, so this connection has to come after it; setting another
  // model would lose it.
  QObject::connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, FTree,
                   GuardSlot([this] { FWinTbl.ChangeFocus(); }));
  FModel->OnFirstRead = [this](const QPersistentModelIndex& AParent) { Guard([&] { ReadFirst(AParent); }); };
  FTree->hide();
  FBand->hide();  // until the grid has its columns
  drag->Watch(FTree->header());
  drag->Watch(AWinTbl.Grid()->horizontalHeader());

  // The band above the grid, the tree in the grid's place.
  if (auto* l = qobject_cast<QBoxLayout*>(APanel->layout())) {
    // With the grid at place 3 the band takes 3, the grid moves to 4 and the tree goes in at 5,
    // which is at + 2. Only one of grid and tree is visible, so they appear to share the place.
    const int at = l->indexOf(AWinTbl.Grid());
    l->insertWidget(at, FBand);
    l->insertWidget(at + 2, FTree, 1);
  }
  QHeaderView* h = AWinTbl.Grid()->horizontalHeader();
  h->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(h, &QWidget::customContextMenuRequested, h,
                   [this, h](const QPoint& APos) { Guard([&] { HeaderMenu(h, APos, false); }); });
}

TWinTblGroup::~TWinTblGroup() {
  // The panel owns the tree and may delete it before or after this object. A tree still alive must
  // let go of the model, which is destroyed with this object.
  if (FTree) FTree->setModel(nullptr);
  // The band's drag reaches back here: it goes first.
  delete FBand.data();
}

// False means the reading was cancelled and the levels were not taken; then nothing is scheduled
// for storing either.
bool TWinTblGroup::SetLevels(const std::vector<TGroupLevel>& ALevels) {
  if (!Load(ALevels, FGroupBy.Order, FGroupBy.Desc)) return false;
  FWinTbl.ScheduleLayoutStore();
  return true;
}

// Adds the column as the innermost level. With levels "client, date by month", adding the date by
// quarter changes the second level in place, and adding it by month again does nothing, not even a
// read.
void TWinTblGroup::AddLevel(int AColumn, TGroupPeriod APeriod) {
  std::vector<TGroupLevel> levels = FGroupBy.Levels();
  for (TGroupLevel& l : levels)
    if (l.Column == AColumn) {
      // The same column by another period takes its place.
      if (l.Period == APeriod) return;
      l.Period = APeriod;
      SetLevels(levels);
      return;
    }
  levels.push_back({AColumn, APeriod});
  SetLevels(levels);
}

void TWinTblGroup::RemoveLevel(int ALevel) {
  std::vector<TGroupLevel> levels = FGroupBy.Levels();
  // The list is a copy, so the levels in use stay untouched until Load accepts the new ones.
  if (ALevel < 0 || ALevel >= int(levels.size())) return;
  levels.erase(levels.begin() + ALevel);
  SetLevels(levels);
}

// Takes levels and order together and answers false only when the user cancels the statement. The
// read is prepared by Fresh, run, and then either handed over by Finish or discarded by Drop, so
// each read must meet exactly one of the two.
bool TWinTblGroup::Load(const std::vector<TGroupLevel>& ALevels, int AOrder, bool ADesc) {
  // One batch fills at least a screen: a grid of 12 rows gives 20, one of 35 rows gives 35.
  if (FTree) FModel->FetchBatch = std::max(20, FWinTbl.Grid()->ScreenRows());
  // Empty levels never need a statement, so this path can't be cancelled. Reload and ReadFirst
  // rely on that when they fall back to SetLevels({}).
  if (ALevels.empty() || !FWinTbl.SelectOpen()) {
    // Nothing to read (yet): the grouping is only taken.
    FGroupBy.SetLevels(ALevels);
    FGroupBy.Order = AOrder;
    FGroupBy.Desc = ADesc;
    FModel->Reload();
    Show();
    return true;
  }
  TGroupModel::TRead read = FModel->Fresh(ALevels, AOrder, ADesc);
  bool done = false;
  // Paused spans the wait and must be cleared on every way out: success, cancel and exception.
  FModel->Paused = true;
  try {
    done = TStatementWait::Run(FWinTbl.Panel(), DB->IBDB(), [&] { TGroupModel::Run(read); });
  } catch (...) {
    FModel->Paused = false;
    FModel->Drop(read);
    throw;
  }
  FModel->Paused = false;
  if (!done) {
    FModel->Drop(read);
    return false;
  }
  FModel->Captions = FWinTbl.Model()->Captions;
  FModel->Finish(read);
  Show();
  return true;
}

// Reads the first rows below AParent; an invalid index stands for the top of the tree.
void TWinTblGroup::ReadFirst(const QPersistentModelIndex& AParent) {
  // A persistent index whose row vanished while waiting turns invalid and would pass for the top.
  // The Unread test ends such a call when the top has been read already.
  if (!FGroupBy.Active() || (!AParent.isValid() && !FModel->Unread(QModelIndex()))) return;
  if (TStatementWait::Running()) {
    // Another statement runs: this one comes after it.
    QTimer::singleShot(100, FTree, [this, AParent] { Guard([&] { ReadFirst(AParent); }); });
    return;
  }
  TGroupModel::TRead read = FModel->Begin(AParent);
  if (!read.Node) return;
  // A group whose rows did not come is closed again, so it doesn't stand open and empty.
  auto giveUp = [&] {
    FModel->Drop(read);
    if (AParent.isValid())
      FTree->collapse(AParent);
  };
  bool done = false;
  FModel->Paused = true;
  try {
    done = TStatementWait::Run(FWinTbl.Panel(), DB->IBDB(), [&] { TGroupModel::Run(read); });
  } catch (...) {
    FModel->Paused = false;
    giveUp();
    throw;
  }
  FModel->Paused = false;
  if (!done) {
    giveUp();
    // The whole grouping's first read given up: the grid again.
    if (!AParent.isValid()) SetLevels({});
    return;
  }
  FModel->Finish(read);
}

void TWinTblGroup::Show() {
  const bool on = FGroupBy.Active();
  ShowBand();
  FModel->Captions = FWinTbl.Model()->Captions;
  if (on) {
    // The columns as wide as the grid's.
    QHeaderView* h = FWinTbl.Grid()->horizontalHeader();
    for (int c = 0; c < h->count(); ++c) FTree->setColumnWidth(c, h->sectionSize(c));
    // Column 0 carries the tree's indents and branch marks besides its text: a grid width of 90
    // becomes 260, while 320 stays.
    FTree->setColumnWidth(0, std::max(FTree->columnWidth(0), 260));
    // A sum per currency is longer than a row's value.
    if (FGroupBy.Sums().ByCurrency())
      for (const TTotals::TColumn& c : FGroupBy.Sums().Columns)
        if (c.Money) FTree->setColumnWidth(c.Column, std::max(FTree->columnWidth(c.Column), 300));
  }
  // Asks whether the tree is shown relative to its parent. Plain isVisible would be false while
  // the window itself is not on the screen yet, and a switch made then would be misjudged.
  const bool wasOn = FTree->isVisibleTo(FTree->parentWidget());
  FTree->setVisible(on);
  FWinTbl.Grid()->setVisible(!on);
  if (on && FWinTbl.Grid()->hasFocus()) FTree->setFocus();
  if (!on && FTree->hasFocus()) FWinTbl.Grid()->setFocus();
  // The buttons follow the row chosen in the view shown now.
  if (wasOn != on) FWinTbl.ChangeFocus();
}

// Both the band and the export take the names from here, so the file names the levels as the
// screen does.
QStringList TWinTblGroup::LevelCaptions() const {
  QStringList names;
  // The grid's captions ("Контрагент", not the linked field's "Название").
  for (const TGroupLevel& l : FGroupBy.Levels()) {
    QString name = FWinTbl.Model()->Captions.value(l.Column);
    if (l.Period != gpNone) name += QStringLiteral(" (") + TGroupBy::PeriodName(l.Period) + QLatin1Char(')');
    names << name;
  }
  return names;
}

// Builds the level buttons anew on each call, so the level number held by a button matches the
// levels it was built from.
void TWinTblGroup::ShowBand() {
  const bool on = FGroupBy.Active();
  // The levels, each a button that takes it away.
  auto* l = static_cast<QHBoxLayout*>(FLevels->layout());
  // A button may be the one clicked just now: it goes once its click is done.
  for (QWidget* w : FLevels->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    l->removeWidget(w);
    w->hide();
    // Until the deferred deletion happens the old button is still a child; without its name a
    // search by object name finds only the new ones.
    w->setObjectName(QString());
    w->deleteLater();
  }
  const QStringList names = LevelCaptions();
  for (qsizetype i = 0; i < names.size(); ++i) {
    const QString& name = names[i];
    if (i > 0) {
      auto* between = new QLabel(QStringLiteral("›"), FLevels);
      l->addWidget(between);
      between->show();
    }
    auto* b = new QToolButton(FLevels);
    b->setObjectName(QStringLiteral("TWinTblGroupLevel"));
    b->setText(name + QStringLiteral("  ✕"));
    b->setToolTip(QStringLiteral("Убрать из группировки «%1»").arg(name));
    b->setAutoRaise(true);
    const int level = int(i);
    QObject::connect(b, &QToolButton::clicked, b, GuardSlot([this, level] { RemoveLevel(level); }));
    l->addWidget(b);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    b->show();
  }
  FBandText->setText(on ? QStringLiteral("Группировка:")
                        : QStringLiteral("Перетащите сюда заголовок столбца, чтобы сгруппировать по нему"));
  FBandText->setEnabled(on);
  FLevels->setVisible(on);
  FClear->setVisible(on);
  // The invitation to drag is for the table windows; a card's or a
  // chooser's grid shows the band only while it is grouped.
  FBand->setVisible(FWinTbl.Query().ColumnCount() > 0 && (on || !qobject_cast<QDialog*>(FBand->window())));
}

void TWinTblGroup::Reload() {
  // Without a grouping the band alone is refreshed, because its hint depends on the grid having
  // columns.
  if (!FGroupBy.Active()) {
    ShowBand();
    return;
  }
  // The summed columns of the conditions of now. A reading cancelled
  // leaves the grid.
  if (!Load(FGroupBy.Levels(), FGroupBy.Order, FGroupBy.Desc)) SetLevels({});
}

void TWinTblGroup::Close() {
  if (FGroupBy.Active()) FModel->Reload();
}

// Goes to Load directly and schedules no storing: StoreTo keeps the levels but not the order of
// the groups.
bool TWinTblGroup::SetOrder(int AOrder, bool ADesc) { return Load(FGroupBy.Levels(), AOrder, ADesc); }

void TWinTblGroup::HeaderClicked(int AColumn) {
  // The grouped column by its value, a summed one by its sum.
  int order = -1;
  for (const TGroupLevel& l : FGroupBy.Levels())
    if (l.Column == AColumn) order = TGroupBy::goValue;
  // Column 0 sorts by the group value even when it is no level itself. The loop below runs last,
  // so a column that is also summed sorts by its sum.
  if (AColumn == 0 && order < 0) order = TGroupBy::goValue;
  const auto& cols = FGroupBy.Sums().Columns;
  // The order code is goSum plus the place among the sums: the third summed column, k = 2, gives
  // goSum + 2.
  for (size_t k = 0; k < cols.size(); ++k)
    if (cols[k].Column == AColumn) order = TGroupBy::goSum + int(k);
  if (order < 0) return;
  // The first click sorts values ascending and sums descending, largest first; a second click on
  // the same column turns the direction round.
  const bool desc = FGroupBy.Order == order ? !FGroupBy.Desc : order != TGroupBy::goValue;
  // A cancelled read keeps the old order, so the sort indicator must stay where it was.
  if (!SetOrder(order, desc)) return;
  FTree->header()->setSortIndicatorShown(true);
  FTree->header()->setSortIndicator(AColumn, desc ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TWinTblGroup::AddMenuItems(QMenu* AMenu, int AColumn) {
  TFld* f = FWinTbl.Query().ColumnFld(AColumn);
  // A click beyond the last column gives -1, for which there is no field and so no items.
  if (!f) return;
  const QString capt = FWinTbl.Model()->Captions.value(AColumn);
  const bool full = int(FGroupBy.Levels().size()) >= TGroupBy::MaxLevels;
  if (f->FldType() == ftDate) {
    QMenu* sub = AMenu->addMenu(QStringLiteral("Группировать по «%1»").arg(capt));
    for (TGroupPeriod p : {gpDay, gpMonth, gpQuarter, gpYear})
      QObject::connect(sub->addAction(TGroupBy::PeriodName(p)), &QAction::triggered, AMenu,
                       GuardSlot([this, AColumn, p] { AddLevel(AColumn, p); }));
    // With all levels used, a date that is already a level can still change its period, since
    // AddLevel replaces it without adding one.
    sub->setEnabled(!full || std::any_of(FGroupBy.Levels().begin(), FGroupBy.Levels().end(),
                                         [&](const TGroupLevel& l) { return l.Column == AColumn; }));
  } else {
    QAction* a = AMenu->addAction(QStringLiteral("Группировать по «%1»").arg(capt));
    QObject::connect(a, &QAction::triggered, AMenu, GuardSlot([this, AColumn] { AddLevel(AColumn, gpNone); }));
    // Other fields have no period to change, so a column already grouped offers nothing more.
    a->setEnabled(!full && std::none_of(FGroupBy.Levels().begin(), FGroupBy.Levels().end(),
                                        [&](const TGroupLevel& l) { return l.Column == AColumn; }));
  }
  if (FGroupBy.Active()) {
    QObject::connect(AMenu->addAction(QStringLiteral("Группы по числу строк")), &QAction::triggered, AMenu,
                     GuardSlot([this] { SetOrder(TGroupBy::goCount, true); }));
    QObject::connect(AMenu->addAction(QStringLiteral("Убрать группировку")), &QAction::triggered, AMenu,
                     GuardSlot([this] { Clear(); }));
  }
}

void TWinTblGroup::HeaderMenu(QWidget* AHeader, const QPoint& APos, bool ATree) {
  auto* h = qobject_cast<QHeaderView*>(AHeader);
  if (!h) return;
  const int column = h->logicalIndexAt(APos);
  QMenu menu(AHeader);
  AddMenuItems(&menu, column);
  if (!ATree && menu.isEmpty()) return;
  if (!menu.isEmpty()) menu.exec(AHeader->mapToGlobal(APos));
}

void TWinTblGroup::Activated(const QModelIndex& AIndex) {
  const Variant id = FModel->RecId(AIndex);
  if (id.IsNull()) {
    // A line without a record id is a group: it opens or closes. The tree keeps children and
    // expansion under column 0, whichever column was activated.
    FTree->setExpanded(AIndex.siblingAtColumn(0), !FTree->isExpanded(AIndex.siblingAtColumn(0)));
    return;
  }
  FWinTbl.EditClick();
}

// Empty when the grid is shown or a group line is chosen, so callers must expect no record.
Variant TWinTblGroup::FocusedRecId() const {
  if (!FTree || !FGroupBy.Active()) return Variant();
  return FModel->RecId(FTree->currentIndex());
}

// Looks only at the current line, not through the tree. For a record elsewhere the index is
// invalid, and RowStored and RowDeleted then leave the tree alone.
QModelIndex TWinTblGroup::RowOf(int AId) const {
  if (!FTree) return {};
  const QModelIndex current = FTree->currentIndex();
  if (FModel->RecId(current) == Variant(AId)) return current.siblingAtColumn(0);
  return {};
}

void TWinTblGroup::RowStored(int AId) {
  if (!FGroupBy.Active()) return;
  const QModelIndex row = RowOf(AId);
  if (!row.isValid()) return;
  // The row is read again by the window's own statement, so it holds what the database stored, not
  // what the card showed.
  FModel->ReplaceRow(row, FWinTbl.ReadRow(AId));
}

void TWinTblGroup::RowDeleted(int AId) {
  if (!FGroupBy.Active()) return;
  const QModelIndex row = RowOf(AId);
  if (!row.isValid()) return;
  // The group itself goes when it is left empty.
  const QPersistentModelIndex group = row.parent();
  const int next = row.row();
  FModel->RemoveRow(row);
  // The next row of the group (else the one before, else the group) is chosen.
  QModelIndex to;
  if (group.isValid()) {
    const int n = FModel->rowCount(group);
    // Of 5 rows, deleting number 1 chooses the one that moved up to 1; deleting number 4 leaves n
    // = 4 and chooses 3, the new last row.
    to = n > 0 ? FModel->index(std::min(next, n - 1), 0, group) : QModelIndex(group);
  }
  if (to.isValid())
    FTree->selectionModel()->setCurrentIndex(to, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  FWinTbl.ChangeFocus();
}

// Levels are stored by the id of the view's column, not by its number, which depends on the
// columns selected. A column without an id is left out.
void TWinTblGroup::StoreTo(TTblLayout& ALayout) const {
  ALayout.Groups.clear();
  for (const TGroupLevel& l : FGroupBy.Levels())
    if (const int id = FWinTbl.Query().ColumnTblTreeId(l.Column); id > 0) ALayout.Groups.push_back({id, int(l.Period)});
}

void TWinTblGroup::RestoreFrom(const TTblLayout& ALayout) {
  std::vector<TGroupLevel> levels;
  // The outer loop follows the stored groups, which keeps their nesting. A stored column the view
  // no longer has adds no level, and the others stay.
  for (const TTblLayoutGroup& g : ALayout.Groups)
    for (int c = 0; c < FWinTbl.Query().ColumnCount(); ++c)
      if (FWinTbl.Query().ColumnTblTreeId(c) == g.TblTreeId) levels.push_back({c, TGroupPeriod(g.Period)});
  // A grouping the view can no longer give is dropped, not refused.
  try {
    // Set directly, not through Load: restoring needs no cancellable read at this point and must
    // not schedule the layout for storing again.
    FGroupBy.SetLevels(levels);
  } catch (...) {
    FGroupBy.SetLevels({});
  }
  Show();
}
