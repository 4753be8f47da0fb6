#pragma once

// The history of changes kept by the engine: the trigger that writes one
// row of HIST per changed column of a record (who, when, in which
// transaction, the old and the new value as text), and the person's log-in
// name that the trigger reads from the connection's context.

#include <QString>
#include <vector>

#include "codes.h"

class TDB;
class TIBSQL;
class TObj;

// One column a history trigger watches. Sys: a total kept by the sum
// triggers, whose changes are recorded as the system's.
struct THistColumn {
  QString Field;
  TFldType Type = ftNone;
  bool Sys = false;
};

// The action of a history row (HIST_ACT).
enum class THistAct { Added = 1, Changed = 2, Deleted = 3 };

// "H_DEAL" for DEAL.
QString HistTriggerName(const QString& ATable);

// Makes (or makes anew, with the columns given) the history trigger of
// ATable, whose key column is AKeyField, and lets it alone insert into HIST.
// Runs on the changing statement inside the caller's transaction.
void CreateHistTrigger(TDB& ADB, const QString& ATable, const QString& AKeyField,
                       const std::vector<THistColumn>& AColumns);
// Drops it; the rows it wrote stay.
void DropHistTrigger(TDB& ADB, const QString& ATable);
// Whether ATable has its history trigger (read in the changing transaction
// while one is open).
bool HistTriggerExists(TDB& ADB, const QString& ATable);

// Whether the object keeps its history ("Вести историю изменений").
bool HistOn(const TObj& AObj);
// Makes the history trigger of object AObjId anew from its OBJ and FLD rows
// as the changing transaction sees them, when the object keeps its history;
// AWithoutField, a column about to be dropped, is left out. Called in the
// transaction that adds or deletes a field, after the field's column is
// made and before it is dropped.
void RenewHistTrigger(TDB& ADB, int AObjId, const QString& AWithoutField = QString());
// Switches the history of object AObjId on or off in the caller's
// transaction: the trigger made from its fields, or dropped (the rows
// written stay).
void SetHistOn(TDB& ADB, int AObjId, bool AOn);

// The text a value is recorded as: numbers with their places and a point
// ("1234.50"), dates as "2025-12-31", texts as they are.
QString HistValueExpr(const QString& AColumn, TFldType AType);

// Puts the person's log-in name into the connection's context, where the
// history triggers read it; a change made outside the program (isql-fb)
// finds none and is recorded under the engine's user alone.
void PutLoginIntoSession(TIBSQL& AQuery, const QString& ALogin);
// The same as an item of a select list, for a statement the log-in runs
// anyway; its parameter is LoginSessionParam.
QString LoginIntoSessionItem();
inline constexpr const char* LoginSessionParam = "HIST_LOGIN";
// The context variable the name is kept under.
inline constexpr const char* HistLoginVar = "TERVALON_LOGIN";
