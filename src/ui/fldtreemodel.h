#pragma once

#include <QAbstractItemModel>
#include <memory>
#include <vector>

class TFld;
class TObj;

// One node of the field tree: a field, below a foreign key the fields of
// the object it refers to.
struct TFldNode {
  TFld* Fld = nullptr;
  bool Cycle = false;  // a foreign key met again on its own path: not opened
  bool Fetched = false;
  TFldNode* Parent = nullptr;
  std::vector<std::unique_ptr<TFldNode>> Children;
  int Row() const;
  // The object whose fields stand below this node; none for a plain field.
  TObj* Target() const;
};

// The field tree's model: the non-virtual fields of an object; a foreign
// key opens on the fields of its object, fetched when first opened, unless
// the key already lies on the path that leads to it.
class TFldTreeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  explicit TFldTreeModel(QObject* AParent);

  QModelIndex index(int ARow, int AColumn, const QModelIndex& AParent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& AChild) const override;
  int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
  int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& AParent = QModelIndex()) const override;
  bool canFetchMore(const QModelIndex& AParent) const override;
  void fetchMore(const QModelIndex& AParent) override;
  QVariant data(const QModelIndex& AIndex, int ARole) const override;

  // The fields of AObj (none: an empty tree).
  void Init(TObj* AObj);
  TFldNode* NodeOf(const QModelIndex& AIndex) const;
  QModelIndex IndexOf(const TFldNode* ANode) const;

 private:
  void AddFields(TFldNode* ANode, TObj* AObj);
  TFldNode FTop;  // holds the top nodes
};
