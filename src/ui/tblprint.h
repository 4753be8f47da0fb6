#pragma once

#include <QDate>
#include <QPageLayout>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <vector>

#include "codes.h"

class QPagedPaintDevice;
class TSQL;

// One column of a printed grid: caption, the selected field it shows (an
// index into the statement's columns), its type and its width on screen.
struct TPrintColumn {
  QString Capt;
  int Tag = 0;
  TFldType FldType = ftString;
  int Width = 100;  // pixels at 96 per inch
};

// A grid on paper: every row of its statement, laid out page by page as the
// rows are read (none is kept), the caption and the date above, the column
// captions on every page, "Страница N из M" below and the totals line after
// the last row. Columns keep their screen widths while they fit the page,
// and shrink together when they do not (a date keeps room for all of it; a
// number too wide for its cell is narrowed, never cut; a text is cut with
// "…").
class TIBSQL;

class TTblPrint {
 public:
  QString SQL;
  const TSQL* Params = nullptr;
  std::vector<TPrintColumn> Columns;
  QString Title;
  QDate Date = QDate::currentDate();
  // The rows the statement selects, counted beforehand (the page count).
  qint64 RowCount = 0;
  // The totals line printed after the last row; none when empty.
  QString Totals;
  // Told each page as it begins; false stops.
  std::function<bool(int APage, int APages)> OnProgress;
  // Runs the statement up to its first row; by default right here. A window
  // runs it off its thread (a sorted statement reads every row first) and
  // answers false when it was cancelled, which stops the print.
  std::function<bool(TIBSQL& AQuery)> Execute;

  // Landscape when the columns are wider than a portrait page.
  QPageLayout::Orientation Orientation() const;
  // Prints every page; false when OnProgress stopped it.
  bool Print(QPagedPaintDevice& ADevice);
  // The pages Print made last.
  int Pages() const { return FPages; }

  // The portrait page's width for columns, in screen pixels.
  static int PortraitWidthPx();

 private:
  int FPages = 0;
};

// The text of a value in a printed or shown grid: sums with their decimals
// and digit groups, "да" for a true flag.
class Variant;
QString GridCellText(const Variant& AValue, TFldType AFldType);
