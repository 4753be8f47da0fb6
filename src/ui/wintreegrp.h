#pragma once

#include <QAbstractItemModel>
#include <QPointer>
#include <QTreeView>
#include <functional>
#include <memory>
#include <vector>

#include "ttree.h"
#include "variant.h"

class QWidget;
class TObj;
class TWinToolBar;

using TGrpDragDropEvent = std::function<void(int AGrpId)>;
using TNotifyEvent = std::function<void()>;

// One node of the group tree control; it refers to its group, which the
// tree store owns.
struct TGrpNode {
  TTreeItem* Item = nullptr;  // none once the group is gone
  TGrpNode* Parent = nullptr;
  std::vector<std::unique_ptr<TGrpNode>> Children;
  int Row() const;
};

// The tree control's model: one node per group, the root group at the top.
// Rows of the one grid named by DragSource may be dropped onto a group.
class TWinTreeGrpModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  explicit TWinTreeGrpModel(QObject* AParent);

  QModelIndex index(int ARow, int AColumn, const QModelIndex& AParent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& AChild) const override;
  int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
  int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
  QVariant data(const QModelIndex& AIndex, int ARole) const override;
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override;
  QStringList mimeTypes() const override;
  Qt::DropActions supportedDropActions() const override;
  bool canDropMimeData(const QMimeData* AData, Qt::DropAction AAction, int ARow, int AColumn,
                       const QModelIndex& AParent) const override;
  bool dropMimeData(const QMimeData* AData, Qt::DropAction AAction, int ARow, int AColumn,
                    const QModelIndex& AParent) override;

  // Nodes for the tree below ARoot (none: an empty control).
  void Rebuild(TTreeItem* ARoot);
  TGrpNode* AddNode(TGrpNode* AParent, TTreeItem* AItem);
  void RemoveNode(TGrpNode* ANode);
  void NodeChanged(TGrpNode* ANode);
  QModelIndex IndexOf(const TGrpNode* ANode) const;
  TGrpNode* NodeOf(const QModelIndex& AIndex) const;
  TGrpNode* RootNode() const { return FTop.Children.empty() ? nullptr : FTop.Children.front().get(); }
  // The first node in pre-order whose group has that key.
  TGrpNode* FindById(int AId) const;

  QPointer<QObject> DragSource;
  TGrpDragDropEvent OnDrop;

 private:
  TGrpNode FTop;  // holds the root node; not shown
};

// The tree control: the keys go to the group tree first.
class TWinTreeGrpView : public QTreeView {
  Q_OBJECT
 public:
  explicit TWinTreeGrpView(QWidget* AParent);
  std::function<bool(int AKey)> OnKeyDown;

 protected:
  void keyPressEvent(QKeyEvent* AEvent) override;
};

// The group tree of a grouped object with its own tool bar: focusing a
// group reopens the table window on it; a grid row dropped on a group
// moves there.
class TWinTreeGrp {
 public:
  TWinTreeGrp(QWidget* AOwner, QWidget* AParent);
  virtual ~TWinTreeGrp();
  TWinTreeGrp(const TWinTreeGrp&) = delete;
  TWinTreeGrp& operator=(const TWinTreeGrp&) = delete;

  // Loads the group tree of the group object AObj and shows it.
  void Init(TObj* AObj);
  bool SetFocusRecId(const Variant& AGrpId);
  const Variant& RecId() const { return FRecId; }
  QObject* DragSource() const { return FModel->DragSource; }
  void SetDragSource(QObject* AValue) { FModel->DragSource = AValue; }
  QWidget* Panel() const { return FPanel; }
  TWinTreeGrpView* View() const { return vt; }
  TWinTreeGrpModel* Model() const { return FModel; }

  void AddGrp();
  void EditGrp();
  void DeleteGrp();

  TNotifyEvent OnChangeFocus;
  TGrpDragDropEvent OnDragDrop;
  TTreeItemEvent OnBeforeDelete;

  std::unique_ptr<TWinToolBar> WinToolBar;
  std::unique_ptr<TTree> Tree;

 protected:
  // Asks for a group caption; false when the user cancelled.
  virtual bool InputCapt(const QString& ACaption, QString& AValue);
  TGrpNode* FocusedNode() const;

  QWidget* Owner;
  QPointer<TWinTreeGrpView> vt;

 private:
  bool KeyDown(int AKey);
  void SelectionChange();
  void FocusNode(TGrpNode* ANode);
  void TreeReloaded();

  QPointer<QWidget> FPanel;
  TWinTreeGrpModel* FModel = nullptr;
  Variant FRecId;
  bool Deleting = false;
  bool FReloaded = false;
};
