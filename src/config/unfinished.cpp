/*
 * Finds the fields and group objects whose mark is still set and runs the second step for each:
 * sum fields first, then group trees. An id the model does not know, or one without a sum link or
 * a tree owner, is passed over.
 */
#include "unfinished.h"

#include <vector>

#include "confmodel.h"
#include "fldstore.h"
#include "ibsql.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "tobjlink.h"

namespace {

std::vector<int> MarkedIds(const QString& ASQL) {
  std::vector<int> ids;
  auto q = DB->CreateIBSQLS();
  q->SetText(ASQL);
  // The ids are gathered in full first, so no store runs inside the open query.
  q->ForEachRow([&] { ids.push_back(q->Field(0).AsInteger()); });
  return ids;
}

// The object whose group tree AHier is.
TObj* TreeOwner(TObj* AHier) {
  for (TObjLink* l : AHier->ChildList)
    if (l->ChildFld() && l->ChildFld()->Obj() && l->ChildFld()->Obj()->HasTree()) return l->ChildFld()->Obj();
  return nullptr;
}

}  // namespace

void CompleteUnfinishedStores() {
  if (!DB || !DB->ObjList) return;
  for (int id : MarkedIds(QStringLiteral("select FLD_ID from FLD where FLD_UNFILLED = 1 order by FLD_ID"))) {
    TFld* f = DB->ObjList->GetFldById(id);
    if (f && f->AgrObjLink()) RecomputeSumFld(f);
  }
  for (int id : MarkedIds(QStringLiteral("select OBJ_ID from OBJ where OBJ_UNFILLED = 1 order by OBJ_ID"))) {
    TObj* h = DB->ObjList->GetObjById(id);
    TObj* x = h ? TreeOwner(h) : nullptr;
    if (x) FillHierarchy(h, x, x->GetObjTreeLink()->ChildFld()->Field());
  }
}
