#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QStandardItemModel;
class QTreeView;
class TObj;
class TWinCard;

// "История" of one record: its stores newest first, each with the time, the
// person and the changes it made (the field's caption, the old value → the
// new one), the details' changes under them when asked.
class TWinHist : public QDialog {
  Q_OBJECT

 public:
  TWinHist(TObj* AObj, int AKey, QWidget* AParent);
  // Reads the history anew.
  void Reload();

  QTreeView* View = nullptr;
  QStandardItemModel* Model = nullptr;
  QCheckBox* Details = nullptr;  // "Показать изменения деталей"
  QLabel* Empty = nullptr;

 private:
  TObj* FObj;
  int FKey;
};

// The "История" button (Ctrl+H) of a card whose object keeps its history,
// at the left of its bottom bar; a record not stored yet has none to show.
void AddCardHistBtn(TWinCard& AWinCard);
