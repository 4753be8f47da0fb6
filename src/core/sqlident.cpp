/*
 * Decides which names may be pasted into SQL text, where a table, column or sequence name cannot
 * be passed as a parameter. One test looks at the form of the name, a raising wrapper turns its
 * refusal into an error, and a separate look-up tells reserved words. The form test does not
 * consult the word list: ORDER passes it, so a caller that must refuse such names asks both.
 */
#include "sqlident.h"

#include <QSet>

#include "errors.h"

bool IsSqlIdentifier(const QString& AName) {
  // The size counts UTF-16 units, which equals bytes for any name accepted below, since only ASCII
  // gets through.
  if (AName.isEmpty() || AName.size() > 31) return false;
  for (qsizetype i = 0; i < AName.size(); ++i) {
    const QChar c = AName.at(i);
    // Explicit ranges rather than QChar::isLetter, which would also admit Cyrillic and other
    // non-Latin letters.
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (letter) continue;
    // Position 0 must be a letter: A1$ passes, while 1A and _A fail at their first character.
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

bool IsSqlReservedWord(const QString& AName) {
  // Built once, on the first call, and then only read; C++ makes this initialization safe between
  // threads.
  static const QSet<QString> words = [] {
    const char* const list[] = {
        "ADD", "ADMIN", "ALL", "ALTER", "AND", "ANY", "AS", "AT", "AVG", "BEGIN", "BETWEEN", "BIGINT",
        "BIT_LENGTH", "BLOB", "BOOLEAN", "BOTH", "BY", "CASE", "CAST", "CHAR", "CHAR_LENGTH", "CHARACTER",
        "CHARACTER_LENGTH", "CHECK", "CLOSE", "COLLATE", "COLUMN", "COMMIT", "CONNECT", "CONSTRAINT", "CORR",
        "COUNT", "COVAR_POP", "COVAR_SAMP", "CREATE", "CROSS", "CURRENT", "CURRENT_CONNECTION", "CURRENT_DATE",
        "CURRENT_ROLE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_TRANSACTION", "CURRENT_USER", "CURSOR",
        "DATE", "DAY", "DEC", "DECIMAL", "DECLARE", "DEFAULT", "DELETE", "DELETING", "DETERMINISTIC",
        "DISCONNECT", "DISTINCT", "DOUBLE", "DROP", "ELSE", "END", "ESCAPE", "EXECUTE", "EXISTS", "EXTERNAL",
        "EXTRACT", "FALSE", "FETCH", "FILTER", "FLOAT", "FOR", "FOREIGN", "FROM", "FULL", "FUNCTION",
        "GDSCODE", "GLOBAL", "GRANT", "GROUP", "HAVING", "HOUR", "IN", "INDEX", "INNER", "INSENSITIVE",
        "INSERT", "INSERTING", "INT", "INTEGER", "INTO", "IS", "JOIN", "LEADING", "LEFT", "LIKE", "LONG",
        "LOWER", "MAX", "MAXIMUM_SEGMENT", "MERGE", "MIN", "MINUTE", "MONTH", "NATIONAL", "NATURAL", "NCHAR",
        "NO", "NOT", "NULL", "NUMERIC", "OCTET_LENGTH", "OF", "OFFSET", "ON", "ONLY", "OPEN", "OR", "ORDER",
        "OUTER", "OVER", "PARAMETER", "PLAN", "POSITION", "POST_EVENT", "PRECISION", "PRIMARY", "PROCEDURE",
        "RDB$DB_KEY", "RDB$RECORD_VERSION", "REAL", "RECORD_VERSION", "RECREATE", "RECURSIVE", "REFERENCES",
        "REGR_AVGX", "REGR_AVGY", "REGR_COUNT", "REGR_INTERCEPT", "REGR_R2", "REGR_SLOPE", "REGR_SXX",
        "REGR_SXY", "REGR_SYY", "RELEASE", "RETURN", "RETURNING_VALUES", "RETURNS", "REVOKE", "RIGHT",
        "ROLLBACK", "ROW", "ROW_COUNT", "ROWS", "SAVEPOINT", "SCROLL", "SECOND", "SELECT", "SENSITIVE", "SET",
        "SIMILAR", "SMALLINT", "SOME", "SQLCODE", "SQLSTATE", "START", "STDDEV_POP", "STDDEV_SAMP", "SUM",
        "TABLE", "THEN", "TIME", "TIMESTAMP", "TO", "TRAILING", "TRIGGER", "TRIM", "TRUE", "UNION", "UNIQUE",
        "UNKNOWN", "UPDATE", "UPDATING", "UPPER", "USER", "USING", "VALUE", "VALUES", "VAR_POP", "VAR_SAMP",
        "VARCHAR", "VARIABLE", "VARYING", "VIEW", "WHEN", "WHERE", "WHILE", "WITH", "YEAR"};
    QSet<QString> s;
    for (const char* w : list) s.insert(QString::fromLatin1(w));
    return s;
  }();
  // The list is in capitals, so the name is folded first: order is found as ORDER. An empty name
  // gives false.
  return words.contains(AName.toUpper());
}
