/*
 * Holds the database side of storing calculated and sum fields: checks that the trigger and
 * constraint names derived from a field are free, writes a formula tree as rows, and fills a sum
 * field from its child records. The checks only read and raise an exception on the item. The
 * formula rows are written in whatever transaction the caller has open, while filling a sum field
 * starts and commits one of its own.
 */
#include "fldstore.h"

#include "confmodel.h"
#include "errors.h"
#include "format.h"
#include "ibsql.h"
#include "nestedset.h"
#include "sqlident.h"
#include "tatr.h"
#include "tatritem.h"
#include "tdb.h"
#include "tfld.h"
#include "tformula.h"
#include "tobj.h"
#include "tobjlink.h"

// Empty unless someone sets it, and then ConfigStoreStep does nothing. An exception it throws
// passes on to the code that reported the step.
std::function<void(const QString& AStep)> OnConfigStoreStep;

void ConfigStoreStep(const QString& AStep) {
  if (OnConfigStoreStep) OnConfigStoreStep(AStep);
}

namespace {

// The engine's names are at most 31 bytes.
constexpr int MaxEngineName = 31;

// The values are bound by position to parameters A1, A2 and so on, so the statement has to use
// exactly these names.
bool AnyRow(const QString& ASQL, const QStringList& AValues) {
  auto q = DB->CreateIBSQLC();
  q->SetText(ASQL);
  for (int i = 0; i < AValues.size(); ++i) q->ParamByName(QStringLiteral("A%1").arg(i + 1)) = AValues[i];
  q->ExecQuery();
  const bool found = !q->Eof();
  q->Close();
  return found;
}

void SetVal(TAtr& AAtr, const QString& AField, const Variant& AValue) {
  TAtrItem* i = AAtr.GetByField(AField);
  if (!i) RaiseErrFmt(QStringLiteral("Поле \"%s\" в метаданных не найдено."), {AField});
  i->SetValue(AValue);
}

// Counts all nodes below ANode, at every depth, without ANode itself.
int Descendants(const TFormulaTree* ANode) {
  int n = 0;
  for (const TFormulaTree* child : ANode->Children()) n += 1 + Descendants(child);
  return n;
}

}  // namespace

void CheckSumTriggerNames(TAtrItem* AItem, const QString& AField) {
  const QStringList names{AField + QStringLiteral("_AI"), AField + QStringLiteral("_AD"), AField + QStringLiteral("_AU")};
  if (AnyRow(QStringLiteral("select 1 from RDB$TRIGGERS where RDB$TRIGGER_NAME in (:A1, :A2, :A3)"), names))
    throw ECheckFldException::CreateFmtAtrItem(
        QStringLiteral("Триггер суммирующего поля \"%s\" (%s) в базе данных уже есть: триггеры называются по "
                       "имени поля, укажите другое имя."),
        AItem, {AField, names.join(QStringLiteral(", "))});
}

// The name joins table and field, so two names that are each short enough can still fail together:
// a table of 20 and a field of 8 characters give 3 + 20 + 1 + 8 = 32, over the limit of 31.
void CheckFKName(TAtrItem* AItem, const QString& ATable, const QString& AField) {
  const QString name = QStringLiteral("FK_") + ATable + QLatin1Char('_') + AField;
  if (name.toUtf8().size() > MaxEngineName)
    throw ECheckFldException::CreateFmtAtrItem(
        QStringLiteral("Имя ограничения связи \"%s\" длиннее %d знаков: укажите более короткое имя поля."), AItem,
        {name, MaxEngineName});
  // Indices are searched too, since the engine gives the index behind a constraint the
  // constraint's name.
  if (AnyRow(QStringLiteral("select 1 from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_NAME = :A1\n"
                            "union all select 1 from RDB$INDICES where RDB$INDEX_NAME = :A1"),
             {name}))
    throw ECheckFldException::CreateFmtAtrItem(
        QStringLiteral("Ограничение связи \"%s\" в базе данных уже есть: укажите другое имя поля."), AItem, {name});
}

// WriteFormulaRows only inserts, so a formula that replaces another needs the old rows deleted
// here first.
void DeleteFormulaRows(int AFldId) {
  auto q = DB->CreateIBSQLC();
  q->SetText(QStringLiteral("delete from FRMLTREE where FLD_ID = :FLD_ID"));
  q->ParamByName(QStringLiteral("FLD_ID")) = AFldId;
  q->ExecQuery();
}

void WriteFormulaRows(int AFldId, const TFormula& AFormula) {
  if (!AFormula.FormulaTreeRoot) return;
  TObj* tree = MetaObj(QStringLiteral("FRMLTREE"));
  TObj* path = MetaObj(QStringLiteral("FRMLTRPT"));
  // The left and right numbers are given anew from one pre-order counter,
  // whatever the editor left in the nodes.
  int counter = 0;
  std::function<void(const TFormulaTree*)> write = [&](const TFormulaTree* ANode) {
    TAtr node;
    node.WriteObj(tree);
    node.SetDefaultValues(nullptr, Variant());
    const int lft = ++counter;
    SetVal(node, QStringLiteral("FLD_ID"), AFldId);
    SetVal(node, QStringLiteral("FRMLTREE_LFT"), lft);
    // The right number is worked out ahead, as the row is posted before its children are visited.
    // A root with two leaves gets 1 and 1 + 4 + 1 = 6, the leaves 2, 3 and 4, 5.
    SetVal(node, QStringLiteral("FRMLTREE_RGT"), lft + 2 * Descendants(ANode) + 1);
    SetVal(node, QStringLiteral("FLD_ID_VALUE"), ANode->FldValue() ? Variant(ANode->FldValue()->Id()) : Variant());
    SetVal(node, QStringLiteral("FRMLFUNC_ID"), ANode->FuncId());
    SetVal(node, QStringLiteral("FRMLTREE_VALUE"), ANode->Value());
    SetVal(node, QStringLiteral("FRMLTREE_HASPATH"), ANode->HasPath());
    node.Post();
    // The node has to be posted before its path, whose rows refer to it by this id.
    const Variant nodeId = node.RecId();
    for (TFld* step : ANode->Path) {
      TAtr p;
      p.WriteObj(path);
      p.SetDefaultValues(nullptr, Variant());
      SetVal(p, QStringLiteral("FRMLTREE_ID"), nodeId);
      SetVal(p, QStringLiteral("FLD_ID"), step->Id());
      p.Post();
    }
    for (const TFormulaTree* child : ANode->Children()) write(child);
    // Steps over the right number already stored for this node, so that the next sibling starts
    // after it.
    ++counter;
  };
  write(AFormula.FormulaTreeRoot.get());
}

QString SumFldRecomputeSQL(const TFld* AFld) {
  TObj* o = AFld->Obj();
  TObjLink* l = AFld->AgrObjLink();
  TFld* a = AFld->AgrFld();
  if (!o || !l || !a || !l->ChildFld() || !o->PKFld)
    RaiseErrFmt(QStringLiteral("Поле \"%s\" не суммирующее: пересчитать его нельзя."), {AFld->Capt()});
  const QString p = o->Table(), s = AFld->Field(), c = a->Obj()->Table(), f = l->ChildFld()->Field(),
                k = o->PKFld->Field();
  // Names can't be bound as parameters and are put into the text, so each is checked before that.
  for (const QString& name : {p, s, a->Field(), c, f, k}) CheckSqlIdentifier(name, QStringLiteral("SumFldRecomputeSQL"));
  // The exists condition limits the update to records that have child rows. Without it the others
  // would be set to NULL, which is what a sum over no rows gives.
  const QStringList lines{Format(QStringLiteral("update %s T1"), {p}),
                          Format(QStringLiteral("set T1.%s = ("), {s}),
                          Format(QStringLiteral("  select sum(T2.%s)"), {a->Field()}),
                          Format(QStringLiteral("  from %s T2"), {c}),
                          Format(QStringLiteral("  where T2.%s = T1.%s)"), {f, k}),
                          QStringLiteral("where"),
                          QStringLiteral("exists ("),
                          QStringLiteral("  select *"),
                          Format(QStringLiteral("  from %s T2"), {c}),
                          Format(QStringLiteral("  where T2.%s = T1.%s)"), {f, k})};
  return lines.join(QLatin1Char('\n'));
}

void RecomputeSumFld(const TFld* AFld) {
  // Built before the transaction starts, so an exception for a field that is no sum field leaves
  // nothing to roll back.
  const QString text = SumFldRecomputeSQL(AFld);
  DebMsg(QStringLiteral("Запрос обновления агрегатного поля:\r") + text);
  DB->StartTransaction();
  try {
    ConfigStoreStep(QStringLiteral("fill"));
    auto q = DB->CreateIBSQLC();
    q->SetText(text);
    q->ExecQuery();
    // The field is filled: the mark its store set goes with the sums.
    q->SetText(QStringLiteral("update FLD set FLD_UNFILLED = 0 where FLD_ID = :FLD_ID"));
    // The mark is cleared in the same transaction as the sums: if either statement fails, both are
    // undone and the field still counts as unfilled.
    q->ParamByName(QStringLiteral("FLD_ID")) = AFld->Id();
    q->ExecQuery();
    DB->CommitTransaction();
  } catch (...) {
    DB->RollbackTransaction();
    throw;
  }
}

