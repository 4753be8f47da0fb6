#pragma once

#include <QString>

#include "tblprint.h"

class TWinTbl;

// "Печать…" of a table window: what the grid shows (its columns in its
// order and widths, its sort, search, group and filters, every row, the
// totals line) in Qt's print preview, to a printer or to a PDF file, under
// a progress dialog with "Отмена".
class TWinTblPrint {
 public:
  explicit TWinTblPrint(TWinTbl& AWinTbl) : FWinTbl(AWinTbl) {}

  // The print of the grid as it stands: its statement taken where export
  // takes it, its rows counted and summed by the engine.
  TTblPrint Make();
  void Exec();
  // Writes the PDF; false when the user pressed "Отмена".
  bool SavePdf(const QString& AFileName);

  // The progress dialog comes up for prints that take longer than this.
  int ShowAfterMs = 500;

 private:
  bool PrintWithProgress(TTblPrint& APrint, QPagedPaintDevice& ADevice);
  TWinTbl& FWinTbl;
};

// The buttons of a table window: "Печать…" (the grid) and the "Печать" menu
// of the object's print forms (shown by ShowPrintFormsBtn when it has any).
void AddPrintBtns(TWinTbl& AWinTbl);
void ShowPrintFormsBtn(TWinTbl& AWinTbl);
