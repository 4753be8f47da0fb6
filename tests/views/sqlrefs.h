#pragma once

// Subselects that name metadata rows of the demo database in fixture
// statements.

#include <QString>

inline QString ObjIdSql(const QString& ATable) {
  return QStringLiteral("(select OBJ_ID from OBJ where OBJ_TABLE = '%1')").arg(ATable);
}
inline QString FldIdSql(const QString& ATable, const QString& AField) {
  return QStringLiteral("(select F.FLD_ID from FLD F join OBJ O on O.OBJ_ID = F.OBJ_ID "
                        "where O.OBJ_TABLE = '%1' and F.FLD_FIELD = '%2')")
      .arg(ATable, AField);
}
// The link of a foreign-key field.
inline QString DepIdSql(const QString& ATable, const QString& AField) {
  return QStringLiteral("(select DEP_ID from DEP where FLD_ID = %1)").arg(FldIdSql(ATable, AField));
}
inline QString CodeSql(const QString& ACodeTable, const QString& ASId) {
  return QStringLiteral("(select %1_ID from %1 where %1_SID = '%2')").arg(ACodeTable, ASId);
}
