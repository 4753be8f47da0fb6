/*
 * Keeps a database's facts about itself and compares its version with the program's. TDbInfo::Read
 * gathers them from two places, the comment on the database and the table DBINFO, and WriteDbInfo
 * stores one value in that table. Both work inside the caller's transaction and leave ending it to
 * the caller.
 */
#include "dbinfo.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "errors.h"
#include "ibdatabase.h"
#include "ibsql.h"

// To be run in this order, as the key needs the table.
QStringList DbInfoTableDDL() {
  return {QStringLiteral("create table DBINFO (DBINFO_NAME VARCHAR(250) CHARACTER SET UTF8 NOT NULL, "
                         "DBINFO_VALUE VARCHAR(250) CHARACTER SET UTF8)"),
          QStringLiteral("alter table DBINFO add constraint PK_DBINFO primary key (DBINFO_NAME)")};
}

int DescriptionVersion(const QString& ADir) {
  const QString path = ADir + QStringLiteral("/manifest.json");
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    RaiseErrFmt(QStringLiteral("Не удалось прочитать описание базы данных \"%s\"."), {path});
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
  // Unparsable JSON, a missing key and a version that is not a number all give 0 and so raise the
  // same message.
  const int v = doc.object().value(QStringLiteral("version")).toInt(0);
  if (v < 1) RaiseErrFmt(QStringLiteral("В описании базы данных \"%s\" не указана версия."), {path});
  return v;
}

// Read compares the comment's first line with this text exactly; if the wording changes, a
// database marked with the old one is no longer recognised.
QString UpgradeMark() { return QStringLiteral("Tervalon: обновление базы данных не завершено"); }

TDbInfo TDbInfo::Read(TIBDatabase* ADatabase, TIBTransaction* ATransaction) {
  TDbInfo r;
  TIBSQL q(ADatabase, ATransaction);
  q.SetText(QStringLiteral("select RDB$DESCRIPTION from RDB$DATABASE"));
  q.ExecQuery();
  const QString comment = q.Eof() ? QString() : q.Field(0).AsString();
  q.Close();
  QStringList lines = comment.split(QLatin1Char('\n'));
  if (lines.value(0) == UpgradeMark()) {
    r.Upgrading = true;
    r.UpgradeColumns = lines.mid(1);
    // Drops empty lines, such as the one a trailing line break leaves.
    r.UpgradeColumns.removeAll(QString());
  }
  // Selecting from a table that does not exist would fail, so the system tables are asked first.
  // Without DBINFO the defaults stand, but the upgrade mark read above is kept.
  q.SetText(QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'DBINFO'"));
  q.ExecQuery();
  const bool exists = q.Field(0).AsInteger() > 0;
  q.Close();
  if (!exists) return r;
  q.SetText(QStringLiteral("select DBINFO_NAME, DBINFO_VALUE from DBINFO where DBINFO_NAME not starting with 'PART:'"));
  q.ForEachRow([&] {
    const QString name = q.Field(0).AsString(), value = q.Field(1).AsString();
    if (name == QLatin1String(DbInfoKey::Version)) {
      bool ok = false;
      const int v = value.toInt(&ok);
      // A value that is no positive number leaves the default: "0" or "abc" keeps version 1, and
      // likewise 7 days below.
      if (ok && v > 0) r.Version = v;
    } else if (name == QLatin1String(DbInfoKey::LastBackup)) {
      // Unreadable text gives an invalid time, which counts as never.
      r.LastBackup = QDateTime::fromString(value, Qt::ISODate);
    } else if (name == QLatin1String(DbInfoKey::BackupDays)) {
      bool ok = false;
      const int d = value.toInt(&ok);
      if (ok && d > 0) r.BackupDays = d;
    }
  });
  return r;
}

void WriteDbInfo(TIBDatabase* ADatabase, TIBTransaction* ATransaction, const QString& AName, const QString& AValue) {
  TIBSQL q(ADatabase, ATransaction);
  // Matching on the name replaces an existing value, so a name has one row.
  q.SetText(QStringLiteral("update or insert into DBINFO (DBINFO_NAME, DBINFO_VALUE) values (:N, :V) matching (DBINFO_NAME)"));
  q.ParamByName(QStringLiteral("N")) = AName;
  q.ParamByName(QStringLiteral("V")) = AValue;
  q.ExecQuery();
  q.Close();
}

void CheckNotNewer(int ADbVersion, int AProgramVersion, const QString& ADatabaseName) {
  // Equal versions pass: 5 against 5 is accepted, 6 against 5 raises.
  if (ADbVersion > AProgramVersion)
    RaiseErrFmt(QStringLiteral("База данных \"%s\" создана или обновлена более новой версией программы (версия "
                               "описания %d, эта программа знает версию %d). Установите новую версию программы."),
                {ADatabaseName, ADbVersion, AProgramVersion});
}
