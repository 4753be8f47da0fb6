#pragma once

#include <QMap>
#include <QString>

// Reads an INI file as it is written: a value is exactly the text after the
// first "=" of its line (blanks around it removed), with no escapes, lists
// or quoting. Section and key names compare without regard to case.
// A missing or unreadable file reads as empty.
class TIniFile {
 public:
  explicit TIniFile(const QString& AFileName);
  QString ReadString(const QString& ASection, const QString& AKey, const QString& ADefault) const;
  bool ValueExists(const QString& ASection, const QString& AKey) const;

 private:
  QMap<QString, QString> FValues;  // "section\nkey" in lower case -> value
};
