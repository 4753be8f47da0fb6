/*
 * Prints what a table window's grid shows and puts the print buttons on its toolbar. Make gathers
 * the statement, columns, widths and totals into a TTblPrint; Exec and SavePdf wrap that in a
 * TPrintJob whose Paint callback runs PrintWithProgress on the device it is given. AddPrintBtns
 * has to run before ShowPrintFormsBtn, which looks up the hidden forms button and shows it when
 * the object has print forms.
 */
#include "wintblprint.h"

#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QProgressDialog>
#include <QToolButton>

#include "ibsql.h"
#include "printformprint.h"
#include "printpreview.h"
#include "statementwait.h"
#include "errors.h"
#include "wintbltotals.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "tsql.h"
#include "ttbl.h"
#include "ttotals.h"
#include "wintbl.h"
#include "wintblexport.h"
#include "wintblmodel.h"
#include "wintoolbar.h"

namespace {

// Takes the table's own caption, then its object's, then a general word. A caption of spaces alone
// counts as empty.
QString Caption(TWinTbl& AWinTbl) {
  QString name = AWinTbl.Tbl ? AWinTbl.Tbl->Capt() : QString();
  if (name.trimmed().isEmpty() && AWinTbl.Tbl && AWinTbl.Tbl->GetObj()) name = AWinTbl.Tbl->GetObj()->Capt2();
  return name.trimmed().isEmpty() ? QStringLiteral("Таблица") : name;
}

}  // namespace

TTblPrint TWinTblPrint::Make() {
  const TTblExport e = MakeTblExport(FWinTbl);  // the grid's statement, as export takes it
  TTblPrint print;
  print.SQL = e.SQL;
  print.Params = e.Params;
  print.Title = Caption(FWinTbl);
  const QHeaderView* h = FWinTbl.Grid() ? FWinTbl.Grid()->horizontalHeader() : nullptr;
  for (const TExportColumn& c : e.Columns) {
    // The width of 100 stays when no grid column shows the field. A shown one takes its section
    // size but no less than 16, so a hidden column, whose size is 0, gets 16.
    TPrintColumn pc{c.Capt, c.Tag, c.FldType, 100};
    // The width the grid gives the column that shows this field.
    for (int g = 0; h && g < int(FWinTbl.Query().ColumnTags().size()); ++g)
      if (FWinTbl.Query().ColumnTags()[size_t(g)] == c.Tag && g < h->count()) pc.Width = std::max(16, h->sectionSize(g));
    print.Columns.push_back(pc);
  }
  // The rows and the totals line, counted by the engine over the same
  // statement, as the grid's own totals line counts them.
  // The line under the grid has them when it is counted; else they are
  // counted here, off the interface thread and with "Отменить".
  TTotals totals;
  if (FWinTbl.Totals && FWinTbl.Totals->Current()) {
    totals = FWinTbl.Totals->Figures;
  } else {
    // The columns are set first, since the totals' SQL is built for them.
    totals.SetColumns(*FWinTbl.Query().SelectSQL, FWinTbl.Query().ColumnTags());
    auto q = DB->CreateIBSQLS();
    q->SetText(totals.SQL(*FWinTbl.Query().SelectSQL));
    FWinTbl.Query().SelectSQL->SetParams(*q);
    std::vector<std::vector<Variant>> rows;
    const bool counted = TStatementWait::Run(FWinTbl.Grid(), DB->IBDB(), [&] {
      q->ForEachRow([&] {
        std::vector<Variant> r;
        for (int i = 0; i < q->FieldCount(); ++i) r.push_back(q->Field(i));
        rows.push_back(std::move(r));
      });
    });
    // Cancelled: Make is left here, so no print goes out with totals missing.
    if (!counted) Abort();
    totals.Read(rows);
  }
  // A negative count stands for rows not counted and must not reach the print.
  print.RowCount = std::max<qint64>(0, totals.Rows);
  print.Totals = totals.Text(FWinTbl.Model()->Captions);
  return print;
}

bool TWinTblPrint::PrintWithProgress(TTblPrint& APrint, QPagedPaintDevice& ADevice) {
  QWidget* parent = FWinTbl.Grid() ? FWinTbl.Grid()->window() : nullptr;
  QProgressDialog dlg(QStringLiteral("Подготовка страниц…"), QStringLiteral("Отмена"), 0, 1, parent);
  dlg.setWindowTitle(QStringLiteral("Печать"));
  dlg.setWindowModality(Qt::WindowModal);
  dlg.setMinimumDuration(ShowAfterMs);
  // Reaching the maximum must neither close nor reset the dialog: the page count may still grow.
  dlg.setAutoClose(false);
  dlg.setAutoReset(false);
  dlg.setValue(0);
  if (ShowAfterMs <= 0) dlg.show();
  // This callback and the next hold locals of this method by reference, so they are good only
  // during the Print call below. Each run sets them anew, which matters when one print is painted
  // more than once.
  APrint.Execute = [&](TIBSQL& AQuery) {
    return TStatementWait::Run(parent, DB->IBDB(), [&] { AQuery.ExecQuery(); });
  };
  APrint.OnProgress = [&](int APage, int APages) {
    if (APages > dlg.maximum()) dlg.setMaximum(APages);
    dlg.setLabelText(QStringLiteral("Страница %1 из %2…").arg(APage).arg(APages));
    // Counts finished pages: while page 3 of 10 is prepared the bar stands at 2. For a modal
    // dialog setValue also handles waiting events, which lets a press of the cancel button be seen
    // by the next line.
    dlg.setValue(APage - 1);
    return !dlg.wasCanceled();
  };
  return APrint.Print(ADevice);
}

void TWinTblPrint::Exec() {
  TTblPrint print = Make();
  TPrintJob job;
  job.Title = print.Title;
  job.Orientation = print.Orientation();
  // The print is held by reference, so the job may paint only until this method returns;
  // repainting reuses the totals already counted.
  job.Paint = [&](QPagedPaintDevice& ADevice) { return PrintWithProgress(print, ADevice); };
  job.ExecPreview(FWinTbl.Grid() ? FWinTbl.Grid()->window() : nullptr);
}

bool TWinTblPrint::SavePdf(const QString& AFileName) {
  TTblPrint print = Make();
  TPrintJob job;
  job.Title = print.Title;
  job.Orientation = print.Orientation();
  job.Paint = [&](QPagedPaintDevice& ADevice) { return PrintWithProgress(print, ADevice); };
  return job.SavePdf(AFileName);
}

void AddPrintBtns(TWinTbl& AWinTbl) {
  // The callbacks run long after this call, so they keep a copy of the pointer; the window must
  // outlive its buttons.
  TWinTbl* w = &AWinTbl;
  AWinTbl.WinToolBar->AddBtn(btPrint, QStringLiteral("Печать…"), [w] { TWinTblPrint(*w).Exec(); });
  TWinToolBtn* forms = AWinTbl.WinToolBar->AddBtn(btPrintForms, QStringLiteral("Печать"), nullptr);
  auto* menu = new QMenu(forms->Btn);
  forms->Btn->setMenu(menu);
  forms->Btn->setPopupMode(QToolButton::InstantPopup);
  // Object and record are looked up when the callbacks run, not now, so they follow the window's
  // table and current row.
  FillPrintFormMenu(
      menu, w->Grid(), [w]() -> TObj* { return w->Tbl ? w->Tbl->GetObj() : nullptr; },
      [w] { return w->FocusedRecId(); });
  forms->SetVisible(false);
}

void ShowPrintFormsBtn(TWinTbl& AWinTbl) {
  TWinToolBtn* forms = AWinTbl.WinToolBar->GetByBtnType(btPrintForms);
  // A toolbar without the forms button has nothing to show.
  if (!forms) return;
  // A failure to read the forms only leaves the menu away.
  bool has = false;
  try {
    has = HasPrintForms(AWinTbl.Tbl ? AWinTbl.Tbl->GetObj() : nullptr);
  } catch (...) {
  }
  forms->SetVisible(has);
}
