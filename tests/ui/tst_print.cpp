/*
 * Prints table windows and a print form to PDF over a fixture database, then reads the files back
 * with pdftotext and pdfinfo and compares them with the data and the grid. init() builds the
 * fixture and a host widget, and Open() puts a table window on that widget and loads it. Make()
 * tells what a print will contain, such as its SQL, columns, row count and totals, while SavePdf()
 * writes it, so the tests can check one against the other. The last tests look at the print
 * buttons and menus of table windows and cards. Both PDF tools must be installed.
 */
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "../edit/editfixture.h"
#include "../views/printfixture.h"
#include "modaltest.h"
#include "ibsql.h"
#include "printformprint.h"
#include "statementwait.h"
#include "tfld.h"
#include "tsql.h"
#include "wincard.h"
#include "wintbl.h"
#include "wintblmodel.h"
#include "wintblprint.h"
#include "wintbltotals.h"
#include "wintoolbar.h"

namespace {

class TTestWinTbl : public TWinTbl {
 public:
  using TWinTbl::TWinTbl;
};

// The text of a PDF, page by page, as pdftotext reads it.
QStringList PdfPages(const QString& AFile) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), AFile, QStringLiteral("-")});
  // A timeout or an error code gives an empty list, which the callers' checks on the number of
  // pages turn into a failure.
  if (!p.waitForFinished(120000) || p.exitCode() != 0) return {};
  QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
  // pdftotext ends each page with a form feed, so two pages "a\fb\f" split into "a", "b" and "".
  // One blank part is dropped, not more, and a blank last page still counts.
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
  return pages;
}

// "Page size: 595.28 x 841.89 pts (A4)" of pdfinfo: whether the first page
// is wider than high.
bool PdfLandscape(const QString& AFile) {
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {AFile});
  p.waitForFinished(60000);
  const QRegularExpression size(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)"));
  const auto m = size.match(QString::fromUtf8(p.readAllStandardOutput()));
  return m.hasMatch() && m.captured(1).toDouble() > m.captured(2).toDouble();
}

// Turns each run of white space into one space, no-break spaces included, so the padding of
// -layout and the thousands separators do not matter when texts are compared.
QString Squeezed(const QString& AText) { return AText.simplified(); }

}  // namespace

// Printing: a grid's pages and a print form, written to PDF and read back.
class TestPrint : public QObject {
  Q_OBJECT
 private slots:
  // Numbers are expected in Russian form, such as "1 250,00", whatever the locale of the machine.
  void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
  void init();
  void cleanup();
  void gridPdfHasEveryRowCaptionsAndPageNumbers();
  void wideGridTurnsLandscape();
  void cancelledPrintLeavesFileAsItWas();
  void invoicePdfReadBack();
  void printButtonsOnTableWindow();
  void cardPrintMenuListsForms();

 private:
  std::unique_ptr<TTestWinTbl> Open(const QString& ATable);
  std::unique_ptr<TEditFixture> FFix;
  std::unique_ptr<QWidget> FForm;
  QStringList FErrors;
  // One folder for the whole run, so the tests use different file names. It is removed with the
  // test object.
  QTemporaryDir FDir;
};

void TestPrint::init() {
  FFix = std::make_unique<TEditFixture>(PrintFixtureStatements());
  FForm = std::make_unique<QWidget>();
  FForm->resize(900, 500);
  FErrors.clear();
  UiHooks().ShowError = [this](const QString& AText, QObject*) { FErrors << AText; };
  QVERIFY(FDir.isValid());
}

void TestPrint::cleanup() {
  // Widgets go before the fixture that holds the data they were opened on.
  FForm.reset();
  UiHooks().ShowError = nullptr;
  FFix.reset();
}

std::unique_ptr<TTestWinTbl> TestPrint::Open(const QString& ATable) {
  auto w = std::make_unique<TTestWinTbl>(FForm.get(), FForm.get());
  w->InitByUser(FFix->Obj(ATable), nullptr, DB->CurrentUserId, true);
  FForm->show();
  // A window that does not get on the screen in time is returned without its rows loaded, and the
  // test then fails on its own checks.
  if (!QTest::qWaitForWindowExposed(FForm.get())) return w;
  w->Open();
  return w;
}

void TestPrint::gridPdfHasEveryRowCaptionsAndPageNumbers() {
  auto w = Open(QStringLiteral("DEAL"));
  const QString file = FDir.filePath(QStringLiteral("сделки.pdf"));
  TWinTblPrint print(*w);
  // Made apart from the file, to learn which statement, columns and totals the print uses.
  const TTblPrint made = print.Make();
  QVERIFY(print.SavePdf(file));
  const QStringList pages = PdfPages(file);
  // With three pages or more, the checks below meet a first page, a last one and one between.
  QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));

  // Every number of every deal the statement selects, once, in the grid's order.
  const QList<Variant> nums = [&] {
    QList<Variant> v;
    auto q = DB->CreateIBSQLS();
    q->SetText(made.SQL);
    // The statement has the grid's parameters, so they are taken from the grid's own query. The
    // number column is then found by its caption.
    w->SelectSQL->SetParams(*q);
    int numTag = -1;
    for (const TPrintColumn& c : made.Columns)
      if (c.Capt == QStringLiteral("Номер")) numTag = c.Tag;
    for (q->ExecQuery(); !q->Eof(); q->Next()) v << q->Field(numTag);
    q->Close();
    return v;
  }();
  QCOMPARE(qint64(nums.size()), made.RowCount);
  const QString all = pages.join(QLatin1Char('\n'));
  qsizetype at = 0;
  for (const Variant& n : nums) {
    // Each search starts where the last number was found, so order counts: after a number found at
    // 500, the next must stand at 500 or later.
    const qsizetype found = all.indexOf(n.AsString(), at);
    QVERIFY2(found >= 0, qPrintable(n.AsString()));
    at = found;
  }

  const QString date = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
  for (int i = 0; i < pages.size(); ++i) {
    const QString page = pages[i];
    QVERIFY2(page.contains(QStringLiteral("Сделки")) && page.contains(date), qPrintable(page.left(300)));
    // A caption wider than its column is cut short with "…".
    for (const TPrintColumn& c : made.Columns)
      QVERIFY2(page.contains(c.Capt.left(4)), qPrintable(QStringLiteral("%1 on page %2").arg(c.Capt).arg(i + 1)));
    // Pages are counted from 1: with three pages, i = 0 expects "Страница 1 из 3".
    QVERIFY2(page.contains(QStringLiteral("Страница %1 из %2").arg(i + 1).arg(pages.size())), qPrintable(page.right(300)));
  }
  // The totals line after the last row: the grid's own.
  w->Totals->Update();
  QCOMPARE(made.Totals, w->Totals->Label()->text());
  QVERIFY2(made.Totals.startsWith(QStringLiteral("Итого — строк: %1;").arg(QLocale().toString(made.RowCount))),
           qPrintable(made.Totals));
  // The totals are looked for part by part between semicolons, so the way the line is broken or
  // spaced on paper does not matter.
  const QString last = Squeezed(pages.last());
  for (const QString& part : made.Totals.split(QLatin1Char(';')))
    QVERIFY2(last.contains(Squeezed(part)), qPrintable(part + QStringLiteral("\n---\n") + last.right(400)));

  // The line under the grid counted for this statement: the print takes
  // its figures and counts nothing again.
  const qint64 before = SQLTally().Statements;
  QCOMPARE(print.Make().Totals, made.Totals);
  QCOMPARE(SQLTally().Statements, before);
  // A search: the line counts in the background, the print counts its own
  // (off the interface thread) for the rows it prints.
  QString text;
  // Takes the first text that is not empty from the first row, so the search is sure to match at
  // least that row.
  for (int c = 0; c < int(w->ColumnTags().size()) && text.isEmpty(); ++c)
    if (w->ColumnFld(c)->FldType() == ftString) text = w->CellText(0, c);
  QVERIFY(!text.isEmpty());
  w->SearchEdit()->setText(text);
  w->ApplySearch();
  // The background count must still be going when Make() is called, or the test would not show
  // that the print counts for itself.
  QVERIFY(w->Totals->Counting());
  const TTblPrint searched = print.Make();
  QVERIFY(SQLTally().Statements > before);
  QVERIFY(!TStatementWait::Running());
  QTRY_VERIFY(!w->Totals->Counting());
  QCOMPARE(searched.Totals, w->Totals->Label()->text());
  QVERIFY2(searched.RowCount < made.RowCount && searched.RowCount > 0, qPrintable(searched.Totals));
  QVERIFY(FErrors.isEmpty());
}

void TestPrint::wideGridTurnsLandscape() {
  auto w = Open(QStringLiteral("DEAL"));
  QHeaderView* h = w->Grid()->horizontalHeader();
  for (int c = 0; c < h->count(); ++c) h->resizeSection(c, 60);
  // Column widths alone decide here: the same grid is portrait at 60 a column and landscape at
  // 200. Make() tells the choice, and pdfinfo confirms it in the file.
  QCOMPARE(TWinTblPrint(*w).Make().Orientation(), QPageLayout::Portrait);
  const QString narrow = FDir.filePath(QStringLiteral("narrow.pdf"));
  QVERIFY(TWinTblPrint(*w).SavePdf(narrow));
  QVERIFY(!PdfLandscape(narrow));

  for (int c = 0; c < h->count(); ++c) h->resizeSection(c, 200);
  QCOMPARE(TWinTblPrint(*w).Make().Orientation(), QPageLayout::Landscape);
  const QString wide = FDir.filePath(QStringLiteral("wide.pdf"));
  QVERIFY(TWinTblPrint(*w).SavePdf(wide));
  QVERIFY(PdfLandscape(wide));
  // Columns wider than even a landscape page shrink: every caption still printed.
  for (int c = 0; c < h->count(); ++c) h->resizeSection(c, 600);
  QVERIFY(TWinTblPrint(*w).SavePdf(wide));
  const QStringList pages = PdfPages(wide);
  QVERIFY(!pages.isEmpty());
  QVERIFY(pages.first().contains(QStringLiteral("Номер")));
  // Dates and sums are never cut short, texts are.
  const QString first = Squeezed(pages.first());
  for (int c = 0; c < w->Model()->columnCount(); ++c) {
    const TFldType type = w->ColumnFld(c)->FldType();
    // Looks at the first row only, whose cells must stand whole on the first page.
    if (type != ftDate && type != ftNum182) continue;
    QVERIFY2(first.contains(Squeezed(w->CellText(0, c))), qPrintable(w->CellText(0, c)));
  }
  QVERIFY(first.contains(QStringLiteral("…")));
}

void TestPrint::cancelledPrintLeavesFileAsItWas() {
  auto w = Open(QStringLiteral("DEAL"));
  const QString file = FDir.filePath(QStringLiteral("прежний.pdf"));
  {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("прежний файл");
  }
  // Hidden files are listed too, so a temporary file left beside the target after a cancel would
  // show up.
  const QStringList before = QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden);
  TWinTblPrint print(*w);
  // Without a delay the progress dialog comes up at once; a short print could otherwise end before
  // there was anything to cancel.
  print.ShowAfterMs = 0;
  QString label;
  // Queued before SavePdf(), which returns only after the print has ended or been cancelled.
  OnModal<QProgressDialog>([&](QProgressDialog* ADlg) {
    label = ADlg->labelText();
    for (QPushButton* b : ADlg->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("Отмена")) QTest::mouseClick(b, Qt::LeftButton);
  });
  QVERIFY(!print.SavePdf(file));
  QVERIFY2(label.startsWith(QStringLiteral("Страница ")), qPrintable(label));
  QCOMPARE(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden), before);
  QFile f(file);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("прежний файл"));
}

void TestPrint::invoicePdfReadBack() {
  TObj* deal = FFix->Obj(QStringLiteral("DEAL"));
  const std::vector<TPrintFormRec> forms = PrintFormsOf(deal->Id());
  QCOMPARE(int(forms.size()), 2);
  const QString file = FDir.filePath(QStringLiteral("счёт.pdf"));
  // Prints the first of the object's two forms for one record of the fixture.
  TPrintFormPrint invoice(deal, forms[0], 900001);
  QVERIFY(invoice.SavePdf(file));
  QVERIFY(invoice.Unknown.isEmpty());
  const QStringList pages = PdfPages(file);
  QCOMPARE(pages.size(), 1);
  const QString text = Squeezed(pages.first());
  const QString nbsp = QString(QChar(0x00A0));
  // The sums follow from the lines: 100 x 12,50 = 1 250,00 and 3 x 455,55 = 1 366,65, together 2
  // 616,65, which the amount in words repeats. The name with "<", ">" and "&" must come out as
  // written and not be taken for markup.
  for (const QString& expected :
       {QStringLiteral("Счёт на оплату № Т-77 от 03.11.2025"), QStringLiteral("ООО <Ромашка> & Ко, ИНН 7712345678"),
        QStringLiteral("ООО «Телмар», ИНН 7701234567"), QStringLiteral("БИК 044525225"),
        QStringLiteral("1 Кабель ВВГнг 3x2,5 100,000 м 12,50 1 250,00"),
        QStringLiteral("2 Автомат ВА47-29 3,000 шт 455,55 1 366,65"), QStringLiteral("Итого: 2 616,65"),
        QStringLiteral("Без налога (НДС)"), QStringLiteral("Две тысячи шестьсот шестнадцать рублей 65 копеек"),
        QStringLiteral("Руководитель"), QStringLiteral("Тельнов М. А.")})
    QVERIFY2(text.contains(Squeezed(QString(expected).replace(nbsp, QStringLiteral(" ")))) ||
                 text.contains(expected),
             qPrintable(expected + QStringLiteral("\n---\n") + text));
}

void TestPrint::printButtonsOnTableWindow() {
  auto deals = Open(QStringLiteral("DEAL"));
  // "Печать…" stands right after "Экспорт…".
  QStringList texts;
  // Direct children only, so buttons inside nested widgets are left out. isVisibleTo() asks
  // whether a button is hidden within the toolbar, whether or not the toolbar itself is on the
  // screen.
  for (QToolButton* b : deals->WinToolBar->ToolBar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
    if (b->isVisibleTo(deals->WinToolBar->ToolBar)) texts << b->text();
  const qsizetype exportAt = texts.indexOf(QStringLiteral("Экспорт…"));
  // value() gives an empty string past the end, so an export button standing last fails the check
  // without an index out of range.
  QVERIFY2(exportAt >= 0 && texts.value(exportAt + 1) == QStringLiteral("Печать…"), qPrintable(texts.join(QLatin1Char('|'))));
  QVERIFY(deals->WinToolBar->GetByBtnType(btPrint)->Enabled());
  // The forms' menu only where the object has forms.
  TWinToolBtn* forms = deals->WinToolBar->GetByBtnType(btPrintForms);
  QVERIFY(forms->Visible());
  QMenu* menu = forms->Btn->menu();
  QVERIFY(menu);
  // The menu is filled when it is about to show; sending the signal fills it without opening a
  // popup that would wait for input.
  emit menu->aboutToShow();
  QStringList items;
  for (QAction* a : menu->actions()) items << a->text();
  QCOMPARE(items, (QStringList{QStringLiteral("Счёт на оплату"), QStringLiteral("Расходная накладная")}));

  // The table window stands on FForm and is released before FForm is replaced.
  deals.reset();
  FForm = std::make_unique<QWidget>();
  auto clients = Open(QStringLiteral("CLIENT"));
  QVERIFY(!clients->WinToolBar->GetByBtnType(btPrintForms)->Visible());
  QVERIFY(clients->WinToolBar->GetByBtnType(btPrint)->Visible());
}

void TestPrint::cardPrintMenuListsForms() {
  TWinCard card(nullptr, nullptr);
  card.InitByUser(FFix->Obj(QStringLiteral("DEAL")), DB->CurrentUserId);
  card.SetRecId(900001);
  // Found by object name, with nullptr when there is no such button; the client's card below
  // relies on that.
  auto* btn = card.Form->findChild<QPushButton*>(QStringLiteral("CardPrint"));
  QVERIFY(btn);
  QCOMPARE(btn->text(), QStringLiteral("Печать"));
  emit btn->menu()->aboutToShow();
  QCOMPARE(btn->menu()->actions().size(), 2);
  QCOMPARE(btn->menu()->actions().first()->text(), QStringLiteral("Счёт на оплату"));
  // The client's card has no forms: no button.
  TWinCard client(nullptr, nullptr);
  client.InitByUser(FFix->Obj(QStringLiteral("CLIENT")), DB->CurrentUserId);
  QVERIFY(!client.Form->findChild<QPushButton*>(QStringLiteral("CardPrint")));
}

// Supplies main() with a QApplication for the widgets. The .moc include has to stay below, as
// TestPrint is declared in this .cpp file.
QTEST_MAIN(TestPrint)
#include "tst_print.moc"
