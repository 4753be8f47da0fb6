/*
 * Lets the person choose, while an object is being made, what each role may do with it.
 * RolesForNewObj gives the starting list with no rights, AddNewObjRightsBtn puts a button on the
 * card, and each click opens a TNewObjRightsDlg on that list. The dialog edits a copy, and only an
 * accepted dialog writes its marks back to the caller's list. Nothing is stored in the database
 * here.
 */
#include "newobjrights.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "guardslot.h"
#include "tdb.h"
#include "winbotbtns.h"
#include "wincard.h"

namespace {

// In the order of RightRef's columns: the caption at index 0 heads column 1. Changing one order
// without the other would put marks under the wrong right.
const char* const RightCapts[] = {"Чтение", "Добавление", "Изменение", "Удаление"};

// Maps a table column to its right, 1 being Read and 4 Delete. It returns a reference, so the
// constructor reads through it and Rights writes through it. Column 0 holds the role's name and
// must not be passed, as it would fall to Delete.
bool& RightRef(TObjRight& ARight, int AColumn) {
  switch (AColumn) {
    case 1: return ARight.Read;
    case 2: return ARight.Add;
    case 3: return ARight.Change;
    default: return ARight.Delete;
  }
}

}  // namespace

TNewObjRightsDlg::TNewObjRightsDlg(const TNewObjRights& ARights, QWidget* AParent)
    : QDialog(AParent), FRights(ARights) {
  setWindowTitle(QStringLiteral("Права ролей на новый объект"));
  auto* layout = new QVBoxLayout(this);
  auto* note = new QLabel(QStringLiteral("У администраторов есть все права. Отметьте права остальных ролей: они "
                                         "сохранятся вместе с объектом. Позже их меняют в «Пользователи и права»."),
                          this);
  note->setWordWrap(true);
  layout->addWidget(note);
  tvRights = new QTableWidget(int(FRights.size()), 5, this);
  QStringList heads{QStringLiteral("Роль")};
  for (const char* c : RightCapts) heads << QString::fromUtf8(c);
  tvRights->setHorizontalHeaderLabels(heads);
  tvRights->verticalHeader()->hide();
  tvRights->setSelectionMode(QAbstractItemView::SingleSelection);
  tvRights->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Row i stands for FRights[i], and Rights relies on this to read the marks back, so the rows
  // must keep their order.
  for (int i = 0; i < int(FRights.size()); ++i) {
    auto* capt = new QTableWidgetItem(FRights[size_t(i)].first.Capt);
    capt->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    tvRights->setItem(i, 0, capt);
    for (int c = 1; c <= 4; ++c) {
      auto* item = new QTableWidgetItem;
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      item->setCheckState(RightRef(FRights[size_t(i)].second, c) ? Qt::Checked : Qt::Unchecked);
      tvRights->setItem(i, c, item);
    }
  }
  tvRights->resizeColumnsToContents();
  tvRights->horizontalHeader()->setStretchLastSection(true);
  // Without reading nothing else can be done: a mark of another right
  // brings reading with it, taking reading away takes the others.
  connect(tvRights, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* AItem) {
    const int row = AItem->row(), col = AItem->column();
    if (col < 1) return;
    const bool on = AItem->checkState() == Qt::Checked;
    // Setting a mark below would emit itemChanged again and re-enter this handler. For example,
    // marking column 4 also marks column 1, and clearing column 1 clears columns 2 to 4, each in a
    // single pass.
    QSignalBlocker block(tvRights);
    if (col > 1 && on) tvRights->item(row, 1)->setCheckState(Qt::Checked);
    if (col == 1 && !on)
      for (int c = 2; c <= 4; ++c) tvRights->item(row, c)->setCheckState(Qt::Unchecked);
  });
  layout->addWidget(tvRights, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(520, 300);
}

TNewObjRights TNewObjRightsDlg::Rights() const {
  // The copy supplies the roles and their order; all four rights are then overwritten from the
  // marks, and FRights keeps its starting values.
  TNewObjRights out = FRights;
  for (int i = 0; i < int(out.size()); ++i)
    for (int c = 1; c <= 4; ++c) RightRef(out[size_t(i)].second, c) = tvRights->item(i, c)->checkState() == Qt::Checked;
  return out;
}

TNewObjRights RolesForNewObj() {
  TNewObjRights out;
  // Without a database the list is empty, and AddNewObjRightsBtn then adds no button.
  if (!DB) return out;
  TPeople people(false);
  for (const TRole& r : people.Roles())
    if (!r.Admin()) out.push_back({r, TObjRight{}});
  return out;
}

// The button keeps the addresses of both arguments, so the card and the list must outlive its last
// click. The list must be filled before this call, since an empty one gets no button.
void AddNewObjRightsBtn(TWinCard& AWinCard, TNewObjRights& ARights) {
  if (!AWinCard.WinBotBtns || ARights.empty()) return;
  auto* btn = new QToolButton(AWinCard.WinBotBtns->Panel);
  btn->setObjectName(QStringLiteral("NewObjRights"));
  btn->setText(QStringLiteral("Права ролей…"));
  btn->setToolTip(QStringLiteral("Права ролей на новый объект"));
  btn->setToolButtonStyle(Qt::ToolButtonTextOnly);
  TWinCard* card = &AWinCard;
  TNewObjRights* rights = &ARights;
  QObject::connect(btn, &QToolButton::clicked, btn, GuardSlot([card, rights] {
                     // The dialog starts from the list as it is now, so opening it again shows the
                     // marks accepted last time; Cancel leaves the list unchanged.
                     TNewObjRightsDlg dlg(*rights, card->Form.data());
                     if (dlg.exec() == QDialog::Accepted) *rights = dlg.Rights();
                   }));
  // The cast is unchecked: the panel's layout must be a QHBoxLayout. Index 0 puts the button
  // before the ones already there.
  static_cast<QHBoxLayout*>(AWinCard.WinBotBtns->Panel->layout())->insertWidget(0, btn);
}
