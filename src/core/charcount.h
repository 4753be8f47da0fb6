#pragma once

#include <QString>

// Characters of a text as the database engine counts them: code points,
// a pair of UTF-16 surrogates being one character.
inline qsizetype CharCount(const QString& AText) {
  qsizetype n = AText.size();
  for (qsizetype i = 1; i < AText.size(); ++i)
    if (AText.at(i).isLowSurrogate() && AText.at(i - 1).isHighSurrogate()) --n;
  return n;
}

// The first AMax characters of a text, counted as CharCount does; a
// surrogate pair is never split.
inline QString CharLeft(const QString& AText, qsizetype AMax) {
  qsizetype chars = 0, i = 0;
  while (i < AText.size() && chars < AMax) {
    i += AText.at(i).isHighSurrogate() && i + 1 < AText.size() && AText.at(i + 1).isLowSurrogate() ? 2 : 1;
    ++chars;
  }
  return AText.left(i);
}
