/*
 * Creates a complete Firebird database from a description directory and removes it again if a
 * stage fails. Run reads the description, clears what a stopped run left, creates the database,
 * has Build fill it in separately committed steps, then runs the self-check and, for a file, the
 * final rename. While building, the global DB points at the local connection and is put back on
 * both the good and the failing path. Accounts gathers the engine accounts made, so that the
 * clean-up can drop them too.
 */
#include "creator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "credentials.h"
#include "dbinfo.h"
#include "description.h"
#include "errors.h"
#include "ibsql.h"
#include "rowsync.h"
#include "rowwriter.h"
#include "catalog.h"
#include "accountsteps.h"
#include "grants.h"
#include "schemasteps.h"
#include "tdb.h"

namespace {

// Runs AWork inside DB's changing transaction: commit, or roll back and
// raise again.
template <class F>
void InTransaction(TDB& ADB, F&& AWork) {
  ADB.StartTransaction();
  try {
    AWork();
    // Inside the try on purpose: a commit that fails is rolled back as well.
    ADB.CommitTransaction();
  } catch (...) {
    // An error from the rollback is swallowed, so that the throw below passes on the original one,
    // which says what really failed.
    try {
      ADB.RollbackTransaction();
    } catch (...) {
    }
    throw;
  }
}

// Writes AMark as the comment of the database (none when empty), committed.
void SetMark(TDB& ADB, const QString& AMark) {
  InTransaction(ADB, [&] {
    TIBSQL* q = ADB.IBSQLCStatement();
    // The mark goes between the quotes as it is, so it must hold no apostrophe.
    q->SetText(AMark.isEmpty() ? QStringLiteral("comment on database is null")
                               : QStringLiteral("comment on database is '%1'").arg(AMark));
    q->ExecQuery();
    q->Close();
  });
}

// Sets the password of one described user, or refuses an unknown log-in.
void OverridePassword(TDescription& ADesc, const QString& ALogin, const QString& APassword) {
  for (const TTableRows* t : ADesc.DataOf(QStringLiteral("USR"))) {
    // Gives -1 when the table has no such column; the loop then skips all its rows.
    const int login = int(t->Cols.indexOf(QStringLiteral("USR_LOGIN")));
    for (const QList<Variant>& r : t->Rows) {
      if (login < 0 || r[login].AsString() != ALogin) continue;
      // The first column of a row is taken as the user's id.
      const int id = r[0].AsInteger();
      // A user who already has a password entry gets the new one in place. Otherwise an entry is
      // added below.
      for (TDescUser& u : ADesc.Users)
        if (u.UsrId == id) {
          u.Password = APassword;
          return;
        }
      TDescUser u{id, ALogin, APassword};
      // Goes in before the first higher id, so an ordered list stays ordered: id 3 lands between 1
      // and 4. Run takes the front of this list for the self-check.
      auto at = std::find_if(ADesc.Users.begin(), ADesc.Users.end(), [&](const TDescUser& x) { return x.UsrId > id; });
      ADesc.Users.insert(at, u);
      return;
    }
  }
  RaiseErrFmt(QStringLiteral("Пользователь с логином \"%s\" в описании базы данных не найден."), {ALogin});
}

class TCreator {
 public:
  explicit TCreator(const TCreateOptions& AOptions) : O(AOptions) {}
  void Run();

 private:
  void Log(const QString& ALine) const {
    if (O.Log) O.Log(ALine);
  }
  void Step(const QString& ACaption, const std::function<void()>& AWork);
  void Build(TDB& ADB, TDescription& ADesc);
  QStringList Params() const;
  void DropUnfinished(const QString& APath);

  // A reference, not a copy: the options must outlive this object.
  const TCreateOptions& O;
  QElapsedTimer Timer;
  QStringList Accounts;  // the engine accounts made, dropped again on a failure
};

// The same settings serve creating, dropping, cleaning up accounts and the self-check. An empty
// password is left out altogether.
QStringList TCreator::Params() const {
  QStringList p{QStringLiteral("user_name=") + O.ServerUser};
  if (!O.ServerPassword.isEmpty()) p << QStringLiteral("password=") + O.ServerPassword;
  p << QStringLiteral("lc_ctype=UTF8");
  return p;
}

// A database on a server that a stopped run left carries the unfinished
// mark: it is dropped, saying so. One without the mark is never touched
// (creating over it then fails with the engine's "file exists").
void TCreator::DropUnfinished(const QString& APath) {
  TIBDatabase old;
  old.DatabaseName = APath;
  old.Params = Params();
  try {
    // Only engine errors count as "nothing there"; any other exception goes on to the caller.
    old.Open();
  } catch (const EIBError&) {
    return;  // nothing there (or nothing reachable): creating says why
  }
  QString mark;
  try {
    TIBTransaction tr(&old);
    tr.Params << QStringLiteral("read") << QStringLiteral("read_committed") << QStringLiteral("rec_version");
    TIBSQL q(&old, &tr);
    tr.StartTransaction();
    // The comment that SetMark writes is kept in this column.
    q.SetText(QStringLiteral("select RDB$DESCRIPTION from RDB$DATABASE"));
    q.ExecQuery();
    if (!q.Eof()) mark = q.Field(0).AsString();
    q.Close();
    tr.Commit();
  } catch (...) {
    // An unreadable mark must not lead to a drop, so the connection is closed and the error passed
    // on.
    old.Close();
    throw;
  }
  // Anything but an exact match counts as a finished database and stops the run before something
  // is changed.
  if (mark != TDB::IncompleteMark()) {
    old.Close();
    RaiseErrFmt(QStringLiteral("База данных \"%s\" уже существует. Новая база данных не создана: существующая "
                               "не перезаписывается."),
                {APath});
  }
  Log(QStringLiteral("Удаляется остаток прерванного создания \"%1\" …").arg(APath));
  try {
    old.DropDatabase();
  } catch (...) {
    // A failed drop can leave the connection open, so it is closed before raising.
    if (old.Connected()) old.Close();
    RaiseErrFmt(QStringLiteral("Не удалось удалить остаток прерванного создания \"%s\" (возможно, его ещё "
                               "создаёт другой запуск): база данных не создана."),
                {APath});
  }
}

void TCreator::Step(const QString& ACaption, const std::function<void()>& AWork) {
  // Logged before the work, so the last caption in the log names the step that failed.
  Log(QStringLiteral("%1 …").arg(ACaption));
  AWork();
}

// Each step commits on its own, since later steps work with the tables and rows of earlier ones
// and Firebird puts DDL into effect at commit. The order of the steps carries meaning and should
// not be changed lightly.
void TCreator::Build(TDB& ADB, TDescription& ADesc) {
  Step(QStringLiteral("Домены"), [&] { InTransaction(ADB, [&] { CreateDomains(ADB, ADesc); }); });
  Step(QStringLiteral("Таблицы (%1)").arg(ADesc.Objs.size()), [&] { InTransaction(ADB, [&] { CreateTables(ADB, ADesc); }); });
  Step(QStringLiteral("Суммирующие поля и триггеры"), [&] { InTransaction(ADB, [&] { CreateTriggers(ADB, ADesc); }); });

  // One writer serves both the description's rows and the demo rows, so its MaxKey covers both
  // when the generators are set.
  TRowWriter writer(ADB);
  Step(QStringLiteral("Метаданные и строки описания"), [&] {
    InTransaction(ADB, [&] {
      for (const TTableRows& t : ADesc.Head) writer.InsertAll(t);
      TIBSQL* q = ADB.IBSQLCStatement();
      // Runs after the Head rows, because an update needs its FLD rows to be there already.
      q->SetText(QStringLiteral("update FLD set DEP_ID_AGR = :DEP_ID_AGR, FLD_ID_AGR = :FLD_ID_AGR where FLD_ID = :FLD_ID"));
      for (size_t i = 0; i < ADesc.Flds.size(); ++i) {
        const TDescFld& f = ADesc.Flds[i];
        // A negative AgrLink means there is no link, and the row stays as inserted.
        if (f.AgrLink < 0) continue;
        // Positions in the description count from 0 and keys from 1. The field at index 4 with
        // AgrLink 0 and AgrFld 7 is written as DEP_ID_AGR 1 and FLD_ID_AGR 8 where FLD_ID is 5.
        q->ParamByName(QStringLiteral("DEP_ID_AGR")) = f.AgrLink + 1;
        q->ParamByName(QStringLiteral("FLD_ID_AGR")) = f.AgrFld + 1;
        q->ParamByName(QStringLiteral("FLD_ID")) = int(i) + 1;
        q->ExecQuery();
      }
      for (const TTableRows& t : ADesc.Tail) writer.InsertAll(t);
      for (const TTableRows& t : ADesc.Data) writer.InsertAll(t);
      Log(QStringLiteral("Пароли пользователей (%1)").arg(ADesc.Users.size()));
      for (const TDescUser& u : ADesc.Users) WriteCredential(*q, u.UsrId, u.Password);
      q->Close();
      // Written in the same transaction as the rows, so the version and the rows are committed or
      // rolled back together.
      WriteDbInfo(ADB.IBDB(), ADB.IBTRC(), QLatin1String(DbInfoKey::Version), QString::number(ADesc.Version));
    });
    Log(QStringLiteral("Строк записано: %1").arg(writer.Count));
  });
  // Demo rows come before the foreign keys, sums and generators, so those steps cover them too.
  if (O.Demo) {
    Step(QStringLiteral("Демо-данные: сделок %1").arg(O.DemoParams.DealsPerScale * O.DemoParams.Scale), [&] {
      InTransaction(ADB, [&] { GenerateDemo(ADB, writer, ADesc, O.DemoParams, [&](const QString& s) { Log(s); }); });
    });
  }
  // No rows are written through the writer after this, but its MaxKey is still read below.
  writer.Release();
  // Made only now, so the rows above could be loaded without regard to which refers to which; the
  // engine checks them when the key is added.
  Step(QStringLiteral("Внешние ключи (%1)").arg(ADesc.Links.size()), [&] { InTransaction(ADB, [&] { CreateForeignKeys(ADB, ADesc); }); });
  // Works on the complete set of rows and precedes the rules on sums and quantities, which then
  // meet finished figures.
  Step(QStringLiteral("Пересчёт суммирующих полей"), [&] { InTransaction(ADB, [&] { RecomputeSums(ADB, ADesc); }); });
  Step(QStringLiteral("Правила сумм и количеств"), [&] { InTransaction(ADB, [&] { CreateRules(ADB, ADesc); }); });
  // The loaded rows brought their own keys. Without this step, the generators could hand out
  // numbers already in use.
  Step(QStringLiteral("Генераторы"), [&] { InTransaction(ADB, [&] { AdvanceGenerators(ADB, ADesc, writer.MaxKey); }); });
  // Made after the loading, so these triggers do not fire for the rows written above.
  Step(QStringLiteral("История изменений"), [&] { InTransaction(ADB, [&] { CreateHistTriggers(ADB, ADesc); }); });
  // The engine keeps the rights: the roles, then their grants.
  Step(QStringLiteral("Роли и права"), [&] {
    InTransaction(ADB, [&] {
      CreateDescribedRoles(*ADB.IBSQLCStatement());
      GrantDescribedRights(*ADB.IBSQLCStatement());
    });
  });
  // On a server each person logs in with an account of their own: the demo
  // people with --demo, else the person whose password --login sets.
  if (IsServerPath(O.Path) && (O.Demo || !O.Login.isEmpty())) {
    std::vector<TDescUser> people;
    // With demo data, all users get an account; otherwise only the one whose log-in matches.
    for (const TDescUser& u : ADesc.Users)
      if (O.Demo || u.Login == O.Login) people.push_back(u);
    Step(QStringLiteral("Учётные записи сервера (%1)").arg(people.size()),
         [&] { InTransaction(ADB, [&] { CreateAccounts(ADB, ADesc, people, Accounts); }); });
  }
  // The fingerprints of the system parts as made, so that an upgrade tells
  // the parts the administrator changed from those the description did.
  Step(QStringLiteral("Отпечатки системных частей"), [&] {
    InTransaction(ADB, [&] {
      // Reads the catalogue after the steps above have committed, so it sees the objects in their
      // final state. A step that changes system parts has to go before this one.
      WritePartHashes(ADB.IBDB(), ADB.IBTRC(), HashSystemParts(ADB.IBDB(), ADB.IBTRC(), ReadCatalog(ADB.IBDB(), ADB.IBTRC())));
    });
  });
}

void TCreator::Run() {
  Timer.start();
  // Checked before the description is read. For a server path, DropUnfinished makes the matching
  // check.
  if (!IsServerPath(O.Path) && QFileInfo::exists(O.Path))
    RaiseErrFmt(QStringLiteral("Файл \"%s\" уже существует. База данных не создана: существующий файл не "
                               "перезаписывается."),
                {O.Path});
  Log(QStringLiteral("Чтение описания из \"%1\" …").arg(O.DescriptionDir));
  TDescription desc = ReadDescription(O.DescriptionDir, O.Demo);
  // Done before building, so that both the stored credentials and the server account get this
  // password. An unknown log-in stops the run before anything is created.
  if (!O.Login.isEmpty()) OverridePassword(desc, O.Login, O.Password);
  Log(QStringLiteral("Описание прочитано: объектов %1, полей %2, связей %3")
          .arg(desc.Objs.size())
          .arg(desc.Flds.size())
          .arg(desc.Links.size()));

  // A file is built under a working name and takes its own name only when
  // whole; a database on a server carries a mark until its last step. So a
  // creator stopped at any moment never leaves a database that looks whole.
  const bool server = IsServerPath(O.Path);
  const QString work = server ? O.Path : O.Path + QStringLiteral(".creating");
  if (!server && QFileInfo::exists(work)) {
    Log(QStringLiteral("Удаляется остаток прерванного создания \"%1\" …").arg(work));
    if (!QFile::remove(work)) RaiseErrFmt(QStringLiteral("Не удалось удалить файл \"%s\"."), {work});
  }
  if (server) DropUnfinished(work);
  // Opens a connection of its own, as the main one is closed by the time this runs. Errors are
  // swallowed because it is called while another failure is being reported; a file that cannot be
  // dropped through the engine is deleted directly.
  auto dropWork = [&] {
    try {
      TIBDatabase drop;
      drop.DatabaseName = work;
      drop.Params = Params();
      drop.Open();
      drop.DropDatabase();
    } catch (...) {
      if (!server) QFile::remove(work);
    }
  };

  // DB is set to a local object below, so it must be put back before that object is destroyed.
  TDB* saved = DB;
  {
    TDB db;
    DB = &db;
    // Tells the handler whether the database is this run's own. If CreateDatabase fails, for
    // instance because the name is taken, nothing may be dropped.
    bool created = false;
    try {
      db.IBDB()->DatabaseName = work;
      db.IBDB()->Params = Params();
      Log(QStringLiteral("Создание базы данных \"%1\" (страница %2 байт) …").arg(O.Path).arg(desc.PageSize));
      try {
        db.IBDB()->CreateDatabase(desc.PageSize);
      } catch (...) {
        RaiseErrFmt(QStringLiteral("Не удалось создать файл базы данных \"%s\"."), {O.Path});
      }
      created = true;
      db.OpenConnection();
      // Set before the first build step and removed after the last, so a run stopped in between
      // leaves a database that DropUnfinished recognises.
      SetMark(db, TDB::IncompleteMark());
      Build(db, desc);
      SetMark(db, QString());
      db.Disconnect();
    } catch (...) {
      if (created) {
        Log(QStringLiteral("Ошибка: созданная база данных удаляется …"));
        try {
          // The connection is closed first, since a database still in use cannot be dropped.
          if (db.IBDB()->Connected()) db.Disconnect();
        } catch (...) {
        }
        // Must come before dropWork, because it is given the path of the database about to be
        // dropped.
        DropAccounts(work, Params(), Accounts);
        dropWork();
      }
      // The raise below skips the normal restore after the try, so it is done here as well.
      DB = saved;
      RaiseErrFmt(QStringLiteral("База данных \"%s\" не создана."), {O.Path});
    }
    DB = saved;
  }

  Log(QStringLiteral("Самопроверка …"));
  // The self-check gets the first user's log-in and password, or empty strings when the
  // description has no users.
  const TDescUser* first = desc.Users.empty() ? nullptr : &desc.Users.front();
  try {
    // Runs on the working name, so a file that fails never appears under its final name.
    SelfCheck(work, Params(), first ? first->Login : QString(), first ? first->Password : QString());
  } catch (...) {
    Log(QStringLiteral("Ошибка самопроверки: созданная база данных удаляется …"));
    DropAccounts(work, Params(), Accounts);
    dropWork();
    RaiseErrFmt(QStringLiteral("База данных \"%s\" не прошла самопроверку и удалена."), {O.Path});
  }
  // QFile::rename does not overwrite: if a file has taken the final name in the meantime, it is
  // kept and the new database is dropped.
  if (!server && !QFile::rename(work, O.Path)) {
    dropWork();
    RaiseErrFmt(QStringLiteral("Не удалось переименовать \"%s\" в \"%s\": база данных не создана."), {work, O.Path});
  }
  // Milliseconds to seconds with one decimal: 12340 is shown as 12.3.
  Log(QStringLiteral("Готово за %1 с.").arg(double(Timer.elapsed()) / 1000.0, 0, 'f', 1));
}

}  // namespace

void CreateTervalonDatabase(const TCreateOptions& AOptions) { TCreator(AOptions).Run(); }
