// The display text of a record by its object's value template: built with
// the SQL builder and a filter, so it lives with them above the model.
#include "errors.h"
#include "format.h"
#include "ibsql.h"
#include "tdb.h"
#include "tfilter.h"
#include "tobj.h"
#include "tsql.h"

QString TObj::GetValueById(int AId) {
  if (TemplFldList.Count() == 0)
    RaiseErrFmt(QStringLiteral("У объекта \"%s\" не указаны поля для шаблона значения."), {Capt()});
  const QString templ = Templ();
  if (templ.isEmpty()) RaiseErrFmt(QStringLiteral("У объекта \"%s\" не указан шаблон значения."), {Capt()});
  if (CountSubStr(QStringLiteral("%s"), templ) != TemplFldList.Count())
    RaiseErrFmt(QStringLiteral("У объекта \"%s\" количество значений \"%%s\" в шаблоне не соответствует "
                               "количеству полей шаблона."),
                {Capt()});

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
    if (!IBSQLS->Eof()) {
      // One pass from left to right: a value that itself holds "%s" is
      // never taken for a slot. Slots without a column stay as they are.
      const QString slot = QStringLiteral("%s");
      int column = 0;
      int from = 0;
      for (int at = templ.indexOf(slot); at >= 0; at = templ.indexOf(slot, from)) {
        result += templ.mid(from, at - from);
        result += column < IBSQLS->FieldCount() ? IBSQLS->Field(column).AsString() : slot;
        ++column;
        from = at + slot.size();
      }
      result += templ.mid(from);
    }
    IBSQLS->Close();
  } catch (...) {
    IBSQLS->Close();
    throw;
  }
  return result;
}
