/*
 * Builds the text of select, insert, update and delete statements over one object and supplies the
 * values of their search and filter parameters. SetObj comes first and opens the base join; the
 * Add methods then gather columns and filters, and GetJoin adds joins where a path of foreign keys
 * needs them. A table's alias is T and the Index of its join. AddFilter writes join and parameter
 * numbers into the filter's own nodes, and both the where clause and ParamValues read them there,
 * which keeps text and values matched.
 */
#include "tsql.h"

#include "errors.h"
#include "format.h"
#include "ibsql.h"
#include "nestedset.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "ttbl.h"

QString SqlCommentText(const QString& ACapt) {
  QString s = ACapt;
  // Neither replacement can make a new pair of the other kind: each only
  // puts a blank between the two characters it found.
  s.replace(QStringLiteral("*/"), QStringLiteral("* /"));
  s.replace(QStringLiteral("/*"), QStringLiteral("/ *"));
  return s;
}

namespace {

QString Separator(int AIndex, int ACount) { return AIndex < ACount - 1 ? QStringLiteral(",") : QString(); }

// The name of a node type for messages; the code table keeps no caption
// for node types.
QString FilterTreeTypeName(TFilterTreeType AType) {
  switch (AType) {
    case fttAnd: return QStringLiteral("И");
    case fttOr: return QStringLiteral("Или");
    case fttEqual: return QStringLiteral("Равно");
    case fttGreater: return QStringLiteral("Больше");
    case fttLess: return QStringLiteral("Меньше");
    case fttEmpty: return QStringLiteral("Пусто");
    case fttContaining: return QStringLiteral("Содержит");
    case fttBetween: return QStringLiteral("Между");
    case fttIn: return QStringLiteral("Входит в список");
    case fttExist: return QStringLiteral("Существует");
    default: return DB->FilterTreeTypeToCapt(AType);
  }
}

}  // namespace

TSQL::TSQL() = default;

TSQL::~TSQL() {
  // Columns point at joins, so they are dropped before them.
  SelFldList.Clear();
  JoinList.Clear();
  FilterList.Clear();
}

// Starts the statement over. A null object leaves no joins, and CheckObj raises until one is set.
// The search and order settings, which are positions in SelFldList, stay as they were.
void TSQL::SetObj(TObj* AValue) {
  SelFldList.Clear();
  JoinList.Clear();
  FilterList.Clear();
  FLastJoinIndex = -1;
  FLastParamIndex = -1;
  FObj = AValue;
  if (!AValue) return;
  // The base join goes in first; loops over the other joins start at 1 for this reason.
  auto join = new TJoin;
  join->Index = NewJoinIndex();
  join->Obj = AValue;
  JoinList.Add(join);
}

void TSQL::CheckObj() const {
  if (!FObj) RaiseErr(QStringLiteral("TSQL: Объект не указан."));
}

// The same field followed from the same join gives one shared join and alias; followed from
// another join, it gets its own. A new join is appended when its parent is already listed, so
// parents stand before the joins that hang from them.
TJoin* TSQL::GetJoin(TFld* AFld, TJoin* AJoin) {
  for (int i = 1; i < JoinList.Count(); ++i) {
    TJoin* j = JoinList.Items(i);
    if (j->JoinFld == AFld && j->Join == AJoin) return j;
  }
  if (!AFld->FKObj())
    RaiseErrFmt(QStringLiteral("TSQL.GetJoin: Поле \"%s\" объекта \"%s\" не ссылается на объект."),
                {AFld->Capt(), AFld->Obj() ? AFld->Obj()->Capt() : QString()});
  auto join = new TJoin;
  join->Index = NewJoinIndex();
  join->Obj = AFld->FKObj();
  join->Join = AJoin;
  join->JoinFld = AFld;
  // An inner join over an empty reference would drop the row, and so would an inner join below a
  // left one. If an order may lack a customer, the customer's required city is joined left too.
  join->Left = !AFld->NotNull() || AJoin->Left;
  JoinList.Add(join);
  return join;
}

TSelFld* TSQL::AddSelFld(TFld* AFld, TJoin* AJoin) {
  // A column asked for twice keeps its first place, and the caller gets the entry already there.
  for (TSelFld* s : SelFldList)
    if (s->Fld == AFld && s->Join == AJoin) return s;
  auto sel = new TSelFld;
  sel->Fld = AFld;
  sel->Join = AJoin;
  SelFldList.Add(sel);
  return sel;
}

// Follows the path's foreign keys from the base join, one join a step, and answers the join whose
// table holds AFld. An empty path gives the base join.
TJoin* TSQL::AddFldPath(TFld* AFld, const TFldList& APath, bool AddingSelFld, bool SkipFirstPath) {
  CheckObj();
  TJoin* join = BaseJoin();
  for (int i = SkipFirstPath ? 1 : 0; i < APath.Count(); ++i) join = GetJoin(APath.Items(i), join);
  if (AddingSelFld) AddSelFld(AFld, join);
  return join;
}

void TSQL::AddFld(TFld* AFld) {
  CheckObj();
  AddSelFld(AFld, BaseJoin());
}

void TSQL::AddTbl(const TTbl& ATbl) {
  CheckObj();
  if (!ATbl.TblTree) return;
  // This column gets no TblTree, so GetSelFld passes over it unless a child node with the same
  // field marks it.
  AddSelFld(ATbl.TblTree->Fld(), BaseJoin());
  AddTblTree(*ATbl.TblTree, BaseJoin());
}

void TSQL::AddTblTree(const TTblTree& ANode, TJoin* AJoin) {
  for (TTblTree* child : ANode.TblTreeList) {
    if (child->Fld()->FldType() == ftFK) {
      TJoin* join = GetJoin(child->Fld(), AJoin);
      // A foreign key node adds a join but no column. The mark makes ClearNotTbl keep the join,
      // even if a filter had created it earlier.
      join->ByTbl = true;
      AddTblTree(*child, join);
    } else {
      AddSelFld(child->Fld(), AJoin)->TblTree = child;
    }
  }
}

// The numbers are kept in the tree itself, so a tree added to a second TSQL takes that one's
// numbers and no longer fits the first.
void TSQL::AddFilter(TFilter* AFilter) {
  CheckObj();
  if (AFilter->FilterTreeRoot) NumberFilterTree(*AFilter->FilterTreeRoot);
  FilterList.Add(AFilter);
}

void TSQL::NumberFilterTree(TFilterTree& ANode) {
  ANode.JoinIndex = Variant();
  ANode.ParamIndex = Variant();
  if (ANode.Fld()) ANode.JoinIndex = AddFldPath(ANode.Fld(), ANode.Path, false, false)->Index;
  // And and Or nodes take a number too, though no parameter is written for them, so the numbers in
  // the text may have gaps. A test for emptiness compares with no value and gets none.
  if (ANode.FilterTreeType() != fttEmpty) ANode.ParamIndex = NewParamIndex();
  for (TFilterTree* child : ANode.FilterTreeList) NumberFilterTree(*child);
}

TSelFld* TSQL::GetSelFld(const TFld* AFld) const {
  for (TSelFld* s : SelFldList)
    if (s->TblTree && s->TblTree->Fld() == AFld) return s;
  return nullptr;
}

// If a filter brought one join and a second hanging from it, the second goes first and then
// nothing holds the first; going forward, the first would stay. Deleting from the end also leaves
// the positions still to be visited unchanged.
void TSQL::ClearNotTbl() {
  FilterList.Clear();
  // From the last join back, so a join is looked at after every join that
  // hangs from it. A join that a column uses, or that a kept join hangs
  // from, stays: the columns must keep their aliases.
  for (int i = JoinList.Count() - 1; i >= 1; --i) {
    TJoin* j = JoinList.Items(i);
    if (j->ByTbl) continue;
    bool used = false;
    for (TSelFld* s : SelFldList)
      if (s->Join == j) used = true;
    // Looking past i is enough, since a join stands after its parent.
    for (int k = i + 1; k < JoinList.Count(); ++k)
      if (JoinList.Items(k)->Join == j) used = true;
    if (!used) JoinList.Delete(i);
  }
}

// Columns are written in SelFldList order, so a position there is also the column's position in
// the fetched row.
void TSQL::AddSQLSelect(QStringList& ALines) const {
  ALines.append(QStringLiteral("select"));
  const int n = SelFldList.Count();
  for (int i = 0; i < n; ++i) {
    const TSelFld* s = SelFldList.Items(i);
    ALines.append(Format(QStringLiteral("  T%d.%s /* %s */%s"),
                         {s->Join->Index, s->Fld->Field(), SqlCommentText(s->Fld->Capt()), Separator(i, n)}));
  }
}

void TSQL::AddSQLFrom(QStringList& ALines) const {
  ALines.append(QStringLiteral("from"));
  ALines.append(Format(QStringLiteral("  %s T%d"), {FObj->Table(), BaseJoin()->Index}));
}

// ANeeded, if given, has an entry for each join by its position in JoinList, not by alias number;
// the two can differ after ClearNotTbl. A join marked as needed must have its parent marked too,
// since its condition names the parent's alias.
void TSQL::AddSQLJoins(QStringList& ALines, const std::vector<bool>* ANeeded) const {
  for (int i = 1; i < JoinList.Count(); ++i) {
    const TJoin* j = JoinList.Items(i);
    if (ANeeded && !(*ANeeded)[size_t(i)]) continue;
    if (!j->Obj->PKFld)
      RaiseErrFmt(QStringLiteral("TSQL.AddSQLJoins: У объекта \"%s\" нет ключевого поля."), {j->Obj->Capt()});
    ALines.append(Format(QStringLiteral("  %sjoin %s T%d on T%d.%s = T%d.%s"),
                         {j->Left ? QStringLiteral("left ") : QString(), j->Obj->Table(), j->Index, j->Index,
                          j->Obj->PKFld->Field(), j->Join->Index, j->JoinFld->Field()}));
  }
}

void TSQL::AddSQLWhere(QStringList& ALines, const QStringList& AMore) const {
  // Shared by filters, search and extra conditions, so the first one written opens with "where"
  // and the rest with "and".
  bool first = true;
  for (const TFilter* f : FilterList) {
    if (!f->FilterTreeRoot) continue;
    ALines.append(first ? QStringLiteral("where") : QStringLiteral("and"));
    first = false;
    AddSQLFilterTree(ALines, *f->FilterTreeRoot, QStringLiteral("  "));
  }
  if (Searching()) {
    // CONTAINING ignores case and has no wildcards; the cast keeps a text
    // longer than a column from being refused as too long for it.
    QStringList any;
    for (int i : FSearchSelFlds) {
      // Positions without a column are skipped; if none remains, no search condition is written.
      if (i < 0 || i >= SelFldList.Count()) continue;
      const TSelFld* s = SelFldList.Items(i);
      any << Format(QStringLiteral("T%d.%s containing cast(:SEARCH as varchar(%d))"),
                    {s->Join->Index, s->Fld->Field(), int(SearchMaxLength)});
    }
    if (!any.isEmpty()) {
      ALines.append(first ? QStringLiteral("where") : QStringLiteral("and"));
      ALines.append(QStringLiteral("  (") + any.join(QStringLiteral(" or ")) + QStringLiteral(")"));
      first = false;
    }
  }
  for (const QString& m : AMore) {
    ALines.append(first ? QStringLiteral("where") : QStringLiteral("and"));
    first = false;
    // Written without parentheses, so a condition with "or" at its top level must bring its own,
    // because "and" binds tighter.
    ALines.append(QStringLiteral("  ") + m);
  }
}

void TSQL::AddSQLFilterTree(QStringList& ALines, const TFilterTree& ANode, const QString& AIndent) const {
  const bool no = ANode.No();
  const QString notWord = no ? QStringLiteral("not ") : QString();
  const TFilterTreeType type = ANode.FilterTreeType();

  auto fldName = [&]() -> QString {
    // JoinIndex stays null for a node that AddFilter has not numbered.
    if (!ANode.Fld() || ANode.JoinIndex.IsNull())
      RaiseErrFmt(QStringLiteral("TSQL.AddSQLFilterTree: У узла дерева условий типа \"%s\" не указано поле."),
                  {FilterTreeTypeName(type)});
    return Format(QStringLiteral("T%d.%s"), {ANode.JoinIndex, ANode.Fld()->Field()});
  };
  auto comparison = [&](const QString& ASign) {
    const QString name = fldName();
    const TFldType fldType = ANode.Fld()->FldType();
    // Relies on the order of TFldType: the comparable types run from ftPK to ftDate.
    if (fldType < ftPK || fldType > ftDate)
      RaiseErrFmt(QStringLiteral("TSQL.AddSQLFilterTree: Нет обработки типа поля \"%s\"."),
                  {DB->FldTypeToCapt(fldType)});
    ALines.append(AIndent + Format(QStringLiteral("%s %s :%d"), {name, ASign, ANode.ParamIndex}));
  };

  switch (type) {
    case fttAnd:
    case fttOr: {
      const QString word = type == fttAnd ? QStringLiteral("and") : QStringLiteral("or");
      // The parentheses keep nested "and" and "or" groups apart and let "not" cover the whole
      // group.
      ALines.append(AIndent + (no ? QStringLiteral("not (") : QStringLiteral("(")));
      bool first = true;
      for (const TFilterTree* child : ANode.FilterTreeList) {
        if (!first) ALines.append(AIndent + word);
        first = false;
        AddSQLFilterTree(ALines, *child, AIndent + QStringLiteral("  "));
      }
      ALines.append(AIndent + QStringLiteral(")"));
      break;
    }
    case fttEqual:
      // Here and in the next two cases negation turns the sign round. A row with null in the field
      // passes neither form, since SQL comparisons with null are unknown.
      comparison(no ? QStringLiteral("<>") : QStringLiteral("="));
      break;
    case fttGreater:
      comparison(no ? QStringLiteral("<=") : QStringLiteral(">"));
      break;
    case fttLess:
      comparison(no ? QStringLiteral(">=") : QStringLiteral("<"));
      break;
    case fttEmpty:
      ALines.append(AIndent + Format(QStringLiteral("%s is %snull"), {fldName(), notWord}));
      break;
    case fttContaining:
      ALines.append(AIndent + Format(QStringLiteral("%s %scontaining :%d"), {fldName(), notWord, ANode.ParamIndex}));
      break;
    case fttBetween:
    case fttIn:
    case fttExist:
      RaiseErrFmt(QStringLiteral("TSQL.AddSQLFilterTree: Узел дерева условий типа \"%s\" не поддерживается: "
                                 "одного значения узла для него недостаточно."),
                  {FilterTreeTypeName(type)});
    case fttNone:
    default:
      RaiseErrFmt(QStringLiteral("TSQL.AddSQLFilterTree: Неизвестный тип узла дерева условий \"%s\"."),
                  {DB->FilterTreeTypeToCapt(type)});
  }
}

// ASelFlds holds positions in SelFldList. The text is kept whole here and cut in ParamValues.
void TSQL::SetSearch(const std::vector<int>& ASelFlds, const QString& AText) {
  FSearchSelFlds = ASelFlds;
  FSearchText = AText;
}

// A position outside the columns, such as -1, means no column is chosen; AddSQLOrder then orders
// by the key if KeyOrder is set.
void TSQL::SetOrder(int ASelFld, bool ADesc) {
  FOrderSelFld = ASelFld;
  FOrderDesc = ADesc;
}

QString TSQL::GetSelectSQL() {
  CheckObj();
  QStringList lines;
  AddSQLSelect(lines);
  AddSQLFrom(lines);
  AddSQLJoins(lines);
  AddSQLWhere(lines);
  AddSQLOrder(lines);
  return lines.join(QLatin1Char('\n'));
}

void TSQL::AddSQLOrder(QStringList& ALines) const {
  // Without a key field nothing is ordered, even if a column was chosen.
  if (!FObj->PKFld) return;
  if (FOrderSelFld < 0 || FOrderSelFld >= SelFldList.Count()) {
    if (!KeyOrder) return;
    ALines.append(QStringLiteral("order by"));
    ALines.append(Format(QStringLiteral("  T%d.%s"), {BaseJoin()->Index, FObj->PKFld->Field()}));
    return;
  }
  const TSelFld* s = SelFldList.Items(FOrderSelFld);
  const QString dir = FOrderDesc ? QStringLiteral(" desc") : QString();
  ALines.append(QStringLiteral("order by"));
  ALines.append(Format(QStringLiteral("  T%d.%s%s,"), {s->Join->Index, s->Fld->Field(), dir}));
  // The key settles the order of rows whose values in the column are equal, which SQL otherwise
  // leaves open.
  ALines.append(Format(QStringLiteral("  T%d.%s%s"), {BaseJoin()->Index, FObj->PKFld->Field(), dir}));
}

// Both loops run over the same columns in the same order, which pairs each field with its
// parameter. Joins are not looked at, so the columns must be the object's own fields.
QString TSQL::GetInsertSQL() {
  CheckObj();
  QStringList lines;
  const int n = SelFldList.Count();
  lines.append(QStringLiteral("insert into"));
  lines.append(Format(QStringLiteral("  %s"), {FObj->Table()}));
  lines.append(QStringLiteral("("));
  for (int i = 0; i < n; ++i) {
    const TFld* f = SelFldList.Items(i)->Fld;
    lines.append(Format(QStringLiteral("  %s /* %s */%s"), {f->Field(), SqlCommentText(f->Capt()), Separator(i, n)}));
  }
  lines.append(QStringLiteral(") values ("));
  for (int i = 0; i < n; ++i) {
    const TFld* f = SelFldList.Items(i)->Fld;
    lines.append(Format(QStringLiteral("  :%s /* %s */%s"), {f->Field(), SqlCommentText(f->Capt()), Separator(i, n)}));
  }
  lines.append(QStringLiteral(")"));
  return lines.join(QLatin1Char('\n'));
}

// New values go by field name and filter values by number, which keeps the two apart. No joins are
// written, so columns and conditions must concern the object's own fields. Without any condition
// every row is updated.
QString TSQL::GetUpdateSQL() {
  CheckObj();
  QStringList lines;
  const int n = SelFldList.Count();
  lines.append(QStringLiteral("update"));
  lines.append(Format(QStringLiteral("  %s T%d"), {FObj->Table(), BaseJoin()->Index}));
  lines.append(QStringLiteral("set"));
  for (int i = 0; i < n; ++i) {
    const TFld* f = SelFldList.Items(i)->Fld;
    lines.append(Format(QStringLiteral("  T%d.%s = :%s /* %s */%s"),
                        {BaseJoin()->Index, f->Field(), f->Field(), SqlCommentText(f->Capt()), Separator(i, n)}));
  }
  AddSQLWhere(lines);
  return lines.join(QLatin1Char('\n'));
}

// As in GetUpdateSQL, conditions can reach just the base table, and without any the statement
// deletes every row.
QString TSQL::GetDeleteSQL() {
  CheckObj();
  QStringList lines;
  lines.append(QStringLiteral("delete"));
  AddSQLFrom(lines);
  AddSQLWhere(lines);
  return lines.join(QLatin1Char('\n'));
}

// Sets search and filter values; the parameters named after fields in an insert or update are left
// to the caller.
void TSQL::SetParams(TIBSQL& AIBSQL) const {
  for (const auto& [name, value] : ParamValues()) AIBSQL.ParamByName(name) = value;
}

// Values are read at the time of the call, so a changed node value needs no new text, whereas a
// changed node type or negation does.
TParamValues TSQL::ParamValues() const {
  TParamValues values;
  // Cut to the length used by the cast in AddSQLWhere, so that the value fits it.
  if (Searching()) values.emplace_back(QStringLiteral("SEARCH"), FSearchText.left(SearchMaxLength));
  for (const TFilter* f : FilterList) {
    NestedSetForEach(f->FilterTreeRoot.get(), [&](TFilterTree* ANode) {
      // Matches what the text contains: a group has a number but no field, and a test for
      // emptiness has no parameter.
      if (ANode->Fld() && ANode->FilterTreeType() != fttEmpty && !ANode->ParamIndex.IsNull())
        values.emplace_back(QString::number(ANode->ParamIndex.AsInteger()), ANode->Value());
      return true;
    });
  }
  return values;
}
