#pragma once

#include <QString>

// A default table view and a default card of an object, made from its
// stored fields: every stored field a column of the view and a control of
// the card (a label left of it, one under the other). Written in the
// caller's changing transaction from the FLD rows, so it serves an object
// whose fields were made in the same transaction as well.
void MakeDefaultViewAndCard(int AObjId, const QString& AViewCapt, const QString& ACardCapt);
class TObj;

// The new field AFldId of object AObjId joins the views and cards made by
// MakeDefaultViewAndCard (SId "Auto"): a column at the end (a link with the
// field that names the linked record below it), a control below the lowest
// one. ALinked: the object a link field refers to, when its link row is not
// written yet.
void AddToMadeForms(int AObjId, int AFldId, const TObj* ALinked = nullptr);
// A detail link AdepId with no view gets a default one (SId "Auto"), so
// that its tab on the parent's card shows its records: every stored field
// of the child a column but the link's own.
void MakeLinkView(int ADepId, const QString& ACapt);
// Whether the object has a default view and a default card already.
bool HasDefaultViewAndCard(int AObjId);
