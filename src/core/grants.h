#pragma once

#include <QString>
#include <QStringList>

#include "rights.h"

class TIBSQL;

// The engine's roles and grants made to agree with the described ones (the
// rows of USRROLE and OBJRIGHT). Each runs on AQuery, a statement of the
// caller's changing transaction; roles and grants may share one.

// Creates the role of every row of USRROLE the engine does not have yet.
void CreateDescribedRoles(TIBSQL& AQuery);
// Grants every person the reading of the description and their own
// choices, each role the rights its rows of OBJRIGHT describe, and each
// trigger what its body uses.
void GrantDescribedRights(TIBSQL& AQuery);
// The history is read through the view HIST_READ, which shows a person
// the rows of the tables their role may read: the view reads the table,
// everyone reads the view, nobody else reads the table.
void GrantHistReading(TIBSQL& AQuery);
// Grants the triggers alone (after the configurator made one).
void GrantTriggers(TIBSQL& AQuery);

// The rights of one role on one object's table, read from the engine.

TObjRight EngineRightsOf(TIBSQL& AQuery, const QString& ARole, const QString& ATable);

// Runs each statement on AQuery.
void ExecAll(TIBSQL& AQuery, const QStringList& AStatements);
