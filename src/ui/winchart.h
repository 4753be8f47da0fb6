#pragma once

#include <QDialog>
#include <QPointer>

#include "tchartdata.h"

class QChartView;
class QPagedPaintDevice;
class QComboBox;
class QLabel;
class TWinTbl;

// "Диаграмма" of a table window: a bar, line or pie chart of a summed
// column added up by a grouping column or a date's period, over the rows
// the grid shows (its search, filters and group). Chosen in a small panel
// above the chart; hovering shows a value; "Сохранить…" writes PNG or SVG;
// "Печать…" shows it in the print preview of the grids.
class TWinChart : public QDialog {
 public:
  enum TKind { ckBar, ckLine, ckPie };
  TWinChart(TWinTbl& AWinTbl, QWidget* AParent);

  // The panel's choice: grid columns and a period.
  void Choose(TKind AKind, int AByColumn, TGroupPeriod APeriod, int AValueColumn);
  // Reads the figures again and draws them; a pie that cannot show them
  // says why and draws bars instead.
  void Build();
  const TChartData& Data() const { return FData; }
  QChartView* View() const { return FView; }
  // Writes the chart to APath: SVG for ".svg", else a PNG picture.
  void SaveTo(const QString& APath);
  // Draws the chart on a page of ADevice, as large as the page lets it
  // (the print preview's "Печать…" and "Сохранить в PDF").
  void Paint(QPagedPaintDevice& ADevice);
  // "Печать…": the chart in the print preview.
  void Print();
  // Shown under the chart: what hovering points at, or a refusal.
  QString Note() const;

  // The default choice for a grid: the first date column by month (else
  // the first text column), the first summed column (else a number).
  static void DefaultChoice(const TWinTbl& AWinTbl, int& AByColumn, TGroupPeriod& APeriod, int& AValueColumn);

 private:
  TWinTbl& FWinTbl;
  TChartData FData;
  QPointer<QComboBox> FKind, FBy, FPeriod, FValue;
  // Children of the dialog, alive as long as it is.
  QChartView* FView = nullptr;
  QLabel* FNote = nullptr;
  bool FFilling = false;
  void Draw(TKind AKind);
  void SaveClick();
  void Hover(const QString& AText);
};

// Opens the chart of a table window (its rows must be shown).
void ShowChart(TWinTbl& AWinTbl);
