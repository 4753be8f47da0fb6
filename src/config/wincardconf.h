#pragma once

#include <QPointer>
#include <QString>
#include <memory>

#include "codes.h"
#include "variant.h"

class QAction;
class QCheckBox;
class QMenu;
class QObject;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TCtrlTree;
class TFld;
class TWinCard;
class TWinCtrlTree;
class TWinToolBar;

// The card designer: the live card beside the tree of its controls and a
// panel that moves and resizes the focused one. Every change acts on the
// stored node and on its live control at once, so the preview shows what
// "Сохранить" stores.
class TWinCardConf {
 public:
  TWinCardConf(QObject* AOwner, QWidget* AParent);
  ~TWinCardConf();
  TWinCardConf(const TWinCardConf&) = delete;
  TWinCardConf& operator=(const TWinCardConf&) = delete;

  Variant CardId() const { return FCardId; }
  // Shows another card (or none); changes not stored are dropped.
  void SetCardId(const Variant& AValue);
  // Before another card is shown: when the layout has changes not stored,
  // asks whether to store them. False when the person chose to stay.
  // Without ACanStay the question offers no way to stay.
  bool CanLeave(bool ACanStay = true);
  // The layout differs from the stored one.
  bool Modified() const { return FModified; }

  // Fills the popup menu for the focused node.
  void CreatePM();
  // Adds a control for a field of the card's object under the focused
  // node (or beside it).
  void AddField(TFld* AFld);
  // Places the new node by the focused one and inserts it with its live
  // control; the node is owned by the tree afterwards, freed on failure.
  void AddControl(TCtrlTree* ANode);
  void SaveClick();
  // Moves or resizes the focused control as the button of the panel does.
  void ParamBtnClick(QToolButton* AButton);
  // Focuses the tree node of the wrapper (none: no focus).
  void FocusWrapper(TWinCtrlTree* AWrapper);

  QObject* Owner = nullptr;
  QWidget* Parent = nullptr;
  QWidget* Panel = nullptr;
  QWidget* LeftPanel = nullptr;
  QWidget* ParamParel = nullptr;
  QWidget* ClientPanel = nullptr;
  QTreeWidget* vt = nullptr;
  std::unique_ptr<TWinToolBar> WinToolBar;
  QToolButton* btLeft = nullptr;
  QToolButton* btRigth = nullptr;
  QToolButton* btTop = nullptr;
  QToolButton* btBottom = nullptr;
  QToolButton* btWidthUp = nullptr;
  QToolButton* btWidthDown = nullptr;
  QToolButton* btHeightUp = nullptr;
  QToolButton* btHeightDown = nullptr;
  QToolButton* btLabelLeft = nullptr;
  QToolButton* btLabelRigth = nullptr;
  QCheckBox* cbROAdd = nullptr;
  QCheckBox* cbROEdt = nullptr;
  std::unique_ptr<TWinCard> WinCard;
  QMenu* PM = nullptr;
  TWinCtrlTree* FocusedData = nullptr;

 private:
  void BuildParamPanel();
  QTreeWidgetItem* AddNode(QTreeWidgetItem* AParentItem, TCtrlTree* ANode);
  QString vtGetText(TWinCtrlTree* AWrapper) const;
  void vtFocusChanged();
  void UpdateParamControls();
  void ShowGeometry(TWinCtrlTree* AWrapper);
  void Clamp(TWinCtrlTree* AWrapper);
  void CheckBoxClick(QCheckBox* ABox);
  // The popup's commands.
  void AddStdGroup();
  QAction* AddItem(const QString& ACapt, void (TWinCardConf::*AHandler)());
  void AddFieldMenu();
  void AddPageControl();
  void AddTabSheet();
  void AddLabel();
  void AddButton();
  void AddCheckBox();
  void AddEditStr();
  void AddCaptioned(TCtrlType AType, const QString& ATitle);
  void Rename();
  void DeleteFocused();
  QTreeWidgetItem* ItemOf(TWinCtrlTree* AWrapper) const;
  void SetModified(bool AValue);
  Variant FCardId;
  bool FModified = false;
  bool FFilling = false;  // the panel is being filled from the node
};
