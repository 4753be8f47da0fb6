/*
 * Saves a field card and carries the change through to the database schema and the model in
 * memory. PostCard validates a new field, posts its row, and lets StoreNewFldSchema create the
 * column and, for a real foreign key, the link row and constraint through StoreFKLink. A stored
 * field can have its delete rule or formula replaced instead. That work is one transaction; after
 * the commit a new field and its link are read back from the database, while a stored field gets
 * the changed values copied in. Filling a new sum field comes last, outside that transaction.
 */
#include "wincardfld.h"

#include <QDialog>
#include <QWidget>
#include <memory>

#include "histddl.h"
#include "atrdep.h"
#include "atrfld.h"
#include "confmodel.h"
#include "confnames.h"
#include "defaultforms.h"
#include "fldstore.h"
#include "linkddl.h"
#include "ibsql.h"
#include "tatritem.h"
#include "tdb.h"
#include "tfld.h"
#include "tformula.h"
#include "tobj.h"
#include "tobjlink.h"
#include "winatrfld.h"
#include "wincardobj.h"

namespace {

// The engine keeps at most 32 765 bytes in a string column, and a
// character of UTF-8 takes up to four of them.
constexpr int MaxStringChars = 32765 / 4;

// Throws with the item attached, so that PostCard can put the focus on its control. Being
// noreturn, it lets the checks below run on without an else.
[[noreturn]] void Refuse(const QString& AMsg, TAtrItem* AItem) { throw ECheckFldException::CreateAtrItem(AMsg, AItem); }

// The checks of a new field's card, before anything is written.
void CheckNewFld(TAtrFld& AAtr) {
  // The empty type is ruled out first because the checks after it work from FldTypeValue().
  TAtrItem* type = AAtr.GetByField(QStringLiteral("FLDTYPE_ID"));
  if (type->Value().IsNull()) Refuse(QStringLiteral("Не указан тип поля."), type);
  const TFldType t = AAtr.FldTypeValue();
  if (t == ftFormula)
    Refuse(QStringLiteral("Тип \"Формула\" не хранится в базе данных: поле с формулой — это поле числа, строки, "
                          "даты или ссылки, которому задана формула. Выберите тип значения (например, \"Число (2 "
                          "знака)\") и задайте формулу."),
           type);
  if (t == ftPK)
    Refuse(QStringLiteral("Первичный ключ у объекта уже есть: он создаётся вместе с таблицей. Выберите другой тип."),
           type);
  if (t == ftNone) Refuse(QStringLiteral("Этот тип поля в базе данных не хранится: выберите другой."), type);
  TAtrItem* target = AAtr.GetByField(QStringLiteral("OBJ_ID_V"));
  // The target and the rule are asked of a virtual foreign key as well, although it gets no
  // constraint later.
  if (t == ftFK && target->Value().IsNull()) Refuse(QStringLiteral("Внешний объект не указан."), target);
  TAtrItem* rule = AAtr.GetByField(QStringLiteral("FKRULE_ID_V"));
  if (t == ftFK && rule->Value().IsNull()) AAtr.RaiseCheckInsertAtrItem(rule);
  TAtrItem* size = AAtr.GetByField(QStringLiteral("FLD_SIZE"));
  // An empty size is no size either: the column would get none.
  if (InSizeSet(t) && (size->Value().IsNull() || size->AsInteger() <= 0))
    Refuse(QStringLiteral("Размер поля не может быть 0."), size);
  // 32765 / 4 gives 8191 characters, or 32764 bytes at four bytes each. So 8191 passes, while 8192
  // would need 32768 bytes and is refused here with a message instead of failing in the database.
  if (InSizeSet(t) && size->AsInteger() > MaxStringChars)
    throw ECheckFldException::CreateFmtAtrItem(
        QStringLiteral("Размер %d больше предела сервера базы данных: строка может хранить не более %d знаков (32 765 "
                       "байт в кодировке UTF-8)."),
        size, {size->AsInteger(), MaxStringChars});
}

// Null counts as false, so a flag left empty on the card needs no separate test.
bool Flag(TAtrFld& AAtr, const char* AField) {
  const Variant v = AAtr.Get(QString::fromLatin1(AField));
  return !v.IsNull() && v.AsBoolean();
}

// The link row of a new foreign-key field and its constraint.
void StoreFKLink(TAtrFld& AAtr, TObj* AObj, int AFldId) {
  // The column must exist already, because the constraint is put on it. A parent without a key
  // field is refused before the link row is written.
  const Variant parentId = AAtr.Get(QStringLiteral("OBJ_ID_V"));
  TObj* parent = DB->ObjList->GetObjById(VarToIntChecked(parentId));
  if (!parent->PKFld)
    RaiseErrFmt(QStringLiteral("У объекта \"%s\" нет ключевого поля: ссылку на него создать нельзя."),
                {parent->Capt()});
  const QString field = AAtr.Get(QStringLiteral("FLD_FIELD")).AsString();
  TAtrDep dep;
  dep.WriteObj(MetaObj(QStringLiteral("DEP")));
  dep.SetDefaultValues(nullptr, Variant());
  dep.Set(QStringLiteral("FKRULE_ID"), AAtr.Get(QStringLiteral("FKRULE_ID_V")));
  dep.Set(QStringLiteral("FLD_ID"), AFldId);
  // OBJ_ID is the object referred to, while OBJ_ID_V below is the object that owns the new field.
  // Exchanging them would turn the link round.
  dep.Set(QStringLiteral("OBJ_ID"), parentId);
  dep.Set(QStringLiteral("DEP_SYS"), AAtr.Get(QStringLiteral("FLD_SYS")).IsNull() ? Variant(false)
                                                                                   : AAtr.Get(QStringLiteral("FLD_SYS")));
  dep.Set(QStringLiteral("OBJ_ID_V"), AObj->Id());
  dep.Set(QStringLiteral("FLD_FIELD_V"), field);
  // The choosers of links name the link by the field's caption.
  dep.Set(QStringLiteral("DEP_CAPT"), AAtr.Get(QStringLiteral("FLD_CAPT")));
  dep.Post();
  ConfigStoreStep(QStringLiteral("DEP"));
  // The rule is taken from the posted link, so the row and the constraint agree on it.
  DB->CreateFK(AObj->Table(), parent->Table(), field, parent->PKFld->Field(),
               DB->CodeToFKRule(dep.Get(QStringLiteral("FKRULE_ID"))));
  ConfigStoreStep(QStringLiteral("constraint"));
}

// The schema of a new field whose row was just inserted: its column (with
// the triggers of a sum field), and for a foreign key its link row and
// constraint.
void StoreNewFldSchema(TAtrFld& AAtr, TObj* AObj, int AFldId) {
  const TFldType type = AAtr.FldTypeValue();
  const bool virt = Flag(AAtr, "FLD_VIRT");
  const Variant depAgr = AAtr.Get(QStringLiteral("DEP_ID_AGR"));
  const QString field = AAtr.Get(QStringLiteral("FLD_FIELD")).AsString();
  const Variant size = AAtr.Get(QStringLiteral("FLD_SIZE"));
  QString agrTable, agrField, pkField, agrChildField;
  if (!depAgr.IsNull()) {
    // A sum field adds up a column of a child object, so the link must be among this object's
    // children and this object needs a key to match on. The refusal carries the link's item, which
    // brings the focus there.
    TObjLink* l = AObj->ChildList.GetById(depAgr.AsInteger());
    if (!l || !l->ChildFld() || !AObj->PKFld)
      Refuse(QStringLiteral("Связь суммирования не найдена среди связей объекта."),
             AAtr.GetByField(QStringLiteral("DEP_ID_AGR")));
    TFld* a = l->ChildFld()->Obj()->GetFldById(VarToIntChecked(AAtr.Get(QStringLiteral("FLD_ID_AGR"))));
    // If orders sum their lines, agrTable is the table of lines, agrField the summed column,
    // pkField the key of orders, and agrChildField the column in lines that refers to the order.
    // For a field that sums nothing the four strings stay empty.
    agrTable = a->Obj()->Table();
    agrField = a->Field();
    pkField = AObj->PKFld->Field();
    agrChildField = l->ChildFld()->Field();
  }
  const bool fk = type == ftFK && !virt;
  // A virtual field is never read or written as a column: it gets none,
  // as deleting it drops none.
  if (!virt) {
    DB->CreateField(AObj->Table(), field, Flag(AAtr, "FLD_NOTNULL"), Flag(AAtr, "FLD_DEF0"), type,
                    size.IsNull() ? 0 : size.AsInteger(), agrTable, agrField, pkField, agrChildField);
    ConfigStoreStep(QStringLiteral("column"));
    // The history follows the new column in the same transaction.
    RenewHistTrigger(*DB, AObj->Id());
  }
  // This runs after the column is created. A virtual foreign key is left out, having no column to
  // constrain.
  if (fk) StoreFKLink(AAtr, AObj, AFldId);
}

// The committed link of the new foreign-key field AFld, its target and
// rule given to the field.
std::unique_ptr<TObjLink> ReadModelLink(TFld* AFld, int AFldId) {
  // Called after the commit, with the new field not yet in its object's list. The link is
  // connected to its parent and field here, but the caller adds it to the lists, so an exception
  // leaves those lists as they were.
  auto q = DB->CreateIBSQLS();
  q->SetText(QStringLiteral("select * from DEP where FLD_ID = :FLD_ID"));
  q->ParamByName(QStringLiteral("FLD_ID")) = AFldId;
  q->ExecQuery();
  if (q->Eof()) RaiseErrFmt(QStringLiteral("Связь поля \"%s\" не найдена."), {AFld->Capt()});
  auto l = std::make_unique<TObjLink>(*q);
  // The values are copied while the query still stands on the row, hence before Close.
  l->CopyDataFrom(*q);
  q->Close();
  TObj* parent = DB->ObjList->GetObjById(VarToIntChecked(l->FldByField(QStringLiteral("OBJ_ID"))->Value));
  l->SetParentObj(parent);
  l->SetChildFld(AFld);
  AFld->SetFKObj(parent);
  AFld->SetFKRule(l->FKRule());
  return l;
}

}  // namespace

void TWinCardFld::CreateWinAtr() {
  WinAtr = std::make_unique<TWinAtrFld>(Form.data(), AtrPanel);
  WinAtr->Init(Card.get());
}

// Does nothing while Parent is set or NoPost holds. A new field and a stored one share the same
// transaction; the flags worked out before it decide which steps run, and are used again
// afterwards for the model.
void TWinCardFld::PostCard() {
  if (Parent || NoPost) return;
  auto* atr = static_cast<TAtrFld*>(WinAtr->Atr.get());
  const bool isNew = atr->New;
  TAtrItem* frml = atr->GetByField(QStringLiteral("FLD_FRML_V"));
  const bool frmlChanged = frml && frml->Modified;
  TObj* obj = nullptr;
  if (isNew) {
    const Variant objId = atr->Get(QStringLiteral("OBJ_ID"));
    if (objId.IsNull()) atr->RaiseCheckInsertAtrItem(atr->GetByField(QStringLiteral("OBJ_ID")));
    obj = DB->ObjList->GetObjById(objId.AsInteger());
    atr->CheckTable = obj->Table();
    // The card's values are read when a name is checked, not when the callback is set, so the
    // check follows the type and link chosen by then. A sum field needs free trigger names, a real
    // foreign key a free constraint name.
    atr->OnCheckName = [atr, obj](TAtrItem* AItem, const QString& AName) {
      if (!atr->Get(QStringLiteral("DEP_ID_AGR")).IsNull()) CheckSumTriggerNames(AItem, AName);
      if (atr->FldTypeValue() == ftFK && !Flag(*atr, "FLD_VIRT")) CheckFKName(AItem, obj->Table(), AName);
    };
    // The engine refuses to change a table that an open statement uses.
    CloseDataWindows();
  } else {
    obj = DB->ObjList->GetFldById(RecId().AsInteger())->Obj();
  }
  // The delete rule of a stored link changed: its constraint is made anew.
  TAtrItem* ruleItem = atr->GetByField(QStringLiteral("FKRULE_ID_V"));
  TFld* stored = isNew ? nullptr : obj->GetFldById(RecId().AsInteger());
  // Other kinds of field leave ruleLink null, which switches off the rule steps below. A virtual
  // foreign key is among them, as no constraint was made for it.
  TObjLink* ruleLink = stored && stored->FldType() == ftFK && !stored->Virt() ? obj->ParentList.GetByFld(stored) : nullptr;
  // The new value is compared with the link's current rule, so changing 1 to 2 and back to 1
  // rebuilds nothing. An emptied rule does not count as a change either.
  const bool ruleChanged = ruleLink && ruleItem && ruleItem->Modified && !ruleItem->Value().IsNull() &&
                           ruleItem->Value() != Variant(ruleLink->FKRuleId());
  if (ruleChanged) CloseDataWindows();

  // Both are declared outside the try because they are needed again after the commit, to tell
  // whether a link has to be read.
  TFldType type = ftNone;
  bool virt = false;
  DB->StartTransaction();
  try {
    try {
      // The checks run inside the inner try so that a refusal passes through PlaceCheckError like
      // an error from Post.
      if (isNew) CheckNewFld(*atr);
      TAtrItem* capt = atr->GetByField(QStringLiteral("FLD_CAPT"));
      // A stored field passes its own id along with the caption; a new one has none yet and passes
      // 0. An unchanged caption is not checked again.
      if (capt && (isNew || capt->Modified) && !capt->Value().IsNull())
        CheckFldCaptFree(capt, obj->Id(), capt->AsString(), isNew ? 0 : RecId().AsInteger());
      // A new sum field is filled in a second transaction: marked until then.
      if (isNew && !atr->Get(QStringLiteral("DEP_ID_AGR")).IsNull())
        if (TAtrItem* mark = atr->GetByField(QStringLiteral("FLD_UNFILLED"))) mark->SetValue(true);
      WinAtr->Post();
      ConfigStoreStep(QStringLiteral("FLD"));
      const int fldId = atr->RecId().AsInteger();
      if (isNew) {
        type = atr->FldTypeValue();
        virt = Flag(*atr, "FLD_VIRT");
        StoreNewFldSchema(*atr, obj, fldId);
        AddToMadeForms(obj->Id(), fldId);
      }
      if (ruleChanged) StoreFKRule(ruleLink, ruleItem->Value());
      if (frmlChanged) {
        // The formula's rows are replaced as a set. This comes after Post because the rows hang on
        // the field's id, which a new field does not have earlier.
        DeleteFormulaRows(fldId);
        WriteFormulaRows(fldId, *frml->Formula);
        ConfigStoreStep(QStringLiteral("formula"));
      }
    } catch (ECheckFldException& e) {
      PlaceCheckError(WinAtr.get(), e);
      throw;
    }
    DB->CommitTransaction();
  } catch (...) {
    DB->RollbackTransaction();
    throw;
  }

  const int fldId = RecId().AsInteger();
  TFld* fld = nullptr;
  if (isNew) {
    // The field and its link are both read before either is added to a list. If reading the link
    // fails, the two pointers free what was read and the model holds no half-connected field.
    std::unique_ptr<TFld> f = ReadModelFld(obj, fldId);
    std::unique_ptr<TObjLink> link;
    if (type == ftFK && !virt) link = ReadModelLink(f.get(), fldId);
    fld = f.get();
    obj->FldList.Add(f.release());
    if (link) {
      TObjLink* l = link.release();
      // One link object stands in two lists, the parent's children and this object's parents, so
      // taking it out of the model has to cover both.
      l->ParentObj()->ChildList.Add(l);
      obj->ParentList.Add(l);
    }
  } else {
    fld = obj->GetFldById(fldId);
    for (TAtrItem* i : *atr)
      if (i->Modified)
        if (TObjFld* v = fld->FldByField(i->Fld->Field())) v->Value = i->Value();
  }
  if (ruleChanged) {
    // The link gets the new value first, since the field's rule is then taken from the link.
    ruleLink->FldByField(QStringLiteral("FKRULE_ID"))->Value = ruleItem->Value();
    fld->SetFKRule(ruleLink->FKRule());
  }
  if (frmlChanged) fld->Formula->Assign(*frml->Formula);
  AfterPost();
  // By now the field is committed and in the model.
  if (isNew && fld->AgrObjLink()) RecomputeSumFld(fld);
}
