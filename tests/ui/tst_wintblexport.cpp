/*
 * Checks a table window's export to CSV and XLSX, and its totals line, by comparing them with the
 * window's own rows and with sums the database gives. Each test gets a new fixture and form from
 * init(), and most then open the deals table through OpenDeals(). The export tests write a file
 * into the shared temporary folder, read it back with the small parsers at the top and compare it
 * with the grid cell by cell. The grid loads rows as needed, so a test calls GotoEnd() before it
 * treats the window's rows as the whole result.
 */
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QXmlStreamReader>

#include "../edit/editfixture.h"
#include "modaltest.h"
#include "tblexport.h"
#include "tfld.h"
#include "wintbl.h"
#include "wintblexport.h"
#include "wintblmodel.h"
#include "wintbltotals.h"
#include "wintoolbar.h"

namespace {

using TTable = QList<QStringList>;

// RFC 4180: ";" between values, quoted values with doubled quotes, lines
// ended by CR LF (a quoted value may hold line breaks).
TTable ParseCsv(const QByteArray& AData) {
  // One pass with a single state, inside or outside quotes. Separators and CR LF count only
  // outside; inside they are part of the value.
  const QString text = QString::fromUtf8(AData);
  TTable rows;
  QStringList row;
  QString value;
  bool quoted = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (quoted) {
      // A doubled quote inside quotes is one character: "a""b" gives a"b. The bounds check lets a
      // quote at the very end of the data close the value.
      if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
        value += c;
        ++i;
      } else if (c == QLatin1Char('"')) {
        quoted = false;
      } else {
        value += c;
      }
    } else if (c == QLatin1Char('"')) {
      quoted = true;
    } else if (c == QLatin1Char(';')) {
      row << value;
      value.clear();
    } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
      // Only the pair CR LF ends a line; a lone CR or LF outside quotes falls through to the last
      // branch and stays in the value.
      row << value;
      value.clear();
      rows << row;
      row.clear();
      ++i;
    } else {
      value += c;
    }
  }
  // A last line without CR LF is not added, so a file cut short shows up as a wrong row count.
  return rows;
}

// One cell of a sheet as the file keeps it: its type attribute and text.
struct TXlsxCell {
  QString Type;  // "inlineStr", "s", "n" (none given) ...
  QString Text;
};
using TXlsxSheet = QList<QList<TXlsxCell>>;

// Needs the unzip program on the path. A start that fails, a timeout and a non-zero exit code all
// give an empty array, which is also how a test learns that a member is absent.
QByteArray Unzip(const QString& AFile, const QString& AMember) {
  QProcess p;
  p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), AFile, AMember});
  if (!p.waitForFinished(60000)) return {};
  return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

// The format writes control characters as "_xHHHH_".
QString DecodeXstring(const QString& AText) {
  // For example "_x000D_" becomes a carriage return: the four hex digits are the character's code.
  // Text between the matches is copied as it is.
  static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
  QString r;
  qsizetype at = 0;
  for (auto it = escape.globalMatch(AText); it.hasNext();) {
    const auto m = it.next();
    r += AText.mid(at, m.capturedStart() - at) + QChar(m.captured(1).toUShort(nullptr, 16));
    at = m.capturedEnd();
  }
  return r + AText.mid(at);
}

// The cells of one worksheet, row by row, a gap left where a cell is missing.
TXlsxSheet ReadSheet(const QString& AFile, int ASheet) {
  // Sheets are numbered from 1 in the archive. If the member can't be read, the XML is empty, the
  // reader reports an error and the result has no rows.
  const QByteArray xml = Unzip(AFile, QStringLiteral("xl/worksheets/sheet%1.xml").arg(ASheet));
  TXlsxSheet rows;
  QXmlStreamReader r(xml);
  TXlsxCell cell;
  int column = -1;
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement() && r.name() == QLatin1String("row")) {
      rows.append(QList<TXlsxCell>());
    } else if (r.isStartElement() && r.name() == QLatin1String("c")) {
      const QString ref = r.attributes().value(QLatin1String("r")).toString();
      // The letters of the reference are a number in base 26 with A as 1: for "AB12", 1 * 26 + 2 =
      // 28, made zero-based below as 27. The digits, the row number, end the loop.
      column = 0;
      for (QChar ch : ref) {
        if (!ch.isLetter()) break;
        column = column * 26 + (ch.unicode() - 'A' + 1);
      }
      --column;
      cell = {r.attributes().value(QLatin1String("t")).toString(), QString()};
    } else if (r.isStartElement() && (r.name() == QLatin1String("v") || r.name() == QLatin1String("t"))) {
      // Added to, not assigned, because a cell may hold its text in several pieces.
      // readElementText() also consumes the closing tag.
      cell.Text += DecodeXstring(r.readElementText());
    } else if (r.isEndElement() && r.name() == QLatin1String("c")) {
      while (rows.last().size() < column) rows.last().append(TXlsxCell());
      // The padding just above puts the cell at its own column index; this relies on a row's cells
      // coming in ascending column order. Cells missing at the end of a row are not padded, so a
      // row may be shorter than the header.
      rows.last().append(cell);
    }
  }
  if (r.hasError()) qWarning("sheet XML: %s", qPrintable(r.errorString()));
  return rows;
}

class TTestWinTbl : public TWinTbl {
 public:
  using TWinTbl::TWinTbl;
  // Lets DeleteClick() go ahead without a question that nobody would answer.
  bool ConfirmDelete() override { return true; }
};

// Sums only the rows the window has loaded, so call GotoEnd() first for a complete figure. Nulls
// are skipped, as SQL's sum() does, and whole Units are added so that no rounding enters.
Currency SumOf(const TWinTbl& AWinTbl, int AColumn) {
  Currency sum;
  for (const TRow& r : AWinTbl.Rows) {
    // AColumn is a position among the window's columns; ColumnTags() turns it into the value's
    // place in the row.
    const Variant& v = r[size_t(AWinTbl.ColumnTags()[size_t(AColumn)])];
    if (!v.IsNull()) sum.Units += v.AsCurrency().Units;
  }
  return sum;
}

}  // namespace

// Export and the totals line of a table window, on real widgets over a copy
// of the demo database.
class TestWinTblExport : public QObject {
  Q_OBJECT
 private slots:
  // The tests compare formatted numbers and captions as text, so the locale is fixed before a
  // window is made.
  void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
  void init();
  void cleanup();
  void exportReadBackEqualsGrid_data();
  void exportReadBackEqualsGrid();
  void fullSheetContinuesOnNext();
  void cancelledExportLeavesNothing_data();
  void cancelledExportLeavesNothing();
  void failedExportSaysWhyAndLeavesNothing();
  void fileDialogFilterChoosesType();
  void totalsLineEqualsSqlSums();
  void totalsHiddenWithoutFixedPointColumn();

 private:
  // The deals window, sorted by the sum descending and searched for "2025",
  // shown and open.
  std::unique_ptr<TTestWinTbl> OpenDeals(bool ASortAndSearch);
  std::unique_ptr<TEditFixture> FFix;
  std::unique_ptr<QWidget> FForm;
  QStringList FErrors;
  QTemporaryDir FDir;
};

// Runs before each test and each data row of a test. The fixture comes first, as the windows
// opened later read its database.
void TestWinTblExport::init() {
  // Texts a CSV must quote, a line break inside a value, an empty one.
  FFix = std::make_unique<TEditFixture>(QStringList{
      QStringLiteral("update DEAL set DEAL_NOTE = 'Склад; \"Север\"' || ascii_char(13) || ascii_char(10) || "
                     "'второй этаж' where DEAL_ID = 1"),
      QStringLiteral("update DEAL set DEAL_NOTE = '' where DEAL_ID = 2"),
      QStringLiteral("update DEAL set USR_ID = null where DEAL_ID = 3")});
  FForm = std::make_unique<QWidget>();
  FForm->resize(900, 500);
  FErrors.clear();
  // Errors are collected instead of shown, so a test can require that there were none. The hook
  // holds this object, so cleanup() takes it away again.
  UiHooks().ShowError = [this](const QString& AText, QObject*) { FErrors << AText; };
  QVERIFY(FDir.isValid());
  // The folder outlives a single test, while several tests check exactly what is left in it.
  // Hidden files are removed too.
  for (const QString& f : QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden)) QFile::remove(FDir.filePath(f));
}

// Widgets go before the fixture, the reverse of the order in init().
void TestWinTblExport::cleanup() {
  FForm.reset();
  UiHooks().ShowError = nullptr;
  FFix.reset();
}

// If the form doesn't show in time, the window is returned unopened and the caller's own checks
// fail.
std::unique_ptr<TTestWinTbl> TestWinTblExport::OpenDeals(bool ASortAndSearch) {
  auto w = std::make_unique<TTestWinTbl>(FForm.get(), FForm.get());
  w->InitByUser(FFix->Obj(QStringLiteral("DEAL")), nullptr, DB->CurrentUserId, true);
  FForm->show();
  if (!QTest::qWaitForWindowExposed(FForm.get())) return w;
  w->Open();
  if (ASortAndSearch) {
    int sum = -1;
    for (int c = 0; c < int(w->ColumnTags().size()); ++c)
      if (w->ColumnFld(c)->Field() == QLatin1String("DEAL_SUM")) sum = c;
    QHeaderView* h = w->Grid()->horizontalHeader();
    // The middle of the caption, away from the edges where a press would resize the section. The
    // header must be laid out by now, hence the wait for the form above.
    const QPoint at(h->sectionViewportPosition(sum) + h->sectionSize(sum) / 2, h->height() / 2);
    // The first click sorts by the column, the second turns the order round to descending.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    w->SearchEdit()->setText(QStringLiteral("2025"));
    w->ApplySearch();
  }
  return w;
}

void TestWinTblExport::exportReadBackEqualsGrid_data() {
  QTest::addColumn<bool>("xlsx");
  QTest::newRow("csv") << false;
  QTest::newRow("xlsx") << true;
}

void TestWinTblExport::exportReadBackEqualsGrid() {
  QFETCH(bool, xlsx);
  auto w = OpenDeals(true);
  // Taken before anything reads further, to prove later that the export went past the rows the
  // grid held.
  const int fetched = w->Count();
  // The first column dragged to the third place: the file follows the
  // grid's order. Order[i] is the model column shown i-th.
  QHeaderView* header = w->Grid()->horizontalHeader();
  header->moveSection(0, 2);
  QList<int> order;
  // Column positions before the move are 0, 1, 2 and after it 1, 2, 0, so a file written in model
  // order would fail the comparisons below.
  for (int v = 0; v < header->count(); ++v) order << header->logicalIndex(v);
  QCOMPARE(order.mid(0, 3), (QList<int>{1, 2, 0}));
  const QString file = FDir.filePath(xlsx ? QStringLiteral("сделки.xlsx") : QStringLiteral("сделки.csv"));
  TWinTblExport ex(*w);
  QVERIFY(ex.Write(file, xlsx ? TExportFormat::Xlsx : TExportFormat::Csv));
  // Every row of the statement, not only those the grid had fetched.
  w->GotoEnd();
  // The bounds show that the search took effect (the table has 303 deals) and still left enough
  // rows for the grid not to hold them all at first.
  QVERIFY2(fetched < w->Count() && w->Count() > 50 && w->Count() < 303, qPrintable(QString::number(w->Count())));
  const int columns = w->Model()->columnCount();

  if (!xlsx) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray data = f.readAll();
    // The UTF-8 byte order mark; its three bytes are skipped before parsing, or they would stick
    // to the first caption.
    QVERIFY(data.startsWith("\xEF\xBB\xBF"));
    const TTable rows = ParseCsv(data.mid(3));
    QCOMPARE(rows.size(), w->Count() + 1);
    QStringList captions;
    for (int c : order) captions << w->Model()->Captions[c];
    QCOMPARE(rows[0], captions);
    // The grid's texts, digits not grouped.
    const QString group = QLocale().groupSeparator();
    for (int r = 0; r < w->Count(); ++r) {
      QStringList expected;
      // A number the grid shows with its thousands apart, such as 12 345, is expected in the file
      // as 12345.
      for (int c : order) expected << w->CellText(r, c).remove(group);
      QCOMPARE(rows[r + 1], expected);
    }
    // Looks at the raw bytes, so the quoting is checked apart from ParseCsv(): the semicolon and
    // line break stay inside quotes and the inner quotes are doubled.
    QVERIFY(data.contains("\"Склад; \"\"Север\"\"\r\nвторой этаж\""));
    return;
  }

  const TXlsxSheet sheet = ReadSheet(file, 1);
  QCOMPARE(sheet.size(), w->Count() + 1);
  for (int v = 0; v < columns; ++v) {
    QCOMPARE(sheet[0][v].Type, QStringLiteral("inlineStr"));
    QCOMPARE(sheet[0][v].Text, w->Model()->Captions[order[v]]);
  }
  int numbers = 0, dates = 0;
  for (int r = 0; r < w->Count(); ++r) {
    const QList<TXlsxCell>& line = sheet[r + 1];
    for (int i = 0; i < columns; ++i) {
      const int c = order[i];
      const Variant& v = w->Rows[size_t(r)][size_t(w->ColumnTags()[size_t(c)])];
      // A row may end before the last column when its trailing cells are empty; a blank cell
      // stands for those.
      const TXlsxCell cell = i < line.size() ? line[i] : TXlsxCell();
      const QString where = QStringLiteral("row %1 column %2").arg(r).arg(c);
      // Empty values are dealt with first, since the later branches convert the value and expect a
      // cell with content.
      if (v.IsNull() || v.AsString().isEmpty()) {
        QVERIFY2(cell.Text.isEmpty(), qPrintable(where));
      } else if (v.VType() == Variant::Type::Date) {
        QVERIFY2(cell.Type.isEmpty(), qPrintable(where));  // a number with a date format
        // A date is kept as a count of days from 30 December 1899: 45658 is 1 January 2025.
        QCOMPARE(QDate(1899, 12, 30).addDays(cell.Text.toLongLong()), v.AsDate());
        ++dates;
      } else if (v.IsNumeric()) {
        QVERIFY2(cell.Type.isEmpty(), qPrintable(where));
        QCOMPARE(cell.Text.toDouble(), v.AsDouble());
        ++numbers;
      } else {
        QCOMPARE(cell.Type, QStringLiteral("inlineStr"));
        QCOMPARE(cell.Text, v.AsString());
      }
    }
  }
  // Without this the test could pass with the date and number branches never reached.
  QVERIFY(numbers > 0 && dates > 0);
}

void TestWinTblExport::fullSheetContinuesOnNext() {
  auto w = OpenDeals(false);
  TTblExport e = MakeTblExport(*w);
  // The limit counts data rows only; the caption line comes on top, so a full sheet has 121 lines.
  e.SheetRows = 120;
  const QString file = FDir.filePath(QStringLiteral("листы.xlsx"));
  QCOMPARE(e.Write(file, TExportFormat::Xlsx), qint64(303));
  w->GotoEnd();
  // 120 + 120 + 63 rows, each sheet with its caption line.
  const QList<int> sizes{121, 121, 64};
  // Runs on across the sheets: the first data row of the second sheet is compared with grid row
  // 120.
  int row = 0;
  for (int s = 0; s < 3; ++s) {
    const TXlsxSheet sheet = ReadSheet(file, s + 1);
    QCOMPARE(sheet.size(), sizes[s]);
    QCOMPARE(sheet[0][0].Text, w->Model()->Captions[0]);
    for (int r = 1; r < sheet.size(); ++r, ++row) QCOMPARE(sheet[r][0].Text, w->CellText(row, 0));
  }
  // unzip fails for a member that isn't in the archive, so an empty result means there is no
  // fourth sheet.
  QVERIFY(Unzip(file, QStringLiteral("xl/worksheets/sheet4.xml")).isEmpty());
}

void TestWinTblExport::cancelledExportLeavesNothing_data() {
  QTest::addColumn<bool>("xlsx");
  QTest::addColumn<bool>("existing");
  QTest::newRow("csv, new file") << false << false;
  QTest::newRow("xlsx, new file") << true << false;
  QTest::newRow("csv over a file") << false << true;
  QTest::newRow("xlsx over a file") << true << true;
}

void TestWinTblExport::cancelledExportLeavesNothing() {
  QFETCH(bool, xlsx);
  QFETCH(bool, existing);
  auto w = OpenDeals(false);
  const QString file = FDir.filePath(xlsx ? QStringLiteral("t.xlsx") : QStringLiteral("t.csv"));
  if (existing) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("прежний файл");
  }
  TWinTblExport ex(*w);
  // The dialog has to come up while rows are still being written, so it gets no delay and a small
  // step against the 303 rows.
  ex.ShowAfterMs = 0;
  ex.ProgressStep = 10;
  QString label;
  // Set up before Write(), which doesn't return until the export has ended or been cancelled.
  OnModal<QProgressDialog>([&](QProgressDialog* ADlg) {
    label = ADlg->labelText();
    for (QPushButton* b : ADlg->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("Отмена")) QTest::mouseClick(b, Qt::LeftButton);
  });
  auto openFiles = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(); };
  const qsizetype filesBefore = openFiles();
  // A cancel is reported by returning false; a failure throws instead, as the next test expects.
  QVERIFY(!ex.Write(file, xlsx ? TExportFormat::Xlsx : TExportFormat::Csv));
  // The temporary files of the rows written so far are closed, not kept.
  QCOMPARE(openFiles(), filesBefore);
  QVERIFY2(label.contains(QFileInfo(file).fileName()), qPrintable(label));
  // Hidden files are listed too, so a temporary file left under a dotted name would be noticed.
  const QStringList left = QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden);
  if (existing) {
    QCOMPARE(left, QStringList{QFileInfo(file).fileName()});
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("прежний файл"));
  } else {
    QCOMPARE(left, QStringList());
  }
  QVERIFY(FErrors.isEmpty());
}

void TestWinTblExport::failedExportSaysWhyAndLeavesNothing() {
  auto w = OpenDeals(false);
  for (TExportFormat format : {TExportFormat::Csv, TExportFormat::Xlsx}) {
    // The folder in this path doesn't exist, so the file can't be created. The format is passed
    // separately, so one name serves both.
    const QString file = FDir.filePath(QStringLiteral("нет такой папки/t.xlsx"));
    QString message;
    try {
      TWinTblExport(*w).Write(file, format);
    } catch (const ExceptionPos& e) {
      // If nothing is thrown the message stays empty and the check below fails.
      message = e.Message();
    }
    QVERIFY2(message.startsWith(QStringLiteral("Не удалось записать файл \"")), qPrintable(message));
    QVERIFY(!QFileInfo::exists(file));
  }
  // Directories are listed as well, so creating the absent folder would also fail the test.
  QCOMPARE(QDir(FDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void TestWinTblExport::fileDialogFilterChoosesType() {
  auto w = OpenDeals(false);
  QToolBar* bar = w->WinToolBar->ToolBar;
  QAction* exportAction = w->WinToolBar->GetByBtnType(btExport)->Action;
  QVERIFY(exportAction && bar->widgetForAction(exportAction)->isEnabled());
  // The CSV filter chosen, a name typed without a suffix: the file gets
  // the filter's suffix and type.
  OnModal<QFileDialog>([&](QFileDialog* ADlg) {
    // These are the object names inside Qt's own file dialog; a native dialog has no such
    // children. Rejecting then lets the test fail on the absent file instead of hanging.
    auto* types = ADlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    auto* name = ADlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!types || !name) return ADlg->reject();
    types->setFocus();
    // A real key press, because the dialog takes up a filter on the combo box's activated signal,
    // which setCurrentIndex() doesn't send.
    QTest::keyClick(types, Qt::Key_Down);  // the second filter: CSV
    name->setText(FDir.filePath(QStringLiteral("выгрузка")));
    // accept() is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(ADlg, "accept");
  });
  QTest::mouseClick(bar->widgetForAction(exportAction), Qt::LeftButton);
  QTRY_VERIFY(QFileInfo::exists(FDir.filePath(QStringLiteral("выгрузка.csv"))));
  QFile f(FDir.filePath(QStringLiteral("выгрузка.csv")));
  QVERIFY(f.open(QIODevice::ReadOnly));
  // 303 deals and the caption line.
  QCOMPARE(ParseCsv(f.readAll().mid(3)).size(), 304);
  QVERIFY(FErrors.isEmpty());
  // A closed table has nothing to export.
  w->Close();
  QVERIFY(!bar->widgetForAction(exportAction)->isEnabled());
}

void TestWinTblExport::totalsLineEqualsSqlSums() {
  auto w = OpenDeals(false);
  TWinTblTotals& t = *w->Totals;
  // The sums wait until the event loop has shown the first screen.
  w->Close();
  // -1 stands for "not counted yet". It is set by hand so that a count left from the first opening
  // can't be taken for a new one.
  t.Rows = -1;
  w->Open();
  QCOMPARE(t.Rows, qint64(-1));
  // QTRY_VERIFY runs the event loop, which is what lets the waiting count start.
  QTRY_VERIFY(t.Rows >= 0);
  QVERIFY(t.Label()->isVisible());
  QCOMPARE(t.Columns.size(), size_t(2));  // the sum and the paid sum of a deal
  auto sqlSums = [&](const QString& AWhere) {
    auto q = DB->CreateIBSQLS();
    q->SetText(QStringLiteral("select count(*), sum(DEAL_SUM), sum(DEAL_PAID) from DEAL ") + AWhere);
    q->ExecQuery();
    // Money is compared as whole Units, so the match is exact. The order, count then the two sums,
    // is that of the list made by shown below.
    const QList<qint64> r{q->Field(0).AsInt64(), q->Field(1).AsCurrency().Units, q->Field(2).AsCurrency().Units};
    q->Close();
    return r;
  };
  auto shown = [&] { return QList<qint64>{t.Rows, t.Sums[0].Units, t.Sums[1].Units}; };
  QCOMPARE(shown(), sqlSums(QString()));
  QVERIFY(w->Count() < 303);  // counted by the engine, not from fetched rows
  // The deals are in several currencies: each sum per currency, never one
  // mixed figure.
  const QString text = t.Label()->text();
  // With a single currency the group's figure would equal the overall sum, and the check that no
  // mixed figure appears would fail.
  QVERIFY(t.Figures.Groups.size() > 1);
  for (size_t i = 0; i < 2; ++i) {
    QStringList each;
    for (const auto& g : t.Figures.Groups) each << CurrToGroupedStr(g.Sums[i], 2) + QLatin1Char(' ') + g.CurrText;
    QVERIFY2(text.contains(w->Model()->Captions[t.Columns[i]] + QStringLiteral(": ") + each.join(QStringLiteral(", "))),
             qPrintable(text));
    QVERIFY2(!text.contains(CurrToGroupedStr(t.Sums[i], 2)), qPrintable(text));
  }
  QVERIFY2(text.contains(QLocale().toString(303)), qPrintable(text));

  // A sort changes no total: nothing is counted again.
  const QString before = t.Label()->text();
  w->SortByColumn(0);
  QVERIFY(!t.Counting());
  QCOMPARE(t.Label()->text(), before);
  w->SortByColumn(0);
  w->SortByColumn(0);
  QVERIFY(!t.Counting());

  // After a search: the sums of exactly the rows the grid then shows.
  w->SearchEdit()->setText(QStringLiteral("2025"));
  w->ApplySearch();
  // Loads the remaining rows, because both Count() and SumOf() cover only what the window holds.
  w->GotoEnd();
  QTRY_COMPARE(t.Rows, qint64(w->Count()));
  QVERIFY(t.Rows < 303);
  QCOMPARE(t.Sums[0], SumOf(*w, t.Columns[0]));
  QCOMPARE(t.Sums[1], SumOf(*w, t.Columns[1]));

  // After a change stored by a card and a delete.
  w->FocusLine(0);
  const int id = w->FocusedRecId().AsInteger();
  // Writes straight to the database, so the window knows nothing of it until CardChange() below.
  FFix->Db->Exec({QStringLiteral("update DEAL set DEAL_PAID = DEAL_PAID + 1000.25 where DEAL_ID = %1").arg(id)});
  // Kept before CardChange(), which sets off the new count.
  const Currency paid = t.Sums[1];
  w->CardChange(id, false);
  // Units are ten-thousandths: 1000.25 * 10000 = 10002500.
  QTRY_COMPARE(t.Sums[1].Units, paid.Units + 10002500);
  QCOMPARE(t.Sums[1], SumOf(*w, t.Columns[1]));
  const qint64 rows = t.Rows;
  w->DeleteClick();
  // The count after a delete may arrive later, so it is awaited before the sums are compared.
  QTRY_COMPARE(t.Rows, rows - 1);
  w->GotoEnd();
  QCOMPARE(t.Sums[0], SumOf(*w, t.Columns[0]));
  QCOMPARE(t.Sums[1], SumOf(*w, t.Columns[1]));
  QVERIFY(FErrors.isEmpty());
}

void TestWinTblExport::totalsHiddenWithoutFixedPointColumn() {
  // Clients have no number; products have a price, which is not summed
  // ("Суммировать в итогах" is off for prices and rates).
  for (const QString table : {QStringLiteral("CLIENT"), QStringLiteral("PROD")}) {
    TWinTbl w(FForm.get(), FForm.get());
    w.InitByUser(FFix->Obj(table), nullptr, DB->CurrentUserId, true);
    bool price = false;
    for (int c = 0; c < int(w.ColumnTags().size()); ++c) {
      const TFldType type = w.ColumnFld(c)->FldType();
      QVERIFY(!w.ColumnFld(c)->InTotals());
      price = price || type == ftNum182;
    }
    // Shows that the two tables are different cases: CLIENT has no ftNum182 column at all, while
    // PROD has one that is kept out of the totals.
    QCOMPARE(price, table == QStringLiteral("PROD"));
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    w.Open();
    // Gives a deferred count the time to start; had one run, Rows would no longer be -1.
    QTest::qWait(20);
    // isHidden() is true only if the label itself is hidden, whereas isVisible() would also be
    // false because of a hidden parent.
    QVERIFY(w.Totals->Label()->isHidden());
    QCOMPARE(w.Totals->Rows, qint64(-1));  // no statement ran
    QVERIFY(!w.Totals->Counting());
  }
}

QTEST_MAIN(TestWinTblExport)
#include "tst_wintblexport.moc"
