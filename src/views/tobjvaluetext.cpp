// The display text of a record by its object's value template: built with
// the SQL builder and a filter, so it lives with them above the model.
#include "tobjvaluetext.h"

#include <functional>

#include "errors.h"
#include "format.h"
#include "ibsql.h"
#include "tdb.h"
#include "tfilter.h"
#include "tobj.h"
#include "tsql.h"

namespace {

// One pass from left to right: a value that itself holds "%s" is never
// taken for a slot. Slots without a value stay as they are.
QString FillTempl(const QString& ATempl, int AValues, const std::function<QString(int)>& AValue) {
  const QString slot = QStringLiteral("%s");
  QString result;
  int column = 0;
  int from = 0;
  for (int at = ATempl.indexOf(slot); at >= 0; at = ATempl.indexOf(slot, from)) {
    result += ATempl.mid(from, at - from);
    result += column < AValues ? AValue(column) : slot;
    ++column;
    from = at + slot.size();
  }
  result += ATempl.mid(from);
  return result;
}

}  // namespace

QString ValueTemplError(const TObj& AObj) {
  if (AObj.TemplFldList.Count() == 0)
    return Format(QStringLiteral("У объекта \"%s\" не указаны поля для шаблона значения."), {AObj.Capt()});
  const QString templ = AObj.Templ();
  if (templ.isEmpty()) return Format(QStringLiteral("У объекта \"%s\" не указан шаблон значения."), {AObj.Capt()});
  if (CountSubStr(QStringLiteral("%s"), templ) != AObj.TemplFldList.Count())
    return Format(QStringLiteral("У объекта \"%s\" количество значений \"%%s\" в шаблоне не соответствует "
                                 "количеству полей шаблона."),
                  {AObj.Capt()});
  return QString();
}

TValueTextCols AddValueTextCols(TSQL& ASQL, TFld* AFKFld) {
  TValueTextCols cols;
  const TObj* obj = AFKFld->FKObj();
  cols.Obj = obj;
  auto columnOf = [&](TFld* AFld, TJoin* AJoin) {
    for (int i = 0; i < ASQL.SelFldList.Count(); ++i)
      if (ASQL.SelFldList.Items(i)->Fld == AFld && ASQL.SelFldList.Items(i)->Join == AJoin) return i;
    return -1;
  };
  TFldList path(false);
  path.Add(AFKFld);
  // The record keeps its row whatever the reference holds: the join of the
  // link and every join hanging from it are left joins.
  TJoin* target = ASQL.AddFldPath(nullptr, path, false, false);
  target->Left = true;
  ASQL.AddFldPath(obj->PKFld, path, true, false);
  cols.KeyColumn = columnOf(obj->PKFld, target);
  for (TObjValue* item : obj->TemplFldList) {
    TFldList steps(false);
    steps.Add(AFKFld);
    for (TFld* step : item->Path) steps.Add(step);
    TJoin* join = ASQL.AddFldPath(item->Fld(), steps, true, false);
    cols.Columns.push_back(columnOf(item->Fld(), join));
  }
  return cols;
}

QString ValueTextOf(const TValueTextCols& ACols, const TIBSQL& AQ) {
  if (ACols.KeyColumn < 0 || AQ.Field(ACols.KeyColumn).IsNull()) return QString();
  return FillTempl(ACols.Obj->Templ(), int(ACols.Columns.size()),
                   [&](int ASlot) { return AQ.Field(ACols.Columns[size_t(ASlot)]).AsString(); });
}

QString TObj::GetValueById(int AId) {
  if (const QString error = ValueTemplError(*this); !error.isEmpty()) RaiseErr(error);
  const QString templ = Templ();

  TSQL sql;
  sql.SetObj(this);
  for (TObjValue* item : TemplFldList) sql.AddFldPath(item->Fld(), item->Path, true, false);
  TFilter filter;
  filter.FilterTreeRoot = std::make_unique<TFilterTree>();
  filter.FilterTreeRoot->SetFilterTreeType(fttEqual);
  filter.FilterTreeRoot->SetFld(PKFld);
  filter.FilterTreeRoot->SetValue(AId);
  sql.AddFilter(&filter);

  const QString text = sql.GetSelectSQL();
  IBSQLS->Clear();
  IBSQLS->SetText(text);
  DebFmt(QStringLiteral("Запрос получения значений шаблона для объекта \"%s\"\r\r%s"), {Capt(), text});
  sql.SetParams(*IBSQLS);
  QString result;
  try {
    IBSQLS->ExecQuery();
    // No record with that key: nothing to show.
    if (!IBSQLS->Eof())
      result = FillTempl(templ, IBSQLS->FieldCount(), [&](int AColumn) { return IBSQLS->Field(AColumn).AsString(); });
    IBSQLS->Close();
  } catch (...) {
    IBSQLS->Close();
    throw;
  }
  return result;
}
