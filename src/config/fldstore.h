#pragma once

#include <QString>
#include <functional>
#include <memory>

class TAtrItem;
class TFld;
class TFormula;
class TObj;

// Pieces of the field card's store: the checks of the names the engine
// makes from a new column's name, the formula rows, the model field of a
// committed row and the first filling of a sum field.

// Called after each step of a configurator store, inside its changing
// transaction, with the step's name; a failure raised here rolls the
// whole store back. Empty but in tests.
extern std::function<void(const QString& AStep)> OnConfigStoreStep;
void ConfigStoreStep(const QString& AStep);

// The three triggers of a sum field are named after its column alone, and
// trigger names are global: they must be free.
void CheckSumTriggerNames(TAtrItem* AItem, const QString& AField);
// The constraint of a foreign key is named "FK_", the table, "_" and the
// column: it must fit the engine's names and be free.
void CheckFKName(TAtrItem* AItem, const QString& ATable, const QString& AField);

// The rows of a field's formula: the nodes in pre-order, each followed by
// its path steps. Deleting takes the path steps with the nodes.
void DeleteFormulaRows(int AFldId);
void WriteFormulaRows(int AFldId, const TFormula& AFormula);

// The statement that fills a new sum field from the child rows that exist;
// parents without child rows are left as they are.
QString SumFldRecomputeSQL(const TFld* AFld);
// Runs it in a changing transaction of its own, shown as a debug message
// first.
void RecomputeSumFld(const TFld* AFld);
