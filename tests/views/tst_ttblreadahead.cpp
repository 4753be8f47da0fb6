#include <QTest>

#include "tbllayout.h"
#include "tfilter.h"
#include "tfld.h"
#include "tobjlink.h"
#include "ttbl.h"
#include "ttblreadahead.h"
#include "viewsdb.h"

// The views of several links read ahead together, as a detail book builds
// its tabs: the same views, columns and always-on filters as read link by
// link, in four statements whatever the number of links.
class TestTTblReadAhead : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanup() { DevMode = false; }
  void sameAsLinkByLink_data();
  void sameAsLinkByLink();
  void layoutsReadAhead();

 private:
  std::unique_ptr<TViewsDb> FDb;
};

namespace {

// A view as loaded: its key and caption, its columns, its filters; or the
// refusal.
QString Shape(TObjLink* ALink, int AUserId) {
  TTbl tbl;
  if (!tbl.LoadByUser(nullptr, ALink, AUserId, false)) return QStringLiteral("none");
  QString s = QStringLiteral("%1 %2:").arg(tbl.Id()).arg(tbl.Capt());
  std::function<void(const TTblTree*)> walk = [&](const TTblTree* ANode) {
    s += QLatin1Char(' ') + ANode->LongCapt;
    for (const TTblTree* c : ANode->TblTreeList) walk(c);
  };
  if (tbl.TblTree) walk(tbl.TblTree.get());
  TFilterList filters(true);
  filters.Load(tbl);
  for (const TFilter* f : filters) s += QStringLiteral(" filter ") + f->SId();
  return s;
}

}  // namespace

void TestTTblReadAhead::initTestCase() {
  FDb = std::make_unique<TViewsDb>();
  const QString link = QStringLiteral("(select D.DEP_ID from DEP D join FLD F on F.FLD_ID = D.FLD_ID join OBJ O on "
                                      "O.OBJ_ID = F.OBJ_ID where O.OBJ_TABLE = '%1' and F.FLD_FIELD = '%2')");
  const QString filter = QStringLiteral("insert into FLTR (FLTR_ID, FLTR_CAPT, FLTR_SID, FLTR_ALWAYS, FLTR_DEV, %1) "
                                        "values (%2, '%3', '%3', %4, %5, %6)");
  FDb->Exec({
      // A user's own view of the deal's products, with a column of the deal.
      QStringLiteral("insert into TBL (TBL_ID, TBL_CAPT, TBL_DEFAULT, TBL_DEV, DEP_ID) values (93001, 'Своя', 0, 0, %1)")
          .arg(link.arg("DEALPROD", "DEAL_ID")),
      QStringLiteral("insert into TBLTREE (TBLTREE_ID, TBL_ID, TBLTREE_LFT, TBLTREE_RGT, FLD_ID) select 930001, 93001, "
                     "1, 2, FLD_ID from FLD where FLD_FIELD = 'DEALPROD_ID' and OBJ_ID = (select OBJ_ID from OBJ "
                     "where OBJ_TABLE = 'DEALPROD')"),
      QStringLiteral("insert into USRTBL (USRTBL_ID, USR_ID, TBL_ID) select 93001, USR_ID, 93001 from USR "
                     "where USR_LOGIN = 'telmar'"),
      // Always-on filters of a view, of a link and of an object; one only
      // outside the developer's mode.
      filter.arg("TBL_ID").arg(93001).arg("OfView").arg(1).arg(0).arg(93001),
      filter.arg("DEP_ID").arg(93002).arg("OfLink").arg(1).arg(1).arg(link.arg("DEALPAYM", "DEAL_ID")),
      filter.arg("OBJ_ID").arg(93003).arg("OfObject").arg(1).arg(0).arg(
          "(select OBJ_ID from OBJ where OBJ_TABLE = 'DEALSHIP')"),
      filter.arg("OBJ_ID").arg(93004).arg("NotAlways").arg(0).arg(0).arg(
          "(select OBJ_ID from OBJ where OBJ_TABLE = 'DEALSHIP')"),
  });
}

void TestTTblReadAhead::sameAsLinkByLink_data() {
  QTest::addColumn<QString>("login");
  QTest::addColumn<bool>("dev");
  QTest::newRow("user with a view of their own") << "telmar" << false;
  QTest::newRow("developer's mode") << "telmar" << true;
  QTest::newRow("another user") << "ivanov" << false;
}

void TestTTblReadAhead::sameAsLinkByLink() {
  QFETCH(QString, login);
  QFETCH(bool, dev);
  DevMode = dev;
  auto q = DB->CreateIBSQLS();
  q->SetText(QStringLiteral("select USR_ID from USR where USR_LOGIN = '%1'").arg(login));
  q->ExecQuery();
  const int user = q->Field(0).AsInteger();
  q->Close();
  // Every link of the model: most have a default view, some none.
  QList<TObjLink*> links;
  for (TObj* o : *DB->ObjList)
    for (TObjLink* l : o->ChildList) links << l;
  QStringList oneByOne;
  for (TObjLink* l : links) oneByOne << Shape(l, user);
  QVERIFY(oneByOne.contains(QStringLiteral("none")));
  QVERIFY(oneByOne.join('\n').contains(QStringLiteral("filter ")));

  const qint64 before = SQLTally().Statements;
  TTblReadAhead ahead(links, user);
  QCOMPARE(SQLTally().Statements - before, 4);
  QStringList together;
  for (TObjLink* l : links) together << Shape(l, user);
  QCOMPARE(together, oneByOne);
}

// The signed-in user's arrangements of the views read ahead are those
// read view by view, kept or not, without a statement of their own; those
// of another user are read as without a read-ahead.
void TestTTblReadAhead::layoutsReadAhead() {
  DB->Login(QStringLiteral("telmar"), QStringLiteral("telmar"));
  const int user = DB->CurrentUserId;
  auto q = DB->CreateIBSQLS();
  q->SetText(QStringLiteral("select USR_ID from USR where USR_LOGIN = 'ivanov'"));
  q->ExecQuery();
  const int other = q->Field(0).AsInteger();
  q->Close();
  QVERIFY(other != user);
  QList<TObjLink*> links;
  QList<int> tbls;
  for (TObj* o : *DB->ObjList)
    for (TObjLink* l : o->ChildList) {
      TTbl tbl;
      if (!tbl.LoadByUser(nullptr, l, user, false)) continue;
      links << l;
      tbls << tbl.Id();
    }
  QVERIFY(tbls.size() >= 3);
  TTblLayout sorted;
  sorted.Cols = {{7, 120}, {5, 64}};
  sorted.SortTblTreeId = 5;
  sorted.SortDesc = true;
  sorted.Store(user, tbls[0]);
  TTblLayout widths;
  widths.Cols = {{3, 200}};
  widths.Store(user, tbls[1]);
  TTblLayout others;
  others.Cols = {{9, 90}};
  others.Store(other, tbls[2]);
  others.Store(other, tbls[0]);

  auto loadAll = [&](int AUserId) {
    QList<std::pair<bool, TTblLayout>> all;
    for (int tbl : tbls) {
      TTblLayout l;
      const bool kept = l.Load(AUserId, tbl);
      all.append({kept, l});
    }
    return all;
  };
  const auto alone = loadAll(user);
  QCOMPARE(alone[0], (std::pair{true, sorted}));
  QCOMPARE(alone[1], (std::pair{true, widths}));
  QCOMPARE(alone[2], (std::pair{false, TTblLayout()}));
  const auto othersAlone = loadAll(other);

  TTblReadAhead ahead(links, user);
  const qint64 before = SQLTally().Statements;
  QCOMPARE(loadAll(user), alone);
  QCOMPARE(SQLTally().Statements - before, 0);
  QCOMPARE(loadAll(other), othersAlone);
  QCOMPARE(othersAlone[0], (std::pair{true, others}));
}

QTEST_GUILESS_MAIN(TestTTblReadAhead)
#include "tst_ttblreadahead.moc"
