#pragma once

#include <QDialog>
#include <QPointer>
#include <memory>

class QMenu;
class QPoint;
class QTreeView;
class QWidget;
class TFld;
class TFormula;
class TFormulaModel;
class TFormulaTree;
class TObj;
class TWinBotBtns;

// The formula editor: a small modal window with the formula as a tree of
// functions, field references and constants, edited through the tree's
// context menu (and its keys), checked at OK and renumbered.
class TWinFormula {
 public:
  TWinFormula(QWidget* AOwner, QWidget* AParentPosition, const QString& ACaption);
  ~TWinFormula();
  TWinFormula(const TWinFormula&) = delete;
  TWinFormula& operator=(const TWinFormula&) = delete;

  // Shows Formula and runs the window; true when closed with OK, Formula
  // then holding the edited tree with fresh nested-set numbers.
  bool Execute();

  // The object whose fields the formula may read.
  TObj* Obj = nullptr;
  // The field whose formula this is; none for a field not stored yet. A
  // formula that reads it again is refused.
  TFld* Fld = nullptr;
  // The formula being edited, owned.
  std::unique_ptr<TFormula> Formula;

  QDialog* Form() const { return FForm; }
  QTreeView* Tree() const { return vt; }
  // The context menu as it was built last.
  QMenu* Menu() const { return PM; }
  bool Modified() const { return FModified; }
  // Builds the context menu for the focused node and pops it up at
  // AGlobalPos (over the focused node when none is given).
  void PopupMenu(const QPoint* AGlobalPos = nullptr);

 private:
  void BuildMenu();
  void AddFunc();
  void AddFld();
  void AddConst();
  void AddNode(std::unique_ptr<TFormulaTree> ANode);
  void DeleteNode();
  void CancelCheck();
  void OkCheck();
  void FocusNode(const TFormulaTree* ANode);
  bool KeyPress(int AKey, Qt::KeyboardModifiers AModifiers);

  QPointer<QDialog> FForm;
  QWidget* Panel = nullptr;
  QTreeView* vt = nullptr;
  TFormulaModel* FModel = nullptr;
  TWinBotBtns* WinBotBtns = nullptr;  // belongs to the form
  QMenu* PM = nullptr;
  TFormulaTree* FocusedFormulaTree = nullptr;
  bool FModified = false;
  QPointer<QWidget> FParentPosition;
};
