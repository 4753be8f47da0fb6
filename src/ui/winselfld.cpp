/*
 * Runs a modal window around an object's field tree and hands back the focused field with its
 * path. Init must load the tree before Execute; Execute copies the choice out only after OK, so a
 * cancelled run leaves Fld and Path as they were.
 */
#include "winselfld.h"

#include <QTreeView>
#include <QVBoxLayout>

#include "dialogs.h"
#include "errors.h"
#include "fldtreemodel.h"
#include "guardslot.h"
#include "winbotbtns.h"
#include "wintreeobj.h"

TWinSelFld::TWinSelFld(QWidget* AOwner, QWidget* AParentPosition) : FParentPosition(AParentPosition) {
  FForm = new QDialog(AOwner);
  FForm->setWindowTitle(QStringLiteral("Выбор поля"));
  FForm->setAttribute(Qt::WA_AlwaysShowToolTips);
  auto* layout = new QVBoxLayout(FForm);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  WinTreeObj = std::make_unique<TWinTreeObj>(FForm, nullptr);
  // The view was made without a parent; the form adopts it here.
  WinTreeObj->vt->setParent(FForm);
  layout->addWidget(WinTreeObj->vt, 1);
  WinBotBtns = new TWinBotBtns(FForm, FForm);
  WinBotBtns->AddOkCancelBtns(
      [this] {
        if (!WinTreeObj->Fld) RaiseErr(QStringLiteral("Нужно выделить поле."), FForm);
      },
      nullptr);
  // A double click on a field that opens nothing chooses it.
  QObject::connect(WinTreeObj->vt, &QTreeView::doubleClicked, FForm, [this](const QModelIndex& AIndex) {
    // Going through the OK button runs the same check as a click on it.
    if (AIndex.isValid() && !WinTreeObj->Model->hasChildren(AIndex)) WinBotBtns->GetButton(btOk)->Click();
  });
  FForm->resize(300, 300);
}

TWinSelFld::~TWinSelFld() {
  // The tree object goes before the form that holds its view.
  WinTreeObj.reset();
  delete FForm.data();
}

void TWinSelFld::Init(TObj* AObj) { WinTreeObj->Init(AObj); }

bool TWinSelFld::Execute() {
  WinTreeObj->vt->setFocus();
  PlaceFormOver(FParentPosition, FForm);
  if (FForm->exec() != mrOk) return false;
  Fld = WinTreeObj->Fld;
  Path = &WinTreeObj->Path;
  return true;
}
