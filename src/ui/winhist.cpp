/*
 * Shows the recorded changes of one record as a two-level tree, one parent row per store and one
 * child row per change, and adds the card button that opens it. The constructor builds the widgets
 * and ends with Reload, which empties the model and fills it again from ReadRecordHistory.
 * Toggling the details box runs the same Reload. The button makes a fresh dialog for the card's
 * current record at each click, so it keeps no state between openings.
 */
#include "winhist.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>

#include "guardslot.h"
#include "histddl.h"
#include "tatr.h"
#include "tcard.h"
#include "thistory.h"
#include "tobj.h"
#include "winatr.h"
#include "winbotbtns.h"
#include "wincard.h"

namespace {

// The tip holds at most 300 characters of the text: a value of 1000 shows its first 300 and an
// ellipsis, one of exactly 300 is shown whole.
QStandardItem* Cell(const QString& AText) {
  auto* i = new QStandardItem(AText);
  i->setEditable(false);
  i->setToolTip(AText.size() > 300 ? AText.left(300) + QStringLiteral("…") : AText);
  return i;
}

}  // namespace

TWinHist::TWinHist(TObj* AObj, int AKey, QWidget* AParent) : QDialog(AParent), FObj(AObj), FKey(AKey) {
  setObjectName(QStringLiteral("TWinHist"));
  // A record whose value is empty is named by its key instead: key 17 gives the object's caption
  // followed by 17.
  setWindowTitle(QStringLiteral("История: %1").arg(AObj->GetValueById(AKey).isEmpty()
                                                      ? QStringLiteral("%1 %2").arg(AObj->Capt()).arg(AKey)
                                                      : AObj->Capt() + QStringLiteral(" ") + AObj->GetValueById(AKey)));
  auto* layout = new QVBoxLayout(this);
  Details = new QCheckBox(QStringLiteral("Показать изменения деталей"), this);
  Details->setObjectName(QStringLiteral("HistDetails"));
  layout->addWidget(Details);
  View = new QTreeView(this);
  View->setObjectName(QStringLiteral("HistView"));
  Model = new QStandardItemModel(this);
  View->setModel(Model);
  View->setAlternatingRowColors(true);
  View->setUniformRowHeights(true);
  layout->addWidget(View, 1);
  Empty = new QLabel(QStringLiteral("Изменений этой записи не записано."), this);
  Empty->setVisible(false);
  layout->addWidget(Empty);
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then close
  // the window.
  close->setAutoDefault(false);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(close);
  layout->addLayout(bottom);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(Details, &QCheckBox::toggled, this, GuardSlot([this] { Reload(); }));
  resize(920, 520);
  Reload();
}

void TWinHist::Reload() {
  // clear() drops the header labels along with the rows, so they are set again on every reload.
  Model->clear();
  Model->setHorizontalHeaderLabels({QStringLiteral("Когда"), QStringLiteral("Кто"), QStringLiteral("Поле"),
                                    QStringLiteral("Было"), QStringLiteral("Стало")});
  const std::vector<THistEntry> entries = ReadRecordHistory(*FObj, FKey, Details->isChecked());
  for (const THistEntry& e : entries) {
    // One store: its time and person, its changes under it.
    QList<QStandardItem*> head{Cell(e.Time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))), Cell(e.Person),
                               Cell(QString()), Cell(QString()), Cell(QString())};
    QString what;
    for (const THistChange& c : e.Changes) {
      // Both parts are compared, since a key alone may also occur in a detail's table.
      const bool own = c.Table == FObj->Table() && c.Key == FKey;
      // The field first: a detail's record may have a long name.
      QString capt = HistFieldCapt(c);
      if (c.Sys) capt += QStringLiteral(" (изменено системой)");
      if (!own) capt += QStringLiteral(" — ") + HistRecordCapt(c);
      QList<QStandardItem*> row{Cell(HistActCapt(c.Act)), Cell(QString()), Cell(capt),
                                Cell(HistValueText(c, c.Old)), Cell(HistValueText(c, c.New))};
      row[0]->setData(c.Id, Qt::UserRole);
      // The children hang on the first cell of the parent row, because a tree view shows the
      // children of column 0.
      head[0]->appendRow(row);
      // Just the first change names the store; the later ones show up in the count alone. Three
      // changes give the first one's action and "(изменений: 3)".
      if (what.isEmpty()) what = own ? HistActCapt(c.Act) : HistRecordCapt(c) + QStringLiteral(": ") + HistActCapt(c.Act);
    }
    head[2]->setText(QStringLiteral("%1 (изменений: %2)").arg(what).arg(e.Changes.size()));
    Model->appendRow(head);
  }
  // Expanding comes before the sizing below, as collapsed children would not be counted in the
  // column widths.
  View->expandAll();
  // A detail's line names its record: its width is held, the whole text in
  // its tip, so that the values stay in sight.
  for (int c = 0; c < 5; ++c) {
    View->resizeColumnToContents(c);
    // A field column that needs 500 pixels gets 340, any other column 220; a narrower one keeps
    // its own width.
    View->setColumnWidth(c, std::min(View->columnWidth(c), c == 2 ? 340 : 220));
  }
  Empty->setVisible(entries.empty());
  if (Model->rowCount() > 0) View->setCurrentIndex(Model->index(0, 0));
}

void AddCardHistBtn(TWinCard& AWinCard) {
  TWinCard* card = &AWinCard;
  // The order matters: Card and Obj() are tested for null before HistOn dereferences the object.
  if (AWinCard.Parent || !AWinCard.Card || !AWinCard.WinBotBtns || !AWinCard.Card->Obj() ||
      !HistOn(*AWinCard.Card->Obj()))
    return;
  auto* btn = new QToolButton(AWinCard.WinBotBtns->Panel);
  btn->setObjectName(QStringLiteral("CardHist"));
  auto* act = new QAction(QStringLiteral("История"), AWinCard.Form.data());
  act->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
  act->setShortcutContext(Qt::WindowShortcut);
  act->setToolTip(QStringLiteral("История изменений записи (Ctrl+H)"));
  btn->setDefaultAction(act);
  btn->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // The action is added to the form besides the button, which ties Ctrl+H to the card's window.
  AWinCard.Form->addAction(act);
  // The record's state is tested at the click, not when the button is made, so a card saved in the
  // meantime can show its history. The lambda keeps a bare pointer to the card, which must live as
  // long as the button.
  QObject::connect(act, &QAction::triggered, btn, GuardSlot([card] {
                     if (!card->WinAtr || !card->WinAtr->Atr || card->WinAtr->Atr->New || card->RecId().IsNull())
                       RaiseErr(QStringLiteral("Запись ещё не сохранена: истории у неё пока нет."));
                     TWinHist w(card->Card->Obj(), card->RecId().AsInteger(), card->Form.data());
                     w.exec();
                   }));
  // The cast is unchecked: the panel's layout has to be a QHBoxLayout. Index 0 puts the button
  // before what the layout already holds.
  static_cast<QHBoxLayout*>(AWinCard.WinBotBtns->Panel->layout())->insertWidget(0, btn);
}
