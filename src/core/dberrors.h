#pragma once

#include <QString>

class EIBError;

// The Russian text a user reads for a failure of the database: which
// object and field a refused key, constraint or value belongs to (named by
// the metadata model where it knows the table), a record held by another
// user, a lost connection, a database that cannot be opened. Sets the
// error's Table and Fields when it names them. Reads the system tables
// through DB's reading transaction to resolve a constraint; never throws.
QString IBErrorMessage(EIBError& AError);

// The line that carries the client library's own text below that message.
QString IBEngineDetail(const QString& AEngineText);
