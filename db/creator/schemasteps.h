#pragma once

// The schema of a new database: domains, tables, triggers, foreign keys,
// sums and generators, built with TDB's schema operations so that the
// configurator can alter and drop what was made. Each runs inside the
// changing transaction the caller opened.

#include <map>

#include "description.h"

class TDB;

void CreateDomains(TDB& ADB, const TDescription& ADesc);
// Tables, keys, sequences and every stored column but the sums; then the
// credential table.
void CreateTables(TDB& ADB, const TDescription& ADesc);
// The sum columns with their three triggers each, and the delete triggers
// of the links that ask for one.
void CreateTriggers(TDB& ADB, const TDescription& ADesc);
void CreateForeignKeys(TDB& ADB, const TDescription& ADesc);
// Every sum set to the sum of its child rows.
void RecomputeSums(TDB& ADB, const TDescription& ADesc);
// The statement that sets one aggregate field (AgrLink >= 0) so.
QString RecomputeSumSQL(const TDescription& ADesc, const TDescFld& AFld);
// The rules of "rules" in domains.json, once the sums are whole.
void CreateRules(TDB& ADB, const TDescription& ADesc);
// Every sequence continues after the largest key of its table.
void AdvanceGenerators(TDB& ADB, const TDescription& ADesc, const std::map<QString, int>& AMaxKey);
// The history triggers of the objects that keep their history, made last,
// so that the description's and the generated rows write none.
void CreateHistTriggers(TDB& ADB, const TDescription& ADesc);
