/*
 * Loads the whole file into one flat map in the constructor and answers lookups from memory, so
 * later changes to the file go unseen.
 */
#include "inifile.h"

#include <QFile>

// A parsed line can't contain a line break, so it separates the two parts unambiguously.
static QString KeyOf(const QString& ASection, const QString& AKey) {
  return ASection.trimmed().toLower() + QLatin1Char('\n') + AKey.trimmed().toLower();
}

TIniFile::TIniFile(const QString& AFileName) {
  QFile f(AFileName);
  if (!f.open(QIODevice::ReadOnly)) return;
  QString text = QString::fromUtf8(f.readAll());
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  QString section;
  for (QString line : text.split('\n')) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
    if (line.startsWith('[') && line.endsWith(']')) {
      section = line.mid(1, line.size() - 2);
      continue;
    }
    const qsizetype eq = line.indexOf('=');
    // Drops lines with no "=" and lines with nothing before it.
    if (eq <= 0) continue;
    const QString key = KeyOf(section, line.left(eq));
    // The first of repeated keys wins.
    if (!FValues.contains(key)) FValues.insert(key, line.mid(eq + 1).trimmed());
  }
}

QString TIniFile::ReadString(const QString& ASection, const QString& AKey, const QString& ADefault) const {
  return FValues.value(KeyOf(ASection, AKey), ADefault);
}

bool TIniFile::ValueExists(const QString& ASection, const QString& AKey) const {
  return FValues.contains(KeyOf(ASection, AKey));
}
