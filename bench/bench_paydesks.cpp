// Desks paying the same products at once through the Firebird server on
// loopback, as the payment card does: the debt read when the card opens, a
// pause while the user types, then in one transaction the card's own check
// of the debt, the payment and its part. A desk finding a product paid in
// full takes a payment of it back, so that the load goes on. First one desk
// alone (the baseline), then N desks (default 16) for the same time; the
// figures are stores a second as a ratio to the baseline, and the refusals
// by kind. Ends with the products whose paid total is above their sum or
// differs from their parts: both must be 0.
//   bench_paydesks [desks] [seconds]   (default 16 desks, 10 s a phase)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>
#include <atomic>
#include <vector>

#include "benchnet.h"
#include "decimal.h"
#include "errors.h"
#include "fbapi.h"
#include "ibsql.h"
#include "tdb.h"
#include "testdb.h"

namespace {

constexpr int Products = 24;         // DEALPROD_ID 9000001 …, three in each deal
constexpr int Deals = 8;             // DEAL_ID 1 … 8 of the demo
int DealOf(int AProd) { return 1 + (AProd - 9000001) % Deals; }
constexpr qint64 ProdSum = 1000000;  // kopecks: 10 000,00 each

struct TCounts {
  std::atomic<qint64> Stored{0}, Refunds{0}, ProgramRefused{0}, EngineRefused{0}, Conflicts{0}, Other{0};
  QMutex Lock;
  QString FirstOther;  // the text of the first other failure
  void AddOther(const QString& AText) {
    ++Other;
    QMutexLocker l(&Lock);
    if (FirstOther.isEmpty()) FirstOther = AText;
  }
};

Currency Scalar(TIBSQL& AQ) {
  AQ.ExecQuery();
  const Currency c = AQ.Eof() ? Currency() : VarToCurr(AQ.Field(0));
  AQ.Close();
  return c;
}

// One desk until ADeadline; ADesk numbers its keys.
void Desk(TDB& ADB, int ADesk, qint64 ADeadlineMs, const QElapsedTimer& AClock, TCounts& ACounts) {
  QRandomGenerator rnd(quint32(20261216 + ADesk));
  auto read = ADB.CreateIBSQLS();
  read->SetText(QStringLiteral("select DEALPROD_PAY - coalesce(DEALPROD_PAID, 0) from DEALPROD where DEALPROD_ID = :ID"));
  qint64 key = 100000000 + qint64(ADesk) * 1000000;
  while (AClock.elapsed() < ADeadlineMs) {
    const int prod = 9000001 + int(rnd.bounded(Products));
    read->ParamByName(QStringLiteral("ID")) = prod;
    const Currency owed = Scalar(*read);
    try {
      ADB.StartTransaction();
      try {
        auto q = ADB.CreateIBSQLC();
        if (owed.Units <= 0) {
          // Paid in full: one of its payments is taken back.
          q->SetText(QStringLiteral("delete from DEALPAYM where DEALPAYM_ID = (select first 1 m.DEALPAYM_ID from "
                                    "PRODPAYM m where m.DEALPROD_ID = :ID order by m.PRODPAYM_ID)"));
          q->ParamByName(QStringLiteral("ID")) = prod;
          q->ExecQuery();
          ADB.CommitTransaction();
          ++ACounts.Refunds;
          continue;
        }
        // Half the time the whole debt, else a part of it.
        const qint64 kopecks = owed.Units / 100;
        const qint64 sum = rnd.bounded(2) ? kopecks : 1 + qint64(rnd.bounded(quint64(kopecks)));
        QThread::msleep(rnd.bounded(4));  // the user types
        // The card's own check, in the transaction of the store.
        q->SetText(read->Text());
        q->ParamByName(QStringLiteral("ID")) = prod;
        if (Scalar(*q).Units < sum * 100) {
          ADB.RollbackTransaction();
          ++ACounts.ProgramRefused;
          continue;
        }
        q->SetText(QStringLiteral("insert into DEALPAYM (DEALPAYM_ID, DEAL_ID, DEALPAYM_DATE, DEALPAYM_SUM) "
                                  "values (:ID, :DEAL, '2026-03-16', :SUM)"));
        q->ParamByName(QStringLiteral("ID")) = ++key;
        q->ParamByName(QStringLiteral("DEAL")) = DealOf(prod);
        q->ParamByName(QStringLiteral("SUM")) = Variant(Currency::FromUnits(sum * 100));
        q->ExecQuery();
        q->SetText(QStringLiteral("insert into PRODPAYM (PRODPAYM_ID, DEALPAYM_ID, DEALPROD_ID, PRODPAYM_SUM) "
                                  "values (:ID, :ID, :PROD, :SUM)"));
        q->ParamByName(QStringLiteral("ID")) = key;
        q->ParamByName(QStringLiteral("PROD")) = prod;
        q->ParamByName(QStringLiteral("SUM")) = Variant(Currency::FromUnits(sum * 100));
        q->ExecQuery();
        ADB.CommitTransaction();
        ++ACounts.Stored;
      } catch (...) {
        ADB.RollbackTransaction();
        throw;
      }
    } catch (const EIBError& e) {
      if (e.HasCode(isc_except))
        ++ACounts.EngineRefused;
      else if (e.IsRecordConflict())
        ++ACounts.Conflicts;
      else
        ACounts.AddOther(ExceptionText(std::current_exception()));
    } catch (...) {
      ACounts.AddOther(ExceptionText(std::current_exception()));
    }
  }
  read->Close();
}

// ADesks desks for ASeconds; the counts.
void Run(const TBenchNet& ANet, const QString& AConn, int ADesks, int ASeconds, TCounts& ACounts) {
  std::vector<std::unique_ptr<TDB>> dbs;
  for (int d = 0; d < ADesks; ++d) {
    dbs.push_back(std::make_unique<TDB>());
    ANet.Open(*dbs.back(), AConn, false);
  }
  QElapsedTimer clock;
  clock.start();
  std::vector<QThread*> threads;
  for (int d = 0; d < ADesks; ++d)
    threads.push_back(QThread::create([&, d] { Desk(*dbs[size_t(d)], d, qint64(ASeconds) * 1000, clock, ACounts); }));
  for (QThread* t : threads) t->start();
  for (QThread* t : threads) {
    t->wait();
    delete t;
  }
  for (auto& db : dbs) db->Disconnect();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  const int desks = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 16;
  const int seconds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10;
  TBenchNet net;
  if (!net.Error().isEmpty()) {
    out << net.Error() << Qt::endl;
    return 1;
  }
  const QString conn = net.Conn(net.Share(TTestDb::TemplatePath(), QStringLiteral("paydesks.fdb")), false);
  TDB setup;
  net.Open(setup, conn, false);
  setup.StartTransaction();
  {
    auto q = setup.CreateIBSQLC();
    q->SetText(QStringLiteral("insert into DEALPROD (DEALPROD_ID, DEAL_ID, PROD_ID, DEALPROD_SHIP, DEALPROD_PRICE, "
                              "DEALPROD_PAY) values (:ID, :DEAL, 1, 1, :SUM, :SUM)"));
    for (int p = 0; p < Products; ++p) {
      q->ParamByName(QStringLiteral("ID")) = 9000001 + p;
      q->ParamByName(QStringLiteral("DEAL")) = DealOf(9000001 + p);
      q->ParamByName(QStringLiteral("SUM")) = Variant(Currency::FromUnits(ProdSum * 100));
      q->ExecQuery();
    }
  }
  setup.CommitTransaction();

  TCounts alone, many;
  Run(net, conn, 1, seconds, alone);
  Run(net, conn, desks, seconds, many);

  auto count = [&](const QString& ASQL) {
    auto q = setup.CreateIBSQLS();
    q->SetText(ASQL);
    q->ExecQuery();
    const int n = q->Field(0).AsInteger();
    q->Close();
    return n;
  };
  const int overpaid = count(QStringLiteral("select count(*) from DEALPROD where DEALPROD_PAID > DEALPROD_PAY"));
  const int unequal = count(QStringLiteral(
      "select count(*) from DEALPROD p where coalesce(p.DEALPROD_PAID, 0) <> coalesce((select sum(m.PRODPAYM_SUM) "
      "from PRODPAYM m where m.DEALPROD_ID = p.DEALPROD_ID), 0)"));
  const int unequalPaym = count(QStringLiteral(
      "select count(*) from DEALPAYM d where d.DEALPAYM_ID >= 100000000 and d.DEALPAYM_SUM <> coalesce((select "
      "sum(m.PRODPAYM_SUM) from PRODPAYM m where m.DEALPAYM_ID = d.DEALPAYM_ID), 0)"));
  setup.Disconnect();

  auto line = [&](const char* AName, const TCounts& C) {
    out << AName << ": stored " << C.Stored << ", taken back " << C.Refunds << ", refused by the card's check "
        << C.ProgramRefused << ", by the engine's rule " << C.EngineRefused << ", record conflicts " << C.Conflicts
        << ", other failures " << C.Other << Qt::endl;
    if (!C.FirstOther.isEmpty()) out << "  the first other failure: " << C.FirstOther << Qt::endl;
  };
  line("1 desk (baseline)", alone);
  line(QStringLiteral("%1 desks").arg(desks).toUtf8().constData(), many);
  const double ratio = alone.Stored ? double(many.Stored) / double(alone.Stored) : 0.0;
  out << QStringLiteral("stores a second, %1 desks / 1 desk: %2").arg(desks).arg(ratio, 0, 'f', 2) << Qt::endl;
  out << "products overpaid: " << overpaid << ", paid total unlike its parts: " << unequal
      << "; payments unlike their parts: " << unequalPaym << Qt::endl;
  return overpaid == 0 && unequal == 0 && unequalPaym == 0 ? 0 : 2;
}
