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
