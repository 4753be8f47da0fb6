#include "winselval.h"

#include <QDialog>

#include "dialogs.h"
#include "errors.h"
#include "tobj.h"
#include "ttbl.h"
#include "tdb.h"
#include "winbotbtns.h"
#include "windata.h"
#include "wintbl.h"
#include "wintbltotals.h"
#include "wintoolbar.h"

TWinSelVal::TWinSelVal(QWidget* AOwner, QWidget* AParentPosition) : ParentPosition(AParentPosition) {
  FForm = new QDialog(AOwner);
  FForm->setAttribute(Qt::WA_AlwaysShowToolTips);
}

TWinSelVal::~TWinSelVal() {
  WinData.reset();
  delete FForm.data();
}

void TWinSelVal::Init(TObj* AObj, const QString& ATblSId, const QString& AFormCapt) {
  int width = 300;
  FForm->setWindowTitle(AFormCapt.isEmpty() ? AObj->Capt() : AFormCapt);
  WinData = std::make_unique<TWinData>(FForm, FForm);
  if (AObj->HasTree()) width += 200;
  if (!ATblSId.isEmpty())
    WinData->InitBySId(AObj, nullptr, ATblSId);
  else
    WinData->InitByUser(AObj, nullptr, DB->CurrentUserId, true);
  TWinTbl* tbl = WinData->WinTbl.get();
  tbl->SetTypingSearches(true);
  if (tbl->Tbl->GetObj()->Meta() && !DevMode)
    for (TBtnType t : {btAdd, btEdit, btDel}) tbl->WinToolBar->GetByBtnType(t)->AlwaysDisable = true;
  WinBotBtns = new TWinBotBtns(FForm, FForm);
  WinBotBtns->AddOkCancelBtns([this] { Value = WinData->FocusedTblRecId(); }, nullptr);
  WinData->SetOnTblDblClick([this](TWinData*) { WinBotBtns->GetButton(btOk)->Click(); });
  // Wide enough for every tool button of the grid and of the group tree.
  width = std::max(width, FForm->minimumSizeHint().width());
  // Room for the totals line under the grid, so that it takes no rows.
  const int totals = tbl->Totals->Label()->fontMetrics().lineSpacing() + 6;
  FForm->resize(width, 300 + totals + WinBotBtns->Height());
  FObj = AObj;
}

bool TWinSelVal::Execute() {
  WinData->SetFocusedTblRecId(Value);
  // The keys go to the grid, on the current value: arrows walk the rows,
  // typed letters go on in the search line, Enter takes the row.
  WinData->WinTbl->Grid()->setFocus();
  PlaceFormOver(ParentPosition, FForm);
  return FForm->exec() == mrOk;
}
