#pragma once

#include <QSet>
#include <functional>

#include "fldtreemodel.h"

// The field tree of a view's columns: the fields that are no foreign key
// carry a tick while ticks are shown; a key met again on its own path
// says " (break)" and is not opened.
class TTblTreeModel : public TFldTreeModel {
  Q_OBJECT
 public:
  explicit TTblTreeModel(QObject* AParent);

  QVariant data(const QModelIndex& AIndex, int ARole) const override;
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override;
  bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) override;

  void Init(TObj* AObj);
  // Whether the nodes show their check boxes.
  bool ShowChecks() const { return FShowChecks; }
  void SetShowChecks(bool AValue);
  bool Ticked(const TFldNode* ANode) const { return FTicked.contains(ANode); }
  void SetTicked(TFldNode* ANode, bool AValue);
  void UntickAll();
  // Whether the node or any node below it that was opened is ticked.
  bool HasTick(const TFldNode* ANode) const;
  // The child node of the field below ANode (none: among the top nodes),
  // its fields read first when they were not yet.
  TFldNode* ChildByFld(TFldNode* ANode, const TFld* AFld);
  TFldNode* Top() { return NodeOf(QModelIndex()); }

  // Called after a person ticked or unticked a node.
  std::function<void()> OnTick;

 private:
  QSet<const TFldNode*> FTicked;
  bool FShowChecks = false;
};
