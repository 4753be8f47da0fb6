/*
 * Backs up and restores databases through the engine's service manager, under a work name that
 * becomes the final one at the end where this machine can rename the file. BackupDatabase can
 * verify a copy by restoring it into a temporary database and comparing row counts with those
 * taken from the live one before and after the copying. RestoreDatabase opens the result and
 * checks its tables and version before accepting it. SwitchClientIni stands apart and points a
 * settings file at another database.
 */
#include "dbbackup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QThread>

#include "dbinfo.h"
#include "errors.h"
#include "ibdatabase.h"
#include "ibsql.h"
#include "sqlident.h"

QString TDbTarget::Host() const {
  QString host, path;
  SplitDatabaseName(Name, host, path);
  return host;
}

QString TDbTarget::Path() const {
  QString host, path;
  SplitDatabaseName(Name, host, path);
  return path;
}

// Only the first equals sign divides key from value, so a value such as a=b stays whole, blanks
// and letter case included. A repeated key overwrites the earlier one.
TServiceLogin TDbTarget::Login() const {
  TServiceLogin l;
  l.Host = Host();
  for (const QString& p : Params) {
    const qsizetype eq = p.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    const QString key = p.left(eq).trimmed().toLower();
    if (key == QLatin1String("user_name")) l.User = p.mid(eq + 1);
    if (key == QLatin1String("password")) l.Password = p.mid(eq + 1);
  }
  return l;
}

QString DefaultBackupName(const QString& ADbName, const QDateTime& ANow) {
  QString host, path;
  SplitDatabaseName(ADbName, host, path);
  const QFileInfo fi(path);
  // A bare file name without a host gets the full path of the working directory; with a host the
  // path belongs to the server and is not resolved here. /data/shop.fdb gives /data/shop- followed
  // by the date and time to the minute.
  const QString dir = fi.path() == QLatin1String(".") && host.isEmpty() ? QFileInfo(path).absolutePath() : fi.path();
  return dir + QLatin1Char('/') + fi.completeBaseName() + ANow.toString(QStringLiteral("-yyyy-MM-dd-HHmm")) +
         QStringLiteral(".fbk");
}

QString BackupWorkName(const QString& AFile) { return AFile + QStringLiteral(".part"); }
QString VerifyWorkName(const QString& AFile) { return AFile + QStringLiteral(".verify.fdb"); }
QString RestoreWorkName(const QString& APath) { return APath + QStringLiteral(".restoring"); }

namespace {

// A job given up by detaching from the service manager ends in the engine a
// moment later, and it may still open or write its output after the
// detach: the file is removed until it has stayed away for a while.
void RemoveAfterEngine(const QString& AFile) {
  QElapsedTimer t;
  t.start();
  int away = 0;
  // Five looks in a row, 100 ms apart, must find no file; one that comes back is removed and the
  // count starts again. The limit of ten seconds keeps a file that cannot be removed from holding
  // the caller for good.
  while (away < 5 && t.elapsed() < 10000) {
    if (QFile::exists(AFile)) {
      QFile::remove(AFile);
      away = 0;
    } else {
      ++away;
    }
    QThread::msleep(100);
  }
}

QString Join(const QString& AHost, const QString& APath) {
  return AHost.isEmpty() ? APath : AHost + QLatin1Char(':') + APath;
}

// The engine's own text of a failure and the messages around it.
QString EngineTextOf(const std::exception_ptr& AExc) {
  QString text;
  // Rethrowing reveals the type of the stored exception. An ExceptionPos adds its message and
  // leads to the one inside it; an EIBError ends the walk with the engine's text.
  for (std::exception_ptr e = AExc; e;) {
    try {
      std::rethrow_exception(e);
    } catch (const EIBError& x) {
      return text + x.EngineText;
    } catch (const ExceptionPos& x) {
      text += x.Message() + QLatin1Char('\n');
      e = x.Inner;
    } catch (...) {
      return text;
    }
  }
  return text;
}

void Stage(const TStageHook& AHook, const QString& AText) {
  if (AHook) AHook(AText);
}

// Drops a database the job made; a file that the engine cannot open any
// more is removed.
void DropQuietly(const TDbTarget& ADb) {
  // Runs inside error handlers, so no exception may leave it and take the place of the error being
  // reported.
  try {
    TIBDatabase d;
    d.DatabaseName = ADb.Name;
    d.Params = ADb.Params;
    d.Open();
    d.DropDatabase();
  } catch (...) {
    if (!ADb.OnServer()) QFile::remove(ADb.Path());
  }
}

// Decides whether BackupDatabase can use a work name and rename it. The section call cuts off a
// port, so localhost/3050 counts as localhost.
bool LocallyVisible(const TDbTarget& ADb, const QString& AFile) {
  if (!ADb.OnServer()) return true;
  // A server on this machine writes where this desk can rename.
  const QString h = ADb.Host().section(QLatin1Char('/'), 0, 0).toLower();
  const bool loopback = h == QLatin1String("localhost") || h == QLatin1String("127.0.0.1") || h == QLatin1String("::1");
  return loopback && QFileInfo(QFileInfo(AFile).path()).isDir();
}

QString TableListSQL() {
  return QStringLiteral(
      "select trim(o.OBJ_TABLE) from OBJ o\n"
      "where exists (select * from RDB$RELATIONS r where r.RDB$RELATION_NAME = upper(o.OBJ_TABLE))\n"
      "order by o.OBJ_ID");
}

TTableCounts Count(TIBDatabase& ADb) {
  TIBTransaction t(&ADb);
  // A concurrency transaction sees one snapshot, so the counts of all tables belong to the same
  // moment even while others write.
  t.Params = {QStringLiteral("read"), QStringLiteral("concurrency"), QStringLiteral("nowait")};
  t.StartTransaction();
  TTableCounts r;
  TIBSQL q(&ADb, &t);
  QStringList tables;
  q.SetText(TableListSQL());
  q.ForEachRow([&] { tables << q.Field(0).AsString(); });
  for (const QString& table : tables) {
    // A table name cannot be a parameter and goes into the statement as text, so anything but an
    // identifier is left out. Both sides of the comparison are counted here and leave out the same
    // names.
    if (!IsSqlIdentifier(table)) continue;
    q.SetText(QStringLiteral("select count(*) from %1").arg(table));
    q.ExecQuery();
    r[table] = q.Field(0).AsInt64();
    q.Close();
  }
  t.Commit();
  return r;
}

QString Ru(qint64 AN) { return QLocale(QLocale::Russian).toString(AN); }

// Compares the copy with the live database as it was when the backup began
// (ABefore) and when it ended (AAfter); a table that changed while the
// engine copied it may hold either.
bool Compare(const TTableCounts& ACopy, const TTableCounts& ABefore, const TTableCounts& AAfter, QStringList& AReport) {
  bool same = true;
  int changed = 0;
  qint64 rows = 0;
  for (const auto& [table, n] : ABefore) {
    auto c = ACopy.find(table);
    // A table missing from the later count is held to the earlier one alone. With 100 rows before
    // and 103 after, a copy with 103 passes and the table counts as changed; a copy with 90 is
    // reported.
    const qint64 after = AAfter.count(table) ? AAfter.at(table) : n;
    if (c == ACopy.end()) {
      same = false;
      AReport << QStringLiteral("Таблицы %1 нет в копии.").arg(table);
    } else if (c->second != n && c->second != after) {
      same = false;
      AReport << QStringLiteral("Таблица %1: в копии строк %2, в базе данных %3.").arg(table, Ru(c->second), Ru(n));
    } else if (n != after) {
      ++changed;
    }
    rows += n;
  }
  if (same)
    AReport.prepend(QStringLiteral("Копия проверена: она восстанавливается, и в каждой из %1 таблиц столько же строк, "
                                   "сколько в базе данных (всего %2).")
                        .arg(ABefore.size())
                        .arg(Ru(rows)));
  else
    AReport.prepend(QStringLiteral("Копия НЕ прошла проверку: число строк не совпадает с базой данных."));
  if (changed > 0)
    AReport << QStringLiteral("Во время копирования изменялись таблиц: %1; в копии они такие, какими были в начале "
                              "или в конце копирования.")
                   .arg(changed);
  return same;
}

}  // namespace

TTableCounts CountDescribedRows(const TDbTarget& ADb) {
  TIBDatabase d;
  d.DatabaseName = ADb.Name;
  d.Params = ADb.Params;
  d.Open();
  return Count(d);
}

TBackupResult BackupDatabase(const TBackupJob& AJob) {
  TBackupResult r;
  r.File = AJob.File;
  const TServiceLogin login = AJob.Db.Login();
  // When this is false the engine writes straight to the final name, and the steps below that
  // remove or rename files are skipped.
  const bool renameHere = LocallyVisible(AJob.Db, AJob.File);
  const QString work = renameHere ? BackupWorkName(AJob.File) : AJob.File;
  const QString verify = VerifyWorkName(AJob.File);
  if (!AJob.Db.OnServer() && QFileInfo::exists(AJob.File))
    RaiseErrFmt(QStringLiteral("Файл \"%s\" уже существует. Выберите другое имя копии."), {AJob.File});
  if (renameHere) {
    QFile::remove(work);  // what an interrupted backup left
    QFile::remove(verify);
  }

  TIBDatabase live;
  live.DatabaseName = AJob.Db.Name;
  live.Params = AJob.Db.Params;
  live.Open();
  TTableCounts before;
  // Has to come before the copying, as the second count has to follow it: Compare takes the two as
  // the states the copy may hold. The connection stays open for that count and for noting the
  // backup time.
  if (AJob.Verify) before = Count(live);

  QElapsedTimer timer;
  timer.start();
  Stage(AJob.Stage, QStringLiteral("Резервное копирование …"));
  try {
    ServiceBackup(login, AJob.Db.Path(), work, AJob.Lines, AJob.Cancel);
  } catch (const EAbort&) {
    // After a cancel the engine may still be writing, hence the removal that waits; a failure
    // reported by the engine gets a single removal below.
    if (renameHere) RemoveAfterEngine(work);
    throw;
  } catch (...) {
    if (renameHere) QFile::remove(work);
    const QString engine = EngineTextOf(std::current_exception());
    if (engine.contains(QLatin1String("No space left"), Qt::CaseInsensitive))
      RaiseErrFmt(QStringLiteral("Резервная копия не сделана: на диске не хватило места для файла \"%s\"."), {AJob.File});
    RaiseErrFmt(QStringLiteral("Резервная копия базы данных \"%s\" не сделана."), {AJob.Db.Name});
  }
  r.BackupMs = timer.elapsed();

  if (AJob.Verify) {
    r.VerifyRun = true;
    timer.restart();
    const TTableCounts after = Count(live);
    Stage(AJob.Stage, QStringLiteral("Проверка копии: восстановление во временный файл …"));
    // The host goes back in front of the path, so that the temporary database is opened on the
    // server that restored it.
    TDbTarget tmp{Join(AJob.Db.Host(), verify), AJob.Db.Params};
    auto cleanup = [&] {
      DropQuietly(tmp);
      if (renameHere) QFile::remove(verify);
    };
    try {
      ServiceRestore(login, work, verify, AJob.Lines, AJob.Cancel);
      Stage(AJob.Stage, QStringLiteral("Проверка копии: сравнение числа строк …"));
      const TTableCounts copy = CountDescribedRows(tmp);
      // Differing counts raise no error: Verified becomes false, the report names the tables, and
      // the copy still gets its final name. A copy that cannot be restored or opened ends in the
      // handlers below.
      r.Verified = Compare(copy, before, after, r.Report);
    } catch (const EAbort&) {
      cleanup();
      if (renameHere) {
        RemoveAfterEngine(verify);
        QFile::remove(work);
      }
      throw;
    } catch (...) {
      cleanup();
      if (renameHere) QFile::remove(work);
      RaiseErrFmt(QStringLiteral("Резервная копия \"%s\" не прошла проверку: она не восстанавливается. Копия удалена."),
                  {AJob.File});
    }
    cleanup();
    r.VerifyMs = timer.elapsed();
  }

  // QFile::rename does not overwrite: a file that already has the final name stays as it is, and
  // the work file is removed.
  if (renameHere && !QFile::rename(work, AJob.File)) {
    QFile::remove(work);
    RaiseErrFmt(QStringLiteral("Не удалось переименовать \"%s\" в \"%s\": копия не сохранена."), {work, AJob.File});
  }
  // A copy whose counts differ goes back with its report but is not noted as the last good backup.
  // Without verification the note is made.
  if (AJob.Verify && !r.Verified) return r;

  // The time of the last good backup, kept in the database (a database
  // older than the table keeps nothing until it is upgraded).
  TIBTransaction t(&live);
  t.Params = {QStringLiteral("write"), QStringLiteral("read_committed"), QStringLiteral("rec_version"),
              QStringLiteral("wait")};
  t.StartTransaction();
  try {
    TIBSQL q(&live, &t);
    q.SetText(QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'DBINFO'"));
    q.ExecQuery();
    const bool has = q.Field(0).AsInteger() > 0;
    q.Close();
    if (has)
      WriteDbInfo(&live, &t, QLatin1String(DbInfoKey::LastBackup),
                  QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    t.Commit();
  } catch (...) {
    t.Rollback();
    throw;
  }
  return r;
}

namespace {

// The engine's refusals of a restore, in Russian.
[[noreturn]] void RaiseRestoreFailure(const TRestoreJob& AJob, const QStringList& ALines) {
  // Must be called inside a catch handler, as it reads the exception in flight. The last output
  // lines of the service are searched along with it.
  const QString engine = EngineTextOf(std::current_exception()) + QLatin1Char('\n') + ALines.join(QLatin1Char('\n'));
  auto has = [&](const char* AText) { return engine.contains(QLatin1String(AText), Qt::CaseInsensitive); };
  // The order of the tests counts: "unexpected I/O error" also contains "I/O error", so the signs
  // of a damaged backup come before the general test further down, which would report a file that
  // could not be opened.
  if (has("expected backup description record") || has("not a valid backup") || has("unexpected end of file") ||
      has("expected backup version") || has("wrong length record") || has("unexpected I/O error") ||
      has("Invalid backup") || has("corrupt") || has("Backup incomplete") || has("end of file"))
    RaiseErrFmt(QStringLiteral("Файл \"%s\" не является резервной копией базы данных или повреждён."), {AJob.File});
  if (has("No space left"))
    RaiseErrFmt(QStringLiteral("На диске не хватило места для восстанавливаемой базы данных \"%s\"."),
                {AJob.Target.Name});
  if (has("already exists") || has("database or file exists"))
    RaiseErrFmt(QStringLiteral("Файл \"%s\" уже существует. Восстановление делается только в новый файл."),
                {AJob.Target.Name});
  if (has("No such file") || has("can't open backup file") || has("cannot open backup file") || has("I/O error"))
    RaiseErrFmt(QStringLiteral("Не удалось открыть файл копии \"%s\"."), {AJob.File});
  RaiseErrFmt(QStringLiteral("База данных не восстановлена из копии \"%s\"."), {AJob.File});
}

// True when ADb holds a Tervalon database: its metadata tables, the users
// and the credential table.
bool IsTervalonDatabase(TIBDatabase& ADb, int& AVersion) {
  TIBTransaction t(&ADb);
  t.Params = {QStringLiteral("read"), QStringLiteral("concurrency")};
  t.StartTransaction();
  TIBSQL q(&ADb, &t);
  q.SetText(QStringLiteral(
      "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME in ('OBJ', 'FLD', 'DEP', 'USR', 'USRCRED', 'FLDTYPE')"));
  q.ExecQuery();
  // Relation names are unique, so 6 means that all the listed tables exist; the number has to
  // follow the list. AVersion is left untouched when the answer is false.
  const bool ours = q.Field(0).AsInteger() == 6;
  q.Close();
  if (ours) AVersion = TDbInfo::Read(&ADb, &t).Version;
  t.Commit();
  return ours;
}

}  // namespace

void RestoreDatabase(const TRestoreJob& AJob) {
  const TDbTarget& target = AJob.Target;
  const bool local = !target.OnServer();
  // These checks look at paths on this machine, so they are made only without a server.
  if (local) {
    if (QFileInfo::exists(target.Path()))
      RaiseErrFmt(QStringLiteral("Файл \"%s\" уже существует. Восстановление делается только в новый файл."),
                  {target.Path()});
    const QFileInfo backup(AJob.File);
    if (!backup.isFile()) RaiseErrFmt(QStringLiteral("Файл копии \"%s\" не найден."), {AJob.File});
    const QString dir = QFileInfo(target.Path()).absolutePath();
    if (!QFileInfo(dir).isDir()) RaiseErrFmt(QStringLiteral("Папки \"%s\" нет."), {dir});
    // A restored database takes about as much as its backup and its
    // indexes again; a half-restored one helps nobody.
    const qint64 need = backup.size() * 3 / 2 + 8 * 1024 * 1024;
    // A negative value means that the free space is unknown, and the test is then passed over.
    const qint64 free = QStorageInfo(dir).bytesAvailable();
    if (free >= 0 && free < need)
      RaiseErrFmt(QStringLiteral("На диске с папкой \"%s\" недостаточно места: свободно %s МБ, нужно не меньше %s МБ."),
                  {dir, Ru(free / (1024 * 1024)), Ru(need / (1024 * 1024))});
  }
  const QString work = local ? RestoreWorkName(target.Path()) : target.Path();
  // This is what gets dropped on failure. On a server it is the target itself, so when the engine
  // answers that it exists, the handler below leaves it alone: it was there before the job.
  TDbTarget workDb{Join(target.Host(), work), target.Params};
  if (local && QFileInfo::exists(work)) QFile::remove(work);  // what an interrupted restore left

  QStringList lines;
  Stage(AJob.Stage, QStringLiteral("Восстановление из копии …"));
  try {
    ServiceRestore(
        target.Login(), AJob.File, work,
        [&](const QString& ALine) {
          lines << ALine;
          // Only the last 50 lines are kept, for RaiseRestoreFailure to search.
          if (lines.size() > 50) lines.removeFirst();
          if (AJob.Lines) AJob.Lines(ALine);
        },
        AJob.Cancel);
  } catch (const EAbort&) {
    DropQuietly(workDb);
    throw;
  } catch (...) {
    // The engine leaves a half-made file behind a failed restore.
    if (local) QFile::remove(work);
    else if (!EngineTextOf(std::current_exception()).contains(QLatin1String("exists"))) DropQuietly(workDb);
    RaiseRestoreFailure(AJob, lines);
  }

  Stage(AJob.Stage, QStringLiteral("Проверка восстановленной базы данных …"));
  int version = 0;
  bool ours = false;
  try {
    TIBDatabase d;
    d.DatabaseName = workDb.Name;
    d.Params = workDb.Params;
    d.Open();
    ours = IsTervalonDatabase(d, version);
    d.Close();
  } catch (...) {
    DropQuietly(workDb);
    RaiseErrFmt(QStringLiteral("Восстановленная из копии \"%s\" база данных не открывается; она удалена."), {AJob.File});
  }
  if (!ours) {
    DropQuietly(workDb);
    RaiseErrFmt(QStringLiteral("Файл \"%s\" — резервная копия базы данных другой программы, не Tervalon. Она не "
                               "восстановлена."),
                {AJob.File});
  }
  // A ProgramVersion of 0 turns the test off. For a program of version 6, a database of version 6
  // or below passes and one of version 7 is dropped.
  if (AJob.ProgramVersion > 0 && version > AJob.ProgramVersion) {
    DropQuietly(workDb);
    RaiseErrFmt(QStringLiteral("Копия \"%s\" сделана с базы данных более новой версии (версия описания %d, эта "
                               "программа знает версию %d). Она не восстановлена: установите новую версию программы."),
                {AJob.File, version, AJob.ProgramVersion});
  }
  // Comes last, so that a local database gets its final name only after it has opened and passed
  // both checks.
  if (local && !QFile::rename(work, target.Path())) {
    DropQuietly(workDb);
    RaiseErrFmt(QStringLiteral("Не удалось переименовать \"%s\" в \"%s\": база данных не восстановлена."),
                {work, target.Path()});
  }
}

void SwitchClientIni(const QString& AIniFile, const QString& ADbName) {
  QStringList lines;
  {
    QFile in(AIniFile);
    if (in.open(QIODevice::ReadOnly | QIODevice::Text))
      lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
  }
  while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  // The key in section [DataBase], written where it was or added to it.
  int section = -1, key = -1, sectionEnd = int(lines.size());
  for (int i = 0; i < lines.size(); ++i) {
    const QString t = lines[i].trimmed();
    if (t.startsWith(QLatin1Char('['))) {
      // While sectionEnd equals the number of lines the section is still open; the next header
      // closes it with its own index. This has to run before the following line, which opens the
      // section anew at a [DataBase] header.
      if (section >= 0 && sectionEnd == int(lines.size())) sectionEnd = i;
      if (t.compare(QLatin1String("[DataBase]"), Qt::CaseInsensitive) == 0) section = i, sectionEnd = int(lines.size());
      continue;
    }
    if (section >= 0 && sectionEnd == int(lines.size()) &&
        t.section(QLatin1Char('='), 0, 0).trimmed().compare(QLatin1String("DataBaseName"), Qt::CaseInsensitive) == 0)
      key = i;
  }
  const QString line = QStringLiteral("DataBaseName=") + ADbName;
  // A key that was found is replaced in place. Without one, [DataBase] at index 0 and the next
  // header at index 2 put the new line at 2, the end of its section.
  if (key >= 0) lines[key] = line;
  else if (section >= 0) lines.insert(sectionEnd, line);
  else lines << QStringLiteral("[DataBase]") << line;
  if (!QDir().mkpath(QFileInfo(AIniFile).path()))
    RaiseErrFmt(QStringLiteral("Не удалось создать папку \"%s\"."), {QFileInfo(AIniFile).path()});
  // QSaveFile replaces the old file only in commit, so a failed write leaves the former settings
  // whole.
  QSaveFile f(AIniFile);
  if (!f.open(QIODevice::WriteOnly) || f.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0 ||
      !f.commit())
    RaiseErrFmt(QStringLiteral("Не удалось записать файл настроек \"%s\"."), {AIniFile});
}
