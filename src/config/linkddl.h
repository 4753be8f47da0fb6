#pragma once

#include <QString>

#include "codes.h"
#include "variant.h"

class TObjLink;

// Schema steps of links that the schema operations of the database class
// leave out, run in the caller's changing transaction.

// Drops the foreign-key constraint of AChildTable on its column AField,
// whatever its name; nothing when there is none.
void DropFKConstraint(const QString& AChildTable, const QString& AField);

// A changed delete rule of the stored link ALink: its DEP row and its
// constraint, made anew, in the caller's changing transaction.
void StoreFKRule(TObjLink* ALink, const Variant& ARuleId);

// The stored state of a link in the model after its card was committed:
// a new link with its field is read from its rows and joined to both
// objects; an existing one takes the changed values.
TObjLink* AddLinkToModel(int ADepId, int AChildObjId, int AParentObjId, int AFldId);
