#pragma once

#include <QMdiSubWindow>
#include <QMetaObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QMdiArea;
class QMdiSubWindow;
class TObj;
class TWinData;

enum TMDIType { mtNone, mtObj, mtConfig };

// One child window of the main window.
class TMDI {
 public:
  explicit TMDI(QMdiArea* AOwner);
  virtual ~TMDI();
  TMDI(const TMDI&) = delete;
  TMDI& operator=(const TMDI&) = delete;

  void Show();
  QMdiSubWindow* Form() const { return FForm; }

  // Called when the window is destroyed (closed by the user).
  std::function<void(TMDI*)> OnFormDestroy;
  // Called when the person closes the window, before it is destroyed.
  std::function<void()> OnFormClose;
  TMDIType MDIType = mtNone;
  TObj* Obj = nullptr;
  // Fired by the configurator after it changed objects; the main window
  // rebuilds its "Данные" menu.
  std::function<void()> OnObjChangeData;

 protected:
  QPointer<QMdiSubWindow> FForm;

 private:
  QMetaObject::Connection FDestroyed;
};

// The child window of an object: its data window fills it.
class TMDITbl : public TMDI {
 public:
  TMDITbl(QMdiArea* AOwner, TObj* AObj);
  ~TMDITbl() override;
  TWinData* WinData() const { return FWinData.get(); }

 private:
  // The name under which this desk keeps the window's place.
  QString PlaceKey() const;
  std::unique_ptr<TWinData> FWinData;
};

// The child windows of the current log-in: at most one per kind and object.
class TMDIList {
 public:
  explicit TMDIList(QMdiArea* AOwner);
  ~TMDIList();  // closes every child window
  TMDIList(const TMDIList&) = delete;
  TMDIList& operator=(const TMDIList&) = delete;

  // The child of that kind and object, brought to the front; made and
  // shown when there is none.
  TMDI* Show(TMDIType AMDIType, TObj* AObj);
  // Closes every child of that kind.
  void CloseKind(TMDIType AMDIType);
  int Count() const { return int(FItems.size()); }
  TMDI* Items(int AIndex) const { return FItems.at(size_t(AIndex)).get(); }

  QMdiArea* Owner;

 private:
  void Remove(TMDI* AMDI);
  std::vector<std::unique_ptr<TMDI>> FItems;
};

extern TMDIList* MDIList;

// Makes the configurator's child window; the configurator module installs
// it at start (RegisterConfigWindow).
using TMDIMaker = std::function<std::unique_ptr<TMDI>(QMdiArea* AOwner)>;
extern TMDIMaker MakeMDIConfig;
