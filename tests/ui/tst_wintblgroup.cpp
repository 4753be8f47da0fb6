// Grouping and charts on a real table window: "Группировать по" from a
// column caption's menu and a caption dragged onto the band, the tree of
// groups in the grid's place with the engine's counts and sums, the keys
// that open groups and rows, a search that reaches the groups, the grouping
// kept with the user's layout, every first read cancellable, the grouped
// view exported with its group lines, a row deleted from its group, and a
// chart of sums by month with its pie refused for several currencies,
// printed.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "../edit/editfixture.h"
#include "format.h"
#include "modaltest.h"
#include "printpreview.h"
#include "statementwait.h"
#include "tfld.h"
#include "ttblquery.h"
#include "winchart.h"
#include "wintbl.h"
#include "wintblgroup.h"
#include "wintblexport.h"
#include "wintblmodel.h"
#include "wintoolbar.h"

namespace {

// A table window whose card is played by the test.
class TTestWinTbl : public TWinTbl {
 public:
  using TWinTbl::TWinTbl;
  using TWinTbl::StoreLayout;
  bool Enabled(TBtnType AType) const { return WinToolBar->GetByBtnType(AType)->Enabled(); }
  QList<int> Cards;  // the records whose card opened

 protected:
  bool ExecCard(bool, TObjLink*, const Variant&, int AId) override {
    Cards << AId;
    return false;
  }
};

int Column(TWinTbl& AWinTbl, const QString& AField) {
  for (int c = 0; c < AWinTbl.Query().ColumnCount(); ++c)
    if (AWinTbl.Query().ColumnFld(c)->Field() == AField) return c;
  return -1;
}

// Triggers the item AText of the next popup menu (and of its submenu
// ASub, when given).
void PickMenu(const QString& AText, const QString& ASub = QString()) {
  QTimer::singleShot(50, [AText, ASub] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* a : menu->actions()) {
      if (a->text() != AText) continue;
      if (ASub.isEmpty()) {
        a->trigger();
      } else {
        for (QAction* s : a->menu()->actions())
          if (s->text() == ASub) s->trigger();
      }
      menu->close();
      return;
    }
    menu->close();
  });
}

// The levels the band shows, in order.
QStringList BandLevels(QWidget* AForm) {
  QStringList r;
  auto* band = AForm->findChild<QWidget*>(QStringLiteral("TWinTblGroupBand"));
  for (QToolButton* b : band->findChildren<QToolButton*>(QStringLiteral("TWinTblGroupLevel")))
    if (b->isVisible()) r << b->text().remove(QStringLiteral("  ✕"));
  return r;
}

// Every line of a group (its groups, or its rows) read.
void FetchAll(TGroupModel* AModel, const QModelIndex& AParent = QModelIndex()) {
  while (AModel->canFetchMore(AParent)) AModel->fetchMore(AParent);
}

// A CSV line's values, quotes taken off.
QStringList CsvValues(const QString& ALine) {
  QStringList r;
  QString v;
  bool quoted = false;
  for (qsizetype i = 0; i < ALine.size(); ++i) {
    const QChar c = ALine[i];
    if (quoted) {
      if (c == QLatin1Char('"') && i + 1 < ALine.size() && ALine[i + 1] == QLatin1Char('"')) {
        v += c;
        ++i;
      } else if (c == QLatin1Char('"')) {
        quoted = false;
      } else {
        v += c;
      }
    } else if (c == QLatin1Char('"')) {
      quoted = true;
    } else if (c == QLatin1Char(';')) {
      r << v;
      v.clear();
    } else {
      v += c;
    }
  }
  r << v;
  return r;
}

// Cancels, as a person would at once, the statements whose waits are
// numbered in AWhich (1: the first from now); counts them all.
struct TCancelWaits {
  QList<int> Which;
  int Waits = 0;
  explicit TCancelWaits(QList<int> AWhich) : Which(std::move(AWhich)) {
    TStatementWait::ShowDelay = 0;
    TStatementWait::OnShown = [this] {
      ++Waits;
      if (!Which.contains(Waits)) return;
      for (QWidget* w : QApplication::topLevelWidgets())
        for (QPushButton* b : w->findChildren<QPushButton*>())
          if (b->text() == QStringLiteral("Отменить") && b->isVisible()) {
            QTest::mouseClick(b, Qt::LeftButton);
            return;
          }
    };
  }
  ~TCancelWaits() {
    TStatementWait::ShowDelay = 400;
    TStatementWait::OnShown = nullptr;
  }
};

}  // namespace

class TestWinTblGroup : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
  void init();
  void cleanup();
  void groupedFromTheCaptionMenuAndKept();
  void searchReachesTheGroups();
  void chartOfSumsByMonth();
  void cancelledReadsChangeNothing();
  void exportWritesTheGroups_data();
  void exportWritesTheGroups();
  void rowsChangedInTheirGroups();
  void captionDraggedOntoTheBand();

 private:
  std::unique_ptr<TEditFixture> FFix;
  std::unique_ptr<QWidget> FForm;
  QStringList FErrors;
  std::unique_ptr<TTestWinTbl> MakeDeals() {
    auto w = std::make_unique<TTestWinTbl>(FForm.get(), FForm.get());
    w->InitByUser(FFix->Obj(QStringLiteral("DEAL")), nullptr, DB->CurrentUserId, true);
    return w;
  }
};

void TestWinTblGroup::init() {
  FFix = std::make_unique<TEditFixture>();
  FForm = std::make_unique<QWidget>();
  FForm->resize(900, 500);
  FErrors.clear();
  UiHooks().ShowError = [this](const QString& AText, QObject*) { FErrors << AText; };
}

void TestWinTblGroup::cleanup() {
  FForm.reset();
  UiHooks().ShowError = nullptr;
  FFix.reset();
}

void TestWinTblGroup::groupedFromTheCaptionMenuAndKept() {
  auto w = MakeDeals();
  FForm->show();
  QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
  w->Open();
  TWinTblGroup* g = w->Group();
  QTreeView* tree = g->Tree();
  QAbstractItemModelTester tester(g->Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  QVERIFY(!tree->isVisible());

  // The caption's menu groups by the client.
  const int client = Column(*w, QStringLiteral("CLIENT_CAPT"));
  QHeaderView* h = w->Grid()->horizontalHeader();
  const QPoint at(h->sectionViewportPosition(client) + 5, h->height() / 2);
  PickMenu(QStringLiteral("Группировать по «Контрагент»"));
  emit h->customContextMenuRequested(at);
  QVERIFY(FErrors.isEmpty());
  QTRY_VERIFY(tree->isVisible());
  QVERIFY(!w->Grid()->isVisible());
  auto* band = FForm->findChild<QWidget*>(QStringLiteral("TWinTblGroupBand"));
  QVERIFY(band && band->isVisible());
  QCOMPARE(BandLevels(FForm.get()), QStringList{QStringLiteral("Контрагент")});
  const int clients = FFix->Scalar(QStringLiteral("select count(distinct CLIENT_ID) from DEAL")).AsInteger();
  // A screen at once, the rest as asked for.
  QVERIFY(g->Model()->rowCount() > 0 && g->Model()->rowCount() <= std::max(clients, 20));
  FetchAll(g->Model());
  QCOMPARE(g->Model()->rowCount(), clients);

  // Then the month, from the date's submenu; the first client's first month.
  const int date = Column(*w, QStringLiteral("DEAL_DATE"));
  PickMenu(QStringLiteral("Группировать по «Дата»"), QStringLiteral("по месяцам"));
  emit tree->header()->customContextMenuRequested(QPoint(tree->header()->sectionViewportPosition(date) + 5, 5));
  QTRY_COMPARE(int(g->GroupBy().Levels().size()), 2);
  QCOMPARE(BandLevels(FForm.get()), (QStringList{QStringLiteral("Контрагент"), QStringLiteral("Дата (по месяцам)")}));
  tree->setFocus();
  QTRY_VERIFY(g->Model()->rowCount() > 0);
  tree->setCurrentIndex(g->Model()->index(0, 0));
  QTest::keyClick(tree, Qt::Key_Right);  // opens the client
  const QModelIndex first = g->Model()->index(0, 0);
  QTRY_VERIFY(g->Model()->rowCount(first) > 0);
  const QModelIndex month = g->Model()->index(0, 0, first);
  QVERIFY(g->Model()->IsGroup(month));
  const std::vector<Variant> keys = g->Model()->Keys(month);
  QString sql = QStringLiteral(
      "select count(*), sum(d.DEAL_SUM) from DEAL d join CLIENT c on c.CLIENT_ID = d.CLIENT_ID where c.CLIENT_CAPT = "
      "'%1' and extract(year from d.DEAL_DATE) * 100 + extract(month from d.DEAL_DATE) = %2")
                          .arg(keys[0].AsString().replace(QLatin1Char('\''), QStringLiteral("''")))
                          .arg(keys[1].AsInteger());
  QCOMPARE(g->Model()->GroupCount(month), FFix->Scalar(sql).AsInt64());
  QCOMPARE(g->Model()->Sum(month, 0), FFix->Scalar(sql.replace(QStringLiteral("count(*), "), QString())).AsCurrency());
  // Down to the month, Right opens it, Down to its first row, Enter: the card.
  QTest::keyClick(tree, Qt::Key_Down);
  QCOMPARE(tree->currentIndex().internalPointer(), month.internalPointer());
  QTest::keyClick(tree, Qt::Key_Right);
  QTRY_COMPARE(qint64(g->Model()->rowCount(month)), g->Model()->GroupCount(month));
  QTest::keyClick(tree, Qt::Key_Down);
  const Variant rec = g->Model()->RecId(tree->currentIndex());
  QVERIFY(!rec.IsNull());
  QTest::keyClick(tree, Qt::Key_Return);
  QCOMPARE(w->Cards, QList<int>{rec.AsInteger()});

  // Kept with the layout: a new window of the view comes grouped.
  w->StoreLayout();
  w.reset();
  auto again = MakeDeals();
  again->Open();
  QCOMPARE(int(again->Group()->GroupBy().Levels().size()), 2);
  QCOMPARE(again->Group()->GroupBy().Levels()[1].Period, gpMonth);
  QTRY_VERIFY(again->Group()->Tree()->isVisible());
  // "Убрать группировку": the grid again, and kept so.
  auto* clear = FForm->findChild<QToolButton*>(QStringLiteral("TWinTblGroupClear"));
  QTest::mouseClick(clear, Qt::LeftButton);
  QVERIFY(!again->Group()->Active());
  QTRY_VERIFY(again->Grid()->isVisible());
  again->StoreLayout();
  again.reset();
  auto third = MakeDeals();
  QVERIFY(!third->Group()->Active());
  QVERIFY(FErrors.isEmpty());
}

void TestWinTblGroup::searchReachesTheGroups() {
  auto w = MakeDeals();
  FForm->show();
  w->Open();
  w->Group()->SetLevels({{Column(*w, QStringLiteral("CLIENT_CAPT")), gpNone}});
  TGroupModel* m = w->Group()->Model();
  QTRY_VERIFY(m->rowCount() > 1);
  const QString client = m->Keys(m->index(0, 0)).front().AsString();
  w->SearchEdit()->setText(client);
  w->ApplySearch();
  QTRY_VERIFY(m->rowCount() >= 1);
  qint64 rows = 0;
  for (int i = 0; i < m->rowCount(); ++i) rows += m->GroupCount(m->index(i, 0));
  w->Group()->Clear();
  w->GotoEnd();
  QCOMPARE(rows, qint64(w->Count()));
  QVERIFY(rows < FFix->Scalar(QStringLiteral("select count(*) from DEAL")).AsInt64());
}

void TestWinTblGroup::chartOfSumsByMonth() {
  auto w = MakeDeals();
  FForm->show();
  w->Open();
  ShowChart(*w);
  auto* chart = FForm->findChild<TWinChart*>();
  QVERIFY(chart);
  QVERIFY(QTest::qWaitForWindowExposed(chart));
  // The demo's deals: sums by month, one click away.
  QCOMPARE(chart->findChild<QComboBox*>(QStringLiteral("ChartBy"))->currentText(), QStringLiteral("Дата"));
  QCOMPARE(chart->findChild<QComboBox*>(QStringLiteral("ChartPeriod"))->currentText(), QStringLiteral("по месяцам"));
  QCOMPARE(chart->findChild<QComboBox*>(QStringLiteral("ChartValue"))->currentText(), QStringLiteral("Сумма"));
  const int months = FFix->Scalar(QStringLiteral("select count(distinct extract(year from DEAL_DATE) * 100 + "
                                                 "extract(month from DEAL_DATE)) from DEAL")).AsInteger();
  QCOMPARE(int(chart->Data().Points.size()), months);
  // A pie of several currencies is refused with a message; bars stay.
  QVERIFY(chart->Data().Series.size() > 1);
  QString text;
  AnswerMsg(QStringLiteral("OK"), &text);
  chart->findChild<QComboBox*>(QStringLiteral("ChartKind"))->setCurrentIndex(TWinChart::ckPie);
  QVERIFY2(text.contains(QStringLiteral("нескольких")), qPrintable(text));
  QCOMPARE(chart->findChild<QComboBox*>(QStringLiteral("ChartKind"))->currentIndex(), int(TWinChart::ckBar));
  // Saved as PNG and SVG.
  QTemporaryDir dir;
  chart->SaveTo(dir.filePath(QStringLiteral("c.png")));
  chart->SaveTo(dir.filePath(QStringLiteral("c.svg")));
  QVERIFY(QFileInfo(dir.filePath(QStringLiteral("c.png"))).size() > 1000);
  QFile svg(dir.filePath(QStringLiteral("c.svg")));
  QVERIFY(svg.open(QIODevice::ReadOnly));
  QVERIFY(svg.readAll().contains("<svg"));
  // Printed: "Печать…" opens the print preview; the page holds the chart.
  bool previewed = false;
  QTimer::singleShot(100, [&] {
    previewed = TPrintJob::OpenPreview != nullptr;
    if (TPrintJob::OpenPreview) TPrintJob::OpenPreview->reject();
  });
  QTest::mouseClick(chart->findChild<QPushButton*>(QStringLiteral("ChartPrint")), Qt::LeftButton);
  QVERIFY(previewed);
  const QString pdfName = dir.filePath(QStringLiteral("c.pdf"));
  {
    QPdfWriter pdf(pdfName);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10)));
    chart->Paint(pdf);
  }
  QFile pdfFile(pdfName);
  QVERIFY(pdfFile.open(QIODevice::ReadOnly));
  const QByteArray pdfData = pdfFile.readAll();
  int pages = 0;
  for (auto it = QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)")).globalMatch(QString::fromLatin1(pdfData));
       it.hasNext(); it.next())
    ++pages;
  QCOMPARE(pages, 1);
  QVERIFY2(pdfData.size() > 10000, qPrintable(QString::number(pdfData.size())));
  QVERIFY(FErrors.isEmpty());
}

void TestWinTblGroup::cancelledReadsChangeNothing() {
  auto w = MakeDeals();
  FForm->show();
  QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
  w->Open();
  TWinTblGroup* g = w->Group();
  TGroupModel* m = g->Model();
  QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
  const int client = Column(*w, QStringLiteral("CLIENT_CAPT"));
  const int date = Column(*w, QStringLiteral("DEAL_DATE"));
  {
    // The first grouping cancelled: the grid stays, ungrouped.
    TCancelWaits cancel({1});
    QVERIFY(!g->SetLevels({{client, gpNone}}));
    QCOMPARE(cancel.Waits, 1);
    QVERIFY(!g->Active());
    QVERIFY(w->Grid()->isVisible());
    QVERIFY(!g->Tree()->isVisible());
  }
  QVERIFY(g->SetLevels({{client, gpNone}}));
  FetchAll(m);
  const int clients = m->rowCount();
  QVERIFY(clients > 1);
  {
    // A second level cancelled: the groups shown stay as they were.
    TCancelWaits cancel({1, 2});
    QVERIFY(!g->SetLevels({{client, gpNone}, {date, gpMonth}}));
    QCOMPARE(int(g->GroupBy().Levels().size()), 1);
    QCOMPARE(m->rowCount(), clients);
    QVERIFY(g->Tree()->isVisible());
    // A group's opening cancelled: it stays closed and unread, and opens
    // when asked again.
    const QModelIndex first = m->index(0, 0);
    g->Tree()->expand(first);
    QTRY_COMPARE(cancel.Waits, 2);
    QVERIFY(!g->Tree()->isExpanded(first));
    QCOMPARE(m->rowCount(first), 0);
    QVERIFY(m->Unread(first));
    cancel.Which.clear();
    g->Tree()->expand(first);
    QTRY_VERIFY(m->rowCount(first) > 0);
    QCOMPARE(cancel.Waits, 3);
    // A search whose groups are cancelled (the grid's own rows came): the grid.
    cancel.Which = {5};
    w->SearchEdit()->setText(m->Keys(first).front().AsString());
    w->ApplySearch();
    QCOMPARE(cancel.Waits, 5);
    QVERIFY(!g->Active());
    QVERIFY(w->Grid()->isVisible());
    QVERIFY(w->Count() > 0);
  }
  QVERIFY(!TStatementWait::Running());
  QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join('\n')));
}

void TestWinTblGroup::exportWritesTheGroups_data() {
  QTest::addColumn<bool>("xlsx");
  QTest::newRow("csv, by client") << false;
  QTest::newRow("xlsx, by client and month") << true;
}

void TestWinTblGroup::exportWritesTheGroups() {
  QFETCH(bool, xlsx);
  auto w = MakeDeals();
  FForm->show();
  w->Open();
  TWinTblGroup* g = w->Group();
  TGroupModel* m = g->Model();
  const int client = Column(*w, QStringLiteral("CLIENT_CAPT"));
  const int sum = Column(*w, QStringLiteral("DEAL_SUM"));
  std::vector<TGroupLevel> levels{{client, gpNone}};
  if (xlsx) levels.push_back({Column(*w, QStringLiteral("DEAL_DATE")), gpMonth});
  QVERIFY(g->SetLevels(levels));
  FetchAll(m);
  const qint64 deals = FFix->Scalar(QStringLiteral("select count(*) from DEAL")).AsInt64();
  QTemporaryDir dir;
  const QString file = dir.filePath(xlsx ? QStringLiteral("g.xlsx") : QStringLiteral("g.csv"));
  TWinTblExport ex(*w);
  ex.ShowAfterMs = 100000;
  QVERIFY(ex.Write(file, xlsx ? TExportFormat::Xlsx : TExportFormat::Csv));
  QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join('\n')));
  if (!xlsx) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QStringList captions = CsvValues(lines.takeFirst().mid(1));  // after the byte order mark
    const int sumAt = int(captions.indexOf(QStringLiteral("Сумма")));
    QVERIFY(sumAt > 0);
    // Each group line as the tree shows the group, then as many rows as it counts.
    int at = 0;
    for (int i = 0; i < m->rowCount(); ++i) {
      const QModelIndex gi = m->index(i, 0);
      QVERIFY(at < lines.size());
      const QStringList v = CsvValues(lines[at++]);
      QCOMPARE(v[0], QStringLiteral("Контрагент: ") + m->Text(gi));
      QCOMPARE(v[sumAt], m->Text(m->index(i, sum)));
      for (qint64 r = 0; r < m->GroupCount(gi); ++r, ++at) {
        QVERIFY(at < lines.size());
        QVERIFY2(!lines[at].startsWith(QStringLiteral("Контрагент: ")), qPrintable(lines[at]));
      }
    }
    QCOMPARE(at, lines.size());
    QCOMPARE(qint64(lines.size()), m->rowCount() + deals);
    return;
  }
  QProcess unzip;
  unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/worksheets/sheet1.xml")});
  QVERIFY(unzip.waitForFinished());
  const QString sheet = QString::fromUtf8(unzip.readAllStandardOutput());
  // The fold buttons above the rows; rows one level below their month,
  // months below their client.
  QVERIFY(sheet.contains(QStringLiteral("summaryBelow=\"0\"")));
  QMap<int, int> byLevel;
  const QRegularExpression row(QStringLiteral("<row r=\"\\d+\"([^>]*)>"));
  for (auto it = row.globalMatch(sheet); it.hasNext();) {
    const QString attrs = it.next().captured(1);
    const QRegularExpressionMatch level = QRegularExpression(QStringLiteral("outlineLevel=\"(\\d)\"")).match(attrs);
    ++byLevel[level.hasMatch() ? level.captured(1).toInt() : 0];
  }
  qint64 months = 0;
  for (int i = 0; i < m->rowCount(); ++i) {
    const QModelIndex gi = m->index(i, 0);
    g->Tree()->expand(gi);
    QTRY_VERIFY(!m->Unread(gi));
    FetchAll(m, gi);
    months += m->rowCount(gi);
  }
  QCOMPARE(byLevel.value(0), 1 + m->rowCount());  // the captions, the clients
  QCOMPARE(qint64(byLevel.value(1)), months);
  QCOMPARE(qint64(byLevel.value(2)), deals);
  // The first client's line, bold, with its count.
  QVERIFY(sheet.contains(QStringLiteral("Контрагент: ") + m->Text(m->index(0, 0)).toHtmlEscaped()));
}

void TestWinTblGroup::rowsChangedInTheirGroups() {
  auto w = MakeDeals();
  FForm->show();
  QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
  w->Open();
  TWinTblGroup* g = w->Group();
  TGroupModel* m = g->Model();
  QTreeView* tree = g->Tree();
  QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
  QVERIFY(g->SetLevels({{Column(*w, QStringLiteral("CLIENT_CAPT")), gpNone}}));
  // The client with the most deals.
  g->SetOrder(TGroupBy::goCount, true);
  const QModelIndex group = m->index(0, 0);
  const qint64 before = m->GroupCount(group);
  QVERIFY(before > 1);
  const QString client = m->Keys(group).front().AsString();
  tree->setFocus();
  tree->setCurrentIndex(group);
  // On a group line "Изменить" and "Удалить" are off; on a row, on.
  QVERIFY(!w->Enabled(btEdit));
  QVERIFY(!w->Enabled(btDel));
  QVERIFY(w->FocusedRecId().IsNull());
  tree->expand(group);
  QTRY_VERIFY(m->rowCount(group) > 0);
  const QModelIndex row = m->index(0, 0, group);
  tree->setCurrentIndex(row);
  const Variant id = m->RecId(row);
  QCOMPARE(w->FocusedRecId(), id);
  QVERIFY(w->Enabled(btEdit));
  QVERIFY(w->Enabled(btDel));
  // F2 opens the card of the row chosen.
  QTest::keyClick(tree, Qt::Key_F2);
  QCOMPARE(w->Cards, QList<int>{id.AsInteger()});
  const QString where = QStringLiteral(" from DEAL d join CLIENT c on c.CLIENT_ID = d.CLIENT_ID where c.CLIENT_CAPT = '%1'")
                            .arg(QString(client).replace(QLatin1Char('\''), QStringLiteral("''")));
  // The card stored the deal (a product dearer): its row and the sums above it follow.
  FFix->Db->Exec({QStringLiteral("update DEALPROD set DEALPROD_PAY = DEALPROD_PAY + 1000 where DEALPROD_ID = "
                                 "(select min(DEALPROD_ID) from DEALPROD where DEAL_ID = %1)").arg(id.AsInteger())});
  const Currency was = m->Sum(group, 0);
  w->CardChange(id.AsInteger(), false);
  QCOMPARE(m->Sum(group, 0), FFix->Scalar(QStringLiteral("select sum(d.DEAL_SUM)") + where).AsCurrency());
  QVERIFY(m->Sum(group, 0) != was);
  const int sumColumn = Column(*w, QStringLiteral("DEAL_SUM"));
  QCOMPARE(m->Text(m->index(0, sumColumn, group)),
           CurrToGroupedStr(FFix->Scalar(QStringLiteral("select DEAL_SUM from DEAL where DEAL_ID = %1").arg(id.AsInteger()))
                                .AsCurrency(), 2));
  QCOMPARE(m->GroupCount(group), before);
  // Delete: the row goes, the group's count and sum follow the engine's.
  const int shown = m->rowCount(group);
  QString question;
  AnswerMsg(QStringLiteral("&Да"), &question);
  QTest::keyClick(tree, Qt::Key_Delete);
  QCOMPARE(question, QStringLiteral("Удалить запись?"));
  QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join('\n')));
  QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from DEAL where DEAL_ID = %1").arg(id.AsInteger())).AsInt64(), 0);
  QCOMPARE(m->GroupCount(group), before - 1);
  QCOMPARE(m->GroupCount(group), FFix->Scalar(QStringLiteral("select count(*)") + where).AsInt64());
  QCOMPARE(m->Sum(group, 0), FFix->Scalar(QStringLiteral("select sum(d.DEAL_SUM)") + where).AsCurrency());
  QCOMPARE(m->rowCount(group), shown - 1);
  QVERIFY(m->RecId(tree->currentIndex()) != id);
}

void TestWinTblGroup::captionDraggedOntoTheBand() {
  auto w = MakeDeals();
  FForm->resize(1800, 500);  // every caption in sight
  FForm->show();
  QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
  w->Open();
  TWinTblGroup* g = w->Group();
  QWidget* band = g->Band();
  // Ungrouped, the band says what it is for.
  QVERIFY(band->isVisible());
  QVERIFY(BandLevels(FForm.get()).isEmpty());
  auto drag = [&](QHeaderView* AHeader, int AColumn) {
    QWidget* vp = AHeader->viewport();
    const QPoint from(AHeader->sectionViewportPosition(AColumn) + 10, vp->height() / 2);
    const QPoint to = vp->mapFromGlobal(band->mapToGlobal(QPoint(band->width() / 2, band->height() / 2)));
    QTest::mousePress(vp, Qt::LeftButton, {}, from);
    QTest::mouseMove(vp, from + QPoint(12, -4));
    QTest::mouseMove(vp, (from + to) / 2);
    QTest::mouseMove(vp, to);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
  };
  const int client = Column(*w, QStringLiteral("CLIENT_CAPT"));
  const int date = Column(*w, QStringLiteral("DEAL_DATE"));
  QHeaderView* h = w->Grid()->horizontalHeader();
  const int visual = h->visualIndex(client);
  drag(h, client);
  QTRY_VERIFY(g->Active());
  QCOMPARE(BandLevels(FForm.get()), QStringList{QStringLiteral("Контрагент")});
  // The column stayed where it was and the grid was not sorted by it.
  QCOMPARE(h->visualIndex(client), visual);
  QCOMPARE(w->SortColumn(), -1);
  // A date from the tree's captions: by month.
  QTRY_VERIFY(g->Tree()->isVisible());
  drag(g->Tree()->header(), date);
  QTRY_COMPARE(BandLevels(FForm.get()), (QStringList{QStringLiteral("Контрагент"), QStringLiteral("Дата (по месяцам)")}));
  // A level taken away on the band.
  auto* first = band->findChildren<QToolButton*>(QStringLiteral("TWinTblGroupLevel")).value(0);
  QVERIFY(first);
  QTest::mouseClick(first, Qt::LeftButton);
  QTRY_COMPARE(BandLevels(FForm.get()), QStringList{QStringLiteral("Дата (по месяцам)")});
  QCOMPARE(g->GroupBy().Levels().front().Column, date);
  QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join('\n')));
}

QTEST_MAIN(TestWinTblGroup)
#include "tst_wintblgroup.moc"
