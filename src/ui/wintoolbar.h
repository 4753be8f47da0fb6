#pragma once

#include <QPointer>
#include <QString>
#include <QToolBar>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QObject;
class QToolBar;
class QToolButton;
class QWidget;

enum TBtnType { btAdd, btEdit, btDel, btReopen, btClose, btSave, btExport, btPrint, btPrintForms, btOther };

// One text button of a window's tool bar, looked up by its role.
class TWinToolBtn {
 public:
  QToolButton* Btn = nullptr;
  QAction* Action = nullptr;  // the tool bar's place of the button
  TBtnType BtnType = btOther;
  // While set, writes of Enabled are ignored.
  bool AlwaysDisable = false;

  bool Enabled() const;
  void SetEnabled(bool AValue);
  bool Visible() const;
  void SetVisible(bool AValue);
};

// The row of text buttons at the top of a window.
class TWinToolBar {
 public:
  TWinToolBar(QObject* AOwner, QWidget* AParent);
  ~TWinToolBar();
  TWinToolBar(const TWinToolBar&) = delete;
  TWinToolBar& operator=(const TWinToolBar&) = delete;

  QToolBar* ToolBar = nullptr;
  // A text button after the existing ones; its handler runs guarded.
  TWinToolBtn* AddBtn(TBtnType ABtnType, const QString& ACapt, std::function<void()> AOnClick);
  TWinToolBtn* GetByBtnType(TBtnType ABtnType) const;
  int Count() const { return int(FItems.size()); }
  // False once Qt has destroyed the tool bar control with its parent.
  bool Alive() const { return !FToolBarAlive.isNull(); }

 private:
  QPointer<QToolBar> FToolBarAlive;
  std::vector<std::unique_ptr<TWinToolBtn>> FItems;
};

// Places AWidget at the top or the bottom of AParent's vertical layout,
// making that layout when AParent has none.
void DockTop(QWidget* AParent, QWidget* AWidget);
void DockBottom(QWidget* AParent, QWidget* AWidget);
