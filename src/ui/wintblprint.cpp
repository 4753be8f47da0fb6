#include "wintblprint.h"

#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QProgressDialog>
#include <QToolButton>

#include "ibsql.h"
#include "printformprint.h"
#include "printpreview.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "tsql.h"
#include "ttbl.h"
#include "wintbl.h"
#include "wintblexport.h"
#include "wintblmodel.h"
#include "wintoolbar.h"

namespace {

int Decimals(TFldType AFldType) {
  switch (AFldType) {
    case ftNum182: return 2;
    case ftNum183: return 3;
    case ftNum184: return 4;
    default: return -1;
  }
}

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
  std::vector<int> sumTags;
  std::vector<QString> sumCapts;
  std::vector<int> sumDecimals;
  for (const TExportColumn& c : e.Columns) {
    TPrintColumn pc{c.Capt, c.Tag, c.FldType, 100};
    // The width the grid gives the column that shows this field.
    for (int g = 0; h && g < int(FWinTbl.ColumnTags().size()); ++g)
      if (FWinTbl.ColumnTags()[size_t(g)] == c.Tag && g < h->count()) pc.Width = std::max(16, h->sectionSize(g));
    print.Columns.push_back(pc);
    if (Decimals(c.FldType) >= 0) {
      sumTags.push_back(c.Tag);
      sumCapts.push_back(c.Capt);
      sumDecimals.push_back(Decimals(c.FldType));
    }
  }
  // The rows and the sums, counted by the engine over the same statement.
  auto q = DB->CreateIBSQLS();
  q->SetText(FWinTbl.SelectSQL->GetSumSQL(sumTags));
  FWinTbl.SelectSQL->SetParams(*q);
  QStringList parts;
  try {
    q->ExecQuery();
    print.RowCount = q->Field(0).AsInt64();
    parts << QStringLiteral("Итого — строк: %1").arg(QLocale().toString(print.RowCount));
    for (size_t i = 0; i < sumTags.size(); ++i) {
      const Variant& v = q->Field(int(i) + 1);
      parts << sumCapts[i] + QStringLiteral(": ") + CurrToGroupedStr(v.IsNull() ? Currency{} : v.AsCurrency(), sumDecimals[i]);
    }
    q->Close();
  } catch (...) {
    q->Close();
    throw;
  }
  print.Totals = parts.join(QStringLiteral(";   "));
  return print;
}

bool TWinTblPrint::PrintWithProgress(TTblPrint& APrint, QPagedPaintDevice& ADevice) {
  QWidget* parent = FWinTbl.Grid() ? FWinTbl.Grid()->window() : nullptr;
  QProgressDialog dlg(QStringLiteral("Подготовка страниц…"), QStringLiteral("Отмена"), 0, 1, parent);
  dlg.setWindowTitle(QStringLiteral("Печать"));
  dlg.setWindowModality(Qt::WindowModal);
  dlg.setMinimumDuration(ShowAfterMs);
  dlg.setAutoClose(false);
  dlg.setAutoReset(false);
  dlg.setValue(0);
  if (ShowAfterMs <= 0) dlg.show();
  APrint.OnProgress = [&](int APage, int APages) {
    if (APages > dlg.maximum()) dlg.setMaximum(APages);
    dlg.setLabelText(QStringLiteral("Страница %1 из %2…").arg(APage).arg(APages));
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
  TWinTbl* w = &AWinTbl;
  AWinTbl.WinToolBar->AddBtn(btPrint, QStringLiteral("Печать…"), [w] { TWinTblPrint(*w).Exec(); });
  TWinToolBtn* forms = AWinTbl.WinToolBar->AddBtn(btPrintForms, QStringLiteral("Печать"), nullptr);
  auto* menu = new QMenu(forms->Btn);
  forms->Btn->setMenu(menu);
  forms->Btn->setPopupMode(QToolButton::InstantPopup);
  FillPrintFormMenu(
      menu, w->Grid(), [w]() -> TObj* { return w->Tbl ? w->Tbl->GetObj() : nullptr; },
      [w] { return w->FocusedRecId(); });
  forms->SetVisible(false);
}

void ShowPrintFormsBtn(TWinTbl& AWinTbl) {
  TWinToolBtn* forms = AWinTbl.WinToolBar->GetByBtnType(btPrintForms);
  if (!forms) return;
  // A failure to read the forms only leaves the menu away.
  bool has = false;
  try {
    has = HasPrintForms(AWinTbl.Tbl ? AWinTbl.Tbl->GetObj() : nullptr);
  } catch (...) {
  }
  forms->SetVisible(has);
}
