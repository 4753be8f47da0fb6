// Grouping and charts on a real table window: "Группировать по" from a
// column caption's menu, the tree of groups in the grid's place with the
// engine's counts and sums, the keys that open groups and rows, a search
// that reaches the groups, the grouping kept with the user's layout, and a
// chart of sums by month with its pie refused for several currencies.
#include <QAbstractItemModelTester>
#include <QApplication>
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
#include "modaltest.h"
#include "tfld.h"
#include "ttblquery.h"
#include "winchart.h"
#include "wintbl.h"
#include "wintblgroup.h"
#include "wintblmodel.h"

namespace {

// A table window whose card is played by the test.
class TTestWinTbl : public TWinTbl {
 public:
  using TWinTbl::TWinTbl;
  using TWinTbl::StoreLayout;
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
  QCOMPARE(band->findChild<QLabel*>()->text(), QStringLiteral("Группировка: Контрагент"));
  const int clients = FFix->Scalar(QStringLiteral("select count(distinct CLIENT_ID) from DEAL")).AsInteger();
  QTRY_COMPARE(g->Model()->rowCount(), clients);

  // Then the month, from the date's submenu; the first client's first month.
  const int date = Column(*w, QStringLiteral("DEAL_DATE"));
  PickMenu(QStringLiteral("Группировать по «Дата»"), QStringLiteral("по месяцам"));
  emit tree->header()->customContextMenuRequested(QPoint(tree->header()->sectionViewportPosition(date) + 5, 5));
  QTRY_COMPARE(int(g->GroupBy().Levels().size()), 2);
  QCOMPARE(band->findChild<QLabel*>()->text(), QStringLiteral("Группировка: Контрагент › Дата (по месяцам)"));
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
  QVERIFY(FErrors.isEmpty());
}

QTEST_MAIN(TestWinTblGroup)
#include "tst_wintblgroup.moc"
