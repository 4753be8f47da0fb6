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
// tree store owns. The nodes of a group's children are made when the group
// is first expanded (Fetched).
struct TGrpNode {
  TTreeItem* Item = nullptr;  // none once the group is gone
  TGrpNode* Parent = nullptr;
  std::vector<std::unique_ptr<TGrpNode>> Children;
  bool Fetched = false;
  int Index = 0;  // the place among the parent's children
  int Row() const { return Index; }
};

// The tree control's model: one node per group shown so far, the root group
// at the top. A group's children come when the view expands it (or a group
// below it is looked for), announced as inserted rows: a tree of many groups
// costs no more to show than its first level. (Not through fetchMore: Qt's
// model tester would fetch inside the notices of a reset.) Rows of the one
// grid named by DragSource may be dropped onto a group.
class TWinTreeGrpModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  explicit TWinTreeGrpModel(QObject* AParent);

  QModelIndex index(int ARow, int AColumn, const QModelIndex& AParent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& AChild) const override;
  int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
  // A group not yet expanded has children to show, none made yet.
  bool hasChildren(const QModelIndex& AParent = QModelIndex()) const override;
  int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
  QVariant data(const QModelIndex& AIndex, int ARole) const override;
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override;
  QStringList mimeTypes() const override;
  Qt::DropActions supportedDropActions() const override;
  bool canDropMimeData(const QMimeData* AData, Qt::DropAction AAction, int ARow, int AColumn,
                       const QModelIndex& AParent) const override;
  bool dropMimeData(const QMimeData* AData, Qt::DropAction AAction, int ARow, int AColumn,
                    const QModelIndex& AParent) override;

  // The node of the root ARoot alone, its children not yet made (none: an
  // empty control).
  void Rebuild(TTreeItem* ARoot);
  // Makes the nodes of ANode's children, once.
  void Fetch(TGrpNode* ANode);
  // The node of the group AItem, just added as the last child of AParent's
  // group.
  TGrpNode* AddNode(TGrpNode* AParent, TTreeItem* AItem);
  void RemoveNode(TGrpNode* ANode);
  void NodeChanged(TGrpNode* ANode);
  QModelIndex IndexOf(const TGrpNode* ANode) const;
  TGrpNode* NodeOf(const QModelIndex& AIndex) const;
  TGrpNode* RootNode() const { return FTop.Children.empty() ? nullptr : FTop.Children.front().get(); }
  // The node of the first group in pre-order with that key; the nodes on
  // the way to it are made.
  TGrpNode* FindById(int AId);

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
  std::function<void(const QPoint& APos, const QPoint& AGlobalPos)> OnContextMenu;

 protected:
  void keyPressEvent(QKeyEvent* AEvent) override;
  void contextMenuEvent(QContextMenuEvent* AEvent) override;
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
  // The records in the group and its subgroups, and what they are called
  // ("Продукты"); for the question before a group is deleted.
  std::function<int(TTreeItem* AItem)> OnCountRows;
  QString RowsCapt;

  // The question before AItem is deleted, with what goes and what moves.
  QString DeleteQuestion(TTreeItem* AItem) const;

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
  // The root's children made and shown.
  void ShowFirstLevel();
  void TreeReloaded();

  QPointer<QWidget> FPanel;
  TWinTreeGrpModel* FModel = nullptr;
  Variant FRecId;
  bool Deleting = false;
  bool FReloaded = false;
};
