#pragma once

#include <QString>

class TAtrItem;

// Checks of the names typed for new tables and columns, made before any
// statement of a store runs: a plain identifier of the engine short enough
// for the names made from it, no reserved word, not yet taken. A bad name
// raises a field-check exception on the item, shown over its control.
// The catalogue is read in the changing transaction, so what the store
// made so far counts as taken too.
void CheckNewTableName(TAtrItem* AItem, const QString& AName);
void CheckNewFieldName(TAtrItem* AItem, const QString& ATable, const QString& AName);
// A sequence of a new key field: the name must be free as well.
void CheckNewSequenceName(TAtrItem* AItem, const QString& AName);

// Captions tell objects apart in the menus and fields in the choosers: an
// object's caption (singular or plural) and a field's caption within its
// object must not be taken by another row (letter case aside). ASelfId is
// the row's own id, 0 for a new one.
void CheckObjCaptFree(TAtrItem* AItem, const QString& AColumn, const QString& ACapt, int ASelfId);
void CheckFldCaptFree(TAtrItem* AItem, int AObjId, const QString& ACapt, int ASelfId);
