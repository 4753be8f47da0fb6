#include "wintblgroup.h"

#include <QAction>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "errors.h"
#include "guardslot.h"
#include "keyfilter.h"
#include "tbllayout.h"
#include "tfld.h"
#include "ttblquery.h"
#include "wintbl.h"
#include "wintblmodel.h"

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

}  // namespace

TWinTblGroup::TWinTblGroup(TWinTbl& AWinTbl, QWidget* APanel) : FWinTbl(AWinTbl), FGroupBy(AWinTbl.Query()) {
  FBand = new QWidget(APanel);
  FBand->setObjectName(QStringLiteral("TWinTblGroupBand"));
  auto* band = new QHBoxLayout(FBand);
  band->setContentsMargins(4, 2, 4, 2);
  FBandText = new QLabel(FBand);
  band->addWidget(FBandText, 1);
  auto* clear = new QToolButton(FBand);
  clear->setText(QStringLiteral("Убрать группировку"));
  clear->setAutoRaise(true);
  clear->setObjectName(QStringLiteral("TWinTblGroupClear"));
  band->addWidget(clear);
  QObject::connect(clear, &QToolButton::clicked, FBand, GuardSlot([this] { Clear(); }));
  FBand->hide();

  FTree = new QTreeView(APanel);
  FTree->setObjectName(QStringLiteral("TWinTblGroupTree"));
  FModel = std::make_unique<TWinTblGroupModel>(FGroupBy);
  FTree->setModel(FModel.get());
  FTree->setUniformRowHeights(true);
  FTree->setAllColumnsShowFocus(true);
  FTree->setSelectionBehavior(QAbstractItemView::SelectRows);
  FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTree->header()->setSectionsClickable(true);
  FTree->header()->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(FTree->header(), &QHeaderView::sectionClicked, FTree,
                   [this](int AColumn) { Guard([&] { HeaderClicked(AColumn); }); });
  QObject::connect(FTree->header(), &QWidget::customContextMenuRequested, FTree,
                   [this](const QPoint& APos) { Guard([&] { HeaderMenu(FTree->header(), APos, true); }); });
  QObject::connect(FTree, &QAbstractItemView::activated, FTree,
                   [this](const QModelIndex& AIndex) { Guard([&] { Activated(AIndex); }); });
  FTree->hide();

  // The band above the grid, the tree in the grid's place.
  if (auto* l = qobject_cast<QBoxLayout*>(APanel->layout())) {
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
  if (FTree) FTree->setModel(nullptr);
}

void TWinTblGroup::SetLevels(const std::vector<TGroupLevel>& ALevels) {
  FGroupBy.SetLevels(ALevels);
  Show();
  FWinTbl.ScheduleLayoutStore();
}

void TWinTblGroup::AddLevel(int AColumn, TGroupPeriod APeriod) {
  std::vector<TGroupLevel> levels = FGroupBy.Levels();
  for (TGroupLevel& l : levels)
    if (l.Column == AColumn) {
      // The same column by another period takes its place.
      l.Period = APeriod;
      SetLevels(levels);
      return;
    }
  levels.push_back({AColumn, APeriod});
  SetLevels(levels);
}

void TWinTblGroup::Show() {
  const bool on = FGroupBy.Active();
  QStringList names;
  // The grid's captions ("Контрагент", not the linked field's "Название").
  for (const TGroupLevel& l : FGroupBy.Levels()) {
    QString name = FWinTbl.Model()->Captions.value(l.Column);
    if (l.Period != gpNone) name += QStringLiteral(" (") + TGroupBy::PeriodName(l.Period) + QLatin1Char(')');
    names << name;
  }
  FBandText->setText(QStringLiteral("Группировка: ") + names.join(QStringLiteral(" › ")));
  FBand->setVisible(on);
  FModel->Captions = FWinTbl.Model()->Captions;
  if (FTree) FModel->FetchBatch = std::max(20, FWinTbl.Grid()->ScreenRows());
  FModel->Reload();
  if (on) {
    // The columns as wide as the grid's.
    QHeaderView* h = FWinTbl.Grid()->horizontalHeader();
    for (int c = 0; c < h->count(); ++c) FTree->setColumnWidth(c, h->sectionSize(c));
    FTree->setColumnWidth(0, std::max(FTree->columnWidth(0), 260));
    // A sum per currency is longer than a row's value.
    if (FGroupBy.Sums().ByCurrency())
      for (const TTotals::TColumn& c : FGroupBy.Sums().Columns)
        if (c.Money) FTree->setColumnWidth(c.Column, std::max(FTree->columnWidth(c.Column), 300));
  }
  FTree->setVisible(on);
  FWinTbl.Grid()->setVisible(!on);
  if (on && FWinTbl.Grid()->hasFocus()) FTree->setFocus();
}

void TWinTblGroup::Reload() {
  if (!FGroupBy.Active()) return;
  FModel->Captions = FWinTbl.Model()->Captions;
  // The summed columns of the conditions of now.
  FGroupBy.SetLevels(FGroupBy.Levels());
  FModel->Reload();
}

void TWinTblGroup::Close() {
  if (FGroupBy.Active()) FModel->Reload();
}

void TWinTblGroup::SetOrder(int AOrder, bool ADesc) {
  FGroupBy.Order = AOrder;
  FGroupBy.Desc = ADesc;
  FModel->Reload();
}

void TWinTblGroup::HeaderClicked(int AColumn) {
  // The grouped column by its value, a summed one by its sum.
  int order = -1;
  for (const TGroupLevel& l : FGroupBy.Levels())
    if (l.Column == AColumn) order = TGroupBy::goValue;
  if (AColumn == 0 && order < 0) order = TGroupBy::goValue;
  const auto& cols = FGroupBy.Sums().Columns;
  for (size_t k = 0; k < cols.size(); ++k)
    if (cols[k].Column == AColumn) order = TGroupBy::goSum + int(k);
  if (order < 0) return;
  const bool desc = FGroupBy.Order == order ? !FGroupBy.Desc : order != TGroupBy::goValue;
  SetOrder(order, desc);
  FTree->header()->setSortIndicatorShown(true);
  FTree->header()->setSortIndicator(AColumn, desc ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TWinTblGroup::AddMenuItems(QMenu* AMenu, int AColumn) {
  TFld* f = FWinTbl.Query().ColumnFld(AColumn);
  if (!f) return;
  const QString capt = FWinTbl.Model()->Captions.value(AColumn);
  const bool full = int(FGroupBy.Levels().size()) >= TGroupBy::MaxLevels;
  if (f->FldType() == ftDate) {
    QMenu* sub = AMenu->addMenu(QStringLiteral("Группировать по «%1»").arg(capt));
    for (TGroupPeriod p : {gpDay, gpMonth, gpQuarter, gpYear})
      QObject::connect(sub->addAction(TGroupBy::PeriodName(p)), &QAction::triggered, AMenu,
                       GuardSlot([this, AColumn, p] { AddLevel(AColumn, p); }));
    sub->setEnabled(!full || std::any_of(FGroupBy.Levels().begin(), FGroupBy.Levels().end(),
                                         [&](const TGroupLevel& l) { return l.Column == AColumn; }));
  } else {
    QAction* a = AMenu->addAction(QStringLiteral("Группировать по «%1»").arg(capt));
    QObject::connect(a, &QAction::triggered, AMenu, GuardSlot([this, AColumn] { AddLevel(AColumn, gpNone); }));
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
    FTree->setExpanded(AIndex.siblingAtColumn(0), !FTree->isExpanded(AIndex.siblingAtColumn(0)));
    return;
  }
  if (FWinTbl.EditRecId(id.AsInteger())) Reload();
}

void TWinTblGroup::StoreTo(TTblLayout& ALayout) const {
  ALayout.Groups.clear();
  for (const TGroupLevel& l : FGroupBy.Levels())
    if (const int id = FWinTbl.Query().ColumnTblTreeId(l.Column); id > 0) ALayout.Groups.push_back({id, int(l.Period)});
}

void TWinTblGroup::RestoreFrom(const TTblLayout& ALayout) {
  std::vector<TGroupLevel> levels;
  for (const TTblLayoutGroup& g : ALayout.Groups)
    for (int c = 0; c < FWinTbl.Query().ColumnCount(); ++c)
      if (FWinTbl.Query().ColumnTblTreeId(c) == g.TblTreeId) levels.push_back({c, TGroupPeriod(g.Period)});
  // A grouping the view can no longer give is dropped, not refused.
  try {
    FGroupBy.SetLevels(levels);
  } catch (...) {
    FGroupBy.SetLevels({});
  }
  Show();
}
