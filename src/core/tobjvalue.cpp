#include "tobjvalue.h"

#include <memory>

#include "errors.h"
#include "format.h"
#include "ibsql.h"
#include "tdb.h"
#include "tfilter.h"
#include "tobj.h"
#include "tsql.h"

TObjValue::TObjValue() { TSObj::AddAllFld(*DB->ObjList->GetObjByTable(QStringLiteral("OBJVALUE"))); }

TObjValue::~TObjValue() = default;

void TObjValue::SetObj(TObj* AValue) {
  FObj = AValue;
  SetVar(QStringLiteral("OBJ_ID"), AValue ? Variant(AValue->Id()) : Variant());
}

void TObjValue::SetFld(TFld* AValue) {
  FFld = AValue;
  SetVar(QStringLiteral("FLD_ID"), AValue ? Variant(AValue->Id()) : Variant());
}

void TTemplFldList::Assign(const TTemplFldList& ATemplFldList) {
  if (&ATemplFldList == this) return;
  Clear();
  for (const TObjValue* source : ATemplFldList) {
    auto item = std::make_unique<TObjValue>();
    item->CopyDataFrom(*source);
    item->SetObj(source->Obj());
    item->SetFld(source->Fld());
    item->Path.Assign(source->Path);
    Add(item.release());
  }
}

void TObj::LoadTempl() {
  TemplFldList.Clear();
  IBSQLS->Clear();
  IBSQLS->Add(QStringLiteral("select * from OBJVALUE where OBJ_ID = :OBJ_ID order by OBJVALUE_ID"));
  IBSQLS2->Clear();
  IBSQLS2->Add(QStringLiteral("select * from OBJVALPT where OBJVALUE_ID = :OBJVALUE_ID order by OBJVALPT_ID"));
  IBSQLS->ParamByName(QStringLiteral("OBJ_ID")) = Id();
  // A look-up that fails shows this object's line above its own messages.
  auto fldById = [this](const TObj* AObj, int AFldId) -> TFld* {
    try {
      return AObj->GetFldById(AFldId);
    } catch (...) {
      RaiseErrFmt(QStringLiteral("Объект \"%s\": Загрузка шаблона."), {Capt()});
    }
  };
  try {
    IBSQLS->ExecQuery();
    while (!IBSQLS->Eof()) {
      auto item = std::make_unique<TObjValue>();
      item->CopyDataFrom(*IBSQLS);
      item->SetObj(this);
      const TObj* obj = this;
      if (item->HasPath()) {
        IBSQLS2->ParamByName(QStringLiteral("OBJVALUE_ID")) = item->Id();
        try {
          IBSQLS2->ExecQuery();
          while (!IBSQLS2->Eof()) {
            TFld* step = fldById(obj, VarToIntChecked(IBSQLS2->FieldByName(QStringLiteral("FLD_ID"))));
            item->Path.Add(step);
            obj = step->FKObj();
            if (!obj) {
              try {
                RaiseErrFmt(QStringLiteral("TObj.LoadTempl: Поле пути \"%s\" не ссылается на объект."),
                            {step->Capt()});
              } catch (...) {
                RaiseErrFmt(QStringLiteral("Объект \"%s\": Загрузка шаблона."), {Capt()});
              }
            }
            IBSQLS2->Next();
          }
          IBSQLS2->Close();
        } catch (...) {
          IBSQLS2->Close();
          throw;
        }
      }
      item->SetFld(fldById(obj, item->FldId()));
      TemplFldList.Add(item.release());
      IBSQLS->Next();
    }
    IBSQLS->Close();
  } catch (...) {
    IBSQLS->Close();
    throw;
  }
}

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
