#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "ownlist.h"
#include "sobj.h"

class TAtr;
class TIBSQL;
class TFld;
class TObj;
class TTreeItem;

using TTreeItemList = TOwnList<TTreeItem>;

// One group of a group tree: a row of the tree object's table.
class TTreeItem : public TSObj {
 public:
  explicit TTreeItem(TObj* AObj);  // items of the tree object: false for Booleans, null otherwise
  ~TTreeItem() override;

  TObj* Obj() const { return FObj; }
  // The key field and the fields with SId "Lft", "Rgt" and "Capt".
  int Id() const;
  void SetId(int AValue);
  int Lft() const;
  void SetLft(int AValue);
  int Rgt() const;
  void SetRgt(int AValue);
  QString Capt() const;
  void SetCapt(const QString& AValue);

  // Parent node, not owned; none for the root.
  TTreeItem* Parent = nullptr;
  // Child nodes in sibling order, owned.
  TTreeItemList TreeItemList{true};
  const TTreeItemList& Children() const { return TreeItemList; }

 private:
  TObj* FObj;
};

using TTreeItemEvent = std::function<void(TTreeItem* ATreeItem)>;
using TTreeEvent = std::function<void()>;

// The store of one group tree. Add, Update and Delete each run in their
// own changing transaction; before they write, they lock the tree and check
// that the stored groups are still those in memory.
class TTree {
 public:
  TTree();
  ~TTree();
  TTree(const TTree&) = delete;
  TTree& operator=(const TTree&) = delete;

  // Reads the whole tree of the object (again, when called a second time).
  void Load(TObj* AObj);
  // A new empty node of the tree object, not yet in the tree.
  TTreeItem* CreateTreeItem() const;
  // Makes the new node the last child of the parent, stores it with its
  // new key and stores the new numbering. The caller sets the caption
  // first. On success the tree owns the node; on failure the node is not
  // in the tree, keeps its values and stays the caller's, and the tree in
  // memory is as before (or read again, when it was changed elsewhere).
  void Add(TTreeItem* AParentTreeItem, TTreeItem* ANewTreeItem);
  // Stores the node's caption (blank: null).
  void Update(TTreeItem* ATreeItem);
  // Deletes the node with its subtree and stores the new numbering.
  void Delete(TTreeItem* ATreeItem);

  // Renumbers the whole tree in memory.
  void Renumber();
  // Writes the numbers of every node but AExcept, inside the caller's
  // transaction.
  void SaveNumbers(TTreeItem* AExcept);

  TObj* Obj() const { return FObj; }
  TFld* FldPK = nullptr;
  TFld* FldLft = nullptr;
  TFld* FldRgt = nullptr;
  TFld* FldCapt = nullptr;
  // The root, owned; none while the table is empty.
  std::unique_ptr<TTreeItem> RootTreeItem;
  // Called inside the deleting transaction before a subtree is deleted.
  TTreeItemEvent OnBeforeDelete;
  // Called after the tree was read again because the stored groups had
  // been changed elsewhere; every node held before is gone by then. Also
  // when that reading failed: the tree is empty then.
  TTreeEvent OnReload;

 private:
  // Inside a change that found the stored tree changed elsewhere: rolls
  // back, reloads, tells the window and raises the message.
  [[noreturn]] void ReloadChangedElsewhere();
  void LockAndCheck();
  std::unique_ptr<TIBSQL> IBSQLS;
  // Stores new rows; kept, so that the item a not-null message names stays
  // valid after Add has failed.
  std::unique_ptr<TAtr> FAtr;
  std::unique_ptr<TIBSQL> IBSQLC;
  TObj* FObj = nullptr;
};
