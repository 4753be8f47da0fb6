// Opening the card of a deal with its three detail tabs (products,
// payments, shipments) as a table window's Edit opens it: the statements it
// runs, listed, and its time through the Firebird server on loopback,
// directly and behind a relay that delays every packet 5 ms each way. The
// tabs behind the first read their rows when they come to the front: then
// the payments tab is brought there, and counted apart.
//   bench_cardopen [--list]   (--list prints every statement's text)
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTextStream>

#include "benchnet.h"
#include "dealmeta.h"
#include "ibsql.h"
#include "tdb.h"
#include "testdb.h"
#include "tobj.h"
#include "wincard.h"
#include "windet.h"

namespace {

struct TOpen {
  qint64 Time = 0, Statements = 0, Rows = 0;
  QStringList Texts;
  // Bringing the second tab to the front.
  qint64 TabTime = 0, TabStatements = 0;
};

// Opens the card of the first deal and shows it, its tabs filled; the best
// of ARounds after one to warm the server's cache.
TOpen OpenDealCard(const TBenchNet& ANet, const QString& AConn, int ARounds) {
  TDB db;
  DB = &db;
  ANet.Open(db, AConn, false);
  db.Init();
  db.Login(QStringLiteral("telmar"), QStringLiteral("telmar"));
  auto q = db.CreateIBSQLS();
  q->SetText(QStringLiteral("select min(DEAL_ID) from DEAL"));
  q->ExecQuery();
  const int dealId = q->Field(0).AsInteger();
  q->Close();
  q.reset();
  TObj* deal = db.ObjList->GetObjByTable(QStringLiteral("DEAL"));
  TOpen best;
  for (int r = 0; r <= ARounds; ++r) {
    TOpen one;
    const TSQLTally before = SQLTally();
    SQLTally().Texts = &one.Texts;
    QElapsedTimer t;
    t.start();
    {
      TWinCard card(nullptr, nullptr);
      card.InitByUser(deal, db.CurrentUserId);
      card.SetRecId(Variant(dealId));
      card.Form->show();
      QApplication::processEvents();
      one.Time = t.nsecsElapsed();
      one.Statements = SQLTally().Statements - before.Statements;
      one.Rows = SQLTally().Rows - before.Rows;
      SQLTally().Texts = nullptr;
      const qint64 tabBefore = SQLTally().Statements;
      t.restart();
      if (card.WinDetBook && card.WinDetBook->pc) card.WinDetBook->pc->setCurrentIndex(1);
      QApplication::processEvents();
      one.TabTime = t.nsecsElapsed();
      one.TabStatements = SQLTally().Statements - tabBefore;
    }
    if (r == 1 || (r > 1 && one.Time < best.Time)) best = one;
  }
  db.Deinit();
  db.Disconnect();
  DB = nullptr;
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const bool list = app.arguments().contains(QStringLiteral("--list"));
  RegisterDealWindows();
  QTextStream out(stdout);
  TBenchNet net;
  if (!net.Error().isEmpty()) {
    out << "skipped: " << net.Error() << "\n";
    return 1;
  }
  const QString file = net.Share(TTestDb::TemplatePath(), QStringLiteral("cards.fdb"));
  const TOpen direct = OpenDealCard(net, net.Conn(file, false), 3);
  const TOpen delayed = OpenDealCard(net, net.Conn(file, true), 3);
  out << "the deal's card with its detail tabs, demo database:\n";
  out << "  direct (baseline): " << Ms(direct.Time) << " ms\n";
  out << "  10 ms relay: " << Ms(delayed.Time) << " ms (goal <= 1000 ms)\n";
  out << "  statements: " << delayed.Statements << ", rows: " << delayed.Rows << "\n";
  out << "  then the payments tab to the front: " << Ms(delayed.TabTime) << " ms through the relay, "
      << delayed.TabStatements << " statements\n";
  if (list)
    for (const QString& s : delayed.Texts) out << "    " << QString(s).replace('\n', ' ') << "\n";
  return 0;
}
