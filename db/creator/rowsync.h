#pragma once

// The rows of the description (metadata, code tables, system rows of new
// tables) that a database made from it has and an existing one lacks,
// found by their natural keys (an object by its table, a field by its
// object and column, a view by its owner and SId, the nodes of a card by
// the card …) and added with the existing database's own ids. Rows the
// administrator made are left alone.
//
// A system part (a row, or the nodes of a view, card, filter, formula,
// template or detail book) that differs from the description is replaced
// when it is still as the last creation or upgrade left it — its
// fingerprint, kept in DBINFO as "PART:" rows, says so — and kept and
// reported when the administrator changed it since.

#include <QString>
#include <QStringList>
#include <map>
#include <set>

#include "catalog.h"

class TIBDatabase;
class TIBTransaction;

// Fingerprints of a database's system parts: part → SHA-1 of its rows,
// links written as the natural keys of the rows they point to.
using TPartHashes = std::map<QString, QString>;

TPartHashes HashSystemParts(TIBDatabase* ADb, TIBTransaction* ATr, const TCatalog& ACat,
                            const std::set<QString>& AExcludedColumns = {});
// The fingerprints kept in the database (none before version 2).
TPartHashes ReadPartHashes(TIBDatabase* ADb, TIBTransaction* ATr);
// Replaces the kept fingerprints by these.
void WritePartHashes(TIBDatabase* ADb, TIBTransaction* ATr, const TPartHashes& AHashes);
// Fingerprints in a JSON file (the parts as a version of the description
// made them, for databases that kept none), and the other way.
TPartHashes ReadPartHashesFile(const QString& AFile);
QByteArray PartHashesJson(const TPartHashes& AHashes);

struct TRowSyncResult {
  QStringList Added;     // "FLD DEAL.DEAL_X", …
  QStringList Replaced;  // system parts the description changed, replaced
  QStringList Changed;   // system parts the administrator changed, kept as they are
  QStringList ChangedParts;  // their fingerprint keys
  std::set<QString> InsertedFields;  // "TABLE.FIELD" of the FLD rows added
  int Rows = 0;
};

// Copies into the target (inside ATarget's changing transaction) what the
// reference lacks there. ANewTables and ANewColumns ("TABLE.COLUMN") are
// what the upgrade has just made: their rows and values come whole from
// the reference. AKept: the fingerprints the target kept.
TRowSyncResult SyncRows(TIBDatabase* ARef, TIBTransaction* ARefTr, const TCatalog& ARefCat, TIBDatabase* ATarget,
                        TIBTransaction* ATargetTr, const std::set<QString>& ANewTables,
                        const std::set<QString>& ANewColumns, const TPartHashes& AKept);
