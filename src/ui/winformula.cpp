/*
 * Edits a formula as a tree of functions, fields and constants in a modal window. The caller fills
 * Formula, Obj and Fld and then calls Execute; the menu and keys add or delete nodes at
 * FocusedFormulaTree, which follows the view's current row. Changes go through the model into
 * Formula at once, so cancelling does not undo them and the caller must take the result only when
 * Execute returns true. OK runs the structural checks and renumbers the nodes, while Cancel asks
 * first if anything was changed.
 */
#include "winformula.h"

#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

#include "dialogs.h"
#include "errors.h"
#include "formulamodel.h"
#include "guardslot.h"
#include "keyfilter.h"
#include "nestedset.h"
#include "tatr.h"
#include "tdb.h"
#include "tformula.h"
#include "tobj.h"
#include "winatr.h"
#include "winbotbtns.h"
#include "wincard.h"
#include "winctrltree.h"
#include "winselfld.h"
#include "winselval.h"

namespace {

// The editor's window: closing it by its title bar runs the Cancel check,
// which may keep it open.
class TFormulaForm : public QDialog {
 public:
  using QDialog::QDialog;
  std::function<void()> OnCancel;

  void reject() override {
    // CancelCheck leaves through Abort when the user wants to stay, so done is reached only if the
    // guarded call succeeds.
    if (Guard([this] {
          if (OnCancel) OnCancel();
        }))
      done(mrCancel);
  }
};

// The card of a constant: stores nothing, but will not close with OK on
// an empty value.
class TWinCardConst : public TWinCard {
 public:
  using TWinCard::TWinCard;
  void PostCard() override {
    TWinCtrlTree* w = WinAtr->GetWinCtrlTreeByField(QStringLiteral("FRMLTREE_VALUE"));
    if (!w) return;
    // Bad input is tested before the empty value, so that mistyped text is reported as such and
    // not as a missing value.
    if (!w->InputError().isEmpty()) {
      w->SetFocus();
      RaiseErrFmt(QStringLiteral("Недопустимое значение поля \"%s\": %s"), {w->Caption(), w->InputError()},
                  w->FocusWidget());
    }
    if (w->AtrItem && w->AtrItem->Value().IsNull()) {
      w->SetFocus();
      RaiseErrFmt(QStringLiteral("Нужно указать значение поля \"%s\"."), {w->Caption()}, w->FocusWidget());
    }
  }
};

TObj* FormulaTreeObj() { return DB->ObjList->GetObjByTable(QStringLiteral("FRMLTREE")); }

QString AddCapt(const QString& AField) { return FormulaTreeObj()->GetFldByField(AField)->Capt() + QStringLiteral("..."); }

}  // namespace

TWinFormula::TWinFormula(QWidget* AOwner, QWidget* AParentPosition, const QString& ACaption)
    : Formula(std::make_unique<TFormula>()), FParentPosition(AParentPosition) {
  auto* form = new TFormulaForm(AOwner);
  FForm = form;
  form->setWindowTitle(ACaption);
  form->setAttribute(Qt::WA_AlwaysShowToolTips);
  form->OnCancel = [this] { CancelCheck(); };
  auto* layout = new QVBoxLayout(form);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* panel = new QFrame(form);
  panel->setFrameShape(QFrame::NoFrame);
  Panel = panel;
  auto* panelLayout = new QVBoxLayout(Panel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Panel, 1);

  vt = new QTreeView(Panel);
  vt->setObjectName(QStringLiteral("TWinFormulaTree"));
  vt->setHeaderHidden(true);
  vt->setSelectionMode(QAbstractItemView::SingleSelection);
  vt->setEditTriggers(QAbstractItemView::NoEditTriggers);
  vt->setExpandsOnDoubleClick(true);
  vt->setContextMenuPolicy(Qt::CustomContextMenu);
  panelLayout->addWidget(vt);
  // The model keeps a pointer to this Formula object, so callers assign new content into it and do
  // not replace it.
  FModel = new TFormulaModel(Formula.get(), vt);
  FModel->IsExpanded = [this](const QModelIndex& AIndex) { return vt->isExpanded(AIndex); };
  vt->setModel(FModel);

  // Connected after setModel, because setting a model gives the view a new selection model.
  QObject::connect(vt->selectionModel(), &QItemSelectionModel::currentChanged, vt,
                   [this](const QModelIndex& ACurrent) { FocusedFormulaTree = FModel->NodeOf(ACurrent); });
  // A node's text follows its state: only the caption while its operands
  // show below it.
  auto redraw = [this](const QModelIndex& AIndex) { FModel->TextsChanged(FModel->NodeOf(AIndex)); };
  QObject::connect(vt, &QTreeView::expanded, vt, redraw);
  QObject::connect(vt, &QTreeView::collapsed, vt, redraw);
  // A right click focuses the node under the mouse (none on empty room).
  QObject::connect(vt, &QWidget::customContextMenuRequested, vt, [this](const QPoint& APos) {
    Guard([&] {
      const QModelIndex at = vt->indexAt(APos);
      if (at.isValid()) {
        vt->setCurrentIndex(at);
      } else {
        vt->clearSelection();
        // With no current node the menu can offer only a new root, and that only while the formula
        // is empty.
        vt->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
      }
      const QPoint global = vt->viewport()->mapToGlobal(APos);
      PopupMenu(&global);
    });
  });
  vt->installEventFilter(new TKeyFilter(vt, [this](QKeyEvent* AKey) {
    bool handled = false;
    // If the handling throws, handled stays false and the key counts as not handled.
    Guard([&] { handled = KeyPress(AKey->key(), AKey->modifiers()); });
    return handled;
  }));

  PM = new QMenu(form);
  PM->setObjectName(QStringLiteral("TWinFormulaMenu"));

  WinBotBtns = new TWinBotBtns(form, form);
  WinBotBtns->AddOkCancelBtns([this] { OkCheck(); }, [this] { CancelCheck(); });

  form->resize(300, 300);
  PlaceFormOver(AParentPosition, form);
}

TWinFormula::~TWinFormula() {
  // The tree's model reads the formula: the window goes first.
  delete FForm.data();
}

bool TWinFormula::Execute() {
  // The formula was filled after the constructor gave it to the model, so the model is reset
  // before the tree is shown. The focused node is cleared too, as it may point into the earlier
  // content.
  FModel->Reset();
  FocusedFormulaTree = nullptr;
  FModified = false;
  vt->expandAll();
  vt->setFocus();
  return FForm->exec() == mrOk;
}

bool TWinFormula::KeyPress(int AKey, Qt::KeyboardModifiers AModifiers) {
  // Enter and Delete on the numeric keypad carry the keypad modifier; without it they act like the
  // main keys.
  const Qt::KeyboardModifiers mods = AModifiers & ~Qt::KeypadModifier;
  if ((AKey == Qt::Key_Menu && mods == Qt::NoModifier) || (AKey == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
    PopupMenu();
    return true;
  }
  if (AKey == Qt::Key_Delete && mods == Qt::NoModifier) {
    // Delete is taken even when no node is focused, so it never travels further.
    if (FocusedFormulaTree) DeleteNode();
    return true;
  }
  if ((AKey == Qt::Key_Return || AKey == Qt::Key_Enter) && mods == Qt::NoModifier && FocusedFormulaTree) {
    // Enter on a node opens or closes it; it never closes the window.
    const QModelIndex at = FModel->IndexOf(FocusedFormulaTree);
    // A node without operands has nothing to open, but its Enter is still taken.
    if (FModel->rowCount(at) > 0) vt->setExpanded(at, !vt->isExpanded(at));
    return true;
  }
  return false;
}

void TWinFormula::BuildMenu() {
  PM->clear();
  bool canAdd;
  const TFormulaTree* node = FocusedFormulaTree;
  if (node) {
    // A field node is treated as having no function, so it can't be given operands.
    const TFormulaFunc func = node->FldValue() ? ffNone : node->Func();
    // The four arithmetic functions accept any number of operands. A rate accepts an operand while
    // it has none or one; with two, the submenu is no longer offered.
    canAdd = func == ffAdd || func == ffDed || func == ffMul || func == ffDiv ||
             (func == ffRate && node->FormulaTreeList.Count() < 2);
  } else {
    canAdd = !Formula->FormulaTreeRoot;
  }
  if (canAdd) {
    QMenu* add = PM->addMenu(QStringLiteral("Добавить"));
    add->addAction(AddCapt(QStringLiteral("FRMLFUNC_ID")), add, GuardSlot([this] { AddFunc(); }));
    add->addAction(AddCapt(QStringLiteral("FLD_ID_VALUE")), add, GuardSlot([this] { AddFld(); }));
    add->addAction(AddCapt(QStringLiteral("FRMLTREE_VALUE")), add, GuardSlot([this] { AddConst(); }));
  }
  if (node) PM->addAction(QStringLiteral("Удалить"), PM, GuardSlot([this] { DeleteNode(); }));
}

void TWinFormula::PopupMenu(const QPoint* AGlobalPos) {
  BuildMenu();
  // Happens when no node is focused and the formula already has its root.
  if (PM->isEmpty()) return;
  QPoint pos;
  if (AGlobalPos) {
    pos = *AGlobalPos;
  } else {
    // A menu opened by key appears under the focused node, or at the top left corner of the tree
    // if that node has no visible rectangle.
    const QRect r = FocusedFormulaTree ? vt->visualRect(FModel->IndexOf(FocusedFormulaTree)) : QRect();
    pos = vt->viewport()->mapToGlobal(r.isValid() ? r.bottomLeft() : QPoint(0, 0));
  }
  PM->popup(pos);
}

void TWinFormula::AddFunc() {
  TWinSelVal sel(FForm, vt);
  sel.Init(DB->ObjList->GetObjByTable(QStringLiteral("FRMLFUNC")), QString(), QString());
  if (!sel.Execute() || sel.Value.IsNull()) return;
  auto node = std::make_unique<TFormulaTree>();
  node->SetFunc(DB->CodeToFormulaFunc(sel.Value));
  AddNode(std::move(node));
}

void TWinFormula::AddFld() {
  TWinSelFld sel(FForm, vt);
  // The fields offered are chosen starting from Obj, so the caller sets it before Execute.
  sel.Init(Obj);
  if (!sel.Execute()) return;
  auto node = std::make_unique<TFormulaTree>();
  node->SetFldValue(sel.Fld);
  node->Path.Assign(*sel.Path);
  // The flag is derived from the copied path: an empty path means the field is reached without
  // one.
  node->SetHasPath(node->Path.Count() > 0);
  AddNode(std::move(node));
}

void TWinFormula::AddConst() {
  TWinCardConst card(FForm, vt);
  // The card serves only as an input form; its value is read from the attribute below while the
  // card still exists.
  card.NoPost = true;
  card.InitBySId(FormulaTreeObj(), QStringLiteral("Value"));
  card.InitDefaultValues(nullptr, Variant());
  if (card.ShowModalCard() != mrOk) return;
  auto node = std::make_unique<TFormulaTree>();
  node->SetValue(card.WinAtr->Atr->GetByField(QStringLiteral("FRMLTREE_VALUE"))->Value());
  AddNode(std::move(node));
}

void TWinFormula::AddNode(std::unique_ptr<TFormulaTree> ANode) {
  // Taken before the append, since the focus may change with the current row. Null means the new
  // node is to be the root.
  TFormulaTree* parent = FocusedFormulaTree;
  const QModelIndex added = FModel->Append(parent, std::move(ANode));
  FModified = true;
  if (!parent) {
    // The new root gets the focus, so the next addition becomes its operand. Below an existing
    // parent the focus is left alone, so several operands can be added in a row.
    vt->setCurrentIndex(added);
    return;
  }
  // Only the step from no operands to one opens the parent. Later additions respect a node the
  // user has collapsed.
  if (parent->FormulaTreeList.Count() == 1) vt->expand(FModel->IndexOf(parent));
}

void TWinFormula::DeleteNode() {
  TFormulaTree* node = FocusedFormulaTree;
  if (!node) return;
  FModel->Remove(node);
  // The removed node must not stay focused, so the focus is read again from the row the view has
  // now made current.
  FocusedFormulaTree = FModel->NodeOf(vt->currentIndex());
  FModified = true;
}

// Returning lets the window close; any answer but Yes aborts and keeps it open. An unchanged
// formula is not asked about.
void TWinFormula::CancelCheck() {
  if (FModified &&
      MsgDlg(QStringLiteral("Отменить изменения?"), mtConfirmation, {mbYes, mbNo}, FForm) != mrYes)
    Abort();
}

void TWinFormula::FocusNode(const TFormulaTree* ANode) {
  const QModelIndex at = FModel->IndexOf(ANode);
  // The ancestors are opened first, because a row inside a collapsed branch can't be scrolled to.
  for (QModelIndex p = at.parent(); p.isValid(); p = p.parent()) vt->expand(p);
  vt->scrollTo(at);
  vt->setCurrentIndex(at);
  vt->setFocus();
}

void TWinFormula::OkCheck() {
  TFormulaTree* root = Formula->FormulaTreeRoot.get();
  // An empty formula is accepted with no checks and no renumbering.
  if (!root) return;
  const TFormulaTree* bad = nullptr;
  QString msg;
  TArgs args;
  // Pre-order from the root; the first node that fails stops the walk.
  std::function<bool(const TFormulaTree*, bool)> walk = [&](const TFormulaTree* ANode, bool AAtRoot) {
    auto fail = [&](const QString& AMsg, const QString& AArg) {
      bad = ANode;
      msg = AMsg;
      args = {AArg};
      return false;
    };
    if (ANode->FldValue()) {
      // A field that sums over a link is refused. Other fields end their branch here, before the
      // function rules.
      if (ANode->FldValue()->AgrObjLink())
        return fail(QStringLiteral("Поле \"%s\" нельзя использовать в формуле - оно суммирующее."),
                    ANode->FldValue()->Capt());
      return true;
    }
    const TFormulaFunc func = ANode->Func();
    const int n = ANode->FormulaTreeList.Count();
    switch (func) {
      case ffAdd:
      case ffDed:
      case ffMul:
      case ffDiv:
        // A sum of one operand fails, while two or three pass.
        if (n < 2)
          return fail(QStringLiteral("У функции \"%s\" должно быть 2 параметра или больше."),
                      DB->FormulaFuncToCapt(func));
        break;
      case ffRate:
        // The menu stops at two operands, but a rate may still have fewer, for example after a
        // deletion.
        if (n != 2) return fail(QStringLiteral("У функции \"%s\" должно быть 2 параметра."), DB->FormulaFuncToCapt(func));
        break;
      case ffParId:
        // Only the first call of the walk passes true, so this function is refused at any depth
        // below the root.
        if (!AAtRoot)
          return fail(QStringLiteral("Функция \"%s\" может быть только корневым элементом дерева формулы."),
                      DB->FormulaFuncToCapt(func));
        break;
      default: break;
    }
    for (const TFormulaTree* child : ANode->FormulaTreeList)
      if (!walk(child, false)) return false;
    return true;
  };
  if (!walk(root, true)) {
    // The failing step has already stored the node, the message and its argument. The focus moves
    // before the raise, so the faulty node is shown along with the message.
    FocusNode(bad);
    RaiseErrFmt(msg, args, FForm);
  }
  // A formula that reads its own field would recompute it without end.
  const TFormulaTree* start = nullptr;
  const QList<TFld*> chain = FormulaSelfReference(Fld, root, &start);
  if (!chain.isEmpty()) {
    QStringList names;
    for (const TFld* f : chain) names << Format(QStringLiteral("\"%s\""), {f->Capt()});
    // Here start is the node in this tree that leads back to the field, and the message lists the
    // fields of the chain in order.
    FocusNode(start);
    RaiseErrFmt(QStringLiteral("Формула поля \"%s\" не может ссылаться на само это поле (%s)."),
                {Fld->Capt(), names.join(QStringLiteral(" → "))}, FForm);
  }
  // Done once, after every check has passed, so the numbers match the final shape of the tree that
  // the caller copies.
  NestedSetRenumber(root);
}
