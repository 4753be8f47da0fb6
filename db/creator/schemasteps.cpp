/*
 * Turns the description into DDL, partly through TDB's operations and partly as statements run
 * directly by Exec. Fields, objects and links refer to each other by index: a sum field names its
 * link in AgrLink, the link's Fld is the child's referring field, and that field's Obj is the
 * child table. The order of calls matters: CreateTables leaves the sum columns out, CreateTriggers
 * adds them, and only then can RecomputeSums fill them. AdvanceGenerators needs the largest keys,
 * so it comes after the rows are written.
 */
#include "schemasteps.h"

#include "credentials.h"
#include "dbinfo.h"
#include "errors.h"
#include "format.h"
#include "histddl.h"
#include "ibsql.h"
#include "sqlident.h"
#include "tdb.h"

namespace {

void Exec(TDB& ADB, const QString& AText) {
  TIBSQL* q = ADB.IBSQLCStatement();
  q->SetText(AText);
  q->ExecQuery();
  q->Close();
}

}  // namespace

void CreateDomains(TDB& ADB, const TDescription& ADesc) {
  for (const TDescDomain& d : ADesc.Domains) {
    CheckSqlIdentifier(d.Name, QStringLiteral("CreateDomains"));
    QString text = Format(QStringLiteral("create domain %s as %s"), {d.Name, d.Type});
    if (!d.Check.isEmpty()) text += Format(QStringLiteral(" check (%s)"), {d.Check});
    Exec(ADB, text);
  }
}

void CreateTables(TDB& ADB, const TDescription& ADesc) {
  for (const TDescObj& o : ADesc.Objs) {
    const TDescFld& key = ADesc.Flds[size_t(o.KeyFld())];
    // CreateTable makes the key column along with the table, which is why the loop below skips
    // ftPK.
    ADB.CreateTable(o.Table, key.Field);
    for (int fi : o.Flds) {
      const TDescFld& f = ADesc.Flds[size_t(fi)];
      // Sum columns wait for CreateTriggers, since they name a child table that this loop may not
      // have reached yet.
      if (f.Type == ftPK || f.Virt || f.AgrLink >= 0) continue;
      // A field with its own SQL type bypasses CreateField; type X with NotNull set gives "alter
      // table T add F X not null", and Def0 is not used.
      if (!f.SqlType.isEmpty()) {
        CheckSqlIdentifier(f.Field, QStringLiteral("CreateTables"));
        Exec(ADB, Format(QStringLiteral("alter table %s add %s %s%s"),
                         {o.Table, f.Field, f.SqlType, f.NotNull ? QStringLiteral(" not null") : QString()}));
        continue;
      }
      ADB.CreateField(o.Table, f.Field, f.NotNull, f.Def0, f.Type, f.Size, QString(), QString(), QString(), QString());
    }
  }
  // The credential store is the program's own, the same in every database.
  for (const QString& s : CredentialTableDDL()) Exec(ADB, s);
  for (const QString& s : DbInfoTableDDL()) Exec(ADB, s);
  for (const QString& s : ADesc.CredentialStatements) Exec(ADB, s);
  // Constraints come last because they may name any of the tables made above.
  for (const QString& s : ADesc.ConstraintStatements) Exec(ADB, s);
}

void CreateTriggers(TDB& ADB, const TDescription& ADesc) {
  for (const TDescFld& f : ADesc.Flds) {
    if (f.AgrLink < 0) continue;
    const TDescObj& parent = ADesc.Objs[size_t(f.Obj)];
    const TDescLink& link = ADesc.Links[size_t(f.AgrLink)];
    const TDescFld& childFld = ADesc.Flds[size_t(link.Fld)];
    const TDescObj& child = ADesc.Objs[size_t(childFld.Obj)];
    // The last four arguments, empty for the plain columns in CreateTables, tell CreateField what
    // to sum: child table, summed field, parent key and the child's link field.
    ADB.CreateField(parent.Table, f.Field, f.NotNull, f.Def0, f.Type, f.Size, child.Table,
                    ADesc.Flds[size_t(f.AgrFld)].Field, ADesc.KeyOf(f.Obj).Field, childFld.Field);
  }
  for (const TDescLink& l : ADesc.Links) {
    if (!l.DelTr) continue;
    const TDescFld& childFld = ADesc.Flds[size_t(l.Fld)];
    ADB.CreateFKTrigger(ADesc.Objs[size_t(l.ParentObj)].Table, ADesc.Objs[size_t(childFld.Obj)].Table,
                        ADesc.KeyOf(l.ParentObj).Field, childFld.Field);
  }
}

void CreateForeignKeys(TDB& ADB, const TDescription& ADesc) {
  for (const TDescLink& l : ADesc.Links) {
    const TDescFld& childFld = ADesc.Flds[size_t(l.Fld)];
    // The child table comes first here, whereas CreateFKTrigger takes the parent first.
    ADB.CreateFK(ADesc.Objs[size_t(childFld.Obj)].Table, ADesc.Objs[size_t(l.ParentObj)].Table, childFld.Field,
                 ADesc.KeyOf(l.ParentObj).Field, l.Rule);
  }
}

// For a parent P with key K and a child C whose F points to it, sets P.S to the sum of C.A over
// the rows with C.F = P.K. The "where exists" leaves parents without children untouched; without
// it their sum would become null, as SQL's sum over no rows is.
QString RecomputeSumSQL(const TDescription& ADesc, const TDescFld& AFld) {
  const TDescLink& link = ADesc.Links[size_t(AFld.AgrLink)];
  const TDescFld& childFld = ADesc.Flds[size_t(link.Fld)];
  const QString P = ADesc.Objs[size_t(AFld.Obj)].Table, S = AFld.Field, K = ADesc.KeyOf(AFld.Obj).Field,
                C = ADesc.Objs[size_t(childFld.Obj)].Table, A = ADesc.Flds[size_t(AFld.AgrFld)].Field, F = childFld.Field;
  for (const QString& n : {P, S, K, C, A, F}) CheckSqlIdentifier(n, QStringLiteral("RecomputeSums"));
  return Format(QStringLiteral("update %s T1 set T1.%s = (select sum(T2.%s) from %s T2 where T2.%s = T1.%s) "
                               "where exists (select * from %s T2 where T2.%s = T1.%s)"),
                {P, S, A, C, F, K, C, F, K});
}

void RecomputeSums(TDB& ADB, const TDescription& ADesc) {
  for (const TDescFld& f : ADesc.Flds)
    if (f.AgrLink >= 0) Exec(ADB, RecomputeSumSQL(ADesc, f));
}

void AdvanceGenerators(TDB& ADB, const TDescription& ADesc, const std::map<QString, int>& AMaxKey) {
  for (const TDescObj& o : ADesc.Objs) {
    auto it = AMaxKey.find(o.Table);
    // A table without written rows, or with no key above 0, leaves its sequence as it is.
    if (it == AMaxKey.end() || it->second <= 0) continue;
    const QString seq = ADesc.Flds[size_t(o.KeyFld())].Field;
    CheckSqlIdentifier(seq, QStringLiteral("AdvanceGenerators"));
    // gen_id adds to the current value rather than setting it: a new sequence at 0 with largest
    // key 57 moves to 57, so the next key is 58. Running this twice would move it to 114.
    Exec(ADB, Format(QStringLiteral("select gen_id(%s, %d) from RDB$DATABASE"), {seq, it->second}));
  }
}

void CreateRules(TDB& ADB, const TDescription& ADesc) {
  for (const QString& s : ADesc.RuleStatements) Exec(ADB, s);
}

void CreateHistTriggers(TDB& ADB, const TDescription& ADesc) {
  for (size_t oi = 0; oi < ADesc.Objs.size(); ++oi) {
    const TDescObj& o = ADesc.Objs[oi];
    if (!o.Hist) continue;
    std::vector<THistColumn> cols;
    for (int fi : o.Flds) {
      const TDescFld& f = ADesc.Flds[size_t(fi)];
      // The key is passed separately below; formulas and virtual fields stay out of the history.
      if (f.Type == ftPK || f.Type == ftFormula || f.Virt) continue;
      // The last member marks sum columns for the trigger builder.
      cols.push_back({f.Field, f.Type, f.AgrLink >= 0});
    }
    CreateHistTrigger(ADB, o.Table, ADesc.KeyOf(int(oi)).Field, cols);
  }
}
