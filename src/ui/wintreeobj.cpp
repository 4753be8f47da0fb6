/*
 * Shows a field tree in a QTreeView and tracks its current row. Each change of the current index
 * reaches FocusChanged, which rebuilds Fld and Path from the model's nodes, while Init refills the
 * model and empties both.
 */
#include "wintreeobj.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QVBoxLayout>

#include "fldtreemodel.h"
#include "guardslot.h"
#include "wintoolbar.h"

TWinTreeObj::TWinTreeObj(QObject* AOwner, QWidget* AParent) {
  (void)AOwner;  // the control belongs to its parent widget
  vt = new QTreeView(AParent);
  vt->setObjectName(QStringLiteral("TWinTreeObj"));
  vt->setHeaderHidden(true);
  vt->setUniformRowHeights(true);
  vt->setSelectionMode(QAbstractItemView::SingleSelection);
  vt->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Model = new TFldTreeModel(vt);
  vt->setModel(Model);
  if (AParent) DockTop(AParent, vt);
  FFocusConnection = QObject::connect(vt->selectionModel(), &QItemSelectionModel::currentChanged, vt,
                   [this](const QModelIndex& ACurrent) { Guard([&] { FocusChanged(ACurrent); }); });
}

// The view belongs to its parent and can outlive this object, so the lambda holding this must be
// cut off here.
TWinTreeObj::~TWinTreeObj() { QObject::disconnect(FFocusConnection); }

void TWinTreeObj::Init(TObj* AObj) {
  Model->Init(AObj);
  // Drops the field and keys of the previous object, whether or not refilling the model moved the
  // current index.
  FocusChanged(QModelIndex());
}

void TWinTreeObj::FocusChanged(const QModelIndex& AIndex) {
  Path.Clear();
  Fld = nullptr;
  if (!AIndex.isValid()) return;
  const TFldNode* node = Model->NodeOf(AIndex);
  Fld = node->Fld;
  std::vector<TFld*> keys;
  // Climbs to the node without a field, innermost key first; the reversed loop then turns keys {B,
  // A} into Path A, B.
  for (const TFldNode* n = node->Parent; n && n->Fld; n = n->Parent) keys.push_back(n->Fld);
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) Path.Add(*it);
}
