#pragma once

#include <QString>
#include <functional>

#include "tprintform.h"
#include "variant.h"

class QMenu;
class QTextDocument;
class QWidget;
class TObj;
class TPrintJob;

// A print form filled for one record, as a text document on A4: shown in
// Qt's print preview (with the printer and "Сохранить в PDF"), or written
// straight to a PDF.
class TPrintFormPrint {
 public:
  TPrintFormPrint(TObj* AObj, const TPrintFormRec& AForm, int ARecId);
  ~TPrintFormPrint();

  // The filled template (raises a clear message for an empty one or a
  // record that is gone); the placeholders not understood are in Unknown.
  QString Html();
  QStringList Unknown;
  void ExecPreview(QWidget* AParent);
  bool SavePdf(const QString& AFileName);

 private:
  TPrintJob MakeJob();
  TObj* FObj;
  TPrintFormRec FForm;
  int FRecId;
};

// The "Печать" menu of a card or a table window: the forms of the object
// ARecObj gives, read afresh each time the menu opens; a chosen one
// previews the record ARecId gives. Nothing happens while there is no
// record (a new card not yet stored, an empty grid): a message says so.
void FillPrintFormMenu(QMenu* AMenu, QWidget* AParent, std::function<TObj*()> AObj, std::function<Variant()> ARecId);
// Whether the object has forms to print.
bool HasPrintForms(const TObj* AObj);
