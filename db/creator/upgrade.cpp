/*
 * Turns the difference between a database and its description into a plan of statements and runs
 * that plan in three commits. TUpgrader::Run reads the description, checks the version, makes the
 * backup if asked, opens the reference database and calls Compare. The plan's Schema runs before
 * the row sync and its Keys after it, while NewTables and NewColumns tell the sync what has just
 * been made. Those two sets are also stored in the database comment, so that a resumed run can
 * merge them back. SchemaDifferences uses the same Compare but executes nothing.
 */
#include "upgrade.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <set>

#include "catalog.h"
#include "creator.h"
#include "dbbackup.h"
#include "dbinfo.h"
#include "description.h"
#include "errors.h"
#include "ibsql.h"
#include "rowsync.h"
#include "schemasteps.h"
#include "tdb.h"
#include "upgradesteps.h"

namespace {

// Schema and Keys hold statements to execute; Added, Replaced and Changed hold report lines only.
// An item in Changed has no statement, which is how the target's own version stays in place.
struct TPlan {
  QStringList Schema;  // first commit
  QStringList Keys;    // last commit: foreign keys, which check the rows
  QStringList Added;
  QStringList Replaced;
  QStringList Changed;
  std::set<QString> NewTables;
  // Entries have the form TABLE.COLUMN. The dot is what tells them from table names when Run reads
  // a saved list back.
  std::set<QString> NewColumns;
};

// Returns the first match or nullptr. The pointer refers into AList, so it is valid only while
// that vector is neither changed nor destroyed.
template <class T, class K>
const T* FindBy(const std::vector<T>& AList, K&& AKey) {
  for (const T& x : AList)
    if (AKey(x)) return &x;
  return nullptr;
}

// What the reference has and the target lacks, as statements in the order
// the engine accepts them.
TPlan Compare(const TCatalog& ARef, const TCatalog& ATgt) {
  TPlan p;
  // No statement is planned for a routine, so a missing one stops the comparison here, before
  // anything has been executed.
  for (const QString& r : ARef.Routines)
    if (!ATgt.Routines.contains(r))
      RaiseErrFmt(QStringLiteral("Описание базы данных содержит %s, которую обновление добавить не умеет."), {r});
  // Domains come before tables because column definitions may name them. One that differs after
  // normalization is reported, not altered.
  for (const TCatDomain& d : ARef.Domains) {
    const TCatDomain* t = FindBy(ATgt.Domains, [&](const TCatDomain& x) { return x.Name == d.Name; });
    if (!t) {
      p.Schema << d.Statement();
      p.Added << QStringLiteral("Домен %1").arg(d.Name);
    } else if (NormalizedSql(t->Statement()) != NormalizedSql(d.Statement())) {
      p.Changed << QStringLiteral("Домен %1").arg(d.Name);
    }
  }
  for (const auto& [name, message] : ARef.Exceptions) {
    auto t = ATgt.Exceptions.find(name);
    if (t == ATgt.Exceptions.end()) {
      p.Schema << ExceptionStatement(name, message);
      p.Added << QStringLiteral("Исключение %1").arg(name);
    } else if (t->second != message) {
      p.Changed << QStringLiteral("Исключение %1").arg(name);
    }
  }
  // Only presence is compared for sequences; nothing about an existing one is reported or changed.
  for (const QString& s : ARef.Sequences)
    if (!ATgt.Sequences.contains(s)) {
      p.Schema << QStringLiteral("create sequence %1").arg(s);
      p.Added << QStringLiteral("Генератор %1").arg(s);
    }
  for (const TCatTable& t : ARef.Tables) {
    // Views share this list with tables but wait for the last loop, since their select may read
    // tables and columns added on the way.
    if (t.View) continue;
    const TCatTable* mine = ATgt.Table(t.Name);
    if (!mine) {
      QStringList cols;
      for (const TCatColumn& c : t.Cols) cols << c.Name + QLatin1Char(' ') + c.Definition();
      p.Schema << QStringLiteral("create table %1 (%2)").arg(t.Name, cols.join(QStringLiteral(",\n  ")));
      p.Added << QStringLiteral("Таблица %1").arg(t.Name);
      // The create statement already carries the columns, so they are not entered in NewColumns,
      // and the column loop below would have no target table to look in.
      p.NewTables.insert(t.Name);
      continue;
    }
    for (const TCatColumn& c : t.Cols) {
      // A column NOTE missing from CLIENT gives "alter table CLIENT add NOTE ..." and the entry
      // CLIENT.NOTE in NewColumns.
      const TCatColumn* m = mine->Col(c.Name);
      if (!m) {
        p.Schema << QStringLiteral("alter table %1 add %2 %3").arg(t.Name, c.Name, c.Definition());
        p.Added << QStringLiteral("Столбец %1.%2").arg(t.Name, c.Name);
        p.NewColumns.insert(t.Name + QLatin1Char('.') + c.Name);
      } else if (NormalizedSql(m->Definition()) != NormalizedSql(c.Definition())) {
        // The definition shown is the target's, the one that stays in force.
        p.Changed << QStringLiteral("Столбец %1.%2 (%3)").arg(t.Name, c.Name, m->Definition());
      }
    }
  }
  for (const TCatConstraint& k : ARef.Constraints) {
    // A constraint with an automatic name is matched by signature alone; its name is not taken as
    // evidence of a conflict.
    const TCatConstraint* byName =
        k.AutoName() ? nullptr : FindBy(ATgt.Constraints, [&](const TCatConstraint& x) { return x.Name == k.Name; });
    const TCatConstraint* bySig =
        FindBy(ATgt.Constraints, [&](const TCatConstraint& x) { return x.Signature() == k.Signature(); });
    // An equal signature settles it even under another name, so the same rule is not added twice.
    if (bySig) continue;
    if (byName) {
      // Keys and checks come from the description (the configurator makes
      // a link's key once and never changes it): the description's wins.
      if (k.Kind == QLatin1String("FOREIGN KEY") || k.Kind == QLatin1String("CHECK")) {
        // The drop must come directly before the new statement, which reuses the name. Both go to
        // Keys, so a replaced check, unlike a new one, is also applied after the row sync.
        p.Keys << QStringLiteral("alter table %1 drop constraint %2").arg(k.Table, k.Name) << k.Statement();
        p.Replaced << QStringLiteral("Ограничение %1 таблицы %2").arg(k.Name, k.Table);
      } else {
        p.Changed << QStringLiteral("Ограничение %1 таблицы %2").arg(k.Name, k.Table);
      }
      continue;
    }
    (k.Kind == QLatin1String("FOREIGN KEY") ? p.Keys : p.Schema) << k.Statement();
    // Without a name of its own the constraint is reported by kind, "FOREIGN KEY" as "foreign
    // key".
    p.Added << QStringLiteral("Ограничение %1 таблицы %2").arg(k.AutoName() ? k.Kind.toLower() : k.Name, k.Table);
  }
  for (const TCatIndex& i : ARef.Indexes) {
    // The signature is tried first, so an equal index under another name counts as present. A name
    // taken by a different index would make the create fail, so that case is only reported.
    if (FindBy(ATgt.Indexes, [&](const TCatIndex& x) { return x.Signature() == i.Signature(); })) continue;
    if (FindBy(ATgt.Indexes, [&](const TCatIndex& x) { return x.Name == i.Name; })) {
      p.Changed << QStringLiteral("Индекс %1").arg(i.Name);
      continue;
    }
    p.Schema << i.Statement();
    p.Added << QStringLiteral("Индекс %1").arg(i.Name);
  }
  for (const TCatTrigger& t : ARef.Triggers) {
    const TCatTrigger* mine = FindBy(ATgt.Triggers, [&](const TCatTrigger& x) { return x.Name == t.Name; });
    if (!mine) {
      p.Schema << t.Statement();
      p.Added << QStringLiteral("Триггер %1").arg(t.Name);
    } else if (mine->Signature() != t.Signature()) {
      // Triggers are made from the description and the metadata, never
      // typed in the program: the description's wins.
      p.Schema << QStringLiteral("create or alter") + t.Statement().mid(int(qstrlen("create")));
      p.Replaced << QStringLiteral("Триггер %1").arg(t.Name);
    }
  }
  for (const TCatTable& t : ARef.Tables) {
    if (!t.View) continue;
    const TCatTable* mine = ATgt.Table(t.Name);
    QStringList cols;
    for (const TCatColumn& c : t.Cols) cols << c.Name;
    if (!mine) {
      p.Schema << QStringLiteral("create view %1 (%2) as\n%3").arg(t.Name, cols.join(QStringLiteral(", ")), t.ViewSource);
      p.Added << QStringLiteral("Представление %1").arg(t.Name);
    } else if (NormalizedSql(mine->ViewSource) != NormalizedSql(t.ViewSource)) {
      // Only the view's source is compared, not its column list; a view that differs is kept.
      p.Changed << QStringLiteral("Представление %1").arg(t.Name);
    }
  }
  return p;
}

// Makes an SQL string literal by doubling apostrophes: it's becomes 'it''s'. Needed because
// "comment on" takes its text as a literal, not as a parameter. The copy is there because
// replace() works in place.
QString Quote(const QString& AText) {
  QString t = AText;
  return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

class TUpgrader {
 public:
  explicit TUpgrader(const TUpgradeOptions& AOptions) : O(AOptions) {}
  TUpgradeResult Run();

 private:
  void Log(const QString& ALine) const {
    if (O.Log) O.Log(ALine);
  }
  // Connection parameters shared by the upgrade's own connection and the backup job, so both log
  // in as the same user. An empty password is left out altogether.
  QStringList Params() const {
    QStringList p{QStringLiteral("user_name=") + O.ServerUser};
    if (!O.ServerPassword.isEmpty()) p << QStringLiteral("password=") + O.ServerPassword;
    p << QStringLiteral("lc_ctype=UTF8");
    return p;
  }
  // Runs one statement without parameters inside a transaction the caller has already started; it
  // neither commits nor rolls back.
  void Exec(TIBTransaction& ATr, const QString& AText) {
    TIBSQL q(ATr.Database(), &ATr);
    q.SetText(AText);
    q.ExecQuery();
    q.Close();
  }
  // Commits if AWork returns and rolls back if it or the commit throws. An error from the rollback
  // itself is swallowed so that the caller sees the first one. The start stands outside the try
  // because a failed start leaves nothing to roll back.
  template <class F>
  void InTransaction(TIBTransaction& ATr, F&& AWork) {
    ATr.StartTransaction();
    try {
      AWork();
      ATr.Commit();
    } catch (...) {
      try {
        ATr.Rollback();
      } catch (...) {
      }
      throw;
    }
  }
  // A reference, not a copy: the caller's options must outlive the upgrader.
  const TUpgradeOptions& O;
};

TUpgradeResult TUpgrader::Run() {
  QElapsedTimer timer;
  timer.start();
  TUpgradeResult r;
  Log(QStringLiteral("Чтение описания из \"%1\" …").arg(O.DescriptionDir));
  const TDescription desc = ReadDescription(O.DescriptionDir, false);
  r.ToVersion = desc.Version;

  TIBDatabase db;
  db.DatabaseName = O.Path;
  db.Params = Params();
  try {
    db.Open();
  } catch (...) {
    RaiseErrFmt(QStringLiteral("Не удалось открыть базу данных \"%s\"."), {O.Path});
  }
  TIBTransaction tr(&db);
  // Snapshot isolation: each InTransaction sees the data as committed when it starts, including
  // what the previous phase committed. With "wait", a lock conflict waits for the other
  // transaction instead of failing at once.
  tr.Params = {QStringLiteral("write"), QStringLiteral("concurrency"), QStringLiteral("wait")};
  TDbInfo info;
  InTransaction(tr, [&] {
    TIBSQL q(&db, &tr);
    q.SetText(QStringLiteral("select RDB$DESCRIPTION from RDB$DATABASE"));
    q.ExecQuery();
    const QString mark = q.Field(0).AsString();
    q.Close();
    // A database whose creation was cut short lacks parts in ways a comparison is not meant to
    // repair, so it is refused before the backup and before any write.
    if (mark == TDB::IncompleteMark())
      RaiseErrFmt(QStringLiteral("База данных \"%s\" создана не полностью: её создание было прервано. Обновить её "
                                 "нельзя; создайте базу данных заново."),
                  {O.Path});
    info = TDbInfo::Read(&db, &tr);
  });
  r.FromVersion = info.Version;
  CheckNotNewer(info.Version, desc.Version, O.Path);
  Log(QStringLiteral("Версия базы данных: %1, версия описания: %2%3")
          .arg(info.Version)
          .arg(desc.Version)
          .arg(info.Upgrading ? QStringLiteral(" (прерванное обновление продолжается)") : QString()));

  if (O.Backup) {
    TBackupJob job;
    job.Db = TDbTarget{O.Path, Params()};
    // The version before the upgrade goes into the file name: for version 2 a default name ending
    // in ".fbk" ends in "-v2.fbk".
    job.File = DefaultBackupName(O.Path, QDateTime::currentDateTime())
                   .replace(QStringLiteral(".fbk"), QStringLiteral("-v%1.fbk").arg(info.Version));
    job.Stage = [&](const QString& s) { Log(s); };
    Log(QStringLiteral("Резервная копия перед обновлением: \"%1\" …").arg(job.File));
    const TBackupResult b = BackupDatabase(job);
    // The report is logged before the result is checked, so its lines are visible even when the
    // upgrade stops here.
    for (const QString& line : b.Report) Log(line);
    if (!b.Verified)
      RaiseErrFmt(QStringLiteral("Резервная копия \"%s\" не прошла проверку; база данных не обновлена."), {job.File});
    r.BackupFile = b.File;
  }

  Log(QStringLiteral("Эталонная база данных из описания …"));
  // Declared before the reference connection on purpose: locals are destroyed in reverse order, so
  // on an error the connection and its transaction go before the folder that holds the file is
  // removed.
  QTemporaryDir tmp;
  if (!tmp.isValid()) RaiseErr(QStringLiteral("Не удалось создать временную папку для обновления базы данных."));
  TCreateOptions co;
  co.Path = O.Reference.isEmpty() ? tmp.filePath(QStringLiteral("reference.fdb")) : O.Reference;
  co.DescriptionDir = O.DescriptionDir;
  // A reference passed in the options is used as it is; only without one is a database created, in
  // the temporary folder.
  if (O.Reference.isEmpty()) CreateTervalonDatabase(co);
  TIBDatabase ref;
  ref.DatabaseName = co.Path;
  ref.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
  ref.Open();
  TIBTransaction refTr(&ref);
  refTr.Params = {QStringLiteral("read"), QStringLiteral("concurrency")};
  // This one read snapshot serves both the catalog and the row sync, so it stays open until the
  // last phase has committed.
  refTr.StartTransaction();

  Log(QStringLiteral("Сравнение базы данных с описанием …"));
  TCatalog refCat = ReadCatalog(&ref, &refTr);
  TCatalog tgtCat;
  InTransaction(tr, [&] { tgtCat = ReadCatalog(&db, &tr); });
  TPlan plan = Compare(refCat, tgtCat);
  // After an interruption the schema may already be committed, and Compare no longer sees its
  // tables and columns as new. The names saved by the earlier run put them back, so their rows are
  // still synchronized as new.
  for (const QString& c : info.UpgradeColumns) {
    if (c.contains(QLatin1Char('.'))) plan.NewColumns.insert(c);
    else plan.NewTables.insert(c);
  }

  // 1. The schema, with the mark that tells an interrupted upgrade.
  QStringList markLines{UpgradeMark()};
  for (const QString& t : plan.NewTables) markLines << t;
  for (const QString& c : plan.NewColumns) markLines << c;
  Log(QStringLiteral("Новые объекты схемы: %1 …").arg(plan.Schema.size()));
  InTransaction(tr, [&] {
    // Written in the same transaction as the schema: either both are committed or neither is, and
    // new objects never exist without the record that they are new.
    Exec(tr, QStringLiteral("comment on database is %1").arg(Quote(markLines.join(QLatin1Char('\n')))));
    for (const QString& s : plan.Schema) Exec(tr, s);
  });

  // 2. The rows, the sums of new aggregate fields, the numbered steps and
  // the version.
  Log(QStringLiteral("Строки описания …"));
  TRowSyncResult rows;
  InTransaction(tr, [&] {
    TPartHashes kept = ReadPartHashes(&db, &tr);
    const QString v1 = O.DescriptionDir + QStringLiteral("/upgrade/parts-v%1.json").arg(info.Version);
    // A database without stored hashes falls back to the file for its old version, parts-v1.json
    // for version 1. If that is missing too, kept stays empty.
    if (kept.empty() && QFileInfo::exists(v1)) kept = ReadPartHashesFile(v1);
    rows = SyncRows(&ref, &refTr, refCat, &db, &tr, plan.NewTables, plan.NewColumns, kept);
    for (const TDescFld& f : desc.Flds) {
      if (f.AgrLink < 0) continue;
      // Built in the TABLE.COLUMN form used by both sets below. Sums are computed only for fields
      // whose row or column is new; other stored sums are not touched.
      const QString name = desc.Objs[size_t(f.Obj)].Table + QLatin1Char('.') + f.Field;
      if (rows.InsertedFields.count(name) || plan.NewColumns.count(name)) Exec(tr, RecomputeSumSQL(desc, f));
    }
    // Steps run in list order for versions above the old one up to the new one: going from 2 to 4
    // runs both steps of version 3 and then that of 4, going from 3 to 4 only the last.
    for (const TUpgradeStep& s : UpgradeSteps())
      if (s.ToVersion > info.Version && s.ToVersion <= desc.Version) {
        Log(QStringLiteral("Шаг обновления %1: %2").arg(s.ToVersion).arg(s.Caption));
        s.Run(db, tr);
      }
    // The fingerprints of the parts as they are now; a part the
    // administrator changed keeps the old one, so that it stays theirs.
    TPartHashes now = HashSystemParts(&db, &tr, refCat);
    // If no earlier hash is known for a changed part, its entry is erased; storing the present
    // hash would make the administrator's version pass for the description's.
    for (const QString& part : rows.ChangedParts) {
      auto k = kept.find(part);
      if (k != kept.end()) now[part] = k->second;
      else now.erase(part);
    }
    WritePartHashes(&db, &tr, now);
    // Committed together with the rows and steps. If only the last phase fails, the next run finds
    // the new version and does not repeat the steps.
    WriteDbInfo(&db, &tr, QLatin1String(DbInfoKey::Version), QString::number(desc.Version));
  });
  Log(QStringLiteral("Добавлено строк: %1").arg(rows.Rows));

  // 3. The foreign keys, and the mark goes.
  Log(QStringLiteral("Внешние ключи: %1 …").arg(plan.Keys.size()));
  // A key that existing rows violate rolls back this whole transaction, the removal of the mark
  // included. The next run then compares again and plans the keys that are still missing.
  InTransaction(tr, [&] {
    for (const QString& s : plan.Keys) Exec(tr, s);
    Exec(tr, QStringLiteral("comment on database is null"));
  });
  // The reference must be released before tmp goes out of scope and deletes its folder.
  refTr.Commit();
  ref.Close();
  db.Close();

  r.Added = plan.Added + rows.Added;
  r.Changed = plan.Changed + rows.Changed;
  r.Replaced = plan.Replaced + rows.Replaced;
  Log(QStringLiteral("Обновление завершено за %1 с: версия %2 → %3, добавлено %4, изменённых администратором "
                     "системных частей оставлено как есть: %5.")
          .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1)
          .arg(r.FromVersion)
          .arg(r.ToVersion)
          .arg(r.Added.size())
          .arg(r.Changed.size()));
  return r;
}

}  // namespace

TUpgradeResult UpgradeTervalonDatabase(const TUpgradeOptions& AOptions) { return TUpgrader(AOptions).Run(); }

QByteArray SystemPartsJson(const QString& APath, const QString& AUser, const QString& APassword) {
  TIBDatabase db;
  db.DatabaseName = APath;
  db.Params = {QStringLiteral("user_name=") + AUser, QStringLiteral("lc_ctype=UTF8")};
  if (!APassword.isEmpty()) db.Params << QStringLiteral("password=") + APassword;
  db.Open();
  TIBTransaction tr(&db);
  tr.Params = {QStringLiteral("read"), QStringLiteral("concurrency")};
  tr.StartTransaction();
  // Catalog and hashes are read in one snapshot, so they describe the same state of the database.
  const QByteArray json = PartHashesJson(HashSystemParts(&db, &tr, ReadCatalog(&db, &tr)));
  tr.Commit();
  return json;
}

// Plans without executing. A routine that ADatabase lacks raises an error here too instead of
// becoming a line.
QStringList SchemaDifferences(const TCatalog& AReference, const TCatalog& ADatabase) {
  const TPlan p = Compare(AReference, ADatabase);
  QStringList r = p.Added;
  for (const QString& c : p.Changed) r << QStringLiteral("Изменено: ") + c;
  return r;
}
