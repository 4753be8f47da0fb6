/*
 * Draws one numeric column of an open table, grouped by another column, as bars, a line or a pie,
 * and saves or prints the picture. A choice made in the combos, by code through Choose or by the
 * person, leads to Build, which loads FData from the table's query and has Draw make a new chart
 * from it. FFilling is up while code sets the combos, so that Build does not run on a half-made
 * choice. Saving and printing render the chart view itself, so they give what the last Draw left
 * there.
 */
#include "winchart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QSvgGenerator>
#include <QValueAxis>
#include <QVBoxLayout>

#include "celltext.h"
#include "dialogs.h"
#include "errors.h"
#include "guardslot.h"
#include "printpreview.h"
#include "tfld.h"
#include "tgroupby.h"
#include "ttblquery.h"
#include "ttotals.h"
#include "wintbl.h"
#include "wintblmodel.h"

namespace {

// The axis of the categories: every label whole (a month's "03.2025" is
// never cut to "03.…"), turned upright where many stand side by side.
QBarCategoryAxis* CategoryAxis(const QStringList& ACategories) {
  auto* x = new QBarCategoryAxis;
  x->append(ACategories);
  x->setTruncateLabels(false);
  // Up to 6 labels lie flat, 7 to 12 are slanted and 13 or more stand upright: a year of months is
  // slanted, a thirteenth month turns them all.
  x->setLabelsAngle(ACategories.size() > 12 ? -90 : ACategories.size() > 6 ? -45 : 0);
  return x;
}

}  // namespace

// The combos are filled before their signals are connected, so filling them builds nothing; Choose
// at the end builds the first chart. An error raised there leaves the constructor.
TWinChart::TWinChart(TWinTbl& AWinTbl, QWidget* AParent) : QDialog(AParent), FWinTbl(AWinTbl) {
  setObjectName(QStringLiteral("TWinChart"));
  setWindowTitle(QStringLiteral("Диаграмма"));
  resize(820, 560);
  auto* l = new QVBoxLayout(this);
  auto* panel = new QHBoxLayout;
  l->addLayout(panel);
  auto addCombo = [&](const QString& ALabel, const QString& AName) {
    auto* label = new QLabel(ALabel, this);
    auto* c = new QComboBox(this);
    c->setObjectName(AName);
    // The & letter of the label moves the focus to the combo only through this buddy link.
    label->setBuddy(c);
    panel->addWidget(label);
    panel->addWidget(c);
    return c;
  };
  FKind = addCombo(QStringLiteral("&Вид:"), QStringLiteral("ChartKind"));
  FKind->addItems({QStringLiteral("Столбцы"), QStringLiteral("Линия"), QStringLiteral("Круговая")});
  FValue = addCombo(QStringLiteral("&Сумма:"), QStringLiteral("ChartValue"));
  FBy = addCombo(QStringLiteral("&По:"), QStringLiteral("ChartBy"));
  FPeriod = addCombo(QStringLiteral("П&ериод:"), QStringLiteral("ChartPeriod"));
  for (TGroupPeriod p : {gpDay, gpMonth, gpQuarter, gpYear}) FPeriod->addItem(TGroupBy::PeriodName(p), int(p));
  panel->addStretch(1);
  const QStringList& captions = AWinTbl.Model()->Captions;
  for (int c = 0; c < AWinTbl.Query().ColumnCount(); ++c) {
    TFld* f = AWinTbl.Query().ColumnFld(c);
    // The item data holds the query's column number, because positions in the list differ from it
    // once a column is skipped: with a string, a date and an ftInt column, the first item here
    // carries 2.
    if (FldDecimals(f->FldType()) >= 0 || f->FldType() == ftInt) FValue->addItem(captions.value(c), c);
    FBy->addItem(captions.value(c), c);
  }
  FView = new QChartView(this);
  FView->setObjectName(QStringLiteral("ChartView"));
  FView->setRenderHint(QPainter::Antialiasing);
  l->addWidget(FView, 1);
  auto* foot = new QHBoxLayout;
  FNote = new QLabel(this);
  FNote->setObjectName(QStringLiteral("ChartNote"));
  // A long text is cut, never widens the dialog.
  FNote->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  foot->addWidget(FNote, 1);
  auto* save = new QPushButton(QStringLiteral("Со&хранить…"), this);
  auto* print = new QPushButton(QStringLiteral("&Печать…"), this);
  print->setObjectName(QStringLiteral("ChartPrint"));
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  foot->addWidget(save);
  foot->addWidget(print);
  foot->addWidget(close);
  l->addLayout(foot);
  QObject::connect(save, &QPushButton::clicked, this, GuardSlot([this] { SaveClick(); }));
  QObject::connect(print, &QPushButton::clicked, this, GuardSlot([this] { Print(); }));
  QObject::connect(close, &QPushButton::clicked, this, &QDialog::reject);
  for (QComboBox* c : {FKind.data(), FBy.data(), FPeriod.data(), FValue.data()})
    QObject::connect(c, &QComboBox::currentIndexChanged, this, [this] {
      // Guard keeps an error raised by Build from passing through Qt's signal code.
      if (!FFilling) Guard([this] { Build(); });
    });

  int by = 0, value = -1;
  TGroupPeriod period = gpNone;
  DefaultChoice(AWinTbl, by, period, value);
  Choose(ckBar, by, period, value);
}

// Groups by the first date column, by month; without one by the first string column, and without
// that by column 0. The value is the first column TTotals finds, else the first whose type has
// decimals, else -1, for which Choose takes the first item of the value list.
void TWinChart::DefaultChoice(const TWinTbl& AWinTbl, int& AByColumn, TGroupPeriod& APeriod, int& AValueColumn) {
  TTblQuery& q = AWinTbl.Query();
  AByColumn = -1;
  AValueColumn = -1;
  APeriod = gpNone;
  for (int c = 0; c < q.ColumnCount() && AByColumn < 0; ++c)
    if (q.ColumnFld(c)->FldType() == ftDate) {
      AByColumn = c;
      APeriod = gpMonth;
    }
  for (int c = 0; c < q.ColumnCount() && AByColumn < 0; ++c)
    if (q.ColumnFld(c)->FldType() == ftString) AByColumn = c;
  TTotals t;
  t.SetColumns(*q.SelectSQL, q.ColumnTags());
  if (!t.Columns.empty()) AValueColumn = t.Columns.front().Column;
  for (int c = 0; c < q.ColumnCount() && AValueColumn < 0; ++c)
    if (FldDecimals(q.ColumnFld(c)->FldType()) >= 0) AValueColumn = c;
  if (AByColumn < 0) AByColumn = 0;
}

void TWinChart::Choose(TKind AKind, int AByColumn, TGroupPeriod APeriod, int AValueColumn) {
  // Each setCurrentIndex may fire the change signal. With the flag up the four settings cause no
  // build of their own; the one call at the end runs even if no index changed.
  FFilling = true;
  FKind->setCurrentIndex(int(AKind));
  // findData gives -1 for a column that is not in the list; max turns that into the first item.
  FBy->setCurrentIndex(std::max(0, FBy->findData(AByColumn)));
  FValue->setCurrentIndex(std::max(0, FValue->findData(AValueColumn)));
  // gpNone is not among the period items, so the combo shows the month instead; Build ignores it
  // unless the grouping column is a date.
  FPeriod->setCurrentIndex(std::max(0, FPeriod->findData(int(APeriod == gpNone ? gpMonth : APeriod))));
  FFilling = false;
  Build();
}

QString TWinChart::Note() const { return FNote ? FNote->text() : QString(); }

void TWinChart::Hover(const QString& AText) {
  if (FNote) FNote->setText(AText);
}

// Both checks stand before FData is touched, so a build refused by them leaves the earlier chart
// and its data in place.
void TWinChart::Build() {
  if (!FWinTbl.SelectOpen()) RaiseErr(QStringLiteral("Таблица не открыта: строить диаграмму не по чему."), this);
  if (FValue->count() == 0)
    RaiseErr(QStringLiteral("В таблице нет числового столбца: складывать для диаграммы нечего."), this);
  const int by = FBy->currentData().toInt();
  TFld* byFld = FWinTbl.Query().ColumnFld(by);
  const bool date = byFld && byFld->FldType() == ftDate;
  FPeriod->setEnabled(date);
  const TGroupPeriod period = date ? TGroupPeriod(FPeriod->currentData().toInt()) : gpNone;
  FData.Load(FWinTbl.Query(), by, period, FValue->currentData().toInt());
  FData.ValueCapt = FValue->currentText();
  FData.ByCapt = FBy->currentText();
  if (period != gpNone) FData.ByCapt += QStringLiteral(" (") + FPeriod->currentText() + QLatin1Char(')');
  TKind kind = TKind(FKind->currentIndex());
  // Dates keep their order on a line and in bars; other categories show
  // the largest.
  if (!date || kind == ckPie) FData.KeepLargest();
  FNote->clear();
  if (kind == ckPie) {
    const QString refusal = FData.PieRefusal();
    if (!refusal.isEmpty()) {
      MsgDlg(refusal, mtWarning, {mbOK}, this);
      // Without the flag, setting the kind back would enter Build again from inside itself. Draw
      // gets the new kind as its argument.
      FFilling = true;
      FKind->setCurrentIndex(ckBar);
      FFilling = false;
      kind = ckBar;
      FNote->setText(refusal);
    }
  }
  Draw(kind);
}

// Series number s is read from Values[s] of the points, so a point must hold a value for each
// series.
void TWinChart::Draw(TKind AKind) {
  auto* chart = new QChart;
  chart->setTitle(QStringLiteral("%1 — %2").arg(FData.ValueCapt, FData.ByCapt));
  chart->setAnimationOptions(QChart::NoAnimation);
  const int series = int(FData.Series.size());
  const int decimals = std::max(0, FData.Decimals);
  auto valueText = [&](const Currency& AValue, int ASeries) {
    QString t = CurrToGroupedStr(AValue, decimals);
    if (!FData.Series.value(ASeries).isEmpty()) t += QLatin1Char(' ') + FData.Series[ASeries];
    return t;
  };
  QStringList categories;
  for (const auto& p : FData.Points) categories << p.Text;
  if (AKind == ckPie) {
    auto* pie = new QPieSeries;
    for (const auto& p : FData.Points) {
      // A pie has room for one series, so only Values[0] is drawn.
      QPieSlice* s = pie->append(p.Text, p.Values[0].ToDouble());
      const QString text = p.Text + QStringLiteral(": ") + valueText(p.Values[0], 0);
      QObject::connect(s, &QPieSlice::hovered, this, [this, s, text](bool AOn) {
        s->setExploded(AOn);
        Hover(AOn ? text : QString());
      });
    }
    chart->addSeries(pie);
    chart->legend()->setAlignment(Qt::AlignRight);
  } else if (AKind == ckBar) {
    auto* bars = new QBarSeries;
    for (int s = 0; s < series; ++s) {
      auto* set = new QBarSet(FData.Series[s].isEmpty() ? FData.ValueCapt : FData.Series[s]);
      for (const auto& p : FData.Points) *set << p.Values[size_t(s)].ToDouble();
      QObject::connect(set, &QBarSet::hovered, this, [this, s, valueText](bool AOn, int AIndex) {
        // The handler reads FData as it is at the time of the hover, hence the check of the index
        // against the current points.
        if (!AOn || AIndex < 0 || AIndex >= int(FData.Points.size())) return Hover(QString());
        Hover(FData.Points[size_t(AIndex)].Text + QStringLiteral(": ") +
              valueText(FData.Points[size_t(AIndex)].Values[size_t(s)], s));
      });
      bars->append(set);
    }
    chart->addSeries(bars);
    auto* x = CategoryAxis(categories);
    chart->addAxis(x, Qt::AlignBottom);
    // An axis can be attached only when it and the series are both in the chart, so addSeries and
    // addAxis come first.
    bars->attachAxis(x);
    auto* y = new QValueAxis;
    y->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(y, Qt::AlignLeft);
    bars->attachAxis(y);
    chart->legend()->setVisible(series > 1);
  } else {
    auto* x = CategoryAxis(categories);
    chart->addAxis(x, Qt::AlignBottom);
    auto* y = new QValueAxis;
    y->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(y, Qt::AlignLeft);
    double lo = 0, hi = 0;
    for (int s = 0; s < series; ++s) {
      auto* line = new QLineSeries;
      line->setName(FData.Series[s].isEmpty() ? FData.ValueCapt : FData.Series[s]);
      line->setPointsVisible(true);
      for (size_t i = 0; i < FData.Points.size(); ++i) {
        const double v = FData.Points[i].Values[size_t(s)].ToDouble();
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        // The category axis centres category i at x = i, so a point's index serves as its x; the
        // hover handler rounds x back to the index, 2.3 to 2.
        line->append(double(i), v);
      }
      QObject::connect(line, &QLineSeries::hovered, this, [this, s, valueText](const QPointF& APoint, bool AOn) {
        const int i = int(std::lround(APoint.x()));
        if (!AOn || i < 0 || i >= int(FData.Points.size())) return Hover(QString());
        Hover(FData.Points[size_t(i)].Text + QStringLiteral(": ") + valueText(FData.Points[size_t(i)].Values[size_t(s)], s));
      });
      chart->addSeries(line);
      line->attachAxis(x);
      line->attachAxis(y);
    }
    // Both bounds start from 0, so zero is in the range: values 200 and 1000 give 0 to 1050, -50
    // and -10 give -50 to 0. With only zeros or no points the range is 0 to 1, never empty.
    y->setRange(lo, hi > lo ? hi * 1.05 : lo + 1);
    chart->legend()->setVisible(series > 1);
  }
  // setChart hands the previous chart back to the caller, so it must be fetched before and deleted
  // after; its series and their hover connections go with it.
  QChart* old = FView->chart();
  FView->setChart(chart);
  delete old;
}

// The path alone decides the format: .svg in any letter case gives a vector drawing, any other
// ending a PNG of the view at its screen size.
void TWinChart::SaveTo(const QString& APath) {
  if (APath.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
    QSvgGenerator svg;
    svg.setFileName(APath);
    svg.setSize(FView->size());
    svg.setViewBox(FView->rect());
    svg.setTitle(FView->chart()->title());
    QPainter p;
    if (!p.begin(&svg)) RaiseErrFmt(QStringLiteral("Не удалось записать файл \"%s\"."), {APath}, this);
    FView->render(&p);
    p.end();
    return;
  }
  if (!FView->grab().save(APath, "PNG"))
    RaiseErrFmt(QStringLiteral("Не удалось записать файл \"%s\"."), {APath}, this);
}

void TWinChart::Paint(QPagedPaintDevice& ADevice) {
  QPainter p;
  if (!p.begin(&ADevice)) RaiseErr(QStringLiteral("Не удалось начать печать диаграммы."), this);
  // The chart as on screen, scaled to the page with its proportions.
  FView->render(&p, QRectF(0, 0, ADevice.width(), ADevice.height()), FView->viewport()->rect(), Qt::KeepAspectRatio);
  p.end();
}

void TWinChart::Print() {
  TPrintJob job;
  job.Title = FView->chart()->title();
  job.Orientation = QPageLayout::Landscape;
  // The job gets a callback, not a finished picture, so the chart is drawn anew for the device
  // passed in. True is the only result, as a failed start raises an error.
  job.Paint = [this](QPagedPaintDevice& ADevice) {
    Paint(ADevice);
    return true;
  };
  job.ExecPreview(this);
}

void TWinChart::SaveClick() {
  QString filter;
  const QString png = QStringLiteral("Рисунок PNG (*.png)");
  const QString svg = QStringLiteral("Рисунок SVG (*.svg)");
  QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить диаграмму"),
                                              FData.ValueCapt + QStringLiteral(".png"), png + QStringLiteral(";;") + svg,
                                              &filter);
  if (path.isEmpty()) return;
  const bool toSvg = filter == svg || path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
  // The chosen filter only supplies a missing suffix: "sales" with the SVG filter becomes
  // "sales.svg", while a typed suffix stays and SaveTo goes by it.
  if (QFileInfo(path).suffix().isEmpty()) path += toSvg ? QStringLiteral(".svg") : QStringLiteral(".png");
  SaveTo(path);
}

// Opens the chart without blocking the table. The constructor already builds it, so a table with
// no numeric column raises before any window is shown.
void ShowChart(TWinTbl& AWinTbl) {
  if (!AWinTbl.SelectOpen()) RaiseErr(QStringLiteral("Таблица не открыта: строить диаграмму не по чему."), AWinTbl.Grid());
  // It goes with the window's panel: it never outlives the rows it asks.
  auto* chart = new TWinChart(AWinTbl, AWinTbl.Panel());
  chart->setAttribute(Qt::WA_DeleteOnClose);
  chart->show();
}
