#pragma once

// Creation of a new database from the description: the steps in their
// order, progress lines, and the removal of a half-made database.

#include <QString>
#include <functional>

#include "clientini.h"
#include "demogen.h"

struct TCreateOptions {
  QString Path;            // a file (embedded engine) or host:/path (server)
  QString DescriptionDir;  // the folder with manifest.json
  bool Demo = false;       // add the demo business (the rows files and the generated deals)
  TDemoParams DemoParams;
  QString ServerUser = QStringLiteral("SYSDBA");
  QString ServerPassword;  // empty: none given
  QString Login;           // set the password of this user of the description …
  QString Password;        // … to this one
  std::function<void(const QString&)> Log;  // progress lines; none: silent
};


// Reads and checks the description, creates the database and checks the
// result. Raises ExceptionPos with a Russian message on any failure; a
// database created before the failure is dropped.
void CreateTervalonDatabase(const TCreateOptions& AOptions);

// Connects to the new database as the program does, loads the metadata
// model, reads every described column of every table, loads every view,
// card and detail book, and logs in as ALogin with APassword (skipped when
// ALogin is empty).
void SelfCheck(const QString& APath, const QStringList& AParams, const QString& ALogin, const QString& APassword);
