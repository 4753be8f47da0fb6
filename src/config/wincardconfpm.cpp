// The popup menu of the card designer and its commands: adding, renaming
// and deleting controls.
#include <QFontMetrics>
#include <QMenu>
#include <algorithm>
#include <QLayout>
#include <QTreeWidget>

#include "ctrlsets.h"
#include "errors.h"
#include "guardslot.h"
#include "inputstrcard.h"
#include "tcard.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "winatr.h"
#include "wincard.h"
#include "wincardconf.h"
#include "winctrltree.h"

using namespace CtrlSets;

namespace {

// The height of one row of controls, equal to the vertical step of the arrow buttons; keep the two
// alike so that controls added here stay in line with controls moved there.
constexpr int StepY = 22;

int IntOf(const Variant& AValue) { return AValue.IsNull() ? 0 : AValue.AsInteger(); }

// Picks the control that edits a field of the given type. A type without a control gives ctNone,
// which AddField turns into an error.
TCtrlType CtrlTypeOfFld(TFldType AType) {
  switch (AType) {
    case ftPK:
    case ftInt: return ctEditInt;
    case ftString: return ctEditStr;
    case ftFK: return ctEditObj;
    case ftBoolean: return ctCheckBx;
    case ftNum182: return ctEditNum182;
    case ftNum183: return ctEditNum183;
    case ftNum184: return ctEditNum184;
    case ftDate: return ctDateEdit;
    case ftFormula: return ctFormula;
    case ftObjTempl: return ctObjTempl;
    default: return ctNone;
  }
}

// The top of the next control of the container ANode: one step below its
// lowest control (a tab panel by its height), 8 in an empty one.
int NextFreeTop(const TCtrlTree* ANode) {
  int next = 8;
  for (const TCtrlTree* c : ANode->CtrlTreeList) {
    const TCtrlType t = c->CtrlTreeType();
    // A control at 30 puts the next one at 52; a tab panel at 30 with a height of 154 puts it at
    // 30 + 154 + 8 = 192. A lone label stands 3 below the top of its row, so its 3 is taken off
    // first: a label at 11 belongs to row 8 and gives 30.
    if (Positioned(t))
      next = std::max(next, IntOf(c->CTop()) + (Tall(t) ? IntOf(c->CHeight()) + 8 : StepY));
    else if (c->HasLabel())
      next = std::max(next, IntOf(c->LTop()) - 3 + StepY);
  }
  return next;
}

// The left of the labelled editors already in the container ANode (the
// rightmost of them); 0 when it has none.
int EditorsLeft(const TCtrlTree* ANode) {
  // Page controls do not count, since they start at the edge and not in the column of the editors.
  // The 0 for none gives way to the default column in AddControl.
  int left = 0;
  for (const TCtrlTree* c : ANode->CtrlTreeList)
    if (c->HasLabel() && Positioned(c->CtrlTreeType()) && c->CtrlTreeType() != ctPageControl)
      left = std::max(left, IntOf(c->CLeft()));
  return left;
}

}  // namespace

// The action belongs to the menu and goes with it at the next PM->clear(). The handler runs inside
// GuardSlot, like the other slots of the designer.
QAction* TWinCardConf::AddItem(const QString& ACapt, void (TWinCardConf::*AHandler)()) {
  QAction* a = PM->addAction(ACapt);
  QObject::connect(a, &QAction::triggered, PM, GuardSlot([this, AHandler] { (this->*AHandler)(); }));
  return a;
}

// The group ends with a separator, so a command added next stands apart from it.
void TWinCardConf::AddStdGroup() {
  AddItem(QStringLiteral("Добавить метку..."), &TWinCardConf::AddLabel);
  if (DevMode) {
    AddItem(QStringLiteral("Добавить кнопку..."), &TWinCardConf::AddButton);
    AddItem(QStringLiteral("Добавить флажок..."), &TWinCardConf::AddCheckBox);
    AddItem(QStringLiteral("Добавить поле строки..."), &TWinCardConf::AddEditStr);
  }
  PM->addSeparator();
}

void TWinCardConf::AddFieldMenu() {
  QMenu* sub = PM->addMenu(QStringLiteral("Добавить поле объекта"));
  TObj* obj = WinCard ? WinCard->Card->Obj() : nullptr;
  if (obj)
    for (TFld* f : obj->FldList) {
      // A field that already has a control on the card is not offered again.
      if (WinCard->WinAtr->GetWinCtrlTreeByFld(f)) continue;
      QAction* a = sub->addAction(f->Capt().isEmpty() ? f->Field() : f->Capt());
      QObject::connect(a, &QAction::triggered, PM, GuardSlot([this, f] { AddField(f); }));
    }
  // With no field left, or no object, the entry stays visible but grey.
  sub->setEnabled(!sub->isEmpty());
  sub->menuAction()->setEnabled(!sub->isEmpty());
}

// Builds the menu anew for the type of the focused node. The containers decide what can be added:
// a tab panel takes tabs, while the root and a tab take fields, tab panels and the standard
// controls. For another control the additions go beside it, as AddControl then uses its parent.
void TWinCardConf::CreatePM() {
  PM->clear();
  // The menu stays empty without a focused node, and the caller then does not open it.
  if (!FocusedData) return;
  const TCtrlType t = FocusedData->CtrlTree->CtrlTreeType();
  const auto del = [this](const QString& ACapt) {
    PM->addSeparator();
    AddItem(ACapt, &TWinCardConf::DeleteFocused);
  };
  switch (t) {
    // The root has no delete command; DeleteFocused would refuse it too, as it has no parent.
    case ctRoot:
      AddFieldMenu();
      AddItem(QStringLiteral("Добавить панель вкладок"), &TWinCardConf::AddPageControl);
      AddItem(QStringLiteral("Добавить метку..."), &TWinCardConf::AddLabel);
      if (DevMode) {
        AddItem(QStringLiteral("Добавить кнопку..."), &TWinCardConf::AddButton);
        AddItem(QStringLiteral("Добавить флажок..."), &TWinCardConf::AddCheckBox);
        AddItem(QStringLiteral("Добавить поле строки..."), &TWinCardConf::AddEditStr);
      }
      break;
    case ctPageControl:
      AddItem(QStringLiteral("Добавить вкладку..."), &TWinCardConf::AddTabSheet);
      del(QStringLiteral("Удалить панель вкладок"));
      break;
    case ctTabSheet:
      AddFieldMenu();
      AddItem(QStringLiteral("Добавить панель вкладок"), &TWinCardConf::AddPageControl);
      AddStdGroup();
      AddItem(QStringLiteral("Переименовать вкладку..."), &TWinCardConf::Rename);
      del(QStringLiteral("Удалить вкладку"));
      break;
    case ctCheckBx:
      AddFieldMenu();
      AddStdGroup();
      if (DevMode) AddItem(QStringLiteral("Переименовать флажок..."), &TWinCardConf::Rename);
      del(QStringLiteral("Удалить флажок"));
      break;
    case ctLabel:
      AddFieldMenu();
      AddStdGroup();
      AddItem(QStringLiteral("Переименовать метку..."), &TWinCardConf::Rename);
      del(QStringLiteral("Удалить метку"));
      break;
    case ctButtn:
      AddFieldMenu();
      AddStdGroup();
      if (DevMode) AddItem(QStringLiteral("Переименовать кнопку..."), &TWinCardConf::Rename);
      del(QStringLiteral("Удалить кнопку"));
      break;
    case ctEditStr:
    case ctEditInt:
    case ctEditNum182:
    case ctEditNum183:
    case ctEditNum184:
    case ctEditObj:
    case ctDateEdit:
    case ctFormula:
    case ctObjTempl:
      AddFieldMenu();
      AddStdGroup();
      // Added without the del helper, because AddStdGroup has just set a separator.
      AddItem(QStringLiteral("Удалить поле"), &TWinCardConf::DeleteFocused);
      break;
    default:
      RaiseErrFmt(QStringLiteral("TWinCardConf.CreatePM: Неизвестный тип контрола \"%s\"."),
                  {DB->CtrlTreeTypeToCapt(t)}, Panel);
  }
}

// --- commands ---

void TWinCardConf::AddPageControl() {
  auto node = std::make_unique<TCtrlTree>();
  node->SetCtrlTreeType(ctPageControl);
  // AddControl owns the node from its first line on, so it is released here and not touched again.
  AddControl(node.release());
}

void TWinCardConf::AddCaptioned(TCtrlType AType, const QString& ATitle) {
  QString text;
  // Nothing has been created yet when the person cancels the input.
  if (!InputStrCard(ATitle, text, Owner, Panel)) return;
  auto node = std::make_unique<TCtrlTree>();
  node->SetCtrlTreeType(AType);
  node->SetCapt(text);
  AddControl(node.release());
}

void TWinCardConf::AddTabSheet() { AddCaptioned(ctTabSheet, QStringLiteral("Добавление вкладки")); }
void TWinCardConf::AddLabel() { AddCaptioned(ctLabel, QStringLiteral("Добавление метки")); }
void TWinCardConf::AddButton() { AddCaptioned(ctButtn, QStringLiteral("Добавление кнопки")); }
void TWinCardConf::AddCheckBox() { AddCaptioned(ctCheckBx, QStringLiteral("Добавление флажка")); }
void TWinCardConf::AddEditStr() { AddCaptioned(ctEditStr, QStringLiteral("Добавление поля строки")); }

void TWinCardConf::Rename() {
  if (!FocusedData) return;
  QString title;
  switch (FocusedData->CtrlTree->CtrlTreeType()) {
    case ctTabSheet: title = QStringLiteral("Переименование вкладки"); break;
    case ctLabel: title = QStringLiteral("Переименование метки"); break;
    case ctButtn: title = QStringLiteral("Переименование кнопки"); break;
    // The menu offers renaming for tabs, labels, buttons and check boxes, so what is left here is
    // the check box.
    default: title = QStringLiteral("Переименование флажка"); break;
  }
  QString text = FocusedData->Caption();
  // Keeps the wrapper the dialog was opened for, so the new text goes to that one and not to
  // whatever has the focus afterwards.
  TWinCtrlTree* w = FocusedData;
  if (!InputStrCard(title, text, Owner, Panel)) return;
  w->SetCaption(text);
  if (QTreeWidgetItem* item = ItemOf(w)) item->setText(0, vtGetText(w));
  // Measured again with the new caption, so that the containers and the card can grow around it.
  ShowGeometry(w);
  SetModified(true);
}

void TWinCardConf::AddField(TFld* AFld) {
  const TCtrlType t = CtrlTypeOfFld(AFld->FldType());
  if (t == ctNone)
    RaiseErrFmt(QStringLiteral("TWinCardConf.AddField: Неизвестный тип поля \"%s\"."),
                {DB->FldTypeToCapt(AFld->FldType())}, Panel);
  auto node = std::make_unique<TCtrlTree>();
  node->SetCtrlTreeType(t);
  node->SetFld(AFld);
  // A field read only by its own definition starts with the flag set; UpdateParamControls then
  // locks the box.
  node->SetROAdd(AFld->RoAddAcc());
  node->SetROEdt(AFld->RoEdtAcc());
  AddControl(node.release());
}

void TWinCardConf::AddControl(TCtrlTree* ANode) {
  // Takes the node over at once, so each early return and each error before the insertion frees
  // it.
  std::unique_ptr<TCtrlTree> n(ANode);
  if (!FocusedData || !WinCard) return;
  TWinCtrlTree* fw = FocusedData;
  const TCtrlTree* f = fw->CtrlTree;
  const TCtrlType ft = f->CtrlTreeType();
  const TCtrlType nt = n->CtrlTreeType();
  const bool fContainer = Container(ft);
  // A focused container takes the new control itself; otherwise it goes into the container of the
  // focused one.
  TWinCtrlTree* into = fContainer ? fw : fw->ParentWinCtrlTree;
  if (!into) return;

  // A new control goes below the lowest control of its container,
  // whatever is focused; a label as wide as its text stands left of its
  // field, never over it.
  const int top = NextFreeTop(into->CtrlTree);
  // The label starts at the edge, 3 below the top of its control; NextFreeTop counts on that 3.
  if (n->HasLabel()) {
    n->SetLLeft(8);
    n->SetLTop(top + 3);
  }
  if (Positioned(nt)) {
    if (nt == ctPageControl) {
      n->SetCLeft(8);
    } else {
      int left = 96;
      if (n->HasLabel()) {
        // In the column of the editors beside it, unless its label needs more.
        left = std::max(left, EditorsLeft(into->CtrlTree));
        const QString text = n->Fld() ? n->Fld()->Capt() : n->Capt();
        const QFont font = into->WinControl ? into->WinControl->font() : Panel->font();
        // The largest of three wins: 96, the column of the neighbours, and the room the label
        // needs. With neighbours at 110 and a text 120 wide, 8 + 120 + 8 = 136 is taken.
        left = std::max(left, 8 + QFontMetrics(font).horizontalAdvance(text) + 8);
      }
      n->SetCLeft(left);
    }
    n->SetCTop(top);
  }
  if (Sized(nt)) {
    if (nt == ctButtn) {
      n->SetCWidth(ft == ctButtn ? IntOf(f->CWidth()) : 80);
    } else if (Editor(nt)) {
      // An editor added while another is focused gets the same width, which keeps a column even.
      if (Editor(ft)) {
        n->SetCWidth(IntOf(f->CWidth()));
      } else {
        QWidget* box = into->WinControl;
        // A layout still pending would leave the container with an old width, so it is carried out
        // before the width is read.
        if (QWidget* form = box ? box->window() : nullptr; form && form->layout()) form->layout()->activate();
        const int inner = box ? box->contentsRect().width() : 0;
        // Fills the container up to a margin of 8, within 80 and 240. From a left of 96, an inner
        // width of 400 gives 296 and is cut to 240, 250 gives 146, and 150 gives 46 and is raised
        // to 80.
        n->SetCWidth(std::clamp(inner - IntOf(n->CLeft()) - 8, 80, 240));
      }
    } else if (nt == ctDateEdit) {
      n->SetCWidth(104);
    } else if (nt == ctPageControl) {
      n->SetCWidth((fw->WinControl ? fw->WinControl->width() : 0) - 16);
    } else {
      RaiseErrFmt(QStringLiteral("TWinCardConf.AddControl: Не могу определить ширину для неизвестного контрола \"%s\""),
                  {DB->CtrlTreeTypeToCapt(nt)}, vt);
    }
  }
  if (Tall(nt)) {
    if (nt != ctPageControl)
      RaiseErrFmt(QStringLiteral("TWinCardConf.AddControl: Не могу определить высоту для неизвестного контрола \"%s\""),
                  {DB->CtrlTreeTypeToCapt(nt)}, vt);
    n->SetCHeight(154);
  }

  // The list takes over the node below, so a plain pointer is kept for the steps that follow.
  TCtrlTree* node = n.get();
  TCtrlTree* parentNode = into->CtrlTree;
  node->Parent = parentNode;
  parentNode->CtrlTreeList.Add(n.release());
  TWinCtrlTree* w = nullptr;
  // The node is already in its parent's list here. If its controls cannot be created, it is taken
  // out again, so the card to be stored holds no node without a control.
  try {
    w = WinCard->WinAtr->CreateControls(into, node);
  } catch (...) {
    parentNode->CtrlTreeList.Delete(parentNode->CtrlTreeList.IndexOf(node));
    throw;
  }
  // Can run just now, since the least sizes come from the live control that CreateControls made.
  Clamp(w);
  ShowGeometry(w);
  QTreeWidgetItem* parentItem = ItemOf(into);
  vt->setUpdatesEnabled(false);
  QTreeWidgetItem* item = AddNode(parentItem, node);
  vt->setUpdatesEnabled(true);
  // The new control gets the focus, ready for the arrow buttons; unless it is a container, the
  // next addition goes beside it.
  vt->setCurrentItem(item);
  vt->scrollToItem(item);
  SetModified(true);
}

// Removes the focused control with what it holds from the tree, the live card and the stored
// nodes, in that order. The root has no parent and is left alone.
void TWinCardConf::DeleteFocused() {
  if (!FocusedData || !FocusedData->ParentWinCtrlTree) return;
  // Taken before the focus moves, because setCurrentItem below makes FocusedData point to the
  // parent.
  TWinCtrlTree* w = FocusedData;
  TCtrlTree* node = w->CtrlTree;
  QTreeWidgetItem* item = ItemOf(w);
  TWinCtrlTree* parent = w->ParentWinCtrlTree;
  vt->setUpdatesEnabled(false);
  // The parent takes the focus before the node goes, so that nothing
  // refers to a freed wrapper.
  if (item) vt->setCurrentItem(item->parent());
  // Deleting an item deletes the items below it as well, so none is left pointing to a wrapper
  // freed next.
  delete item;
  // The wrapper goes before its node, since it refers to the node through CtrlTree.
  WinCard->WinAtr->DeleteWinCtrlTree(w);
  WinCard->Card->DeleteCtrlTree(node);
  vt->setUpdatesEnabled(true);
  // The parent is shown again from its stored numbers; page controls and the card keep the size
  // they had grown to.
  ShowGeometry(parent);
  SetModified(true);
}
