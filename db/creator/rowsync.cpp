#include "rowsync.h"

#include <map>
#include <vector>

#include "errors.h"
#include "ibsql.h"
#include "sqlident.h"

namespace {

struct TSpec {
  const char* Table;
  const char* Key;    // natural key columns, "A|B": A when it has a value, else B
  const char* Owner;  // owned rows: the owner's column (compared as a whole per owner)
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

// Tables that hold a business's or a person's rows: never filled from the
// reference, even when new (the upgrade leaves them empty).
bool Skipped(const QString& ATable) {
  return ATable == QLatin1String("DBINFO") || ATable == QLatin1String("USRCRED");
}

struct TRows {
  QStringList Cols;
  std::vector<QList<Variant>> Rows;
  int Col(const QString& AName) const { return int(Cols.indexOf(AName)); }
};

bool Same(const Variant& A, const Variant& B) {
  if (A.IsNull() || B.IsNull()) return A.IsNull() == B.IsNull();
  return A.AsString() == B.AsString();
}

class TSync {
 public:
  TSync(TIBDatabase* ARef, TIBTransaction* ARefTr, const TCatalog& ACat, TIBDatabase* ATgt, TIBTransaction* ATgtTr,
        const std::set<QString>& ANewTables, const std::set<QString>& ANewCols)
      : Ref(ARef), RefTr(ARefTr), Cat(ACat), Tgt(ATgt), TgtTr(ATgtTr), NewTables(ANewTables), NewCols(ANewCols) {
    for (const TCatConstraint& k : Cat.Constraints) {
      if (k.Kind == QLatin1String("FOREIGN KEY") && k.Cols.size() == 1) Links[k.Table][k.Cols[0]] = k.RefTable;
      if (k.Kind == QLatin1String("PRIMARY KEY") && k.Cols.size() == 1) KeyOf[k.Table] = k.Cols[0];
    }
  }

  TRowSyncResult Run() {
    std::set<QString> done;
    for (const TSpec& s : Specs) {
      const QString table = QLatin1String(s.Table);
      if (!Cat.Table(table)) continue;
      done.insert(table);
      Order << table;
      if (NewTables.count(table)) CopyAll(table);
      else if (s.Owner) SyncOwned(table, QLatin1String(s.Owner));
      else SyncKeyed(table, QString::fromLatin1(s.Key).split(QLatin1Char(',')));
    }
    // Tables the description added: their system rows, whole.
    for (const TCatTable& t : Cat.Tables) {
      if (t.View || done.count(t.Name) || !NewTables.count(t.Name) || Skipped(t.Name)) continue;
      Order << t.Name;
      CopyAll(t.Name);
    }
    ApplyDeferred();
    return R;
  }

 private:
  TRows Load(TIBDatabase* ADb, TIBTransaction* ATr, const QString& ATable) {
    const TCatTable* t = Cat.Table(ATable);
    TRows rows;
    for (const TCatColumn& c : t->Cols)
      if (c.Computed.isEmpty()) rows.Cols << c.Name;
    for (const QString& n : rows.Cols) CheckSqlIdentifier(n, QStringLiteral("SyncRows"));
    CheckSqlIdentifier(ATable, QStringLiteral("SyncRows"));
    TIBSQL q(ADb, ATr);
    QString order = KeyOf.count(ATable) ? QStringLiteral(" order by ") + KeyOf[ATable] : QString();
    q.SetText(QStringLiteral("select %1 from %2%3").arg(rows.Cols.join(QStringLiteral(", ")), ATable, order));
    q.ForEachRow([&] {
      QList<Variant> r;
      for (int i = 0; i < q.FieldCount(); ++i) r << q.Field(i);
      rows.Rows.push_back(r);
    });
    return rows;
  }

  QString Key(const QString& ATable) const {
    auto it = KeyOf.find(ATable);
    return it == KeyOf.end() ? QString() : it->second;
  }

  // The value of a reference row's column as the target knows it: a link
  // to a row the upgrade maps goes to that row's target id.
  Variant Remap(const QString& ATable, const QString& ACol, const Variant& AValue, bool* ADeferred = nullptr) {
    if (AValue.IsNull()) return AValue;
    auto lt = Links.find(ATable);
    if (lt == Links.end()) return AValue;
    auto lc = lt->second.find(ACol);
    if (lc == lt->second.end()) return AValue;
    const QString parent = lc->second;
    if (!Order.contains(parent)) return AValue;  // a table the upgrade does not map: ids as they are
    auto m = Map[parent].find(AValue.AsInt64());
    if (m != Map[parent].end()) return Variant(m->second);
    if (ADeferred && (parent == ATable || Order.indexOf(parent) >= Order.indexOf(ATable))) {
      *ADeferred = true;
      return Variant();
    }
    RaiseErrFmt(QStringLiteral("Обновление базы данных: строка %s.%s ссылается на строку %s, которой нет."),
                {ATable, ACol, parent});
  }

  QString Label(const QString& ATable, const TRows& ARows, const QList<Variant>& ARow, bool ARef) {
    const QString key = Key(ATable);
    QStringList parts;
    for (const char* n : {"OBJ_ID", "FLD_ID", "DEP_ID", "TBL_ID", "OBJ_TABLE", "FLD_FIELD", "TBL_SID", "TBL_CAPT",
                          "CARD_SID", "CARD_CAPT", "FLTR_SID", "DETBOOK_SID", "DETBOOK_CAPT"}) {
      const int i = ARows.Col(QLatin1String(n));
      const QString col = QLatin1String(n);
      if (i < 0 || ARow[i].IsNull() || col == key) continue;
      if (col.endsWith(QLatin1String("_ID"))) {
        const QString parent = Links[ATable][col];
        const qint64 id = ARef ? Remap(ATable, col, ARow[i]).AsInt64() : ARow[i].AsInt64();
        const QString l = Labels[parent][id];
        if (!l.isEmpty()) parts << l;
      } else {
        parts << ARow[i].AsString();
      }
    }
    return parts.isEmpty() ? QStringLiteral("#%1").arg(ARow[0].AsString()) : parts.join(QLatin1Char('.'));
  }

  QString NaturalKey(const QString& ATable, const TRows& ARows, const QList<Variant>& ARow, const QStringList& AKey,
                     bool ARef) {
    QStringList parts;
    for (const QString& k : AKey) {
      const QStringList alts = k.split(QLatin1Char('|'));
      Variant v;
      for (const QString& a : alts) {
        const int i = ARows.Col(a);
        if (i < 0) continue;
        v = ARef ? Remap(ATable, a, ARow[i]) : ARow[i];
        if (!v.IsNull() && !v.AsString().isEmpty()) break;
      }
      parts << (v.IsNull() ? QStringLiteral("\x01") : v.AsString().toUpper());
    }
    return parts.join(QLatin1Char('\x02'));
  }

  // Inserts a reference row into the target; a table that existed gives it
  // a new id from its sequence.
  qint64 Insert(const QString& ATable, const TRows& ARows, const QList<Variant>& ARow) {
    const QString key = Key(ATable);
    const int keyCol = key.isEmpty() ? -1 : ARows.Col(key);
    qint64 id = keyCol >= 0 ? ARow[keyCol].AsInt64() : 0;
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
        if (deferred) Deferred.push_back({ATable, ARows.Cols[i], id, ARow[i]});
      }
      q.ParamByName(QStringLiteral("P%1").arg(i)) = v;
    }
    q.ExecQuery();
    q.Close();
    ++R.Rows;
    if (keyCol >= 0) {
      Map[ATable][ARow[keyCol].AsInt64()] = id;
      Inserted[ATable].insert(ARow[keyCol].AsInt64());
    }
    return id;
  }

  void Update(const QString& ATable, qint64 AId, const QString& ACol, const Variant& AValue) {
    TIBSQL q(Tgt, TgtTr);
    q.SetText(QStringLiteral("update %1 set %2 = :V where %3 = :K").arg(ATable, ACol, Key(ATable)));
    q.ParamByName(QStringLiteral("V")) = AValue;
    q.ParamByName(QStringLiteral("K")) = AId;
    q.ExecQuery();
    q.Close();
  }

  void CopyAll(const QString& ATable) {
    const TRows ref = Load(Ref, RefTr, ATable);
    for (const QList<Variant>& r : ref.Rows) {
      const qint64 id = Insert(ATable, ref, r);
      Labels[ATable][id] = Label(ATable, ref, r, true);
    }
    if (!ref.Rows.empty()) R.Added << QStringLiteral("Строки таблицы %1: %2").arg(ATable).arg(ref.Rows.size());
    // The sequence of a new table continues after its rows.
    const QString key = Key(ATable);
    if (!key.isEmpty() && Cat.Sequences.contains(key) && !ref.Rows.empty()) {
      qint64 max = 0;
      const int k = ref.Col(key);
      for (const QList<Variant>& r : ref.Rows) max = std::max(max, r[k].AsInt64());
      TIBSQL g(Tgt, TgtTr);
      g.SetText(QStringLiteral("select gen_id(%1, %2 - gen_id(%1, 0)) from RDB$DATABASE").arg(key).arg(max));
      g.ExecQuery();
      g.Close();
    }
  }

  // Differences of a matched pair: columns the upgrade just added take the
  // reference's value; others are the administrator's and are reported.
  QStringList Reconcile(const QString& ATable, const TRows& ARef, const QList<Variant>& ARefRow, const TRows& ATgt,
                        const QList<Variant>& ATgtRow, qint64 ATgtId, bool AApply) {
    QStringList changed;
    const QString key = Key(ATable);
    for (int i = 0; i < ARef.Cols.size(); ++i) {
      const QString col = ARef.Cols[i];
      if (col == key) continue;
      const int j = ATgt.Col(col);
      if (j < 0) continue;
      bool deferred = false;
      const Variant v = Remap(ATable, col, ARefRow[i], &deferred);
      if (NewCols.count(ATable + QLatin1Char('.') + col)) {
        if (!AApply) continue;
        if (deferred) Deferred.push_back({ATable, col, ATgtId, ARefRow[i]});
        else if (!Same(v, ATgtRow[j])) Update(ATable, ATgtId, col, v);
        continue;
      }
      if (deferred) {
        // Compared once every row is mapped.
        DeferredCompare.push_back({ATable, col, ATgtId, ARefRow[i], ATgtRow[j]});
        continue;
      }
      if (!Same(v, ATgtRow[j])) changed << col;
    }
    return changed;
  }

  void SyncKeyed(const QString& ATable, const QStringList& AKey) {
    const TRows ref = Load(Ref, RefTr, ATable), tgt = Load(Tgt, TgtTr, ATable);
    std::map<QString, int> byKey;
    for (int i = 0; i < int(tgt.Rows.size()); ++i) {
      byKey.emplace(NaturalKey(ATable, tgt, tgt.Rows[i], AKey, false), i);
      Labels[ATable][tgt.Rows[i][0].AsInt64()] = Label(ATable, tgt, tgt.Rows[i], false);
    }
    for (const QList<Variant>& r : ref.Rows) {
      auto it = byKey.find(NaturalKey(ATable, ref, r, AKey, true));
      if (it == byKey.end()) {
        const qint64 id = Insert(ATable, ref, r);
        Labels[ATable][id] = Label(ATable, ref, r, true);
        R.Added << QStringLiteral("%1 %2").arg(ATable, Labels[ATable][id]);
        continue;
      }
      const QList<Variant>& t = tgt.Rows[size_t(it->second)];
      const qint64 tid = t[0].AsInt64();
      Map[ATable][r[0].AsInt64()] = tid;
      const QStringList changed = Reconcile(ATable, ref, r, tgt, t, tid, true);
      if (!changed.isEmpty())
        R.Changed << QStringLiteral("%1 %2 (%3)").arg(ATable, Labels[ATable][tid], changed.join(QStringLiteral(", ")));
    }
  }

  // Rows owned by another (the nodes of a view, card, filter or formula,
  // the items of a template, the links of a detail book): a new owner gets
  // all of the reference's; an existing one keeps its own, and when they
  // differ from the reference's, that is reported.
  void SyncOwned(const QString& ATable, const QString& AOwnerCol) {
    const TRows ref = Load(Ref, RefTr, ATable), tgt = Load(Tgt, TgtTr, ATable);
    const int ro = ref.Col(AOwnerCol), to = tgt.Col(AOwnerCol);
    const QString owner = Links[ATable][AOwnerCol];
    std::map<qint64, std::vector<const QList<Variant>*>> refBy, tgtBy;
    for (const QList<Variant>& r : ref.Rows) refBy[r[ro].AsInt64()].push_back(&r);
    for (const QList<Variant>& t : tgt.Rows) tgtBy[t[to].AsInt64()].push_back(&t);
    int added = 0;
    for (const auto& [refOwner, rows] : refBy) {
      auto m = Map[owner].find(refOwner);
      if (m == Map[owner].end()) continue;  // an owner the administrator changed: left as it is
      if (Inserted[owner].count(refOwner)) {
        for (const QList<Variant>* r : rows) Insert(ATable, ref, *r);
        added += int(rows.size());
        continue;
      }
      const auto& mine = tgtBy[m->second];
      bool same = mine.size() == rows.size();
      for (size_t i = 0; same && i < rows.size(); ++i)
        same = Reconcile(ATable, ref, *rows[i], tgt, *mine[i], (*mine[i])[0].AsInt64(), false).isEmpty();
      if (!same) {
        R.Changed << QStringLiteral("%1 %2 (%3)").arg(owner, Labels[owner][m->second], ATable);
        continue;
      }
      for (size_t i = 0; i < rows.size(); ++i) {
        const qint64 tid = (*mine[i])[0].AsInt64();
        Map[ATable][(*rows[i])[0].AsInt64()] = tid;
        Reconcile(ATable, ref, *rows[i], tgt, *mine[i], tid, true);
      }
    }
    if (added > 0) R.Added << QStringLiteral("Строки таблицы %1: %2").arg(ATable).arg(added);
  }

  void ApplyDeferred() {
    for (const TDeferred& d : Deferred) Update(d.Table, d.TargetId, d.Col, Remap(d.Table, d.Col, d.RefValue));
    for (const TDeferredCompare& d : DeferredCompare)
      if (!Same(Remap(d.Table, d.Col, d.RefValue), d.TargetValue))
        R.Changed << QStringLiteral("%1 %2 (%3)").arg(d.Table, Labels[d.Table][d.TargetId], d.Col);
    if (!Inserted[QStringLiteral("FLD")].empty()) {
      for (const auto& [id, label] : Labels[QStringLiteral("FLD")])
        for (qint64 refId : Inserted[QStringLiteral("FLD")])
          if (Map[QStringLiteral("FLD")][refId] == id) R.InsertedFields.insert(label);
    }
  }

  struct TDeferred {
    QString Table, Col;
    qint64 TargetId;
    Variant RefValue;
  };
  struct TDeferredCompare {
    QString Table, Col;
    qint64 TargetId;
    Variant RefValue, TargetValue;
  };

  TIBDatabase* Ref;
  TIBTransaction* RefTr;
  const TCatalog& Cat;
  TIBDatabase* Tgt;
  TIBTransaction* TgtTr;
  const std::set<QString>& NewTables;
  const std::set<QString>& NewCols;
  std::map<QString, std::map<QString, QString>> Links;  // table → column → referenced table
  std::map<QString, QString> KeyOf;
  QStringList Order;
  std::map<QString, std::map<qint64, qint64>> Map;
  std::map<QString, std::set<qint64>> Inserted;
  std::map<QString, std::map<qint64, QString>> Labels;  // table → target id → readable name
  std::vector<TDeferred> Deferred;
  std::vector<TDeferredCompare> DeferredCompare;
  TRowSyncResult R;
};

}  // namespace

TRowSyncResult SyncRows(TIBDatabase* ARef, TIBTransaction* ARefTr, const TCatalog& ARefCat, TIBDatabase* ATarget,
                        TIBTransaction* ATargetTr, const std::set<QString>& ANewTables,
                        const std::set<QString>& ANewColumns) {
  return TSync(ARef, ARefTr, ARefCat, ATarget, ATargetTr, ANewTables, ANewColumns).Run();
}
