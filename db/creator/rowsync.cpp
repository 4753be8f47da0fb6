/*
 * Brings the system rows of a target database in line with a reference database. Ids differ
 * between the two, so rows are matched by natural keys, and each part, a row or all rows of one
 * owner, gets a SHA-1 fingerprint. Comparing the reference's, the target's and the previously
 * saved fingerprint decides whether a part is kept, replaced or reported as changed. Tables are
 * handled in the order of Specs while a map from reference ids to target ids grows; links to rows
 * not mapped yet are set at the end. Transactions are the caller's: nothing here commits.
 */
#include "rowsync.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <vector>

#include "errors.h"
#include "ibsql.h"
#include "sqlident.h"

namespace {

// Each entry has either Key or Owner. With Key every row is a part of its own; with Owner all rows
// of one owner together are a part, since single rows have nothing stable to be recognised by.
struct TSpec {
  const char* Table;
  const char* Key;    // natural key columns, "A|B": A when it has a value, else B
  const char* Owner;  // owned rows: the owner's column (one part per owner)
};

// The order matters: a row's links point to tables before it (the
// aggregate links of FLD, to DEP and to FLD itself, are set afterwards).
const TSpec Specs[] = {
    {"FLDTYPE", "FLDTYPE_SID", nullptr},
    {"FKRULE", "FKRULE_SID", nullptr},
    {"FRMLFUNC", "FRMLFUNC_SID", nullptr},
    {"FLTRTRTP", "FLTRTRTP_SID", nullptr},
    {"CTRLTRTP", "CTRLTRTP_SID", nullptr},
    {"OBJ", "OBJ_TABLE", nullptr},
    {"FLD", "OBJ_ID,FLD_FIELD", nullptr},
    {"DEP", "FLD_ID", nullptr},
    {"FRMLTREE", nullptr, "FLD_ID"},
    {"FRMLTRPT", nullptr, "FRMLTREE_ID"},
    {"OBJVALUE", nullptr, "OBJ_ID"},
    {"OBJVALPT", nullptr, "OBJVALUE_ID"},
    {"TBL", "OBJ_ID,DEP_ID,TBL_SID|TBL_CAPT,TBL_DEV", nullptr},
    {"TBLTREE", nullptr, "TBL_ID"},
    {"CARD", "OBJ_ID,CARD_SID|CARD_CAPT,CARD_DEV", nullptr},
    {"CTRLTREE", nullptr, "CARD_ID"},
    {"FLTR", "TBL_ID,DEP_ID,OBJ_ID,FLTR_SID,FLTR_DEV", nullptr},
    {"FLTRTREE", nullptr, "FLTR_ID"},
    {"FLTRTRPT", nullptr, "FLTRTREE_ID"},
    {"DETBOOK", "OBJ_ID,DETBOOK_SID|DETBOOK_CAPT,DETBOOK_DEV", nullptr},
    {"DETDEP", nullptr, "DETBOOK_ID"},
};

// Joins the pieces of a natural key and the columns in Canon. It is part of the saved part names
// and hashes, so another character would make the saved ones stop matching.
const QChar Sep(QLatin1Char('|'));

// Tables of a person's or the program's own rows: never filled from the
// reference, even when new.
bool Skipped(const QString& ATable) {
  return ATable == QLatin1String("DBINFO") || ATable == QLatin1String("USRCRED");
}

// The cells of each row stand in the order of Cols. Col gives -1 for a name that is not there.
struct TRows {
  QStringList Cols;
  std::vector<QList<Variant>> Rows;
  int Col(const QString& AName) const { return int(Cols.indexOf(AName)); }
};

// Null equals only null, not an empty string. Other values are compared as text, so a number 5 and
// a string "5" are the same.
bool Same(const Variant& A, const Variant& B) {
  if (A.IsNull() || B.IsNull()) return A.IsNull() == B.IsNull();
  return A.AsString() == B.AsString();
}

// For reports: "CUST|CUST_NAME" becomes "CUST.CUST_NAME". Empty pieces are dropped, so different
// keys may look alike and the result must not be used for lookups.
QString Pretty(const QString& AKey) {
  QStringList parts = AKey.split(Sep);
  parts.removeAll(QString());
  return parts.join(QLatin1Char('.'));
}

// Links and keys of the tables, from the catalogue.
struct TLinks {
  // Only constraints on a single column are taken. A link or key of several columns is left out,
  // and ParentOf or Key then answers with an empty string.
  explicit TLinks(const TCatalog& ACat) : Cat(ACat) {
    for (const TCatConstraint& k : ACat.Constraints) {
      if (k.Kind == QLatin1String("FOREIGN KEY") && k.Cols.size() == 1) Parent[k.Table][k.Cols[0]] = k.RefTable;
      if (k.Kind == QLatin1String("PRIMARY KEY") && k.Cols.size() == 1) KeyOf[k.Table] = k.Cols[0];
    }
  }
  // An empty result means that the column is not a link, and its value is then handled as plain
  // data.
  QString ParentOf(const QString& ATable, const QString& ACol) const {
    auto t = Parent.find(ATable);
    if (t == Parent.end()) return QString();
    auto c = t->second.find(ACol);
    return c == t->second.end() ? QString() : c->second;
  }
  QString Key(const QString& ATable) const {
    auto it = KeyOf.find(ATable);
    return it == KeyOf.end() ? QString() : it->second;
  }
  const TCatalog& Cat;
  std::map<QString, std::map<QString, QString>> Parent;
  std::map<QString, QString> KeyOf;
};

// Reads a table, of either database, by the columns in ACat. The table must be in the catalogue,
// as t is used unchecked, and the database read must already have all its columns.
TRows Load(TIBDatabase* ADb, TIBTransaction* ATr, const TCatalog& ACat, const TLinks& ALinks, const QString& ATable) {
  const TCatTable* t = ACat.Table(ATable);
  TRows rows;
  // Computed columns cannot be written, and Insert uses this same list for its statement.
  for (const TCatColumn& c : t->Cols)
    if (c.Computed.isEmpty()) rows.Cols << c.Name;
  for (const QString& n : rows.Cols) CheckSqlIdentifier(n, QStringLiteral("SyncRows"));
  CheckSqlIdentifier(ATable, QStringLiteral("SyncRows"));
  // Ordering by the key makes the order of rows repeatable; the positions in owned keys and the
  // hash of an owner's rows depend on it.
  const QString key = ALinks.Key(ATable);
  TIBSQL q(ADb, ATr);
  q.SetText(QStringLiteral("select %1 from %2%3")
                .arg(rows.Cols.join(QStringLiteral(", ")), ATable, key.isEmpty() ? QString() : QStringLiteral(" order by ") + key));
  q.ForEachRow([&] {
    QList<Variant> r;
    for (int i = 0; i < q.FieldCount(); ++i) r << q.Field(i);
    rows.Rows.push_back(r);
  });
  return rows;
}

// The system parts of one database: every row's natural key (whatever its
// id) and every part's fingerprint.
class TPartWalker {
 public:
  TPartWalker(TIBDatabase* ADb, TIBTransaction* ATr, const TCatalog& ACat, const std::set<QString>& AExcluded)
      : Db(ADb), Tr(ATr), Cat(ACat), L(ACat), Excluded(AExcluded) {}

  // Takes two passes: the first names all rows, the second hashes them. Canon writes links as
  // keys, and FLD links to DEP, which comes later in Specs, so no table can be hashed until all
  // have their keys. The first column of each row is taken to be its id.
  void Walk() {
    for (const TSpec& s : Specs) {
      const QString table = QLatin1String(s.Table);
      if (!Cat.Table(table)) continue;
      Order << table;
      Rows[table] = Load(Db, Tr, Cat, L, table);
      const TRows& rows = Rows[table];
      if (s.Owner) {
        const int o = rows.Col(QLatin1String(s.Owner));
        const QString parent = L.ParentOf(table, QLatin1String(s.Owner));
        std::map<qint64, int> index;
        for (const QList<Variant>& r : rows.Rows) {
          const qint64 owner = r[o].AsInt64();
          // An owned row is named by its owner and its place in id order. The first formula node
          // of field "CUST|NAME" is "CUST|NAME/0", the next "CUST|NAME/1", and a row owned by the
          // first is "CUST|NAME/0/0". The owner's table must therefore come earlier in Specs.
          Keys[table][r[0].AsInt64()] = Keys[parent][owner] + QLatin1Char('/') + QString::number(index[owner]++);
        }
      } else {
        const QStringList key = QString::fromLatin1(s.Key).split(QLatin1Char(','));
        for (const QList<Variant>& r : rows.Rows) Keys[table][r[0].AsInt64()] = NaturalKey(table, rows, r, key);
      }
    }
    for (const TSpec& s : Specs) {
      const QString table = QLatin1String(s.Table);
      if (!Cat.Table(table)) continue;
      const TRows& rows = Rows[table];
      if (s.Owner) {
        const int o = rows.Col(QLatin1String(s.Owner));
        const QString parent = L.ParentOf(table, QLatin1String(s.Owner));
        std::map<qint64, QString> text;
        // All rows of the owner run into one text, so an added, removed or moved row changes the
        // hash. An owner without rows gets no entry in Hashes.
        for (const QList<Variant>& r : rows.Rows) text[r[o].AsInt64()] += Canon(table, rows, r) + QLatin1Char('\n');
        for (const auto& [owner, t] : text) Hashes[PartOf(table, parent, owner)] = Sha(t);
      } else {
        for (const QList<Variant>& r : rows.Rows)
          Hashes[table + QLatin1Char(' ') + Keys[table][r[0].AsInt64()]] = Sha(Canon(table, rows, r));
      }
    }
  }

  // Gives a name such as "FRMLTREE@FLD CUST|NAME", while a keyed row's part is "FLD CUST|NAME".
  // The names are saved along with the hashes, so a new form would cut off all saved ones.
  QString PartOf(const QString& ATable, const QString& AParent, qint64 AOwner) {
    return ATable + QLatin1Char('@') + AParent + QLatin1Char(' ') + Keys[AParent][AOwner];
  }
  // An unknown part yields an empty string, so two absent parts compare as equal.
  QString Hash(const QString& APart) const {
    auto it = Hashes.find(APart);
    return it == Hashes.end() ? QString() : it->second;
  }

  std::map<QString, TRows> Rows;
  // Table → row id → natural key. The ids are those of the walked database, so they mean nothing
  // in the other walker.
  std::map<QString, std::map<qint64, QString>> Keys;
  TPartHashes Hashes;
  QStringList Order;

 private:
  static QString Sha(const QString& AText) {
    return QString::fromLatin1(QCryptographicHash::hash(AText.toUtf8(), QCryptographicHash::Sha1).toHex());
  }
  // A link as the natural key of the row it points to.
  QString Value(const QString& ATable, const QString& ACol, const Variant& AValue) {
    // A control character stands for null, which keeps it apart from an empty string in the hashed
    // text.
    if (AValue.IsNull()) return QStringLiteral("\x01");
    const QString parent = L.ParentOf(ATable, ACol);
    // Makes the hash independent of ids: the same link gives the same text in both databases. A
    // link to a table without entries in Keys still counts by its raw id.
    if (!parent.isEmpty() && Keys.count(parent)) return QLatin1Char('@') + Keys[parent][AValue.AsInt64()];
    return AValue.AsString();
  }
  // For TBL, a row of object CUST with no DEP_ID, an empty TBL_SID, caption "List" and TBL_DEV 0
  // gets "CUST||LIST|0". The empty piece stays, so that values cannot slide into another column's
  // place.
  QString NaturalKey(const QString& ATable, const TRows& ARows, const QList<Variant>& ARow, const QStringList& AKey) {
    QStringList parts;
    for (const QString& k : AKey) {
      QString v;
      for (const QString& a : k.split(QLatin1Char('|'))) {
        const int i = ARows.Col(a);
        // A column that is missing, null or empty passes the turn to the next alternative after
        // "|"; if none has a value, the piece is empty.
        if (i < 0 || ARow[i].IsNull() || ARow[i].AsString().isEmpty()) continue;
        const QString parent = L.ParentOf(ATable, a);
        // Upper case makes the match ignore letter case. A link takes the parent's finished key,
        // so the parent must already have been walked.
        v = parent.isEmpty() ? ARow[i].AsString().toUpper() : Keys[parent][ARow[i].AsInt64()];
        break;
      }
      parts << v;
    }
    return parts.join(Sep);
  }
  // Writes a row as "COLUMN=value" pieces in catalogue order. The row's own id is left out because
  // it differs between databases, and excluded columns because a hash saved before they existed
  // could not contain them.
  QString Canon(const QString& ATable, const TRows& ARows, const QList<Variant>& ARow) {
    QStringList parts;
    const QString key = L.Key(ATable);
    for (int i = 0; i < ARows.Cols.size(); ++i) {
      const QString& c = ARows.Cols[i];
      if (c == key || Excluded.count(ATable + QLatin1Char('.') + c)) continue;
      parts << c + QLatin1Char('=') + Value(ATable, c, ARow[i]);
    }
    return parts.join(Sep);
  }

  TIBDatabase* Db;
  TIBTransaction* Tr;
  const TCatalog& Cat;
  TLinks L;
  // Held by reference, like Cat: the caller's set and catalogue must outlive the walker.
  const std::set<QString>& Excluded;
};

// Copies in one direction, from reference to target, for a single Run. Both walkers use the same
// catalogue and the same excluded columns; otherwise their hashes could not be compared.
class TSync {
 public:
  TSync(TIBDatabase* ARef, TIBTransaction* ARefTr, const TCatalog& ACat, TIBDatabase* ATgt, TIBTransaction* ATgtTr,
        const std::set<QString>& ANewTables, const std::set<QString>& ANewCols, const TPartHashes& AKept)
      : RefDb(ARef), RefTr(ARefTr), Tgt(ATgt), TgtTr(ATgtTr), Cat(ACat), L(ACat), NewTables(ANewTables), NewCols(ANewCols), Kept(AKept),
        RefW(ARef, ARefTr, ACat, ANewCols), TgtW(ATgt, ATgtTr, ACat, ANewCols) {}

  TRowSyncResult Run() {
    // Both walks come before the first write, so TgtW keeps describing the target as it was found,
    // whatever is inserted or deleted later.
    RefW.Walk();
    TgtW.Walk();
    std::set<QString> done;
    for (const TSpec& s : Specs) {
      const QString table = QLatin1String(s.Table);
      if (!Cat.Table(table)) continue;
      done.insert(table);
      // A table that is new to the target cannot hold changes of its own, so it is copied without
      // comparing parts.
      if (NewTables.count(table)) CopyAll(table, RefW.Rows[table]);
      else if (s.Owner) SyncOwned(table, QLatin1String(s.Owner));
      else SyncKeyed(table);
    }
    // Tables the description added: their system rows, whole.
    for (const TCatTable& t : Cat.Tables) {
      // Concerns tables outside Specs, and only when new; one that the target already had is left
      // alone.
      if (t.View || done.count(t.Name) || !NewTables.count(t.Name) || Skipped(t.Name)) continue;
      Extra << t.Name;
      // A table outside the metadata has no ids to map: its rows as they are.
      CopyAll(t.Name, Load(RefDb, RefTr, Cat, L, t.Name));
    }
    // By now all tables have filled Map. Remap gets no flag here, so a link that still has no
    // counterpart raises an error and does not stay null unnoticed.
    for (const TDeferred& d : Deferred) Update(d.Table, d.TargetId, d.Col, Remap(d.Table, d.Col, d.RefValue));
    for (qint64 refId : Inserted[QStringLiteral("FLD")]) R.InsertedFields.insert(Pretty(RefW.Keys[QStringLiteral("FLD")][refId]));
    return R;
  }

 private:
  // Tells whether Map is kept for this table, that is, whether links to it must be translated.
  bool Mapped(const QString& ATable) const {
    for (const TSpec& s : Specs)
      if (ATable == QLatin1String(s.Table)) return Cat.Table(ATable) != nullptr;
    return false;
  }

  // A reference row's link as the target knows it.
  Variant Remap(const QString& ATable, const QString& ACol, const Variant& AValue, bool* ADeferred = nullptr) {
    if (AValue.IsNull()) return AValue;
    const QString parent = L.ParentOf(ATable, ACol);
    // Plain values, and links to tables for which no map is kept, pass unchanged; such a link
    // relies on the same id in both databases.
    if (parent.isEmpty() || !Mapped(parent)) return AValue;
    // If reference row 12 was matched to target row 40, a link to 12 becomes 40.
    auto m = Map[parent].find(AValue.AsInt64());
    if (m != Map[parent].end()) return Variant(m->second);
    // With a flag the caller promises to set the link later and gets null for now, which an
    // inserted row then holds until the end of Run. Without one a missing row is an error.
    if (ADeferred) {
      *ADeferred = true;
      return Variant();
    }
    RaiseErrFmt(QStringLiteral("Обновление базы данных: строка таблицы %s (%s) ссылается на строку %s, которой нет."),
                {ATable, ACol, parent});
  }

  // Adds a reference row to the target and returns its id there, or 0 when the table has no
  // single-column key. Such a row is not entered in Map.
  qint64 Insert(const QString& ATable, const TRows& ARows, const QList<Variant>& ARow) {
    const QString key = L.Key(ATable);
    const int keyCol = key.isEmpty() ? -1 : ARows.Col(key);
    qint64 id = keyCol >= 0 ? ARow[keyCol].AsInt64() : 0;
    // A new table keeps the reference's ids. In an existing one they may be taken, so the next
    // value of the sequence, which bears the name of the key column, is used.
    if (keyCol >= 0 && !NewTables.count(ATable)) {
      TIBSQL g(Tgt, TgtTr);
      g.SetText(QStringLiteral("select gen_id(%1, 1) from RDB$DATABASE").arg(key));
      g.ExecQuery();
      id = g.Field(0).AsInt64();
      g.Close();
    }
    QStringList marks;
    for (int i = 0; i < ARows.Cols.size(); ++i) marks << QStringLiteral(":P%1").arg(i);
    TIBSQL q(Tgt, TgtTr);
    q.SetText(QStringLiteral("insert into %1 (%2)\nvalues (%3)")
                  .arg(ATable, ARows.Cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    for (int i = 0; i < ARows.Cols.size(); ++i) {
      Variant v;
      if (i == keyCol) {
        v = Variant(id);
      } else {
        bool deferred = false;
        v = Remap(ATable, ARows.Cols[i], ARow[i], &deferred);
        // Remembers the new row's id and the reference's link value; Run translates the value once
        // all rows are known.
        if (deferred) Deferred.push_back({ATable, ARows.Cols[i], id, ARow[i]});
      }
      q.ParamByName(QStringLiteral("P%1").arg(i)) = v;
    }
    q.ExecQuery();
    q.Close();
    ++R.Rows;
    if (keyCol >= 0) {
      // Both are indexed by the reference id, not the new one: Map serves later links, and
      // Inserted tells SyncOwned which owners are new.
      Map[ATable][ARow[keyCol].AsInt64()] = id;
      Inserted[ATable].insert(ARow[keyCol].AsInt64());
    }
    return id;
  }

  // Writes one column of one row. The table needs a single-column primary key, since the condition
  // is built from it.
  void Update(const QString& ATable, qint64 AId, const QString& ACol, const Variant& AValue) {
    TIBSQL q(Tgt, TgtTr);
    q.SetText(QStringLiteral("update %1 set %2 = :V where %3 = :K").arg(ATable, ACol, L.Key(ATable)));
    q.ParamByName(QStringLiteral("V")) = AValue;
    q.ParamByName(QStringLiteral("K")) = AId;
    q.ExecQuery();
    q.Close();
  }

  // Insert keeps the ids for tables in NewTables, so a key found in the target can be compared
  // directly with the reference's.
  void CopyAll(const QString& ATable, const TRows& ARef) {
    // A run that finishes an interrupted one finds the rows it committed.
    const QString key = L.Key(ATable);
    const int k = key.isEmpty() ? -1 : ARef.Col(key);
    std::set<qint64> there;
    if (k >= 0) {
      TIBSQL q(Tgt, TgtTr);
      q.SetText(QStringLiteral("select %1 from %2").arg(key, ATable));
      q.ExecQuery();
      for (; !q.Eof(); q.Next()) there.insert(q.Field(0).AsInt64());
      q.Close();
    }
    for (const QList<Variant>& r : ARef.Rows)
      if (k < 0 || !there.count(r[k].AsInt64())) Insert(ATable, ARef, r);
    if (!ARef.Rows.empty()) R.Added << QStringLiteral("Строки таблицы %1: %2").arg(ATable).arg(ARef.Rows.size());
    // The sequence of a new table continues after its rows.
    if (!key.isEmpty() && Cat.Sequences.contains(key) && !ARef.Rows.empty()) {
      qint64 max = 0;
      for (const QList<Variant>& r : ARef.Rows) max = std::max(max, r[k].AsInt64());
      TIBSQL g(Tgt, TgtTr);
      // gen_id adds its second argument, so the step is the difference to the highest id: a
      // sequence at 0 with rows up to 20 is moved by 20, and the next row gets 21.
      g.SetText(QStringLiteral("select gen_id(%1, %2 - gen_id(%1, 0)) from RDB$DATABASE").arg(key).arg(max));
      g.ExecQuery();
      g.Close();
    }
  }

  // Sets the target row's columns to the reference's: the new columns
  // always, the others too when AAll.
  void Reconcile(const QString& ATable, const TRows& ARef, const QList<Variant>& ARefRow, const TRows& ATgt,
                 const QList<Variant>& ATgtRow, qint64 ATgtId, bool AAll) {
    const QString key = L.Key(ATable);
    for (int i = 0; i < ARef.Cols.size(); ++i) {
      const QString col = ARef.Cols[i];
      const int j = ATgt.Col(col);
      // Ids stay the target's own.
      if (col == key || j < 0) continue;
      // New columns are outside the hashes and are therefore filled whatever the comparison of the
      // part said.
      if (!AAll && !NewCols.count(ATable + QLatin1Char('.') + col)) continue;
      bool deferred = false;
      const Variant v = Remap(ATable, col, ARefRow[i], &deferred);
      // A link that cannot be mapped yet keeps its old value in the row until the deferred updates
      // run; otherwise only a differing value is written.
      if (deferred) Deferred.push_back({ATable, col, ATgtId, ARefRow[i]});
      else if (!Same(v, ATgtRow[j])) Update(ATable, ATgtId, col, v);
    }
  }

  // Whether the target's part may take the reference's: it is as the last
  // creation or upgrade left it.
  bool Untouched(const QString& APart) const {
    auto k = Kept.find(APart);
    // A part with no saved hash counts as touched, so without saved hashes existing rows that
    // differ are kept. The target's hash leaves out the new columns, which matches hashes saved
    // before these were added.
    return k != Kept.end() && k->second == TgtW.Hash(APart);
  }

  // Decides row by row from three hashes. If saved and target are both "a" and the reference is
  // "b", only the reference moved on and the row is replaced; if the target is "c", it was changed
  // locally, is kept and reported. Target rows that the reference lacks are not deleted.
  void SyncKeyed(const QString& ATable) {
    const TRows& ref = RefW.Rows[ATable];
    const TRows& tgt = TgtW.Rows[ATable];
    std::map<QString, int> byKey;
    // When several target rows share a key, emplace keeps the one with the lowest id.
    for (int i = 0; i < int(tgt.Rows.size()); ++i) byKey.emplace(TgtW.Keys[ATable][tgt.Rows[i][0].AsInt64()], i);
    for (const QList<Variant>& r : ref.Rows) {
      const QString key = RefW.Keys[ATable][r[0].AsInt64()];
      auto it = byKey.find(key);
      if (it == byKey.end()) {
        Insert(ATable, ref, r);
        R.Added << QStringLiteral("%1 %2").arg(ATable, Pretty(key));
        continue;
      }
      const QList<Variant>& t = tgt.Rows[size_t(it->second)];
      const qint64 tid = t[0].AsInt64();
      // Set before Reconcile and in all three cases, so that a row linking to itself and the
      // tables that follow can find their target, even if the row is kept as changed.
      Map[ATable][r[0].AsInt64()] = tid;
      const QString part = ATable + QLatin1Char(' ') + key;
      // Equal hashes do not cover the new columns, so these still have to be filled.
      if (RefW.Hash(part) == TgtW.Hash(part)) {
        Reconcile(ATable, ref, r, tgt, t, tid, false);
      } else if (Untouched(part)) {
        Reconcile(ATable, ref, r, tgt, t, tid, true);
        R.Replaced << QStringLiteral("%1 %2").arg(ATable, Pretty(key));
      } else {
        Reconcile(ATable, ref, r, tgt, t, tid, false);
        R.Changed << QStringLiteral("%1 %2").arg(ATable, Pretty(key));
        // The part's name in the same form as the keys of AKept, unlike the readable text in
        // Changed.
        R.ChangedParts << part;
      }
    }
  }

  // The rows of an owner: a new owner gets all of the reference's; an
  // existing one keeps its own when they are the reference's or the
  // administrator changed them, and takes the reference's otherwise.
  void SyncOwned(const QString& ATable, const QString& AOwnerCol) {
    const TRows& ref = RefW.Rows[ATable];
    const TRows& tgt = TgtW.Rows[ATable];
    // Assumes both sides have the owner column; the results are used as indexes without a check
    // for -1.
    const int ro = ref.Col(AOwnerCol), to = tgt.Col(AOwnerCol);
    const QString owner = L.ParentOf(ATable, AOwnerCol);
    // The pointers lead into the walkers' rows, which do not change after Walk.
    std::map<qint64, std::vector<const QList<Variant>*>> refBy, tgtBy;
    for (const QList<Variant>& r : ref.Rows) refBy[r[ro].AsInt64()].push_back(&r);
    for (const QList<Variant>& t : tgt.Rows) tgtBy[t[to].AsInt64()].push_back(&t);
    int added = 0;
    // Goes through the owners that have rows in the reference; target rows of other owners are not
    // touched.
    for (const auto& [refOwner, rows] : refBy) {
      // Rows of a part kept as changed get no entry in Map. When they own rows in turn, as
      // FRMLTREE rows own those of FRMLTRPT, those are skipped here too.
      auto m = Map[owner].find(refOwner);
      if (m == Map[owner].end()) continue;  // an owner left as the administrator made it
      // Also true for owners just deleted and inserted again as part of a replaced set: their rows
      // carry new ids, so what they own is inserted anew.
      if (Inserted[owner].count(refOwner)) {
        for (const QList<Variant>* r : rows) Insert(ATable, ref, *r);
        added += int(rows.size());
        continue;
      }
      const QString part = RefW.PartOf(ATable, owner, refOwner);
      const auto& mine = tgtBy[m->second];
      // Equal hashes mean the same rows in the same order, so they can be paired by position; the
      // size check keeps mine[i] within range.
      if (RefW.Hash(part) == TgtW.Hash(part) && mine.size() == rows.size()) {
        for (size_t i = 0; i < rows.size(); ++i) {
          const qint64 tid = (*mine[i])[0].AsInt64();
          Map[ATable][(*rows[i])[0].AsInt64()] = tid;
          Reconcile(ATable, ref, *rows[i], tgt, *mine[i], tid, false);
        }
      } else if (Untouched(part) || (mine.empty() && !Kept.count(part))) {
        // Rows of differing sets cannot be paired, so the set is exchanged whole. An empty set
        // with no saved hash is new to the target and is filled; an empty set with a saved hash
        // was emptied since then and goes to the last branch as a change.
        TIBSQL q(Tgt, TgtTr);
        q.SetText(QStringLiteral("delete from %1 where %2 = :O").arg(ATable, AOwnerCol));
        q.ParamByName(QStringLiteral("O")) = m->second;
        q.ExecQuery();
        q.Close();
        for (const QList<Variant>* r : rows) Insert(ATable, ref, *r);
        R.Replaced << QStringLiteral("%1 %2 (%3)").arg(owner, Pretty(RefW.Keys[owner][refOwner]), ATable);
      } else {
        R.Changed << QStringLiteral("%1 %2 (%3)").arg(owner, Pretty(RefW.Keys[owner][refOwner]), ATable);
        R.ChangedParts << part;
      }
    }
    // Only rows of new owners are counted here; replaced sets are reported one by one above.
    if (added > 0) R.Added << QStringLiteral("Строки таблицы %1: %2").arg(ATable).arg(added);
  }

  // TargetId is the row in the target, but RefValue is still the id from the reference, so it has
  // to pass through Remap before it is written.
  struct TDeferred {
    QString Table, Col;
    qint64 TargetId;
    Variant RefValue;
  };

  TIBDatabase* RefDb;
  TIBTransaction* RefTr;
  TIBDatabase* Tgt;
  TIBTransaction* TgtTr;
  const TCatalog& Cat;
  TLinks L;
  // This and the next two are references to the caller's objects, which must live until Run
  // returns.
  const std::set<QString>& NewTables;
  const std::set<QString>& NewCols;
  const TPartHashes& Kept;
  TPartWalker RefW, TgtW;
  QStringList Extra;
  // Table → reference id → target id, for rows both matched and inserted.
  std::map<QString, std::map<qint64, qint64>> Map;
  // Table → reference ids of the rows this run inserted.
  std::map<QString, std::set<qint64>> Inserted;
  std::vector<TDeferred> Deferred;
  TRowSyncResult R;
};

}  // namespace

// AExcludedColumns holds "TABLE.COLUMN" names. Hashes are comparable only when made with the same
// exclusions and the same set of columns.
TPartHashes HashSystemParts(TIBDatabase* ADb, TIBTransaction* ATr, const TCatalog& ACat,
                            const std::set<QString>& AExcludedColumns) {
  TPartWalker w(ADb, ATr, ACat, AExcludedColumns);
  w.Walk();
  return w.Hashes;
}

TPartHashes ReadPartHashes(TIBDatabase* ADb, TIBTransaction* ATr) {
  TPartHashes r;
  TIBSQL q(ADb, ATr);
  // A database may lack DBINFO, and selecting from it would then fail; the result is an empty map,
  // the same as when no hashes are stored.
  q.SetText(QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'DBINFO'"));
  q.ExecQuery();
  const bool has = q.Field(0).AsInteger() > 0;
  q.Close();
  if (!has) return r;
  q.SetText(QStringLiteral("select DBINFO_NAME, DBINFO_VALUE from DBINFO where DBINFO_NAME starting with 'PART:'"));
  // mid(5) cuts off the five characters of "PART:", leaving the name as PartOf and SyncKeyed build
  // it.
  q.ForEachRow([&] { r[q.Field(0).AsString().mid(5)] = q.Field(1).AsString(); });
  return r;
}

void WritePartHashes(TIBDatabase* ADb, TIBTransaction* ATr, const TPartHashes& AHashes) {
  TIBSQL q(ADb, ATr);
  // The stored set is replaced as a whole, so parts that no longer exist leave no old hash behind.
  // Other DBINFO rows lack the prefix and stay.
  q.SetText(QStringLiteral("delete from DBINFO where DBINFO_NAME starting with 'PART:'"));
  q.ExecQuery();
  q.Close();
  q.SetText(QStringLiteral("insert into DBINFO (DBINFO_NAME, DBINFO_VALUE) values (:N, :V)"));
  for (const auto& [part, hash] : AHashes) {
    q.ParamByName(QStringLiteral("N")) = QStringLiteral("PART:") + part;
    q.ParamByName(QStringLiteral("V")) = hash;
    q.ExecQuery();
  }
  q.Close();
}

// A file that cannot be opened raises an error, while content that is not a JSON object gives an
// empty map.
TPartHashes ReadPartHashesFile(const QString& AFile) {
  QFile f(AFile);
  if (!f.open(QIODevice::ReadOnly)) RaiseErrFmt(QStringLiteral("Не удалось прочитать файл \"%s\"."), {AFile});
  TPartHashes r;
  const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
  for (auto it = o.begin(); it != o.end(); ++it) r[it.key()] = it.value().toString();
  return r;
}

// Writes the form that ReadPartHashesFile reads: one object, part name to hash. QJsonObject sorts
// its keys, so equal maps give equal text.
QByteArray PartHashesJson(const TPartHashes& AHashes) {
  QJsonObject o;
  for (const auto& [part, hash] : AHashes) o.insert(part, hash);
  return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// ARefCat is used for reading both databases, so the new tables and columns must already exist in
// the target. AKept should hold the hashes saved after the target's last creation or upgrade; the
// caller commits and saves new ones.
TRowSyncResult SyncRows(TIBDatabase* ARef, TIBTransaction* ARefTr, const TCatalog& ARefCat, TIBDatabase* ATarget,
                        TIBTransaction* ATargetTr, const std::set<QString>& ANewTables,
                        const std::set<QString>& ANewColumns, const TPartHashes& AKept) {
  return TSync(ARef, ARefTr, ARefCat, ATarget, ATargetTr, ANewTables, ANewColumns, AKept).Run();
}
