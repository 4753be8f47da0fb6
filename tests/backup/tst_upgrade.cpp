#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "backuptest.h"
#include "catalog.h"
#include "creator.h"
#include "dbbackup.h"
#include "dbinfo.h"
#include "errors.h"
#include "rowsync.h"
#include "testdb.h"
#include "upgrade.h"

using namespace backuptest;

namespace {

TCatalog CatalogOf(const QString& APath) {
  TIBDatabase d;
  d.DatabaseName = APath;
  d.Params = Params();
  d.Open();
  TIBTransaction t(&d);
  t.StartTransaction();
  TCatalog c = ReadCatalog(&d, &t);
  t.Commit();
  return c;
}

TPartHashes PartsOf(const QString& APath) {
  TIBDatabase d;
  d.DatabaseName = APath;
  d.Params = Params();
  d.Open();
  TIBTransaction t(&d);
  t.StartTransaction();
  TPartHashes h = HashSystemParts(&d, &t, ReadCatalog(&d, &t));
  t.Commit();
  return h;
}

TDbInfo InfoOf(const QString& APath) {
  TIBDatabase d;
  d.DatabaseName = APath;
  d.Params = Params();
  d.Open();
  TIBTransaction t(&d);
  t.StartTransaction();
  TDbInfo i = TDbInfo::Read(&d, &t);
  t.Commit();
  return i;
}

QStringList Diff(const TPartHashes& A, const TPartHashes& B) {
  QStringList r;
  for (const auto& [k, v] : A)
    if (!B.count(k) || B.at(k) != v) r << k;
  for (const auto& [k, v] : B)
    if (!A.count(k)) r << k;
  return r;
}

}  // namespace

// The upgrade of a real old database: the demo database as the creator of
// version 1 made it (tests/data/demo-v1.fbk.gz) gains exactly what the
// description has added since and keeps every business row; changes of the
// description reach it, the administrator's own changes stay; an upgrade
// killed at any point is finished by the next one.
class TestUpgrade : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void keptDatabaseGainsExactlyTheNewParts();
  void descriptionChangesReachItAdministratorsChangesStay();
  void newerDatabaseIsRefused();
  void killedUpgradeIsFinishedByTheNext_data();
  void killedUpgradeIsFinishedByTheNext();

 private:
  // The kept version-1 database, restored into ADir.
  QString RestoreKept(const QString& ADir);
  static TUpgradeResult Upgrade(const QString& APath, const QString& ADesc, const QString& AReference);
  // Checks that APath now has the schema and the system parts of the
  // reference and nothing else, and every row of ABefore.
  void CheckLikeReference(const QString& APath, const QString& AReference);

  QTemporaryDir FDir;
  QString FKeptBackup;
  QString FReference;  // made from today's description
  std::map<QString, std::map<QString, QString>> FKeptRows;  // table → key → row
  std::map<QString, QStringList> FKeptColumns;
};

void TestUpgrade::initTestCase() {
  FKeptBackup = FDir.filePath(QStringLiteral("demo-v1.fbk"));
  QVERIFY(Gunzip(QStringLiteral(TERVALON_KEPT_DIR "/demo-v1.fbk.gz"), FKeptBackup));
  FReference = FDir.filePath(QStringLiteral("reference.fdb"));
  TCreateOptions o;
  o.Path = FReference;
  o.DescriptionDir = QStringLiteral(TERVALON_DESCRIPTION_DIR);
  CreateTervalonDatabase(o);
  // Every row of the kept database, table by table.
  QTemporaryDir dir;
  const QString kept = RestoreKept(dir.path());
  for (const TCatTable& t : CatalogOf(kept).Tables) {
    if (t.View) continue;
    for (const TCatColumn& c : t.Cols)
      if (c.Computed.isEmpty()) FKeptColumns[t.Name] << c.Name;
    FKeptRows[t.Name] = TableRows(kept, t.Name, FKeptColumns[t.Name]);
  }
  QVERIFY(FKeptRows[QStringLiteral("DEALPROD")].size() > 2000);
}

QString TestUpgrade::RestoreKept(const QString& ADir) {
  const QString path = ADir + QStringLiteral("/old.fdb");
  TRestoreJob job;
  job.File = FKeptBackup;
  job.Target = TDbTarget{path, Params()};
  RestoreDatabase(job);
  return path;
}

TUpgradeResult TestUpgrade::Upgrade(const QString& APath, const QString& ADesc, const QString& AReference) {
  TUpgradeOptions u;
  u.Path = APath;
  u.DescriptionDir = ADesc;
  u.Backup = false;
  u.Reference = AReference;
  return UpgradeTervalonDatabase(u);
}


void TestUpgrade::CheckLikeReference(const QString& APath, const QString& AReference) {
  const TCatalog mine = CatalogOf(APath), ref = CatalogOf(AReference);
  // What the description has, the database has; and nothing of the
  // schema beyond it (the demo has no objects of an administrator).
  QCOMPARE(SchemaDifferences(ref, mine), QStringList());
  QCOMPARE(SchemaDifferences(mine, ref), QStringList());
  // Every system part (objects, fields, links, views, cards, filters,
  // detail books, code rows) as a new database has it.
  QCOMPARE(Diff(PartsOf(APath), PartsOf(AReference)), QStringList());
  const TDbInfo info = InfoOf(APath);
  QCOMPARE(info.Version, DescriptionVersion(QStringLiteral(TERVALON_DESCRIPTION_DIR)));
  QVERIFY(!info.Upgrading);
  // Every business row the old database had is there, table by table, as
  // it was, and no other (the system rows are checked by their parts above:
  // those the description changed are replaced).
  static const QStringList meta{"FLDTYPE", "FKRULE", "FRMLFUNC", "FLTRTRTP", "CTRLTRTP", "OBJ", "FLD",
                                "DEP", "FRMLTREE", "FRMLTRPT", "OBJVALUE", "OBJVALPT", "TBL", "TBLTREE",
                                "CARD", "CTRLTREE", "FLTR", "FLTRTREE", "FLTRTRPT", "DETBOOK", "DETDEP"};
  for (const auto& [table, rows] : FKeptRows) {
    if (meta.contains(table)) continue;
    const std::map<QString, QString> now = TableRows(APath, table, FKeptColumns[table]);
    for (const auto& [key, row] : rows) {
      auto it = now.find(key);
      QVERIFY2(it != now.end(), qPrintable(table + " " + key));
      QCOMPARE(it->second, row);
    }
    QVERIFY2(now.size() == rows.size(), qPrintable(table));
  }
}

namespace {
QString One(const QString& APath, const QString& ASql);
}  // namespace

void TestUpgrade::keptDatabaseGainsExactlyTheNewParts() {
  QTemporaryDir dir;
  const QString path = RestoreKept(dir.path());
  QCOMPARE(InfoOf(path).Version, 1);
  const TUpgradeResult r = Upgrade(path, QStringLiteral(TERVALON_DESCRIPTION_DIR), FReference);
  QCOMPARE(r.FromVersion, 1);
  QVERIFY(r.Added.contains(QStringLiteral("Таблица DBINFO")));
  // Nobody changed the old database: nothing is reported as changed.
  QCOMPARE(r.Changed, QStringList());
  CheckLikeReference(path, FReference);
  // What comparing cannot find: the history triggers' right to write the
  // history, and the flag of their objects.
  QCOMPARE(One(path, QStringLiteral("select count(*) from RDB$USER_PRIVILEGES where RDB$USER starting with 'H_' and "
                                    "RDB$RELATION_NAME = 'HIST' and RDB$PRIVILEGE = 'I'")),
           QStringLiteral("4"));
  QCOMPARE(One(path, QStringLiteral("select count(*) from OBJ where OBJ_HIST = 1")), QStringLiteral("4"));
  // The history is read through its view alone.
  QStringList readers = One(path, QStringLiteral("select list(trim(RDB$USER) || ':' || trim(RDB$RELATION_NAME), ',') "
                                                 "from RDB$USER_PRIVILEGES where RDB$RELATION_NAME in ('HIST', "
                                                 "'HIST_READ') and RDB$PRIVILEGE = 'S' and RDB$USER in ('PUBLIC', "
                                                 "'HIST_READ')"))
                            .split(QLatin1Char(','));
  readers.sort();
  QCOMPARE(readers, QStringList({QStringLiteral("HIST_READ:HIST"), QStringLiteral("PUBLIC:HIST_READ")}));
  // A second run finds nothing more to do.
  const TUpgradeResult again = Upgrade(path, QStringLiteral(TERVALON_DESCRIPTION_DIR), FReference);
  QCOMPARE(again.Added, QStringList());
  QCOMPARE(again.Replaced, QStringList());
  QCOMPARE(again.Changed, QStringList());
}

namespace {

QJsonDocument ReadJson(const QString& APath) {
  QFile f(APath);
  f.open(QIODevice::ReadOnly);
  return QJsonDocument::fromJson(f.readAll());
}

void WriteJson(const QString& APath, const QJsonDocument& ADoc) {
  QFile f(APath);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(ADoc.toJson());
}

void CopyDir(const QString& AFrom, const QString& ATo) {
  QDir().mkpath(ATo);
  for (const QFileInfo& fi : QDir(AFrom).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (fi.isDir()) CopyDir(fi.filePath(), ATo + QLatin1Char('/') + fi.fileName());
    else QFile::copy(fi.filePath(), ATo + QLatin1Char('/') + fi.fileName());
  }
}

QString One(const QString& APath, const QString& ASql) {
  TIBDatabase d;
  d.DatabaseName = APath;
  d.Params = Params();
  d.Open();
  TIBTransaction t(&d);
  t.StartTransaction();
  TIBSQL q(&d, &t);
  q.SetText(ASql);
  q.ExecQuery();
  const QString v = q.Eof() ? QStringLiteral("<none>") : q.Field(0).AsString();
  q.Close();
  t.Commit();
  return v;
}

}  // namespace

void TestUpgrade::descriptionChangesReachItAdministratorsChangesStay() {
  QTemporaryDir dir;
  // A later description: a new field with a check, a new caption of an
  // object, a new caption of another that the administrator renamed too.
  const QString desc = dir.filePath(QStringLiteral("desc"));
  CopyDir(QStringLiteral(TERVALON_DESCRIPTION_DIR), desc);
  QJsonDocument objects = ReadJson(desc + QStringLiteral("/system/objects.json"));
  QJsonArray objs = objects.array();
  for (int i = 0; i < objs.size(); ++i) {
    QJsonObject o = objs[i].toObject();
    if (o[QStringLiteral("table")] == QStringLiteral("CLIENT")) {
      o[QStringLiteral("capt")] = QStringLiteral("Клиент");
      QJsonArray fields = o[QStringLiteral("fields")].toArray();
      fields.append(QJsonObject{{"field", "CLIENT_NOTE9"}, {"type", "String"}, {"size", 40}, {"capt", "Заметка"}});
      o[QStringLiteral("fields")] = fields;
    }
    if (o[QStringLiteral("table")] == QStringLiteral("PROD")) o[QStringLiteral("capt2")] = QStringLiteral("Товары");
    objs[i] = o;
  }
  WriteJson(desc + QStringLiteral("/system/objects.json"), QJsonDocument(objs));
  QJsonObject domains = ReadJson(desc + QStringLiteral("/system/domains.json")).object();
  QJsonArray constraints = domains[QStringLiteral("constraints")].toArray();
  constraints.append(QStringLiteral("alter table CLIENT add constraint CK_CLIENT_NOTE9 check (CLIENT_NOTE9 <> '')"));
  domains[QStringLiteral("constraints")] = constraints;
  WriteJson(desc + QStringLiteral("/system/domains.json"), QJsonDocument(domains));
  const QString reference = dir.filePath(QStringLiteral("reference.fdb"));
  TCreateOptions o;
  o.Path = reference;
  o.DescriptionDir = desc;
  CreateTervalonDatabase(o);

  // The administrator's own table, trigger and renaming in the old database.
  const QString path = RestoreKept(dir.path());
  ExecOn(path, {QStringLiteral("create table MYTAB (MYTAB_ID integer not null primary key, MYTAB_TEXT varchar(20))"),
                         QStringLiteral("insert into MYTAB values (1, 'моё')"),
                         QStringLiteral("create trigger MYTAB_BI for MYTAB before insert as begin new.MYTAB_TEXT = upper(new.MYTAB_TEXT); end"),
                         QStringLiteral("update OBJ set OBJ_CAPT2 = 'Номенклатура' where OBJ_TABLE = 'PROD'")});

  const TUpgradeResult r = Upgrade(path, desc, reference);
  QVERIFY2(r.Added.contains(QStringLiteral("Столбец CLIENT.CLIENT_NOTE9")), qPrintable(r.Added.join('\n')));
  QVERIFY(r.Added.contains(QStringLiteral("FLD CLIENT.CLIENT_NOTE9")));
  QVERIFY(r.Added.contains(QStringLiteral("Ограничение CK_CLIENT_NOTE9 таблицы CLIENT")));
  QVERIFY2(r.Replaced.contains(QStringLiteral("OBJ CLIENT")), qPrintable(r.Replaced.join('\n')));
  QCOMPARE(r.Changed, QStringList{QStringLiteral("OBJ PROD")});
  QCOMPARE(One(path, QStringLiteral("select OBJ_CAPT from OBJ where OBJ_TABLE = 'CLIENT'")), QStringLiteral("Клиент"));
  QCOMPARE(One(path, QStringLiteral("select OBJ_CAPT2 from OBJ where OBJ_TABLE = 'PROD'")), QStringLiteral("Номенклатура"));
  QCOMPARE(One(path, QStringLiteral("select FLD_CAPT from FLD where FLD_FIELD = 'CLIENT_NOTE9'")), QStringLiteral("Заметка"));
  QCOMPARE(One(path, QStringLiteral("select MYTAB_TEXT from MYTAB")), QStringLiteral("моё"));
  QCOMPARE(One(path, QStringLiteral("select count(*) from RDB$TRIGGERS where RDB$TRIGGER_NAME = 'MYTAB_BI'")), QStringLiteral("1"));
  // The new check holds in the upgraded database.
  QString refused;
  try {
    ExecOn(path, {QStringLiteral("update CLIENT set CLIENT_NOTE9 = '' where CLIENT_ID = 1")});
  } catch (const EIBError& e) {
    refused = e.EngineText;
  }
  QVERIFY2(refused.contains(QStringLiteral("CK_CLIENT_NOTE9")), qPrintable(refused));
  // The administrator's renaming stays theirs in the next upgrade too.
  const TUpgradeResult again = Upgrade(path, desc, reference);
  QCOMPARE(again.Added, QStringList());
  QCOMPARE(again.Replaced, QStringList());
  QCOMPARE(again.Changed, QStringList{QStringLiteral("OBJ PROD")});
}

void TestUpgrade::newerDatabaseIsRefused() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("newer.fdb"));
  QVERIFY(QFile::copy(FReference, path));
  ExecOn(path, {QStringLiteral("update DBINFO set DBINFO_VALUE = '99' where DBINFO_NAME = 'VERSION'")});
  QString text;
  try {
    Upgrade(path, QStringLiteral(TERVALON_DESCRIPTION_DIR), FReference);
  } catch (...) {
    text = ExceptionText(std::current_exception());
  }
  QVERIFY2(text.contains(QStringLiteral("создана или обновлена более новой версией программы")), qPrintable(text));
  QCOMPARE(InfoOf(path).Version, 99);
}

void TestUpgrade::killedUpgradeIsFinishedByTheNext_data() {
  QTest::addColumn<QString>("at");
  QTest::newRow("during the backup first") << "Резервное копирование";
  QTest::newRow("making the reference") << "Эталонная база данных";
  QTest::newRow("adding the schema") << "Новые объекты схемы";
  QTest::newRow("adding the rows") << "Строки описания";
  QTest::newRow("adding the keys") << "Внешние ключи";
}

void TestUpgrade::killedUpgradeIsFinishedByTheNext() {
  QFETCH(QString, at);
  QTemporaryDir dir;
  const QString path = RestoreKept(dir.path());
  QString out;
  QVERIFY2(KillAt(QStringLiteral(TERVALON_INITDB), {QStringLiteral("--upgrade"), path}, at, &out), qPrintable(out));
  // Never half: either untouched, or marked as an upgrade under way.
  const TDbInfo info = InfoOf(path);
  QVERIFY2(info.Upgrading || (info.Version == 1 && One(path, QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'DBINFO'")) == QLatin1String("0")),
           qPrintable(out));
  // A file named as a finished backup is one: it restores.
  for (const QString& f : Files(dir.path())) {
    if (!f.endsWith(QLatin1String(".fbk"))) continue;
    TRestoreJob check;
    check.File = dir.filePath(f);
    check.Target = TDbTarget{dir.filePath(QStringLiteral("check.fdb")), Params()};
    RestoreDatabase(check);
    QFile::remove(check.Target.Name);
  }
  Upgrade(path, QStringLiteral(TERVALON_DESCRIPTION_DIR), FReference);
  CheckLikeReference(path, FReference);
}

QTEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
