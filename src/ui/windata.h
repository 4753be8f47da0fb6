#pragma once

#include <QPointer>
#include <QSplitter>
#include <QString>
#include <functional>
#include <memory>

#include "variant.h"

class QSplitter;
class QWidget;
class TIBSQL;
class TObj;
class TObjLink;
class TTreeItem;
class TWinData;
class TWinTbl;
class TWinTreeGrp;

using TWinDataEvent = std::function<void(TWinData* ASender)>;

// The data window of an object: its table window, and for a grouped object
// the group tree at the left beside it behind a splitter.
class TWinData {
 public:
  TWinData(QWidget* AOwner, QWidget* AParent);
  ~TWinData();
  TWinData(const TWinData&) = delete;
  TWinData& operator=(const TWinData&) = delete;

  void InitById(int AId);
  void InitBySId(TObj* AObj, TObjLink* AObjLink, const QString& ATblSId);
  bool InitByUser(TObj* AObj, TObjLink* AObjLink, int AUserId, bool ARaise);
  // Group 1 of a grouped object, else the table window directly.
  void Open();

  Variant FocusedTblRecId() const;
  // Opens the data positioned on the record AValue: its group, then its row
  // (among the first 100 rows).
  void SetFocusedTblRecId(const Variant& AValue);
  TWinDataEvent OnTblDblClick() const { return FOnTblDblClick; }
  void SetOnTblDblClick(TWinDataEvent AValue);

  QWidget* Panel() const { return FPanel; }
  QSplitter* Splitter() const { return FSplitter; }

  std::unique_ptr<TWinTreeGrp> WinTreeGrp;
  std::unique_ptr<TWinTbl> WinTbl;

  // The width at which the tree and every column of the grid show whole.
  int ColumnsWidth() const;

 private:
  void OrderTabs();
  void CreateTreeGrp();
  // Inside the transaction of a group delete: the records of the group and
  // of its subgroups go to the root group.
  void MoveRowsToRoot(TTreeItem* ATreeItem);
  // The records of the group and of its subgroups.
  int CountRows(TTreeItem* ATreeItem) const;
  void AddInGroup(TIBSQL& AQuery) const;
  void OpenTbl();

  QWidget* Owner;
  QPointer<QWidget> FPanel;
  QPointer<QSplitter> FSplitter;
  TWinDataEvent FOnTblDblClick;
};
