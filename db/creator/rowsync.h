#pragma once

// The rows of the description (metadata, code tables, system rows of new
// tables) that a database made from it has and an existing one lacks,
// found by their natural keys (an object by its table, a field by its
// object and column, a view by its owner and SId …) and added with the
// existing database's own ids; rows the administrator made are left alone,
// and system rows the administrator changed are kept and reported.

#include <QString>
#include <QStringList>
#include <set>

#include "catalog.h"

class TIBDatabase;
class TIBTransaction;

struct TRowSyncResult {
  QStringList Added;    // "Поле DEAL.DEAL_X", …
  QStringList Changed;  // system rows the administrator changed, kept as they are
  std::set<QString> InsertedFields;  // "TABLE.FIELD" of the FLD rows added
  int Rows = 0;
};

// Copies into the target (inside ATarget's changing transaction) what the
// reference lacks there. ANewTables and ANewColumns ("TABLE.COLUMN") are
// what the upgrade has just made: their rows and values come whole from
// the reference.
TRowSyncResult SyncRows(TIBDatabase* ARef, TIBTransaction* ARefTr, const TCatalog& ARefCat, TIBDatabase* ATarget,
                        TIBTransaction* ATargetTr, const std::set<QString>& ANewTables,
                        const std::set<QString>& ANewColumns);
