/*
 * Saves the rows of a table window as an Excel or CSV file. Exec asks for the name and settles the
 * format, Write runs the statement again under a progress dialog while a second query counts the
 * rows in the background, and ShowDone offers the folder of the finished file. Both Exec and Write
 * go through MakeTblExport, whose result points at the window's SQL builder and grouping instead
 * of owning them, so the window has to outlive the export.
 */
#include "wintblexport.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QUrl>
#include <QFileDialog>
#include <QHeaderView>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStandardPaths>

#include "dialogs.h"
#include "errors.h"
#include "ibsql.h"
#include "statementwait.h"
#include "tbackquery.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "tsql.h"
#include "ttbl.h"
#include "wintbl.h"
#include "wintblgroup.h"
#include "wintblmodel.h"

const QString TWinTblExport::XlsxFilter = QStringLiteral("Книга Excel (*.xlsx)");
const QString TWinTblExport::CsvFilter = QStringLiteral("Текст CSV, через точку с запятой (*.csv)");

namespace {

// The folder of the last export, offered again in this session.
QString& LastFolder() {
  static QString folder;
  return folder;
}

}  // namespace

TTblExport MakeTblExport(TWinTbl& AWinTbl) {
  if (!AWinTbl.SelectOpen()) RaiseErr(QStringLiteral("Таблица не открыта: выгружать нечего."), AWinTbl.Grid());
  TTblExport e;
  // The text comes from the open cursor, so the file follows the statement the grid was opened
  // with. Params stays the property of the query.
  e.SQL = AWinTbl.Query().IBSQLSelect->Text();
  e.Params = AWinTbl.Query().SelectSQL.get();
  const QStringList& captions = AWinTbl.Model()->Captions;
  // In the order the grid shows its columns, without those it hides.
  const QHeaderView* h = AWinTbl.Grid() ? AWinTbl.Grid()->horizontalHeader() : nullptr;
  const int n = int(AWinTbl.Query().ColumnTags().size());
  for (int v = 0; v < n; ++v) {
    // The header turns a place on the screen into a column number: with columns 0, 1, 2 and the
    // last one dragged to the front, v = 0 gives c = 2. When the header's count differs from the
    // query's, its order and hidden flags can't be matched, and the query's own order is used.
    const int c = h && h->count() == n ? h->logicalIndex(v) : v;
    if (c < 0 || (h && h->count() == n && h->isSectionHidden(c))) continue;
    e.Columns.push_back({captions.value(c), AWinTbl.Query().ColumnTags()[size_t(c)], AWinTbl.ColumnFld(c)->FldType()});
  }
  // Grouped, the groups with their lines as the tree shows them.
  if (AWinTbl.Group() && AWinTbl.Group()->Active()) {
    // A pointer to the live grouping: levels changed before the writing ends would change what is
    // written.
    e.GroupBy = &AWinTbl.Group()->GroupBy();
    e.GroupCaptions = AWinTbl.Group()->LevelCaptions();
  }
  return e;
}

void TWinTblExport::Exec() {
  TTblExport check = MakeTblExport(FWinTbl);  // refuses a closed table before asking
  (void)check;
  QWidget* parent = FWinTbl.Grid() ? FWinTbl.Grid()->window() : nullptr;
  QString folder = LastFolder();
  // The remembered folder may have been deleted or unplugged since the last export.
  if (folder.isEmpty() || !QDir(folder).exists())
    folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // The view's caption ("Сделки"), else the object's.
  QString name = FWinTbl.Tbl->Capt();
  if (name.trimmed().isEmpty() && FWinTbl.Tbl->GetObj()) name = FWinTbl.Tbl->GetObj()->Capt();
  // These characters can't stand in a Windows file name: "A/B: C" becomes "A_B_ C".
  name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
  if (name.trimmed().isEmpty()) name = QStringLiteral("Таблица");

  QFileDialog dlg(parent, QStringLiteral("Экспорт таблицы"), folder);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));
  dlg.setLabelText(QFileDialog::FileName, QStringLiteral("Имя файла:"));
  dlg.setLabelText(QFileDialog::FileType, QStringLiteral("Тип файла:"));
  dlg.setLabelText(QFileDialog::Accept, QStringLiteral("Сохранить"));
  dlg.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
  dlg.setFileMode(QFileDialog::AnyFile);
  dlg.setNameFilters({XlsxFilter, CsvFilter});
  dlg.selectNameFilter(XlsxFilter);
  dlg.setDefaultSuffix(QStringLiteral("xlsx"));
  // Keeps the suffix added to a bare name in step with the type chosen in the dialog.
  QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg](const QString& AFilter) {
    dlg.setDefaultSuffix(AFilter == CsvFilter ? QStringLiteral("csv") : QStringLiteral("xlsx"));
  });
  dlg.selectFile(name + QStringLiteral(".xlsx"));
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  QString file = dlg.selectedFiles().constFirst();
  TExportFormat format = dlg.selectedNameFilter() == CsvFilter ? TExportFormat::Csv : TExportFormat::Xlsx;
  // A typed suffix wins over the filter: "a.csv" under the Excel filter is written as CSV. Some
  // other suffix, as in "a.txt", stays in the name and the filter decides the format.
  if (file.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
    format = TExportFormat::Csv;
  else if (file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
    format = TExportFormat::Xlsx;
  else if (QFileInfo(file).suffix().isEmpty())  // a native dialog may add no suffix
    file += format == TExportFormat::Csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
  // Remembered before the writing, so a cancelled export still offers this folder next time.
  LastFolder() = QFileInfo(file).absolutePath();
  if (Write(file, format)) ShowDone(file);
}

void TWinTblExport::ShowDone(const QString& AFileName) {
  QWidget* parent = FWinTbl.Grid() ? FWinTbl.Grid()->window() : nullptr;
  QMessageBox box(parent);
  box.setWindowTitle(QStringLiteral("Экспорт"));
  box.setIcon(QMessageBox::Information);
  box.setText(QStringLiteral("Таблица выгружена в файл \"%1\".").arg(QDir::toNativeSeparators(AFileName)));
  QPushButton* open = box.addButton(QStringLiteral("Открыть папку"), QMessageBox::ActionRole);
  QPushButton* ok = box.addButton(QMessageBox::Ok);
  box.setDefaultButton(ok);
  // Esc or closing the box counts as OK, so the folder opens only when its button is pressed.
  box.setEscapeButton(ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.show();
  PlaceFormOver(parent, &box);
  box.exec();
  if (box.clickedButton() != open) return;
  const QString folder = QFileInfo(AFileName).absolutePath();
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
    RaiseErrFmt(QStringLiteral("Не удалось открыть папку \"%s\"."), {QDir::toNativeSeparators(folder)}, parent);
}

bool TWinTblExport::Write(const QString& AFileName, TExportFormat AFormat) {
  TTblExport e = MakeTblExport(FWinTbl);
  QWidget* parent = FWinTbl.Grid() ? FWinTbl.Grid()->window() : nullptr;
  // The bar runs without an end until the rows are counted, in the
  // background, while the first ones are already written.
  QProgressDialog dlg(QStringLiteral("Выгрузка строк в файл \"%1\"…").arg(QFileInfo(AFileName).fileName()),
                      QStringLiteral("Отмена"), 0, 0, parent);
  dlg.setWindowTitle(QStringLiteral("Экспорт"));
  dlg.setWindowModality(Qt::WindowModal);
  dlg.setMinimumDuration(ShowAfterMs);
  // Reaching the maximum must not close or reset the dialog: the maximum can still grow, and the
  // file is still being finished after the last counted row.
  dlg.setAutoClose(false);
  dlg.setAutoReset(false);
  dlg.setValue(0);
  if (ShowAfterMs <= 0) dlg.show();
  // -1 means the count has not come yet; OnProgress chooses between the bar and the running label
  // by it.
  qint64 total = -1;
  qint64 written = 0;
  TBackTask count = TBackQuery::Start(&dlg, FWinTbl.Query().SelectSQL->GetTotalsSQL({}, {}, QString()),
                                      FWinTbl.Query().SelectSQL->ParamValues(), [&](TBackResult& AResult) {
                                        // Without a count the bar simply runs on.
                                        if (AResult.Failure || AResult.Rows.empty()) return;
                                        // The count may arrive late or be out of date: 900 counted
                                        // with 1000 already written gives 1000, so the bar never
                                        // starts past its end. The dialog takes an int, hence the
                                        // cut at INT_MAX.
                                        total = std::max(AResult.Rows[0][0].AsInt64(), written);
                                        dlg.setMaximum(int(std::min<qint64>(total, INT_MAX)));
                                      });
  // The count's callback holds references to dlg, total and written. The guard is declared after
  // them, so it cancels the count before they go, also when the export raises.
  auto stopCount = qScopeGuard([&] { count.Cancel(); });
  e.ProgressStep = ProgressStep;
  e.Execute = [&](TIBSQL& AQuery) {
    if (!TStatementWait::Run(parent, DB->IBDB(), [&] { AQuery.ExecQuery(); })) Abort();
  };
  e.OnProgress = [&](qint64 ARows) {
    written = ARows;
    if (total >= 0) {
      // Rows added since the count only make the bar longer.
      if (ARows > dlg.maximum()) dlg.setMaximum(int(std::min<qint64>(ARows, INT_MAX)));
      if (ARows >= dlg.maximum()) dlg.setLabelText(QStringLiteral("Файл дописывается…"));
      // With a modal dialog setValue handles pending events itself, so this branch needs no
      // processEvents of its own to notice the cancel button.
      dlg.setValue(int(std::min<qint64>(ARows, INT_MAX)));
    } else {
      dlg.setLabelText(QStringLiteral("Выгрузка строк в файл \"%1\"… Выгружено строк: %2")
                           .arg(QFileInfo(AFileName).fileName(), QLocale().toString(ARows)));
      // The bar has no value to take yet: the dialog's timer, its button
      // and the count's answer come through here.
      QCoreApplication::processEvents();
    }
    // False tells the writer to stop; its negative result then becomes the false of Write.
    return !dlg.wasCanceled();
  };
  return e.Write(AFileName, AFormat) >= 0;
}
