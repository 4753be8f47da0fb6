// system/views.json and system/filters.json: table views with their column
// trees, filters with their condition trees.
#include <memory>

#include "descreader.h"
#include "errors.h"
#include "nestedset.h"

namespace {

// One step of a column path. Fld is a zero-based index into D.Flds, written out as an id one
// higher. FK is true for the links inside a path and false for the root and for the columns
// themselves.
struct TColNode {
  int Fld = 0;
  bool FK = false;
  std::vector<std::unique_ptr<TColNode>> Children;
};

// Writes the node before its children and fills in the right bound after them. The row is reached
// again by index because the children's push_back may move the rows. With a counter starting at 1,
// a root with one column gets bounds 1 and 4, the column 2 and 3.
void EmitColumns(const TColNode& ANode, int ATblId, TTableRows& AOut, TNestedCounter& ACounter) {
  const size_t at = AOut.Rows.size();
  AOut.Rows.push_back({int(at) + 1, ATblId, ACounter.Enter(), 0, ANode.Fld + 1});
  for (const auto& c : ANode.Children) EmitColumns(*c, ATblId, AOut, ACounter);
  AOut.Rows[at][3] = ACounter.Leave();
}

// Registers a key "OWNER/SID"; a key taken twice becomes unusable (0).
void AddKey(std::map<QString, int>& AKeys, const QString& AOwner, const QString& ASId, int AId) {
  if (ASId.isEmpty()) return;
  const QString key = AOwner + QLatin1Char('/') + ASId;
  // The right side is evaluated first (C++17), so count() sees the map before operator[] inserts
  // the key. A third use finds the key as well and stores 0 again.
  AKeys[key] = AKeys.count(key) ? 0 : AId;
}

}  // namespace

// Ids are positions in the array plus one, so the order of the JSON decides them. ReadFilters
// looks views up in ViewKeys and ViewBaseById, which are filled here, so this must run first.
void TReader::ReadViews(const TJsonFile& AFile) {
  if (!AFile.Root.isArray()) AFile.Fail(QString(), QStringLiteral("ожидается массив таблиц"));
  TTableRows tbl{QStringLiteral("TBL"), {"TBL_ID", "TBL_CAPT", "TBL_SID", "TBL_DEFAULT", "TBL_DEV", "OBJ_ID", "DEP_ID"}, {}};
  TTableRows tree{QStringLiteral("TBLTREE"), {"TBLTREE_ID", "TBL_ID", "TBLTREE_LFT", "TBLTREE_RGT", "FLD_ID"}, {}};
  const QJsonArray views = AFile.Root.toArray();
  std::map<QString, int> seen;
  for (int vi = 0; vi < views.size(); ++vi) {
    const int id = vi + 1;
    const QJsonObject raw = views[vi].toObject();
    // Taken from the raw object because the entry's label for error messages needs it before the
    // entry exists.
    const QString owner = raw.value(QStringLiteral("obj")).isString() ? raw.value(QStringLiteral("obj")).toString()
                                                                      : raw.value(QStringLiteral("link")).toString();
    const TEntry e(AFile, QStringLiteral("таблица %1 (%2/%3)").arg(id).arg(owner, raw.value(QStringLiteral("sid")).toString()),
                   views[vi], {"obj", "link", "sid", "capt", "default", "dev", "columns"});
    if (e.Has(QStringLiteral("obj")) == e.Has(QStringLiteral("link")))
      e.Fail(QStringLiteral("должен быть указан ровно один из ключей \"obj\" и \"link\""));
    // Zero-based indexes, with -1 for the absent one, which therefore reaches IdOrNull as 0. base
    // is the object where column paths start: the object itself, or the one that owns the link's
    // field.
    int obj = -1, link = -1, base;
    if (e.Has(QStringLiteral("obj"))) {
      obj = ObjByTable(e.Str(QStringLiteral("obj")), e);
      base = obj;
    } else {
      link = LinkByName(e.Str(QStringLiteral("link")), e);
      base = D.Flds[size_t(D.Links[size_t(link)].Fld)].Obj;
    }
    const QString sid = e.OptStr(QStringLiteral("sid"));
    if (!sid.isEmpty()) {
      const QString key = owner + QLatin1Char('/') + sid;
      if (seen.count(key)) e.Fail(QStringLiteral("таблица с ключом ") + Q(key) + QStringLiteral(" уже описана"));
      seen[key] = id;
    }
    AddKey(ViewKeys, owner, sid, id);
    // One push for each view keeps the base of view id at index id - 1.
    ViewBaseById.push_back(base);
    tbl.Rows.push_back({id, e.Str(QStringLiteral("capt")), StrOrNull(sid), B(e.Bool(QStringLiteral("default"), false)),
                        B(e.Bool(QStringLiteral("dev"), false)), IdOrNull(obj + 1), IdOrNull(link + 1)});

    TColNode root;
    root.Fld = D.Objs[size_t(base)].KeyFld();
    const QJsonArray cols = e.Arr(QStringLiteral("columns"));
    if (cols.isEmpty()) e.Fail(QStringLiteral("у таблицы нет столбцов"));
    for (const QJsonValue& c : cols) {
      if (!c.isString()) e.Fail(QStringLiteral("столбец должен быть строкой-путём"));
      const std::vector<int> path = Path(base, c.toString(), e);
      // A path may pass through link fields but has to end in a field that is not one.
      if (D.Flds[size_t(path.back())].Type == ftFK)
        e.Fail(QStringLiteral("столбец ") + Q(c.toString()) + QStringLiteral(" не может оканчиваться полем-ссылкой"));
      // Walks all but the last field of the path and reuses link nodes made for earlier columns.
      // Paths 5, 8 and 5, 9 share one node for field 5, which gets the children 8 and 9.
      TColNode* node = &root;
      for (size_t i = 0; i + 1 < path.size(); ++i) {
        TColNode* next = nullptr;
        // At most one child can match, since a link node is created only when none was found.
        for (const auto& ch : node->Children)
          if (ch->FK && ch->Fld == path[i]) next = ch.get();
        if (!next) {
          node->Children.push_back(std::make_unique<TColNode>());
          next = node->Children.back().get();
          next->Fld = path[i];
          next->FK = true;
        }
        node = next;
      }
      // The column itself is appended without a search, so columns keep their described order and
      // a path listed twice gives two columns.
      node->Children.push_back(std::make_unique<TColNode>());
      node->Children.back()->Fld = path.back();
    }
    // Bounds start afresh for each view, while row ids run on through the shared table.
    TNestedCounter counter;
    EmitColumns(root, id, tree, counter);
  }
  D.Tail.push_back(std::move(tbl));
  D.Tail.push_back(std::move(tree));
}

namespace {

// Writes one filter's condition tree. Tree and Steps are shared by all filters, so their ids
// continue from one filter to the next; Counter belongs to this filter alone.
struct TFilterOut {
  TReader& R;
  int FltrId;
  int Base;
  TTableRows& Tree;
  TTableRows& Steps;
  TNestedCounter Counter;

  void Node(const TEntry& AEntry) {
    const int id = int(Tree.Rows.size()) + 1;
    const size_t at = Tree.Rows.size();
    // The row is pushed at once to claim its id and left bound; the right bound (3), field (6),
    // link (7), value (8) and path flag (10) are filled in by index later.
    Tree.Rows.push_back({id, FltrId, Counter.Enter(), 0,
                         R.Code(QStringLiteral("FLTRTRTP"), AEntry.Str(QStringLiteral("type")), AEntry),
                         TReader::B(AEntry.Bool(QStringLiteral("not"), false)), Variant(), Variant(), Variant(),
                         TReader::StrOrNull(AEntry.OptStr(QStringLiteral("sid"))), 0});
    if (AEntry.Has(QStringLiteral("field"))) {
      const std::vector<int> path = R.Path(Base, AEntry.Str(QStringLiteral("field")), AEntry);
      // For the path 4, 7, 9 the condition stores field id 10 and the path flag, and the steps
      // table gets ids 5 and 8 in that order. A path of one field writes no steps.
      Tree.Rows[at][6] = path.back() + 1;
      Tree.Rows[at][10] = TReader::B(path.size() > 1);
      for (size_t i = 0; i + 1 < path.size(); ++i) Steps.Rows.push_back({int(Steps.Rows.size()) + 1, id, path[i] + 1});
    }
    if (AEntry.Has(QStringLiteral("link")))
      Tree.Rows[at][7] = R.LinkByName(AEntry.Str(QStringLiteral("link")), AEntry) + 1;
    if (AEntry.Has(QStringLiteral("value"))) {
      const QJsonValue v = AEntry.Val(QStringLiteral("value"));
      // Values are stored as text. Seventeen significant digits let a double be read back exactly:
      // 5 gives "5", 0.1 gives "0.10000000000000001". Null, arrays and objects are refused.
      if (v.isBool())
        Tree.Rows[at][8] = QString::fromLatin1(v.toBool() ? "1" : "0");
      else if (v.isDouble())
        Tree.Rows[at][8] = QString::number(v.toDouble(), 'g', 17);
      else if (v.isString())
        Tree.Rows[at][8] = v.toString();
      else
        AEntry.Fail(QStringLiteral("значение условия должно быть числом, строкой или логическим"));
    }
    // Children are written between this node's Enter and Leave, so their bounds fall inside its
    // own.
    const QJsonArray children = AEntry.OptArr(QStringLiteral("children"));
    for (int i = 0; i < children.size(); ++i)
      Node(AEntry.Sub(QStringLiteral("условие %1").arg(i + 1), children[i],
                      {"type", "field", "not", "value", "sid", "link", "children"}));
    Tree.Rows[at][3] = Counter.Leave();
  }
};

}  // namespace

void TReader::ReadFilters(const TJsonFile& AFile) {
  if (!AFile.Root.isArray()) AFile.Fail(QString(), QStringLiteral("ожидается массив фильтров"));
  TTableRows fltr{QStringLiteral("FLTR"),
                  {"FLTR_ID", "FLTR_CAPT", "FLTR_SID", "FLTR_ALWAYS", "FLTR_DEV", "TBL_ID", "DEP_ID", "OBJ_ID"}, {}};
  TTableRows tree{QStringLiteral("FLTRTREE"),
                  {"FLTRTREE_ID", "FLTR_ID", "FLTRTREE_LFT", "FLTRTREE_RGT", "FLTRTRTP_ID", "FLTRTREE_NOT", "FLD_ID",
                   "DEP_ID", "FLTRTREE_VALUE", "FLTRTREE_SID", "FLTRTREE_HASPATH"},
                  {}};
  TTableRows steps{QStringLiteral("FLTRTRPT"), {"FLTRTRPT_ID", "FLTRTREE_ID", "FLD_ID"}, {}};
  const QJsonArray filters = AFile.Root.toArray();
  for (int i = 0; i < filters.size(); ++i) {
    const int id = i + 1;
    const TEntry e(AFile, QStringLiteral("фильтр ") + Q(filters[i].toObject().value(QStringLiteral("sid")).toString()),
                   filters[i], {"sid", "capt", "always", "dev", "tbl", "link", "obj", "tree"});
    // tbl is an id with 0 for none, while link and obj are indexes with -1 for none; hence the + 1
    // on only those two when the row is written.
    int tbl = 0, link = -1, obj = -1, base = -1;
    if (e.Has(QStringLiteral("tbl"))) {
      const QString key = e.Str(QStringLiteral("tbl"));
      auto it = ViewKeys.find(key);
      // The value 0 marks a key that was registered twice, so it is refused like an unknown one.
      if (it == ViewKeys.end() || it->second == 0) e.Fail(QStringLiteral("неизвестная или неоднозначная таблица ") + Q(key));
      tbl = it->second;
    }
    if (e.Has(QStringLiteral("link"))) link = LinkByName(e.Str(QStringLiteral("link")), e);
    if (e.Has(QStringLiteral("obj"))) obj = ObjByTable(e.Str(QStringLiteral("obj")), e);
    // With several keys given, the view decides the base, then the link, then the object; all of
    // them are still stored in the row. View 3 takes its base from index 2.
    if (tbl)
      base = ViewBaseById[size_t(tbl - 1)];
    else if (link >= 0)
      base = D.Flds[size_t(D.Links[size_t(link)].Fld)].Obj;
    else if (obj >= 0)
      base = obj;
    else
      e.Fail(QStringLiteral("должен быть указан хотя бы один из ключей \"tbl\", \"link\", \"obj\""));
    fltr.Rows.push_back({id, e.Str(QStringLiteral("capt")), e.Str(QStringLiteral("sid")),
                         B(e.Bool(QStringLiteral("always"), false)), B(e.Bool(QStringLiteral("dev"), false)),
                         IdOrNull(tbl), IdOrNull(link + 1), IdOrNull(obj + 1)});
    TFilterOut out{*this, id, base, tree, steps, {}};
    out.Node(e.Sub(QStringLiteral("условие"), e.Val(QStringLiteral("tree")),
                   {"type", "field", "not", "value", "sid", "link", "children"}));
  }
  // Moved out in order of reference: filters, then conditions that name them, then path steps that
  // name the conditions.
  D.Tail.push_back(std::move(fltr));
  D.Tail.push_back(std::move(tree));
  D.Tail.push_back(std::move(steps));
}
