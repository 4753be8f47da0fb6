/*
 * Edits the fields of a value template in a modal list. The list widget and TemplFldList run in
 * parallel, row i showing item i: Execute fills the widget from the list, and AddFld and DeleteFld
 * must change both alike. Obj has to be set before fields are added, since the field chooser opens
 * on it. Edits go into TemplFldList at once, not at OK.
 */
#include "winobjtempl.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

#include "dialogs.h"
#include "errors.h"
#include "guardslot.h"
#include "keyfilter.h"
#include "tobj.h"
#include "tobjvalue.h"
#include "winbotbtns.h"
#include "winselfld.h"
#include "wintoolbar.h"

TWinObjTempl::TWinObjTempl(QWidget* AOwner, const QString& ACaption, QWidget* AParentPosition)
    : TemplFldList(std::make_unique<TTemplFldList>()) {
  FForm = new QDialog(AOwner);
  FForm->setWindowTitle(ACaption);
  FForm->setAttribute(Qt::WA_AlwaysShowToolTips);
  auto* layout = new QVBoxLayout(FForm);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  WinToolBar = std::make_unique<TWinToolBar>(FForm, FForm);
  WinToolBar->AddBtn(btAdd, QStringLiteral("Добавить"), [this] { AddFld(); });
  WinToolBar->AddBtn(btDel, QStringLiteral("Удалить"), [this] { DeleteFld(); });
  vt = new QListWidget(FForm);
  vt->setObjectName(QStringLiteral("TWinObjTemplList"));
  vt->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(vt, 1);
  // Insert and Delete run the tool buttons.
  vt->installEventFilter(new TKeyFilter(vt, [this](QKeyEvent* AKey) {
    // Only bare keys are taken; Ctrl+Delete, for one, goes on to the list.
    if (AKey->modifiers() != Qt::NoModifier) return false;
    if (AKey->key() == Qt::Key_Insert) {
      // Guard is needed because exceptions must not escape through Qt's event delivery.
      Guard([this] { AddFld(); });
      return true;
    }
    if (AKey->key() == Qt::Key_Delete) {
      Guard([this] { DeleteFld(); });
      return true;
    }
    return false;
  }));
  WinBotBtns = new TWinBotBtns(FForm, FForm);
  WinBotBtns->AddOkCancelBtns(nullptr, nullptr);
  FForm->resize(300, 300);
  PlaceFormOver(AParentPosition, FForm);
}

TWinObjTempl::~TWinObjTempl() {
  // The tool bar was built on the form, so it goes first. The form's pointer is null if its owner
  // has already deleted it, and deleting null does nothing.
  WinToolBar.reset();
  delete FForm.data();
}

QString TWinObjTempl::RowText(const TObjValue* AItem) {
  QString text;
  // A path of Клиент with the field Город gives "Клиент>Город"; an empty path gives the field's
  // caption alone.
  for (const TFld* f : AItem->Path) text += f->Capt() + QStringLiteral(">");
  return text + (AItem->Fld() ? AItem->Fld()->Capt() : QString());
}

bool TWinObjTempl::Execute() {
  vt->clear();
  for (const TObjValue* item : *TemplFldList) vt->addItem(RowText(item));
  if (vt->count() > 0) vt->setCurrentRow(0);
  vt->setFocus();
  return FForm->exec() == mrOk;
}

void TWinObjTempl::AddFld() {
  TWinSelFld sel(FForm, vt);
  sel.Init(Obj);
  if (!sel.Execute()) return;
  auto item = std::make_unique<TObjValue>();
  item->SetFld(sel.Fld);
  item->SetObj(Obj);
  // sel.Path points into the chooser, which ends with this method, so the item fills its own Path.
  item->Path.Assign(*sel.Path);
  item->SetHasPath(item->Path.Count() > 0);
  vt->addItem(RowText(item.get()));
  TemplFldList->Add(item.release());
  vt->setCurrentRow(vt->count() - 1);
}

void TWinObjTempl::DeleteFld() {
  const int row = vt->currentRow();
  if (row < 0 || row >= TemplFldList->Count()) return;
  if (MsgDlg(QStringLiteral("Удалить поле?"), mtConfirmation, {mbYes, mbNo}, FForm) != mrYes) return;
  TemplFldList->Delete(row);
  // takeItem hands the row over to the caller, who has to delete it.
  delete vt->takeItem(row);
}
