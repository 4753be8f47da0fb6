// The description as a whole: the manifest, the order of reading, the
// domains and code tables, and the look-ups shared by the other readers.
#include <QDir>

#include "descreader.h"
#include "errors.h"
#include "sqlident.h"

int TDescription::ObjIndex(const QString& ATable) const {
  for (size_t i = 0; i < Objs.size(); ++i)
    if (Objs[i].Table == ATable) return int(i);
  return -1;
}

const TDescObj& TDescription::Obj(const QString& ATable) const {
  const int i = ObjIndex(ATable);
  if (i < 0) RaiseErrFmt(QStringLiteral("В описании нет объекта \"%s\"."), {ATable});
  return Objs[size_t(i)];
}

// Looks through the object's own field list but returns an index into the shared Flds, not a
// position within the object: if the first object has 5 fields, the key of the second is found at
// 5. AObj is not checked, so it must be a valid index.
int TDescription::FldIndex(int AObj, const QString& AField) const {
  for (int f : Objs[size_t(AObj)].Flds)
    if (Flds[size_t(f)].Field == AField) return f;
  return -1;
}

// A table can own several blocks, since Rows opens a new one when the column list changes. The
// pointers lead into Data and break as soon as Data grows.
std::vector<const TTableRows*> TDescription::DataOf(const QString& ATable) const {
  std::vector<const TTableRows*> r;
  for (const TTableRows& t : Data)
    if (t.Table == ATable) r.push_back(&t);
  return r;
}

// The order of these lists carries meaning: the objects reader turns a position + 1 into TFldType
// or TFKRule, so "FK" at position 2 becomes value 3. A new or moved name must keep in step with
// the enums. at() throws for a table other than these five.
const QStringList& KnownSIds(const QString& ATable) {
  static const std::map<QString, QStringList> known{
      {QStringLiteral("FLDTYPE"),
       {"PK", "String", "FK", "Integ", "Boolean", "Num182", "Num183", "Num184", "Date", "Formula", "ObjTempl"}},
      {QStringLiteral("FKRULE"), {"NoAction", "Cascade", "SetNull"}},
      {QStringLiteral("FRMLFUNC"), {"Add", "Ded", "Mul", "Div", "Rate", "CurD", "CurU", "ParId"}},
      {QStringLiteral("FLTRTRTP"),
       {"And", "Or", "Equal", "Greater", "Less", "Empty", "Containing", "Between", "In", "Exist"}},
      {QStringLiteral("CTRLTRTP"),
       {"Root", "PageControl", "TabSheet", "EditStr", "EditInt", "EditNum182", "EditNum183", "EditNum184",
        "EditObj", "DateEdit", "CheckBox", "Formula", "ObjTempl", "Label", "Button"}}};
  return known.at(ATable);
}

void TReader::ReadDomains(const TJsonFile& AFile) {
  const TEntry root(AFile, QString(), AFile.Root, {"database", "domains", "credentials", "constraints", "rules"});
  const TEntry db = root.Sub(QStringLiteral("database"), root.Val(QStringLiteral("database")),
                             {"pageSize", "characterSet", "dialect"});
  D.PageSize = db.Int(QStringLiteral("pageSize"));
  static const QList<int> sizes{4096, 8192, 16384, 32768};
  if (!sizes.contains(D.PageSize)) db.Fail(QStringLiteral("недопустимый размер страницы %1").arg(D.PageSize));
  // The character set and the dialect are not stored: they are read to refuse a description
  // written for other values.
  if (db.Str(QStringLiteral("characterSet")) != QLatin1String("UTF8"))
    db.Fail(QStringLiteral("поддерживается только набор символов \"UTF8\""));
  if (db.Int(QStringLiteral("dialect")) != 3) db.Fail(QStringLiteral("поддерживается только диалект 3"));

  const QJsonArray domains = root.Arr(QStringLiteral("domains"));
  for (const QJsonValue& v : domains) {
    const TEntry e = root.Sub(QStringLiteral("домен"), v, {"name", "type", "check", "comment"});
    TDescDomain d{e.Str(QStringLiteral("name")), e.Str(QStringLiteral("type")), e.OptStr(QStringLiteral("check"))};
    const TEntry named = root.Sub(QStringLiteral("домен ") + Q(d.Name), v, {"name", "type", "check", "comment"});
    if (!IsSqlIdentifier(d.Name)) named.Fail(QStringLiteral("имя домена не является простым идентификатором"));
    for (const TDescDomain& o : D.Domains)
      if (o.Name == d.Name) named.Fail(QStringLiteral("домен указан дважды"));
    D.Domains.push_back(d);
  }
  static const QStringList required{"PK", "FK", "INTEG", "BOOL", "NUM182", "NUM183", "NUM184", "DATEONLY"};
  for (const QString& r : required) {
    bool found = false;
    for (const TDescDomain& d : D.Domains) found = found || d.Name == r;
    if (!found) root.Fail(QStringLiteral("не описан домен ") + Q(r));
  }
  const TEntry cred =
      root.Sub(QStringLiteral("credentials"), root.Val(QStringLiteral("credentials")), {"statements", "hash", "comment"});
  for (const QJsonValue& s : cred.Arr(QStringLiteral("statements"))) {
    if (!s.isString() || s.toString().trimmed().isEmpty()) cred.Fail(QStringLiteral("оператор должен быть непустой строкой"));
    D.CredentialStatements << s.toString();
  }
  // These two lists may be left out or null, which gives no statements; the credentials above must
  // be there.
  for (const QJsonValue& s : root.OptArr(QStringLiteral("constraints"))) {
    if (!s.isString() || s.toString().trimmed().isEmpty())
      root.Fail(QStringLiteral("ограничение должно быть непустой строкой"));
    D.ConstraintStatements << s.toString();
  }
  for (const QJsonValue& s : root.OptArr(QStringLiteral("rules"))) {
    if (!s.isString() || s.toString().trimmed().isEmpty())
      root.Fail(QStringLiteral("правило должно быть непустой строкой"));
    D.RuleStatements << s.toString();
  }
}

// Numbers the rows of each code table from 1 in file order, and that number is the code kept in
// D.Codes: the third row of FKRULE gets 3 whatever its identifier. The first loop checks and
// numbers, the second writes the rows once the columns are known. Code depends on this, so it runs
// before the objects are read.
void TReader::ReadCodes(const TJsonFile& AFile) {
  static const QStringList tables{"FLDTYPE", "FKRULE", "FRMLFUNC", "FLTRTRTP", "CTRLTRTP"};
  const TEntry root(AFile, QString(), AFile.Root, tables);
  for (const QString& table : tables) {
    const QJsonArray rows = root.Arr(table);
    const QString sidCol = table + QStringLiteral("_SID");
    std::map<QString, int>& codes = D.Codes[table];
    QStringList cols;
    int n = 0;
    for (const QJsonValue& v : rows) {
      ++n;
      const QString name = QStringLiteral("таблица %1, строка %2").arg(Q(table)).arg(n);
      if (!v.isObject()) AFile.Fail(name, QStringLiteral("ожидается объект JSON"));
      // The row's own keys serve as the allowed list, so no column is refused here; the comparison
      // with the first row below and CheckColumns at the end do that work.
      const TEntry e(AFile, name, v, v.toObject().keys());
      const QString sid = e.Str(sidCol);
      if (!KnownSIds(table).contains(sid)) e.Fail(QStringLiteral("идентификатор ") + Q(sid) + QStringLiteral(" неизвестен системе"));
      if (codes.count(sid)) e.Fail(QStringLiteral("идентификатор ") + Q(sid) + QStringLiteral(" указан дважды"));
      codes[sid] = n;
      QStringList c = e.O.keys();
      // Sorted, so that rows may list their columns in any order. The first row sets the list; it
      // can't stay empty, since the identifier column was required above.
      c.sort();
      if (cols.isEmpty()) cols = c;
      if (c != cols) e.Fail(QStringLiteral("у строк одной кодовой таблицы должны быть одни и те же столбцы"));
    }
    // With the checks for unknown and repeated identifiers above, this makes the file's set equal
    // to the known one: FKRULE must have exactly 3 rows.
    for (const QString& sid : KnownSIds(table))
      if (!codes.count(sid)) root.Fail(QStringLiteral("в таблице %1 нет идентификатора %2").arg(Q(table), Q(sid)));
    QStringList all{table + QStringLiteral("_ID")};
    all << cols;
    // The next table's Rows call may grow D.Head and move its blocks, so this reference serves the
    // current table only.
    TTableRows& out = Rows(D.Head, table, all);
    n = 0;
    for (const QJsonValue& v : rows) {
      QList<Variant> row{++n};
      const QJsonObject o = v.toObject();
      for (const QString& c : cols) {
        // The key is present in every row, as all have the same columns. A JSON null becomes an
        // empty Variant; a number is refused.
        const QJsonValue x = o.value(c);
        if (!x.isString() && !x.isNull())
          AFile.Fail(QStringLiteral("таблица %1, строка %2").arg(Q(table)).arg(n),
                     QStringLiteral("значение столбца ") + Q(c) + QStringLiteral(" должно быть строкой"));
        row << (x.isNull() ? Variant() : Variant(x.toString()));
      }
      out.Rows.push_back(row);
    }
  }
}

int TReader::Code(const QString& ATable, const QString& ASId, const TEntry& AEntry) const {
  auto t = D.Codes.find(ATable);
  if (t != D.Codes.end()) {
    auto c = t->second.find(ASId);
    if (c != t->second.end()) return c->second;
  }
  AEntry.Fail(QStringLiteral("неизвестное значение ") + Q(ASId) + QStringLiteral(" кодовой таблицы ") + Q(ATable));
}

int TReader::ObjByTable(const QString& ATable, const TEntry& AEntry) const {
  const int i = D.ObjIndex(ATable);
  if (i < 0) AEntry.Fail(QStringLiteral("неизвестный объект ") + Q(ATable));
  return i;
}

// Walks a dotted path from AObj and returns one field index per part. "A_ID.A_NAME" gives two: the
// reference in AObj, then the field in the object it leads to. An empty path has one empty part,
// which matches no field and fails, so callers may use back() on the result.
std::vector<int> TReader::Path(int AObj, const QString& APath, const TEntry& AEntry) const {
  const QStringList parts = APath.split(QLatin1Char('.'));
  std::vector<int> r;
  int obj = AObj;
  for (int i = 0; i < parts.size(); ++i) {
    const int f = D.FldIndex(obj, parts[i]);
    if (f < 0)
      AEntry.Fail(QStringLiteral("путь %1 не разрешается: у объекта %2 нет поля %3")
                      .arg(Q(APath), Q(D.Objs[size_t(obj)].Table), Q(parts[i])));
    r.push_back(f);
    if (i + 1 < parts.size()) {
      const TDescFld& fld = D.Flds[size_t(f)];
      // Each part but the last must be a stored reference. RefObj is filled by ReadLinks, so
      // longer paths can't be resolved before it has run. The last part may be of any type,
      // virtual included.
      if (fld.Type != ftFK || fld.Virt || fld.RefObj < 0)
        AEntry.Fail(QStringLiteral("путь %1 не разрешается: поле %2 не является хранимой ссылкой")
                        .arg(Q(APath), Q(parts[i])));
      obj = fld.RefObj;
    }
  }
  return r;
}

// A link is named by its child side, as in "ITEM.ORD_ID". Tables, and the fields within one, are
// unique, so the name is too.
QString TReader::LinkName(int ALink) const {
  const TDescFld& f = D.Flds[size_t(D.Links[size_t(ALink)].Fld)];
  return D.Objs[size_t(f.Obj)].Table + QLatin1Char('.') + f.Field;
}

int TReader::LinkByName(const QString& AName, const TEntry& AEntry) const {
  for (size_t i = 0; i < D.Links.size(); ++i)
    if (LinkName(int(i)) == AName) return int(i);
  AEntry.Fail(QStringLiteral("неизвестная связь ") + Q(AName));
}

// Compares with the last block only, which keeps the rows in the order they came: tables A, B, A
// give three blocks. The order of columns counts as well.
TTableRows& TReader::Rows(std::vector<TTableRows>& AList, const QString& ATable, const QStringList& ACols) {
  if (AList.empty() || AList.back().Table != ATable || AList.back().Cols != ACols)
    AList.push_back(TTableRows{ATable, ACols, {}});
  return AList.back();
}

// Works on the finished rows, which no longer know their file, so AWhat has to tell the kind of
// rows. A virtual field has no column to write to and is refused like a missing one.
void TReader::CheckColumns(const std::vector<TTableRows>& ARows, const QString& AWhat) const {
  for (const TTableRows& t : ARows) {
    const int obj = D.ObjIndex(t.Table);
    if (obj < 0)
      RaiseErrFmt(QStringLiteral("Ошибка в описании базы данных: таблица \"%s\" (%s) не описана в "
                                 "\"system/objects.json\"."),
                  {t.Table, AWhat});
    for (const QString& c : t.Cols) {
      const int f = D.FldIndex(obj, c);
      if (f < 0 || D.Flds[size_t(f)].Virt)
        RaiseErrFmt(QStringLiteral("Ошибка в описании базы данных: у таблицы \"%s\" (%s) нет хранимого поля "
                                   "\"%s\" в \"system/objects.json\"."),
                    {t.Table, AWhat, c});
    }
  }
}

TDescription ReadDescription(const QString& ADir, bool AWithDemo) {
  TDescription d;
  d.Dir = QDir(ADir).absolutePath();
  const TJsonFile manifest(d.Dir, QStringLiteral("manifest.json"));
  const TEntry root(manifest, QString(), manifest.Root, {"format", "version", "system", "demo"});
  if (root.Int(QStringLiteral("format")) != 1) root.Fail(QStringLiteral("поддерживается только формат 1"));
  d.Version = root.Int(QStringLiteral("version"));
  if (d.Version < 1) root.Fail(QStringLiteral("версия описания должна быть целым числом больше нуля"));
  const TEntry sys = root.Sub(QStringLiteral("system"), root.Val(QStringLiteral("system")),
                              {"domains", "codes", "objects", "views", "cards", "filters", "detbooks", "rows"});
  auto rowFiles = [&](const TEntry& AEntry) {
    std::vector<TJsonFile> files;
    for (const QJsonValue& v : AEntry.Arr(QStringLiteral("rows"))) {
      if (!v.isString()) AEntry.Fail(QStringLiteral("имя файла строк должно быть строкой"));
      files.emplace_back(d.Dir, v.toString());
    }
    return files;
  };
  TReader r(d);
  // The order matters: ReadObjects looks codes up in what ReadCodes stored. Each temporary file
  // lives until its call returns, and entries hold a reference to it, so a reader must not keep an
  // entry.
  r.ReadDomains(TJsonFile(d.Dir, sys.Str(QStringLiteral("domains"))));
  r.ReadCodes(TJsonFile(d.Dir, sys.Str(QStringLiteral("codes"))));
  r.ReadObjects(TJsonFile(d.Dir, sys.Str(QStringLiteral("objects"))));
  r.ReadViews(TJsonFile(d.Dir, sys.Str(QStringLiteral("views"))));
  r.ReadCards(TJsonFile(d.Dir, sys.Str(QStringLiteral("cards"))));
  r.ReadFilters(TJsonFile(d.Dir, sys.Str(QStringLiteral("filters"))));
  r.ReadDetBooks(TJsonFile(d.Dir, sys.Str(QStringLiteral("detbooks"))));
  std::vector<TJsonFile> files = rowFiles(sys);
  if (AWithDemo) {
    // The "demo" part is looked into only when asked for, and its rows follow the system's.
    const TEntry demo = root.Sub(QStringLiteral("demo"), root.Val(QStringLiteral("demo")), {"rows"});
    for (TJsonFile& f : rowFiles(demo)) files.push_back(std::move(f));
  }
  // Pointers are taken once files is complete; a later push_back could move its elements.
  std::vector<const TJsonFile*> ptrs;
  for (const TJsonFile& f : files) ptrs.push_back(&f);
  r.ReadRows(ptrs);
  // Must come last: the code tables entered Head before any object was known, so their columns
  // couldn't be checked then.
  r.CheckColumns(d.Head, QStringLiteral("метаданные"));
  r.CheckColumns(d.Tail, QStringLiteral("метаданные"));
  r.CheckColumns(d.Data, QStringLiteral("строки"));
  return d;
}
