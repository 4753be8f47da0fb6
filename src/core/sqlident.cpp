#include "sqlident.h"

#include "errors.h"

bool IsSqlIdentifier(const QString& AName) {
  if (AName.isEmpty() || AName.size() > 31) return false;
  for (qsizetype i = 0; i < AName.size(); ++i) {
    const QChar c = AName.at(i);
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (letter) continue;
    if (i > 0 && ((c >= '0' && c <= '9') || c == '_' || c == '$')) continue;
    return false;
  }
  return true;
}

void CheckSqlIdentifier(const QString& AName, const QString& AWhere) {
  if (!IsSqlIdentifier(AName))
    RaiseErrFmt(QStringLiteral("%s: Недопустимое имя \"%s\": ожидается имя из латинских букв, цифр, \"_\" и \"$\", "
                               "начинающееся с буквы, не длиннее 31 знака."),
                {AWhere, AName});
}
