/*
 * Loads a JSON file whole and gives typed, checked reads of the objects in it, turning the first
 * wrong value into an exception. A TJsonFile parses the text; a TEntry wraps one object, rejects
 * keys outside its allowed list when it is built, and passes its failures to the file, which adds
 * its own name to the message. An entry keeps a reference to its file, so the file must outlive
 * it.
 */
#include "jsonentry.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include "errors.h"

TJsonFile::TJsonFile(const QString& ADir, const QString& ARelPath) : Name(ARelPath) {
  QFile f(QDir(ADir).filePath(ARelPath));
  if (!f.open(QIODevice::ReadOnly))
    RaiseErrFmt(QStringLiteral("Ошибка в описании базы данных: файл \"%s\" не удалось открыть (%s)."),
                {ARelPath, f.errorString()});
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
  if (err.error != QJsonParseError::NoError)
    RaiseErrFmt(QStringLiteral("Ошибка в описании базы данных: файл \"%s\" не является правильным JSON "
                               "(позиция %d: %s)."),
                {ARelPath, int(err.offset), err.errorString()});
  Root = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

void TJsonFile::Fail(const QString& AEntry, const QString& AMsg) const {
  if (AEntry.isEmpty())
    RaiseErrFmt(QStringLiteral("Ошибка в описании базы данных: файл \"%s\": %s."), {Name, AMsg});
  RaiseErrFmt(QStringLiteral("Ошибка в описании базы данных: файл \"%s\", %s: %s."), {Name, AEntry, AMsg});
}

TEntry::TEntry(const TJsonFile& AFile, const QString& AName) : File(AFile), Name(AName) {}

TEntry::TEntry(const TJsonFile& AFile, const QString& AName, const QJsonValue& AValue, const QStringList& AAllowed)
    : File(AFile), Name(AName) {
  // The value of an absent key arrives here as undefined, so a missing sub-object fails too and
  // callers needn't test for it first.
  if (!AValue.isObject()) Fail(QStringLiteral("ожидается объект JSON"));
  O = AValue.toObject();
  for (auto it = O.begin(); it != O.end(); ++it)
    if (!AAllowed.contains(it.key())) Fail(QStringLiteral("неизвестный ключ ") + Q(it.key()));
}

TEntry TEntry::Sub(const QString& AName, const QJsonValue& AValue, const QStringList& AAllowed) const {
  return TEntry(File, Name.isEmpty() ? AName : Name + QStringLiteral(", ") + AName, AValue, AAllowed);
}

bool TEntry::Has(const QString& AKey) const { return O.contains(AKey) && !O.value(AKey).isNull(); }

QString TEntry::Str(const QString& AKey) const {
  if (!Has(AKey)) Fail(QStringLiteral("не указан обязательный ключ ") + Q(AKey));
  return OptStr(AKey);
}

QString TEntry::OptStr(const QString& AKey) const {
  // An absent key, or a null one, gives a null string, which callers can test with isNull().
  if (!Has(AKey)) return QString();
  const QJsonValue v = O.value(AKey);
  if (!v.isString()) Fail(QStringLiteral("значение ключа ") + Q(AKey) + QStringLiteral(" должно быть строкой"));
  return v.toString();
}

int TEntry::Int(const QString& AKey) const {
  if (!Has(AKey)) Fail(QStringLiteral("не указан обязательный ключ ") + Q(AKey));
  const QJsonValue v = O.value(AKey);
  const double d = v.toDouble();
  if (!v.isDouble() || d != double(qint64(d)) || d < -2147483648.0 || d > 2147483647.0)
    Fail(QStringLiteral("значение ключа ") + Q(AKey) + QStringLiteral(" должно быть целым числом"));
  return int(d);
}

bool TEntry::Bool(const QString& AKey, bool ADefault) const {
  if (!Has(AKey)) return ADefault;
  const QJsonValue v = O.value(AKey);
  if (!v.isBool()) Fail(QStringLiteral("значение ключа ") + Q(AKey) + QStringLiteral(" должно быть true или false"));
  return v.toBool();
}

QJsonArray TEntry::Arr(const QString& AKey) const {
  if (!Has(AKey)) Fail(QStringLiteral("не указан обязательный ключ ") + Q(AKey));
  return OptArr(AKey);
}

QJsonArray TEntry::OptArr(const QString& AKey) const {
  if (!Has(AKey)) return {};
  const QJsonValue v = O.value(AKey);
  // Only the container is checked; the types of the elements are left to the caller.
  if (!v.isArray()) Fail(QStringLiteral("значение ключа ") + Q(AKey) + QStringLiteral(" должно быть массивом"));
  return v.toArray();
}

void TEntry::Fail(const QString& AMsg) const { File.Fail(Name, AMsg); }
