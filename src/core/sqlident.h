#pragma once

#include <QString>

// A plain SQL identifier: letters, digits, "_" and "$", beginning with a
// letter, at most 31 bytes. Only such names are ever put into SQL text.
bool IsSqlIdentifier(const QString& AName);
// Raises, before any statement runs, when AName is not a plain identifier.
// AWhere names the operation for the message ("TDB.GetGenId").
void CheckSqlIdentifier(const QString& AName, const QString& AWhere);
// A reserved word of the engine (upper case expected): never a name of a
// table or column.
bool IsSqlReservedWord(const QString& AName);
