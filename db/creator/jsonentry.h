#pragma once

// Checked access to the JSON files of the description: every failure names
// the file and the entry.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

class TJsonFile {
 public:
  // Reads and parses ADir/ARelPath; raises when it is missing or broken.
  TJsonFile(const QString& ADir, const QString& ARelPath);
  QString Name;  // the path relative to the description folder
  QJsonValue Root;
  [[noreturn]] void Fail(const QString& AEntry, const QString& AMsg) const;
};

// One JSON object of a file, named for messages (`объект "DEAL", поле
// "DEAL_NUM"`). Keys outside AAllowed are refused at once.
class TEntry {
 public:
  TEntry(const TJsonFile& AFile, const QString& AName, const QJsonValue& AValue, const QStringList& AAllowed);
  TEntry Sub(const QString& AName, const QJsonValue& AValue, const QStringList& AAllowed) const;

  const TJsonFile& File;
  QString Name;
  QJsonObject O;

  // null counts as absent.
  bool Has(const QString& AKey) const;
  QString Str(const QString& AKey) const;  // required
  QString OptStr(const QString& AKey) const;
  int Int(const QString& AKey) const;  // required
  bool Bool(const QString& AKey, bool ADefault) const;
  QJsonArray Arr(const QString& AKey) const;  // required
  QJsonArray OptArr(const QString& AKey) const;
  QJsonValue Val(const QString& AKey) const { return O.value(AKey); }
  [[noreturn]] void Fail(const QString& AMsg) const;

 private:
  TEntry(const TJsonFile& AFile, const QString& AName);
};

// `"X"` for messages.
inline QString Q(const QString& AText) { return QLatin1Char('"') + AText + QLatin1Char('"'); }
