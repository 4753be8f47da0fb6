#pragma once

#include <QString>
#include <functional>
#include <memory>

class TObj;
class TFld;
class TObjLink;
class TTemplFldList;

// Pieces of the configurator's stores shared by its cards and grids: rows
// of the metadata written together with the schema change they describe,
// inside the caller's changing transaction, and the model brought up to
// date after the commit.

// The metadata object with that table (OBJ, FLD, DEP, OBJVALUE).
TObj* MetaObj(const QString& ATable);

// The engine refuses to change a table while this connection holds it (a
// prepared statement, a trigger that fired while data was entered): every
// data window is closed, with a word in the status line, and the
// connection is opened anew, before a structure change. Called inside a
// store already begun, it frees what the program holds only.
void CloseDataWindows();
// Called by CloseDataWindows before the reading transaction is begun anew,
// which closes every cursor still open in it: the configurator reads the
// rest of its grids' rows there.
extern std::function<void()> BeforeReadingRestart;

// The key field row of the new object AObjId and its table with key and
// sequence; returns the key field's id.
int InsertTable(int AObjId, const QString& ATable);

// Rewrites the value template rows (OBJVALUE with the OBJVALPT rows of
// their paths) of object AObjId as AList holds them.
void StoreTempl(int AObjId, const TTemplFldList& AList);

// Before the field AFldId goes: the columns of table views and the
// controls of cards that show it, with everything under them (the columns
// read through it), are deleted, and the numbering of those trees is
// closed up again, so that every view and card still loads.
void DropFieldFromTrees(int AFldId);

// The group hierarchy of object X as it was made in the transaction.
struct THierarchy {
  int ObjId = 0;        // the hierarchy object H
  int GroupFldId = 0;   // X's group field
  QString GroupField;   // its column
};
// H with its table, fields, link and template, and X's group column.
THierarchy CreateHierarchy(int AObjId, const QString& ATable);
// Drops X's group column and H's table and deletes their rows.
void DropHierarchy(TObj* AObj);
// After the commit of DropHierarchy: H, the link and the group field leave
// the model.
void ForgetHierarchy(TObj* AObj);
// After the commit of CreateHierarchy: the root group "Корень" and every
// row of X under it, in a transaction of its own.
void FillHierarchy(TObj* AHier, TObj* AObj, const QString& AGroupField);

// The committed OBJ row AObjId read into a new model object with its
// fields, template and formulas; added to the model.
TObj* AddObjToModel(int AObjId);
// The committed FLD row AFldId as a new model field of AObj, not yet in
// its list; its sum link and summed field resolved.
std::unique_ptr<TFld> ReadModelFld(TObj* AObj, int AFldId);
// The committed FLD row AFldId read into a new model field of AObj.
TFld* AddFldToModel(TObj* AObj, int AFldId);
// The object leaves the model with its links.
void RemoveObjFromModel(TObj* AObj);
