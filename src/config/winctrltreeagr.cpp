/*
 * Narrows the record choosers of a sum field before they are shown. Each BeforeSelect first raises
 * an error when a value it depends on is null, then writes the value into a filter of the open
 * chooser's table. Filters and conditions are found by text id, so an id without its counterpart
 * raises an error.
 */
#include "winctrltreeagr.h"

#include "errors.h"
#include "tfilter.h"
#include "windata.h"
#include "winselval.h"
#include "wintbl.h"

namespace {

// The always-applied filter ASId of the open chooser.
TFilter* ChooserFilter(TWinSelVal* ASel, const QString& ASId) {
  TFilter* f = ASel && ASel->WinData && ASel->WinData->WinTbl ? ASel->WinData->WinTbl->FilterList->GetBySId(ASId)
                                                               : nullptr;
  // A filter without a condition tree counts as not found, because the link chooser dereferences
  // FilterTreeRoot straight away.
  if (!f || !f->FilterTreeRoot) RaiseErrFmt(QStringLiteral("Фильтр \"%s\" выбора не найден."), {ASId});
  return f;
}

TFilterTree* Condition(TFilter* AFilter, const QString& ASId) {
  TFilterTree* t = AFilter->GetFilterTreeBySId(ASId);
  if (!t) RaiseErrFmt(QStringLiteral("Условие \"%s\" фильтра \"%s\" не найдено."), {ASId, AFilter->SId()});
  return t;
}

}  // namespace

QString TWinCtrlTreeDepChild::GetTblSId() { return QStringLiteral("AgrLink"); }

void TWinCtrlTreeDepChild::BeforeSelect() {
  if (ObjId.IsNull()) RaiseErr(QStringLiteral("Объект поля не известен: связь суммирования выбрать нельзя."), Edit);
  CheckVarNotNull(ObjId);
  // The value goes on the root itself, while the AgrFld filter has two conditions found by id.
  ChooserFilter(WinSelVal, QStringLiteral("AgrLink"))->FilterTreeRoot->SetValue(ObjId);
}

QString TWinCtrlTreeSumFld::GetTblSId() { return QStringLiteral("AgrFld"); }

void TWinCtrlTreeSumFld::BeforeSelect() {
  // Offered only once the link and the type are known.
  if (ObjId.IsNull()) RaiseErr(QStringLiteral("Сначала укажите связь суммирования."), Edit);
  if (FldTypeId.IsNull()) RaiseErr(QStringLiteral("Сначала укажите тип поля."), Edit);
  CheckVarNotNull(ObjId);
  CheckVarNotNull(FldTypeId);
  TFilter* f = ChooserFilter(WinSelVal, QStringLiteral("AgrFld"));
  Condition(f, QStringLiteral("Obj"))->SetValue(ObjId);
  Condition(f, QStringLiteral("Type"))->SetValue(FldTypeId);
}
