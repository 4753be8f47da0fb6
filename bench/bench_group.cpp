// Grouping and charts on a large table, against the bare client library in
// the same run: the first screen of group lines of DEALPROD grouped by
// product (and the library running the same GROUP BY and reading its
// first screen), a group expanded to its first screen of rows, and the
// chart of deal sums by month (and the library's GROUP BY of the same).
//   bench_group DATABASE
// Make the database with
//   build/db/tervalon-initdb /tmp/big.fdb --demo --scale 350
// and give this program a copy of its own (the embedded engine opens a file
// from one process at a time). Every figure is the best of three rounds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include "ibsql.h"
#include "tchartdata.h"
#include "tdb.h"
#include "tfld.h"
#include "tgroupby.h"
#include "tgroupmodel.h"
#include "tobj.h"
#include "tsql.h"
#include "ttbl.h"
#include "ttblquery.h"
#include "ttotals.h"

namespace {

constexpr int Screen = 50;

struct TBest {
  qint64 Value = -1;
  void Take(qint64 A) { Value = Value < 0 ? A : std::min(Value, A); }
};

// The library alone: the first ARows rows of ASQL with the parameters
// ABind gives.
qint64 Library(TDB& ADB, const QString& ASQL, const std::function<void(TIBSQL&)>& ABind, int ARows) {
  ADB.IBDB()->WaitReleases();
  QElapsedTimer t;
  t.start();
  auto q = ADB.CreateIBSQLS();
  q->SetText(ASQL);
  ABind(*q);
  q->ExecQuery();
  std::vector<Variant> values;
  for (int n = 0; !q->Eof() && (ARows < 0 || n < ARows); q->Next(), ++n)
    for (int i = 0; i < q->FieldCount(); ++i) values.push_back(q->Field(i));
  const qint64 ns = t.nsecsElapsed();
  q->Close();
  return ns;
}

int Column(const TTblQuery& AQuery, const QString& AField) {
  for (int c = 0; c < AQuery.ColumnCount(); ++c)
    if (AQuery.ColumnFld(c)->Field() == AField) return c;
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  if (argc < 2 || !QFileInfo::exists(QString::fromLocal8Bit(argv[1]))) {
    out << "usage: bench_group DATABASE\n"
           "make DATABASE with: build/db/tervalon-initdb /tmp/big.fdb --demo --scale 350\n";
    return 2;
  }
  TDB db;
  DB = &db;
  db.IBDB()->DatabaseName = QString::fromLocal8Bit(argv[1]);
  db.IBDB()->Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
  db.OpenConnection();
  db.Init();
  db.Login(QStringLiteral("telmar"), QStringLiteral("telmar"));

  TTbl tbl;
  tbl.LoadByUser(db.ObjList->GetObjByTable(QStringLiteral("DEALPROD")), nullptr, db.CurrentUserId, true);
  TTblQuery query;
  query.Prepare(tbl);
  query.Open();
  TGroupBy group(query);
  group.SetLevels({{Column(query, QStringLiteral("PROD_CAPT")), gpNone}});
  TGroupModel model(group);
  model.FetchBatch = Screen;
  const QString levelSQL = group.LevelSQL(0, {});
  const qint64 rows = [&] {
    auto q = db.CreateIBSQLS();
    q->SetText(QStringLiteral("select count(*) from DEALPROD"));
    q->ExecQuery();
    return q->Field(0).AsInt64();
  }();

  TTbl dealTbl;
  dealTbl.LoadByUser(db.ObjList->GetObjByTable(QStringLiteral("DEAL")), nullptr, db.CurrentUserId, true);
  TTblQuery deals;
  deals.Prepare(dealTbl);
  deals.Open();
  const int date = Column(deals, QStringLiteral("DEAL_DATE"));
  const int sum = Column(deals, QStringLiteral("DEAL_SUM"));
  TChartData probe;
  probe.Load(deals, date, gpMonth, sum);  // warms the cache
  TTotals sums;
  sums.SetColumns(*deals.SelectSQL, {deals.ColumnTags()[size_t(sum)]});
  const QString chartSQL = deals.SelectSQL->GetGroupSQL({}, {}, {deals.ColumnTags()[size_t(date)], gpMonth},
                                                        {deals.ColumnTags()[size_t(sum)]}, sums.CurrPath,
                                                        sums.CurrText, TGroupBy::goValue, false);

  TBest libGroups, groups, libExpand, expand, libChart, chart;
  auto bindGrid = [&](TIBSQL& q) { query.SelectSQL->SetParams(q); };
  for (int round = 0; round < 3; ++round) {
    libGroups.Take(Library(db, levelSQL, bindGrid, Screen));
    QElapsedTimer t;
    t.start();
    model.Reload();
    model.fetchMore(QModelIndex());
    groups.Take(t.nsecsElapsed());
    libGroups.Take(Library(db, levelSQL, bindGrid, Screen));

    // The largest group of the first screen, expanded.
    int largest = 0;
    for (int i = 1; i < model.rowCount(); ++i)
      if (model.GroupCount(model.index(i, 0)) > model.GroupCount(model.index(largest, 0))) largest = i;
    const QModelIndex g = model.index(largest, 0);
    const std::vector<Variant> keys = model.Keys(g);
    const QString rowsSQL = group.RowsSQL(keys);
    auto bindKeys = [&](TIBSQL& q) { group.Bind(q, keys); };
    libExpand.Take(Library(db, rowsSQL, bindKeys, Screen));
    t.restart();
    model.fetchMore(g);
    expand.Take(t.nsecsElapsed());
    libExpand.Take(Library(db, rowsSQL, bindKeys, Screen));

    auto bindDeals = [&](TIBSQL& q) { deals.SelectSQL->SetParams(q); };
    libChart.Take(Library(db, chartSQL, bindDeals, -1));
    TChartData c;
    t.restart();
    c.Load(deals, date, gpMonth, sum);
    chart.Take(t.nsecsElapsed());
    libChart.Take(Library(db, chartSQL, bindDeals, -1));
  }
  out << "DEALPROD: " << rows << " rows grouped by product\n";
  out << "library, same GROUP BY, first " << Screen << " lines:   " << libGroups.Value / 1e6 << " ms (baseline)\n";
  out << "group lines, first screen:                   " << groups.Value / 1e6 << " ms\n";
  out << "ratio group lines / library: " << double(groups.Value) / double(libGroups.Value) << " (target <= 1.5)\n";
  out << "library, a group's first " << Screen << " rows:          " << libExpand.Value / 1e6 << " ms (baseline)\n";
  out << "expanding that group, first screen:          " << expand.Value / 1e6 << " ms\n";
  out << "ratio expand / library: " << double(expand.Value) / double(libExpand.Value) << " (target <= 2)\n";
  out << "library, deal sums by month (GROUP BY):      " << libChart.Value / 1e6 << " ms (baseline)\n";
  out << "chart figures, sums by month:                " << chart.Value / 1e6 << " ms\n";
  out << "ratio chart / library: " << double(chart.Value) / double(libChart.Value) << " (target <= 1.5)\n";
  query.Close();
  deals.Close();
  db.Deinit();
  db.Disconnect();
  DB = nullptr;
  return 0;
}
