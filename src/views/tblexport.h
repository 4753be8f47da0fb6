#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <vector>

#include "codes.h"

class TGroupBy;
class TIBSQL;
class TSQL;

enum class TExportFormat { Csv, Xlsx };

// The format a file name asks for by its suffix (".csv" or ".xlsx", in any
// case); Xlsx for any other.
TExportFormat ExportFormatOfFile(const QString& AFileName);

// One column of an export: its caption and the selected field (an index
// into the statement's columns) it shows.
struct TExportColumn {
  QString Capt;
  int Tag = 0;
  TFldType FldType = ftString;
};

// Writes every row of a SELECT into a file, a line of captions first:
//  - CSV: UTF-8 with a byte order mark, ";" between values, values quoted
//    when they must be, numbers with a decimal comma and dates as
//    dd.MM.yyyy, as a Russian spreadsheet opens it;
//  - XLSX: one sheet a million rows, numbers and dates as typed cells,
//    written row by row so that memory stays the same whatever the count.
// Rows grouped (GroupBy) come with a line before each group's rows: the
// level's caption, the group's value and count in the first column, its
// sums in theirs; in XLSX the group lines bold, every line at its outline
// level (the rows one below their group's) so that the spreadsheet folds
// them.
// The rows go to a temporary file in the same folder that takes the chosen
// name only when complete: a stopped or failed export leaves nothing under
// the name (and a file that was there stays as it was).
class TTblExport {
 public:
  // The statement and the builder that binds its parameters.
  QString SQL;
  const TSQL* Params = nullptr;
  std::vector<TExportColumn> Columns;
  // Told the rows written so far every ProgressStep rows and once more
  // when all are read, before the file is finished; false stops.
  std::function<bool(qint64 ARows)> OnProgress;
  // Runs the statement up to its first row; by default right here. A window
  // runs it off its thread, since a sorted statement reads every row first.
  std::function<void(TIBSQL& AQuery)> Execute;
  // The grouping of the rows, when they are grouped, and the caption of
  // each of its levels ("Дата (по месяцам)").
  const TGroupBy* GroupBy = nullptr;
  QStringList GroupCaptions;
  int ProgressStep = 1000;
  // Data rows a sheet holds before the next sheet begins (the format's
  // limit, its caption line not counted).
  qint64 SheetRows = 1048575;

  // Returns the rows written, or -1 when OnProgress stopped the export.
  // Raises, with nothing left under AFileName, when it fails.
  qint64 Write(const QString& AFileName, TExportFormat AFormat);

 private:
  qint64 WriteCsv(const QString& AFileName);
  qint64 WriteXlsx(const QString& AFileName);
};
