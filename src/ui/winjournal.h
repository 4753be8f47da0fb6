#pragma once

#include <QDate>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QStandardItemModel;
class QTableView;
class TObj;
class TWinTbl;

// "Журнал изменений" of an object: every change of its records, deleted
// ones included, newest first, within a period, of one person, with a text
// searched in the values, the fields' captions and the people; exported
// like a grid.
class TWinJournal : public QDialog {
 public:
  TWinJournal(TObj* AObj, QWidget* AParent);
  void Reload();
  // Writes every row the window selects, not only those shown.
  void Export(const QString& AFileName);

  QCheckBox* UseFrom = nullptr;
  QDateEdit* From = nullptr;
  QCheckBox* UseTo = nullptr;
  QDateEdit* To = nullptr;
  QComboBox* Person = nullptr;  // data: the log-in; "Все": none
  QLineEdit* Search = nullptr;
  QTableView* View = nullptr;
  QStandardItemModel* Model = nullptr;
  QLabel* Count = nullptr;
  // Rows shown at most; the export writes them all.
  int MaxRows = 10000;

 private:
  void ExportClick();
  QDate FromDate() const;
  QDate ToDate() const;
  TObj* FObj;
};

// The "Журнал изменений" button of an object's data window, when the object
// keeps its history or kept it once.
void AddJournalBtn(TWinTbl& AWinTbl, TObj* AObj);
