#pragma once

#include <QString>

#include "tblexport.h"

class TWinTbl;

// The rows of a table window's grid as an export writes them: the grid's
// own statement (columns, order, search, group, parent and filters) run
// afresh, so every row comes, not only those fetched; the grid's columns
// with their captions.
TTblExport MakeTblExport(TWinTbl& AWinTbl);

// "Экспорт…" of a table window: the file and its type asked for, the rows
// written under a progress dialog with "Отмена".
class TWinTblExport {
 public:
  explicit TWinTblExport(TWinTbl& AWinTbl) : FWinTbl(AWinTbl) {}

  // Asks for the file; the type is the one of the chosen filter unless the
  // name typed ends with the other one's suffix.
  void Exec();
  // Writes AFileName; false when the user pressed "Отмена" (nothing is
  // then left under the name). Raises when writing fails.
  bool Write(const QString& AFileName, TExportFormat AFormat);
  // Says that AFileName was written, with "Открыть папку" for its folder.
  void ShowDone(const QString& AFileName);

  // The progress dialog comes up for exports that take longer than this.
  int ShowAfterMs = 100;
  // Rows written between two looks at the dialog.
  int ProgressStep = 500;

  static const QString XlsxFilter;
  static const QString CsvFilter;

 private:
  TWinTbl& FWinTbl;
};
