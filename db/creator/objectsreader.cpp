// system/objects.json: objects, fields, links, aggregates, formulas and
// value templates, and the rows of OBJ, FLD, DEP, FRMLTREE, FRMLTRPT,
// OBJVALUE and OBJVALPT they become.
#include "descreader.h"
#include "errors.h"
#include "nestedset.h"
#include "sqlident.h"

namespace {

const QStringList ObjKeys{"table", "capt", "capt2", "meta", "ref", "sys", "hasTree", "tree", "templ", "templFields", "fields",
                          "hist"};
const QStringList FldKeys{"field", "type", "capt", "size", "notNull", "def0", "virt", "sys",
                          "roAdd", "roEdt", "main2", "total", "sid", "ref", "link", "agr", "formula", "sqlType"};

bool IsNumType(TFldType AType) { return AType == ftInt || AType == ftNum182 || AType == ftNum183 || AType == ftNum184; }

TEntry ObjEntry(const TJsonFile& AFile, const QJsonValue& AValue) {
  const QString table = AValue.toObject().value(QStringLiteral("table")).toString();
  return TEntry(AFile, QStringLiteral("объект ") + Q(table), AValue, ObjKeys);
}

TEntry FldEntry(const TEntry& AObj, const QJsonValue& AValue) {
  const QString field = AValue.toObject().value(QStringLiteral("field")).toString();
  return AObj.Sub(QStringLiteral("поле ") + Q(field), AValue, FldKeys);
}

// The upper-case rule gives each name a single spelling, which the exact comparisons of ObjIndex
// and FldIndex depend on: "Deal" is refused because toUpper gives "DEAL".
void CheckName(const TEntry& AEntry, const QString& AName, const QString& AWhat) {
  if (!IsSqlIdentifier(AName) || AName != AName.toUpper())
    AEntry.Fail(AWhat + QStringLiteral(" ") + Q(AName) +
                QStringLiteral(" должно быть простым идентификатором в верхнем регистре не длиннее 31 символа"));
}

}  // namespace

// Takes in one object and its fields without looking at other objects, since a reference may point
// to one further down the file. What needs the others (links, sums, formulas, template fields)
// waits for the later passes, which find each object and field again by its position in the file.
void TReader::ReadObjectPass1(const TEntry& AEntry) {
  const int objIndex = int(D.Objs.size());
  TDescObj o;
  o.Table = AEntry.Str(QStringLiteral("table"));
  CheckName(AEntry, o.Table, QStringLiteral("имя таблицы"));
  if (D.ObjIndex(o.Table) >= 0) AEntry.Fail(QStringLiteral("объект с этой таблицей описан дважды"));
  o.Capt = AEntry.Str(QStringLiteral("capt"));
  o.Capt2 = AEntry.Str(QStringLiteral("capt2"));
  o.Meta = AEntry.Bool(QStringLiteral("meta"), false);
  o.Ref = AEntry.Bool(QStringLiteral("ref"), false);
  o.Sys = AEntry.Bool(QStringLiteral("sys"), false);
  o.HasTree = AEntry.Bool(QStringLiteral("hasTree"), false);
  o.Tree = AEntry.Bool(QStringLiteral("tree"), false);
  o.Hist = AEntry.Bool(QStringLiteral("hist"), false);
  o.Templ = AEntry.Str(QStringLiteral("templ"));
  AEntry.Arr(QStringLiteral("templFields"));
  const QJsonArray fields = AEntry.Arr(QStringLiteral("fields"));
  if (fields.isEmpty()) AEntry.Fail(QStringLiteral("у объекта нет полей"));
  // Added before its fields, because the check for repeated fields asks FldIndex for this very
  // object.
  D.Objs.push_back(o);

  for (int i = 0; i < fields.size(); ++i) {
    const TEntry e = FldEntry(AEntry, fields[i]);
    TDescFld f;
    f.Obj = objIndex;
    f.Field = e.Str(QStringLiteral("field"));
    CheckName(e, f.Field, QStringLiteral("имя столбца"));
    if (D.FldIndex(objIndex, f.Field) >= 0) e.Fail(QStringLiteral("поле описано дважды"));
    const QString type = e.Str(QStringLiteral("type"));
    // The position in the known list is one less than the enum value: "String" is at 1 and becomes
    // TFldType(2).
    const int typeIndex = KnownSIds(QStringLiteral("FLDTYPE")).indexOf(type);
    if (typeIndex < 0) e.Fail(QStringLiteral("неизвестный тип поля ") + Q(type));
    f.Type = TFldType(typeIndex + 1);
    const bool pk = f.Type == ftPK;
    // One test for both directions: the first field must be the key, and no other field may be.
    // KeyFld relies on it.
    if (pk != (i == 0)) e.Fail(QStringLiteral("ключевым (тип \"PK\") должно быть первое поле, и только оно"));
    if (pk && f.Field != o.Table + QStringLiteral("_ID"))
      e.Fail(QStringLiteral("ключевое поле должно называться ") + Q(o.Table + QStringLiteral("_ID")));
    f.Capt = pk ? e.OptStr(QStringLiteral("capt")) : e.Str(QStringLiteral("capt"));
    if (pk && f.Capt.isNull()) f.Capt = QStringLiteral("Код");
    const bool str = f.Type == ftString || f.Type == ftObjTempl;
    if (str) {
      f.Size = e.Int(QStringLiteral("size"));
      if (f.Size <= 0 || f.Size > 8191) e.Fail(QStringLiteral("недопустимый размер строки %1").arg(f.Size));
    } else if (e.Has(QStringLiteral("size"))) {
      e.Fail(QStringLiteral("размер указывается только для строк и шаблонов значения"));
    }
    // Defaults follow the type. An "Integ" field that says nothing is NOT NULL with default 0, a
    // key is NOT NULL without the default, and strings, dates and references may be null. A value
    // in the file overrides each of them.
    const bool numeric = f.Type == ftPK || IsNumType(f.Type) || f.Type == ftBoolean;
    f.NotNull = e.Bool(QStringLiteral("notNull"), numeric);
    f.Def0 = e.Bool(QStringLiteral("def0"), numeric && !pk);
    f.Virt = e.Bool(QStringLiteral("virt"), false);
    f.Sys = e.Bool(QStringLiteral("sys"), pk ? true : o.Sys);
    f.RoAdd = e.Bool(QStringLiteral("roAdd"), pk);
    f.RoEdt = e.Bool(QStringLiteral("roEdt"), pk);
    f.Main2 = e.Bool(QStringLiteral("main2"), false);
    f.Total = e.Bool(QStringLiteral("total"), false);
    if (f.Total && !IsNumType(f.Type)) e.Fail(QStringLiteral("суммировать в итогах можно только числовое поле"));
    f.SId = e.OptStr(QStringLiteral("sid"));
    f.SqlType = e.OptStr(QStringLiteral("sqlType"));
    if (!f.SqlType.isNull() && (pk || f.Type == ftFK || f.Virt))
      e.Fail(QStringLiteral("свой тип столбца (\"sqlType\") бывает только у хранимого поля, не ключа и не ссылки"));
    // Only the presence is noted; the tree is read in ReadAgrAndFormulas. A stored field may have
    // a formula too, as the next check binds the type "Formula" to virtual fields and not the
    // reverse.
    f.HasFormula = e.Has(QStringLiteral("formula"));
    if (f.Type == ftFormula && !f.Virt) e.Fail(QStringLiteral("поле типа \"Formula\" должно быть виртуальным"));
    if (pk && f.Virt) e.Fail(QStringLiteral("ключевое поле не может быть виртуальным"));
    if (f.Virt && (e.Has(QStringLiteral("ref")) || e.Has(QStringLiteral("link")) || e.Has(QStringLiteral("agr"))))
      e.Fail(QStringLiteral("у виртуального поля не может быть ключей \"ref\", \"link\" и \"agr\""));
    D.Flds.push_back(f);
    // Fields are added in file order, one per JSON element, so position i in this list matches
    // fields[i] in the later passes.
    D.Objs.back().Flds.push_back(int(D.Flds.size()) - 1);
  }
}

// Second pass, run when all objects are known, so a reference may point to any object, its own
// included. The first loop makes the links in file order; the second checks the rules for trees,
// one of which needs those links.
void TReader::ReadLinks(const TJsonFile& AFile) {
  const QJsonArray objs = AFile.Root.toArray();
  for (int oi = 0; oi < objs.size(); ++oi) {
    const TEntry oe = ObjEntry(AFile, objs[oi]);
    const QJsonArray fields = oe.Arr(QStringLiteral("fields"));
    for (int i = 0; i < fields.size(); ++i) {
      const TEntry e = FldEntry(oe, fields[i]);
      const int fi = D.Objs[size_t(oi)].Flds[size_t(i)];
      TDescFld& f = D.Flds[size_t(fi)];
      // A virtual reference counts as not stored: it gets no link and keeps RefObj at -1, which
      // stops Path from going through it.
      const bool stored = f.Type == ftFK && !f.Virt;
      if (!stored) {
        if (e.Has(QStringLiteral("ref")) || e.Has(QStringLiteral("link")))
          e.Fail(QStringLiteral("ключи \"ref\" и \"link\" есть только у хранимых полей-ссылок"));
        continue;
      }
      f.RefObj = ObjByTable(e.Str(QStringLiteral("ref")), e);
      const TEntry le = e.Sub(QStringLiteral("связь"), e.Val(QStringLiteral("link")),
                              {"rule", "capt", "sid", "det", "main", "sys", "delTr"});
      TDescLink l;
      l.Fld = fi;
      l.ParentObj = f.RefObj;
      const QString rule = le.Str(QStringLiteral("rule"));
      // "Cascade" at position 1 gives 2. An unknown rule gives -1 and so 0 for a moment; Code on
      // the next line then raises, as its table holds known identifiers only. Code's result is not
      // needed.
      l.Rule = TFKRule(KnownSIds(QStringLiteral("FKRULE")).indexOf(rule) + 1);
      Code(QStringLiteral("FKRULE"), rule, le);
      l.Capt = le.OptStr(QStringLiteral("capt"));
      l.SId = le.OptStr(QStringLiteral("sid"));
      l.Det = le.Bool(QStringLiteral("det"), false);
      l.Main = le.Bool(QStringLiteral("main"), false);
      l.Sys = le.Bool(QStringLiteral("sys"), f.Sys);
      l.DelTr = le.Bool(QStringLiteral("delTr"), false);
      if (!l.SId.isEmpty())
        for (const TDescLink& o : D.Links)
          if (o.SId == l.SId) le.Fail(QStringLiteral("идентификатор связи ") + Q(l.SId) + QStringLiteral(" уже занят"));
      f.Link = int(D.Links.size());
      D.Links.push_back(l);
    }
  }
  for (size_t oi = 0; oi < D.Objs.size(); ++oi) {
    const TDescObj& o = D.Objs[oi];
    const TEntry oe = ObjEntry(AFile, objs[int(oi)]);
    if (o.HasTree) {
      bool found = false;
      for (int fi : o.Flds) {
        const TDescFld& f = D.Flds[size_t(fi)];
        // Link is tested first: a field without a link has RefObj -1, which must not be used as an
        // index.
        found = found || (f.Link >= 0 && D.Objs[size_t(f.RefObj)].Tree);
      }
      if (!found) oe.Fail(QStringLiteral("у объекта с иерархией нет хранимой ссылки на объект-иерархию"));
    }
    if (o.Tree) {
      // Asks for exactly one field with the given identifier. A field of another type or a virtual
      // one fails inside the loop; none or two fail on the count.
      auto need = [&](const QString& ASId, TFldType AType) {
        int n = 0;
        for (int fi : o.Flds)
          if (D.Flds[size_t(fi)].SId == ASId) {
            ++n;
            if (D.Flds[size_t(fi)].Type != AType || D.Flds[size_t(fi)].Virt)
              oe.Fail(QStringLiteral("поле с идентификатором ") + Q(ASId) + QStringLiteral(" имеет не тот тип"));
          }
        if (n != 1) oe.Fail(QStringLiteral("у иерархии должно быть ровно одно поле с идентификатором ") + Q(ASId));
      };
      need(QStringLiteral("Lft"), ftInt);
      need(QStringLiteral("Rgt"), ftInt);
      need(QStringLiteral("Capt"), ftString);
    }
  }
}

namespace {

// A formula tree being numbered into FRMLTREE and FRMLTRPT rows.
struct TFormulaOut {
  TReader& R;
  int OwnerObj;
  int OwnerFld;
  // Both row lists are shared by all formulas, so the ids run on from one to the next; Counter
  // starts again for each, as each formula gets its own TFormulaOut.
  TTableRows& Tree;
  TTableRows& Steps;
  TNestedCounter Counter;

  // Writes the node's row, then its operands, recursively. For a "Mul" of two fields the function
  // gets left 1, the fields get 2 and 3, then 4 and 5, and the function gets right 6. The
  // operands' rows follow their function's, so ids are in pre-order too.
  void Node(const TEntry& AEntry, bool ARoot) {
    const int id = int(Tree.Rows.size()) + 1;
    const int kinds = int(AEntry.Has(QStringLiteral("func"))) + int(AEntry.Has(QStringLiteral("fld"))) +
                      int(AEntry.Has(QStringLiteral("value")));
    if (kinds != 1) AEntry.Fail(QStringLiteral("узел формулы должен содержать ровно один из ключей \"func\", \"fld\", \"value\""));
    // The right number is not known until the operands are done, so it starts as 0. The three
    // empty values are the field, the function and the constant, of which one gets filled below.
    QList<Variant> row{id, OwnerFld + 1, Counter.Enter(), 0, Variant(), Variant(), Variant(), 0};
    // An index and not a reference: the recursion adds rows and may move them.
    const size_t at = Tree.Rows.size();
    Tree.Rows.push_back(row);
    QJsonArray args;
    if (AEntry.Has(QStringLiteral("func"))) {
      const QString func = AEntry.Str(QStringLiteral("func"));
      Tree.Rows[at][5] = R.Code(QStringLiteral("FRMLFUNC"), func, AEntry);
      args = AEntry.OptArr(QStringLiteral("args"));
      const int n = int(args.size());
      const bool noArgs = func == QLatin1String("CurD") || func == QLatin1String("CurU") || func == QLatin1String("ParId");
      if (noArgs && n) AEntry.Fail(QStringLiteral("у функции ") + Q(func) + QStringLiteral(" нет операндов"));
      if (func == QLatin1String("Rate") && n != 2) AEntry.Fail(QStringLiteral("у функции \"Rate\" ровно 2 операнда"));
      if (!noArgs && func != QLatin1String("Rate") && n < 2)
        AEntry.Fail(QStringLiteral("у функции ") + Q(func) + QStringLiteral(" должно быть не меньше 2 операндов"));
      if (func == QLatin1String("ParId") && !ARoot)
        AEntry.Fail(QStringLiteral("функция \"ParId\" допустима только в корне формулы"));
    } else if (AEntry.Has(QStringLiteral("fld"))) {
      if (AEntry.Has(QStringLiteral("args"))) AEntry.Fail(QStringLiteral("операнды есть только у функции"));
      const std::vector<int> path = R.Path(OwnerObj, AEntry.Str(QStringLiteral("fld")), AEntry);
      const TDescFld& last = R.D.Flds[size_t(path.back())];
      // Testing the last field is enough: the earlier ones are references, and a summing field has
      // to be a number. AgrLink is set by the loop that runs before the formulas.
      if (last.AgrLink >= 0) AEntry.Fail(QStringLiteral("формула не может ссылаться на суммирующее поле"));
      Tree.Rows[at][4] = path.back() + 1;
      Tree.Rows[at][7] = TReader::B(path.size() > 1);
      for (size_t i = 0; i + 1 < path.size(); ++i)
        Steps.Rows.push_back({int(Steps.Rows.size()) + 1, id, path[i] + 1});
    } else {
      if (AEntry.Has(QStringLiteral("args"))) AEntry.Fail(QStringLiteral("операнды есть только у функции"));
      const QJsonValue v = AEntry.Val(QStringLiteral("value"));
      if (!v.isDouble()) AEntry.Fail(QStringLiteral("константа формулы должна быть числом"));
      Tree.Rows[at][6] = Currency::FromDouble(v.toDouble());
    }
    // Runs before Leave, so the operands' numbers fall between the left and right of this node.
    // For a field or a constant args is empty.
    for (int i = 0; i < args.size(); ++i)
      Node(AEntry.Sub(QStringLiteral("операнд %1").arg(i + 1), args[i], {"func", "args", "fld", "value"}), false);
    Tree.Rows[at][3] = Counter.Leave();
  }
};

}  // namespace

// Needs the links from ReadLinks. The sums of all objects are resolved before the first formula,
// since a path in an early object may end at a summing field of a later one.
void TReader::ReadAgrAndFormulas(const TJsonFile& AFile) {
  const QJsonArray objs = AFile.Root.toArray();
  // Aggregates first: formulas refuse references to them.
  for (int oi = 0; oi < objs.size(); ++oi) {
    const TEntry oe = ObjEntry(AFile, objs[oi]);
    const QJsonArray fields = oe.Arr(QStringLiteral("fields"));
    for (int i = 0; i < fields.size(); ++i) {
      const TEntry e = FldEntry(oe, fields[i]);
      if (!e.Has(QStringLiteral("agr"))) continue;
      const int fi = D.Objs[size_t(oi)].Flds[size_t(i)];
      TDescFld& f = D.Flds[size_t(fi)];
      const TEntry ae = e.Sub(QStringLiteral("суммирование"), e.Val(QStringLiteral("agr")), {"link", "field"});
      if (!IsNumType(f.Type)) ae.Fail(QStringLiteral("суммирующее поле должно быть целым или числом"));
      const int link = LinkByName(ae.Str(QStringLiteral("link")), ae);
      // The sum is taken over child rows, so the link must have this object as its parent: a field
      // of ORD can use "ITEM.ORD_ID", but not a link that leads to another object.
      if (D.Links[size_t(link)].ParentObj != oi)
        ae.Fail(QStringLiteral("связь ") + Q(LinkName(link)) + QStringLiteral(" не ведёт к этому объекту"));
      const int child = D.Flds[size_t(D.Links[size_t(link)].Fld)].Obj;
      const QString summed = ae.Str(QStringLiteral("field"));
      const int sf = D.FldIndex(child, summed);
      if (sf < 0) ae.Fail(QStringLiteral("у объекта %1 нет поля %2").arg(Q(D.Objs[size_t(child)].Table), Q(summed)));
      if (D.Flds[size_t(sf)].Type != f.Type || D.Flds[size_t(sf)].Virt)
        ae.Fail(QStringLiteral("суммируемое поле должно быть хранимым и того же типа"));
      f.AgrLink = link;
      f.AgrFld = sf;
    }
  }
  // Node fills these columns by position: index 3 is FRMLTREE_RGT, 4 FLD_ID_VALUE, 5 FRMLFUNC_ID,
  // 6 FRMLTREE_VALUE and 7 FRMLTREE_HASPATH. Moving a column means changing Node too.
  TTableRows tree{QStringLiteral("FRMLTREE"),
                  {"FRMLTREE_ID", "FLD_ID", "FRMLTREE_LFT", "FRMLTREE_RGT", "FLD_ID_VALUE", "FRMLFUNC_ID",
                   "FRMLTREE_VALUE", "FRMLTREE_HASPATH"},
                  {}};
  TTableRows steps{QStringLiteral("FRMLTRPT"), {"FRMLTRPT_ID", "FRMLTREE_ID", "FLD_ID"}, {}};
  for (int oi = 0; oi < objs.size(); ++oi) {
    const TEntry oe = ObjEntry(AFile, objs[oi]);
    const QJsonArray fields = oe.Arr(QStringLiteral("fields"));
    for (int i = 0; i < fields.size(); ++i) {
      const TEntry e = FldEntry(oe, fields[i]);
      if (!e.Has(QStringLiteral("formula"))) continue;
      const int fi = D.Objs[size_t(oi)].Flds[size_t(i)];
      TFormulaOut out{*this, oi, fi, tree, steps, {}};
      out.Node(e.Sub(QStringLiteral("формула"), e.Val(QStringLiteral("formula")), {"func", "args", "fld", "value"}), true);
    }
  }
  // The steps refer to rows of the tree, so the tree goes first.
  D.Tail.push_back(std::move(tree));
  D.Tail.push_back(std::move(steps));
}

void TReader::ReadTemplates(const TJsonFile& AFile) {
  const QJsonArray objs = AFile.Root.toArray();
  TTableRows values{QStringLiteral("OBJVALUE"), {"OBJVALUE_ID", "OBJ_ID", "FLD_ID", "OBJVALUE_HASPATH"}, {}};
  TTableRows steps{QStringLiteral("OBJVALPT"), {"OBJVALPT_ID", "OBJVALUE_ID", "FLD_ID"}, {}};
  for (int oi = 0; oi < objs.size(); ++oi) {
    const TEntry oe = ObjEntry(AFile, objs[oi]);
    const QJsonArray paths = oe.Arr(QStringLiteral("templFields"));
    // Each "%s" takes one path: "%s (%s)" needs two, and a template without any needs an empty
    // array.
    if (D.Objs[size_t(oi)].Templ.count(QStringLiteral("%s")) != paths.size())
      oe.Fail(QStringLiteral("число \"%s\" в шаблоне не равно числу полей шаблона"));
    for (const QJsonValue& p : paths) {
      if (!p.isString()) oe.Fail(QStringLiteral("поле шаблона должно быть строкой-путём"));
      const std::vector<int> path = Path(oi, p.toString(), oe);
      const int id = int(values.Rows.size()) + 1;
      // Field ids are indices + 1. A path with indices 4, 9, 12 gives a value row with FLD_ID 13
      // and two steps with 5 and 10.
      values.Rows.push_back({id, oi + 1, path.back() + 1, B(path.size() > 1)});
      for (size_t i = 0; i + 1 < path.size(); ++i) steps.Rows.push_back({int(steps.Rows.size()) + 1, id, path[i] + 1});
    }
  }
  D.Tail.push_back(std::move(values));
  D.Tail.push_back(std::move(steps));
}

// The passes build on each other: all objects, then links, then sums and formulas, then template
// paths. The OBJ, FLD and DEP rows are written last, from the completed lists.
void TReader::ReadObjects(const TJsonFile& AFile) {
  if (!AFile.Root.isArray()) AFile.Fail(QString(), QStringLiteral("ожидается массив объектов"));
  const QJsonArray objs = AFile.Root.toArray();
  for (const QJsonValue& v : objs) {
    if (!v.isObject()) AFile.Fail(QString(), QStringLiteral("объект должен быть объектом JSON"));
    ReadObjectPass1(ObjEntry(AFile, v));
  }
  ReadLinks(AFile);
  ReadAgrAndFormulas(AFile);
  ReadTemplates(AFile);

  TTableRows& obj = Rows(D.Head, QStringLiteral("OBJ"),
                         {"OBJ_ID", "OBJ_TABLE", "OBJ_CAPT", "OBJ_CAPT2", "OBJ_META", "OBJ_REF", "OBJ_SYS", "OBJ_TEMPL",
                          "OBJ_HASTREE", "OBJ_TREE", "OBJ_HIST"});
  for (size_t i = 0; i < D.Objs.size(); ++i) {
    const TDescObj& o = D.Objs[i];
    obj.Rows.push_back({int(i) + 1, o.Table, o.Capt, o.Capt2, B(o.Meta), B(o.Ref), B(o.Sys), o.Templ, B(o.HasTree), B(o.Tree),
                        B(o.Hist)});
  }
  TTableRows& fld = Rows(D.Head, QStringLiteral("FLD"),
                         {"FLD_ID", "OBJ_ID", "FLD_FIELD", "FLDTYPE_ID", "FLD_SIZE", "FLD_NOTNULL", "FLD_CAPT",
                          "FLD_MAIN2", "DEP_ID_AGR", "FLD_ID_AGR", "FLD_VIRT", "FLD_SYS", "FLD_HASFRML", "FLD_DEF0",
                          "FLD_ROADDACC", "FLD_ROEDTACC", "FLD_SID", "FLD_TOTAL"});
  const QStringList& types = KnownSIds(QStringLiteral("FLDTYPE"));
  for (size_t i = 0; i < D.Flds.size(); ++i) {
    const TDescFld& f = D.Flds[i];
    // Gives Code a place for its message; ReadCodes has already made sure that every known
    // identifier has a row.
    const TEntry none(AFile, QString(), QJsonObject(), {});
    // Goes from the enum back to the identifier and then to the file's row number, as the file may
    // list the types in another order than the enum. The columns for the summed link and field
    // stay empty here, because the rows they point to may not be there yet.
    fld.Rows.push_back({int(i) + 1, f.Obj + 1, f.Field, Code(QStringLiteral("FLDTYPE"), types[int(f.Type) - 1], none),
                        f.Size, B(f.NotNull), f.Capt, B(f.Main2), Variant(), Variant(), B(f.Virt), B(f.Sys),
                        B(f.HasFormula), B(f.Def0), B(f.RoAdd), B(f.RoEdt), StrOrNull(f.SId), B(f.Total)});
  }
  TTableRows& dep = Rows(D.Head, QStringLiteral("DEP"),
                         {"DEP_ID", "OBJ_ID", "FLD_ID", "FKRULE_ID", "DEP_MAIN", "DEP_DET", "DEP_CAPT", "DEP_SYS",
                          "DEP_SID", "DEP_DELTR"});
  const QStringList& rules = KnownSIds(QStringLiteral("FKRULE"));
  for (size_t i = 0; i < D.Links.size(); ++i) {
    const TDescLink& l = D.Links[i];
    const TEntry none(AFile, QString(), QJsonObject(), {});
    // OBJ_ID is the referenced object; the child object is found through FLD_ID.
    dep.Rows.push_back({int(i) + 1, l.ParentObj + 1, l.Fld + 1, Code(QStringLiteral("FKRULE"), rules[int(l.Rule) - 1], none),
                        B(l.Main), B(l.Det), StrOrNull(l.Capt), B(l.Sys), StrOrNull(l.SId), B(l.DelTr)});
  }
}
