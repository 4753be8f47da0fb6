/*
 * Queries a ready demo database to check that its schema, metadata, key generators, trees and
 * stored sums agree, then runs the database creator on damaged descriptions, onto an existing file
 * and with its process killed midway. initTestCase opens one connection, FDB, and the checks on
 * the demo read it through Column, Strings and Int. The global DB pointer names the connection in
 * use: a test that opens a TDB of its own points DB at it first and puts it back to FDB
 * afterwards. Tests that run the creator work in temporary directories, so they do not touch the
 * shared demo copy.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <map>
#include <set>

#include "creator.h"
#include "description.h"
#include "errors.h"
#include "ibsql.h"
#include "decimal.h"
#include "tdb.h"
#include "creatorrun.h"
#include "testdb.h"
#include "tobj.h"

// The database creator against the demo template and against broken copies
// of the description.
class TestDbCreator : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void modelKeepsInvariants();
  void schemaAndMetadataDescribeEachOther();
  void generatorsContinueAfterKeys();
  void nestedSetsAreConsistent();
  void demoUsersLogIn();
  void sumsEqualChildSums();
  void demoHasBusiness();
  void brokenDescriptionIsRefused_data();
  void brokenDescriptionIsRefused();
  void passwordOverrideAndNoOverwrite();
  void interruptedCreationNeverLooksWhole();
  void halfMadeDatabaseIsRefused();
  void roundDecimal_data();
  void roundDecimal();

 private:
  // Values of the first column of every row.
  QList<Variant> Column(const QString& ASQL);
  std::set<QString> Strings(const QString& ASQL);
  // An empty result gives a default Variant through value(0) instead of reading past the end of
  // the list.
  int Int(const QString& ASQL) { return Column(ASQL).value(0).AsInteger(); }

  // Declared before FDB so that it is destroyed after it: the connection goes first, the database
  // copy it was opened on last.
  std::unique_ptr<TTestDb> FDb;
  std::unique_ptr<TDB> FDB;
};

// DB is set before Connect and Init run, the same order the tests below keep when they open a
// second TDB.
void TestDbCreator::initTestCase() {
  FDb = TTestDb::FromTemplate();
  FDB = FDb->MakeDB();
  DB = FDB.get();
  FDB->Connect();
  FDB->Init();
}

// Undoes initTestCase in reverse. DB is cleared once the object is gone, so that it does not keep
// pointing at freed memory.
void TestDbCreator::cleanupTestCase() {
  FDB->Deinit();
  FDB->Disconnect();
  FDB.reset();
  DB = nullptr;
}

// Reads field 0 and ignores further columns, so a query may select more for its own ordering. Eof
// is tested before the first read, which makes a query without rows give an empty list.
QList<Variant> TestDbCreator::Column(const QString& ASQL) {
  std::unique_ptr<TIBSQL> q = FDB->CreateIBSQLS();
  q->SetText(ASQL);
  q->ExecQuery();
  QList<Variant> r;
  for (; !q->Eof(); q->Next()) r << q->Field(0);
  q->Close();
  return r;
}

// Returns a set, so duplicates collapse and row order plays no part in the comparisons. Names are
// trimmed because Firebird pads the CHAR columns of its system tables with blanks; untrimmed,
// "DEAL" from RDB$RELATIONS would differ from "DEAL" in OBJ.
std::set<QString> TestDbCreator::Strings(const QString& ASQL) {
  std::set<QString> r;
  for (const Variant& v : Column(ASQL)) r.insert(v.AsString().trimmed());
  return r;
}

// Walks the loaded object model and checks that its cross references agree from both ends: one
// primary key per object, links listed by parent and child alike, and complete aggregate
// definitions.
void TestDbCreator::modelKeepsInvariants() {
  // An empty model would leave the loops below with nothing to check, so its size is tested first.
  QVERIFY(FDB->ObjList->Count() > 30);
  int aggregates = 0;
  for (TObj* o : *FDB->ObjList) {
    int keys = 0;
    for (TFld* f : o->FldList) {
      if (f->FldType() == ftPK) {
        ++keys;
        QCOMPARE(o->PKFld, f);
      }
      // Virtual fields are exempt: the target object and delete rule are demanded of foreign keys
      // that are real columns.
      if (f->FldType() == ftFK && !f->Virt()) {
        QVERIFY2(f->FKObj(), qPrintable(o->Table() + "." + f->Field()));
        QVERIFY(f->FKRule() != fkNone);
      }
      // A field with an aggregate needs a link to walk and a field to sum. The link must start at
      // this very object, and the summed field must sit in the same child object as the link's
      // key; otherwise the sum would run over rows of another table.
      if (!f->DepIdAgr().IsNull()) {
        ++aggregates;
        QVERIFY(f->AgrObjLink() && f->AgrFld());
        QCOMPARE(f->AgrObjLink()->ParentObj(), o);
        QCOMPARE(f->AgrFld()->Obj(), f->AgrObjLink()->ChildFld()->Obj());
      }
    }
    QCOMPARE(keys, 1);
    // Links are held twice, in the parent's ChildList and the child's ParentList. This loop and
    // the next check both directions, so a link entered on one side alone is caught from whichever
    // side has it.
    for (TObjLink* l : o->ChildList) {
      QCOMPARE(l->ParentObj(), o);
      QVERIFY(l->ChildFld()->Obj()->ParentList.IndexOf(l) >= 0);
    }
    for (TObjLink* l : o->ParentList) {
      QCOMPARE(l->ChildFld()->Obj(), o);
      QVERIFY(l->ParentObj()->ChildList.IndexOf(l) >= 0);
    }
  }
  // sumsEqualChildSums expects the same four. A new aggregate field in the description means
  // raising both numbers.
  QCOMPARE(aggregates, 4);
}

// Compares the real schema with the metadata as sets, first tables, then columns, then foreign
// keys. Equality works both ways: a table without an OBJ row fails just as an OBJ row without a
// table does.
void TestDbCreator::schemaAndMetadataDescribeEachOther() {
  // User tables have a system flag of 0 or null, and a null RDB$VIEW_BLR leaves views out.
  const std::set<QString> tables = Strings(QStringLiteral(
      "select RDB$RELATION_NAME from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null"));
  std::set<QString> described = Strings(QStringLiteral("select OBJ_TABLE from OBJ"));
  // These two tables exist in the schema without being described in OBJ, so they are added by hand
  // here and left out of the column query below.
  described.insert(QStringLiteral("USRCRED"));
  described.insert(QStringLiteral("DBINFO"));  // the database's own version, backups and fingerprints
  QCOMPARE(tables, described);

  const std::set<QString> columns = Strings(QStringLiteral(
      "select trim(F.RDB$RELATION_NAME) || '.' || trim(F.RDB$FIELD_NAME) from RDB$RELATION_FIELDS F "
      "join RDB$RELATIONS R on R.RDB$RELATION_NAME = F.RDB$RELATION_NAME "
      "where coalesce(R.RDB$SYSTEM_FLAG, 0) = 0 and R.RDB$VIEW_BLR is null and "
      "F.RDB$RELATION_NAME not in ('USRCRED', 'DBINFO')"));
  // Virtual fields have a row in FLD but no column in the table, hence FLD_VIRT = 0.
  const std::set<QString> fields = Strings(QStringLiteral(
      "select O.OBJ_TABLE || '.' || F.FLD_FIELD from FLD F join OBJ O on O.OBJ_ID = F.OBJ_ID where F.FLD_VIRT = 0"));
  QCOMPARE(columns, fields);

  // A constraint row does not name its column; the way to it leads through the index that backs
  // the constraint and that index's segments. USRCRED is left out because its key has no DEP row
  // to match.
  const std::set<QString> fks = Strings(QStringLiteral(
      "select trim(C.RDB$RELATION_NAME) || '.' || trim(S.RDB$FIELD_NAME) from RDB$RELATION_CONSTRAINTS C "
      "join RDB$INDEX_SEGMENTS S on S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
      "where C.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY' and C.RDB$RELATION_NAME <> 'USRCRED'"));
  const std::set<QString> links = Strings(QStringLiteral(
      "select O.OBJ_TABLE || '.' || F.FLD_FIELD from DEP D join FLD F on F.FLD_ID = D.FLD_ID "
      "join OBJ O on O.OBJ_ID = F.OBJ_ID"));
  // Once the sets are equal, links.size() is the number the count below must reach. That count
  // joins a link to the constraint named FK_table_field and keeps it if the referenced table and
  // the delete rule match too, so one wrong target or rule makes the count fall short.
  QCOMPARE(fks, links);
  // Every foreign key points at the object its link names, with its rule.
  QCOMPARE(Int(QStringLiteral(
               "select count(*) from DEP D join FLD F on F.FLD_ID = D.FLD_ID join OBJ C on C.OBJ_ID = F.OBJ_ID "
               "join OBJ P on P.OBJ_ID = D.OBJ_ID join FKRULE K on K.FKRULE_ID = D.FKRULE_ID "
               "join RDB$RELATION_CONSTRAINTS RC on RC.RDB$CONSTRAINT_NAME = 'FK_' || C.OBJ_TABLE || '_' || F.FLD_FIELD "
               "join RDB$REF_CONSTRAINTS RF on RF.RDB$CONSTRAINT_NAME = RC.RDB$CONSTRAINT_NAME "
               "join RDB$RELATION_CONSTRAINTS PK on PK.RDB$CONSTRAINT_NAME = RF.RDB$CONST_NAME_UQ "
               "where PK.RDB$RELATION_NAME = P.OBJ_TABLE and upper(RF.RDB$DELETE_RULE) = upper(K.FKRULE_SQL)")),
           int(links.size()));
}

// Key generators carry the name of the key column. Each must stand exactly at the largest key:
// lower, and the next insert would collide; higher, and numbers would be skipped.
void TestDbCreator::generatorsContinueAfterKeys() {
  for (TObj* o : *FDB->ObjList) {
    const QString key = o->PKFld->Field();
    // For a table without rows max is null, and coalesce turns it into 0, the value an untouched
    // generator has.
    const int max = Column(QStringLiteral("select coalesce(max(%1), 0) from %2").arg(key, o->Table())).value(0).AsInteger();
    // A step of 0 reads the generator without moving it, so the check leaves the sequence as
    // found.
    const int gen = Int(QStringLiteral("select gen_id(%1, 0) from RDB$DATABASE").arg(key));
    QVERIFY2(gen == max, qPrintable(QStringLiteral("%1: %2 <> %3").arg(o->Table()).arg(gen).arg(max)));
  }
  // With the generator at the largest key, as the loop has shown, the next number equals Count() +
  // 1 when the object keys run from 1 without gaps. Drawing it comes after the loop, which
  // compares the generator with the stored keys.
  QCOMPARE(FDB->GetGenId(QStringLiteral("OBJ_ID")), FDB->ObjList->Count() + 1);
}

// Checks left and right bounds of stored trees. A tree of n nodes uses the numbers 1 to 2n once
// each, and a child's pair lies inside its parent's: a root with two leaves is (1,6), (2,3),
// (4,5).
void TestDbCreator::nestedSetsAreConsistent() {
  // table, tree column (empty: one tree for the whole table), left, right
  const QList<QStringList> trees{{"TBLTREE", "TBL_ID", "TBLTREE_LFT", "TBLTREE_RGT"},
                                 {"CTRLTREE", "CARD_ID", "CTRLTREE_LFT", "CTRLTREE_RGT"},
                                 {"FLTRTREE", "FLTR_ID", "FLTRTREE_LFT", "FLTRTREE_RGT"},
                                 {"FRMLTREE", "FLD_ID", "FRMLTREE_LFT", "FRMLTREE_RGT"},
                                 {"PRODGRP", "", "PRODGRP_LFT", "PRODGRP_RGT"}};
  for (const QStringList& t : trees) {
    // PRODGRP has no owner column, so the constant 0 puts its rows into a single group.
    const QString group = t[1].isEmpty() ? QStringLiteral("0") : t[1];
    std::unique_ptr<TIBSQL> q = FDB->CreateIBSQLS();
    // Ordering by left bound within a group puts the root first and parents ahead of their
    // descendants, which both the front() check and the stack below rely on.
    q->SetText(QStringLiteral("select %1, %2, %3 from %4 order by 1, 2").arg(group, t[2], t[3], t[0]));
    std::map<int, std::vector<std::pair<int, int>>> byTree;
    for (q->ExecQuery(); !q->Eof(); q->Next())
      byTree[q->Field(0).AsInteger()].push_back({q->Field(1).AsInteger(), q->Field(2).AsInteger()});
    q->Close();
    QVERIFY2(!byTree.empty(), qPrintable(t[0]));
    for (const auto& [id, nodes] : byTree) {
      const QString where = QStringLiteral("%1 %2").arg(t[0]).arg(id);
      const int n = int(nodes.size());
      // The root spans the whole tree: with three nodes it must be (1,6).
      QVERIFY2(nodes.front() == std::make_pair(1, 2 * n), qPrintable(where));
      std::set<int> used;
      // Holds the chain of nodes still open at the current left bound. Nodes that ended before it
      // are popped, so what remains on top is the nearest ancestor.
      std::vector<std::pair<int, int>> stack;
      for (const auto& [l, r] : nodes) {
        // A subtree of k nodes takes 2k numbers, so right minus left is 2k - 1 and therefore odd.
        QVERIFY2(l < r && (r - l) % 2 == 1, qPrintable(where));
        used.insert(l);
        used.insert(r);
        while (!stack.empty() && stack.back().second < l) stack.pop_back();
        // Sorting already ensures that the left bound is inside the ancestor; the right bound must
        // be too, or the two would overlap without nesting, as (2,5) and (4,7) do.
        if (!stack.empty()) QVERIFY2(r < stack.back().second, qPrintable(where));
        stack.push_back({l, r});
      }
      // Together with the root starting at 1, 2n distinct values with 2n as the largest leave no
      // gap and no repeat.
      QVERIFY2(int(used.size()) == 2 * n && *used.rbegin() == 2 * n, qPrintable(where));
    }
  }
  // The root group has the fixed key 1, the group into which the deal tests put their products.
  QCOMPARE(Int(QStringLiteral("select PRODGRP_ID from PRODGRP where PRODGRP_LFT = 1")), 1);
}

// Logs in twice on the shared connection, then tries another user's password, which must be
// refused although it is valid for its owner.
void TestDbCreator::demoUsersLogIn() {
  FDB->Login(QStringLiteral("telmar"), QStringLiteral("telmar"));
  QCOMPARE(FDB->CurrentUserName, QStringLiteral("Администратор"));
  FDB->Login(QStringLiteral("petrova"), QStringLiteral("petrova"));
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, FDB->Login(QStringLiteral("ivanov"), QStringLiteral("telmar")));
  QCOMPARE(Int(QStringLiteral("select count(*) from USRCRED")), 3);
}

// Recomputes each aggregate field from its child rows and compares it with the stored value. The
// SQL is assembled from the model, so an aggregate added to the description is checked without
// changes to the query.
void TestDbCreator::sumsEqualChildSums() {
  int checked = 0;
  for (TObj* o : *FDB->ObjList)
    for (TFld* f : o->FldList) {
      if (!f->AgrObjLink()) continue;
      TFld* childFld = f->AgrObjLink()->ChildFld();
      const QString sql = QStringLiteral(
                              "select count(*) from %1 T1 where T1.%2 <> "
                              "coalesce((select sum(T2.%3) from %4 T2 where T2.%5 = T1.%6), 0)")
                              .arg(o->Table(), f->Field(), f->AgrFld()->Field(), childFld->Obj()->Table(),
                                   childFld->Field(), o->PKFld->Field());
      // The query counts parent rows whose stored sum differs. coalesce makes a parent without
      // children expect 0 instead of null.
      QVERIFY2(Int(sql) == 0, qPrintable(o->Table() + "." + f->Field()));
      // Zeros compared with empty children would agree trivially, so at least one stored sum has
      // to be non-zero.
      QVERIFY(Int(QStringLiteral("select count(*) from %1 where %2 <> 0").arg(o->Table(), f->Field())) > 0);
      ++checked;
    }
  QCOMPARE(checked, 4);
}

// Checks that the demo has enough data and that its amounts fit together. Volumes are lower
// bounds, so the demo may grow without touching the test.
void TestDbCreator::demoHasBusiness() {
  QVERIFY(Int(QStringLiteral("select count(*) from DEAL")) >= 300);
  const int products = Int(QStringLiteral("select count(*) from DEALPROD"));
  QVERIFY(products > 2000);
  QVERIFY(Int(QStringLiteral("select count(*) from PRODPAYM")) > products / 2);
  QVERIFY(Int(QStringLiteral("select count(*) from PRODSHIP")) > products / 2);
  // A payment is the sum of its parts; stored formulas agree: pay = quantity × price.
  QCOMPARE(Int(QStringLiteral("select count(*) from DEALPAYM P where P.DEALPAYM_SUM <> "
                              "(select coalesce(sum(PRODPAYM_SUM), 0) from PRODPAYM X where X.DEALPAYM_ID = P.DEALPAYM_ID)")),
           0);
  // The stored amount is rounded to kopecks, so it may differ from the product by half a kopeck:
  // 1.5 × 0.33 is 0.495 and 0.50 is stored, a difference of 0.005 that passes.
  QCOMPARE(Int(QStringLiteral("select count(*) from DEALPROD where abs(DEALPROD_PAY - DEALPROD_SHIP * DEALPROD_PRICE) > 0.005")), 0);
  // Nothing paid or shipped beyond the deal product.
  QCOMPARE(Int(QStringLiteral("select count(*) from DEALPROD where DEALPROD_PAID > DEALPROD_PAY or DEALPROD_SHPD > DEALPROD_SHIP")), 0);
  // Every deal date has a rate for every currency of its products.
  QCOMPARE(Int(QStringLiteral("select count(*) from DEALPROD DP join DEAL D on D.DEAL_ID = DP.DEAL_ID "
                              "join PROD P on P.PROD_ID = DP.PROD_ID join CURR C on C.CURR_ID = P.CURR_ID "
                              "where C.CURR_BASE = 0 and not exists (select * from CURRATE R where R.CURR_ID = C.CURR_ID "
                              "and R.CURRATE_DATE <= D.DEAL_DATE)")),
           0);
  QVERIFY(Int(QStringLiteral("select count(*) from DEAL where DEAL_DATE < dateadd(-1 year to current_date)")) > 0);
}

// A row names a description file, a piece of its text and the damaged replacement. The text in
// "from" has to match the file to the blank. The expected parts make sure the message leads to the
// spot: the file, the object or row set, and the offending word.
void TestDbCreator::brokenDescriptionIsRefused_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("from");
  QTest::addColumn<QString>("to");
  QTest::addColumn<QStringList>("expected");  // parts of the message
  QTest::newRow("unknown field type")
      << "system/objects.json" << R"({"field": "DEAL_NUM", "type": "String")" << R"({"field": "DEAL_NUM", "type": "Text")"
      << QStringList{"system/objects.json", "объект \"DEAL\"", "поле \"DEAL_NUM\"", "\"Text\""};
  // The path starts at a real link, DEAL_ID, and ends in a field that DEAL does not have.
  QTest::newRow("dangling template path")
      << "system/objects.json" << R"("DEAL_ID.DEAL_NUM"])" << R"("DEAL_ID.DEAL_NOMER"])"
      << QStringList{"system/objects.json", "объект \"DEALPROD\"", "DEAL_NOMER"};
  // FLD_SIZE is an ordinary field, so a path cannot continue through it to another object.
  QTest::newRow("view column through a non-link")
      << "system/views.json" << R"("FLDTYPE_ID.FLDTYPE_CAPT", "FLD_SIZE")" << R"("FLDTYPE_ID.FLDTYPE_CAPT", "FLD_SIZE.X")"
      << QStringList{"system/views.json", "FLD.OBJ_ID/Fld", "FLD_SIZE.X"};
  QTest::newRow("unknown row key")
      << "demo/deals.json" << R"("CLIENT_ID": "vector")" << R"("CLIENT_ID": "nobody")"
      << QStringList{"demo/deals.json", "DEAL", "\"nobody\""};
  QTest::newRow("computed column given")
      << "system/rows.json" << R"("PRODGRP_CAPT": "Корень")" << R"("PRODGRP_CAPT": "Корень", "PRODGRP_LFT": 1)"
      << QStringList{"system/rows.json", "PRODGRP", "PRODGRP_LFT"};
  QTest::newRow("unknown card key")
      << "system/cards.json" << R"("heightDet": 0,)" << R"("heightDet": 0, "colour": 1,)"
      << QStringList{"system/cards.json", "карточка 1", "\"colour\""};
}

// Damages a copy of the description, so the source directory stays as it is, and expects creation
// to stop with a helpful message and without a database file.
void TestDbCreator::brokenDescriptionIsRefused() {
  QFETCH(QString, file);
  QFETCH(QString, from);
  QFETCH(QString, to);
  QFETCH(QStringList, expected);
  QTemporaryDir dir;
  const QDir src(QStringLiteral(TERVALON_DESCRIPTION_DIR));
  for (QDirIterator it(src.path(), {"*.json"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QString path = it.next();
    const QString rel = src.relativeFilePath(path);
    // QFile::copy does not create directories, so the subdirectory has to exist first.
    QDir(dir.path()).mkpath(QFileInfo(rel).path());
    QVERIFY(QFile::copy(path, dir.filePath(rel)));
  }
  QFile f(dir.filePath(file));
  QVERIFY(f.open(QIODevice::ReadWrite));
  QString text = QString::fromUtf8(f.readAll());
  // If the description has been reworded and the text is no longer there, the row fails here with
  // the text it looked for, not later with a missing message.
  QVERIFY2(text.contains(from), qPrintable(from));
  text.replace(text.indexOf(from), from.size(), to);
  // Emptied before writing, so that a shorter text leaves no tail of the old one behind.
  f.resize(0);
  f.write(text.toUtf8());
  f.close();

  TCreateOptions o;
  o.Path = dir.filePath(QStringLiteral("new.fdb"));
  o.DescriptionDir = dir.path();
  // One row damages a file under demo, so the demo is requested for them all.
  o.Demo = true;
  // Stays empty if nothing is thrown, and then the comparison with the expected parts fails.
  QString message;
  try {
    CreateTervalonDatabase(o);
  } catch (const ExceptionPos& e) {
    message = e.Message();
  }
  for (const QString& part : expected) QVERIFY2(message.contains(part), qPrintable(message));
  QVERIFY(!QFile::exists(o.Path));
}

// Reuses one set of options for three runs: creation with a new password, a second run onto the
// same file, and a login that the description does not have.
void TestDbCreator::passwordOverrideAndNoOverwrite() {
  QTemporaryDir dir;
  TCreateOptions o;
  o.Path = dir.filePath(QStringLiteral("plain.fdb"));
  o.DescriptionDir = QStringLiteral(TERVALON_DESCRIPTION_DIR);
  o.Login = QStringLiteral("telmar");
  o.Password = QStringLiteral("новый пароль");
  CreateTervalonDatabase(o);
  // The new password must work and the one from the description must no longer do so.
  SelfCheck(o.Path, {"user_name=SYSDBA", "lc_ctype=UTF8"}, o.Login, o.Password);
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, SelfCheck(o.Path, {"user_name=SYSDBA", "lc_ctype=UTF8"}, o.Login,
                                                   QStringLiteral("telmar")));
  DB = FDB.get();
  // Without the demo the business tables are empty and their sequences untouched.
  {
    // The inner block ends the extra connection before the file is read byte by byte below.
    TDB plain;
    DB = &plain;
    plain.IBDB()->DatabaseName = o.Path;
    plain.IBDB()->Params = QStringList{"user_name=SYSDBA", "lc_ctype=UTF8"};
    plain.OpenConnection();
    std::unique_ptr<TIBSQL> q = plain.CreateIBSQLS();
    // Expects no deals, a deal generator still at 0, and one user instead of the demo's three.
    q->SetText(QStringLiteral("select (select count(*) from DEAL), gen_id(DEAL_ID, 0), (select count(*) from USR) "
                              "from RDB$DATABASE"));
    q->ExecQuery();
    QCOMPARE(q->Field(0).AsInteger(), 0);
    QCOMPARE(q->Field(1).AsInteger(), 0);
    QCOMPARE(q->Field(2).AsInteger(), 1);
    q->Close();
    // The query is freed while its connection is still open.
    q.reset();
    plain.Disconnect();
  }
  // plain has just been destroyed; without this DB would point at a dead object.
  DB = FDB.get();

  // Keeps the whole content, so that the refused second run can be shown to have changed nothing,
  // not merely to have left a file there.
  const QByteArray before = [&] {
    QFile f(o.Path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  QString message;
  try {
    CreateTervalonDatabase(o);
  } catch (const ExceptionPos& e) {
    message = ExceptionText(std::current_exception());
  }
  QVERIFY2(message.contains(QStringLiteral("уже существует")), qPrintable(message));
  QFile f(o.Path);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QVERIFY(f.readAll() == before);

  // A password for an unknown login must fail, and without leaving a file under the requested
  // name.
  o.Path = dir.filePath(QStringLiteral("other.fdb"));
  o.Login = QStringLiteral("nobody");
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, CreateTervalonDatabase(o));
  QVERIFY(!QFile::exists(o.Path));
}

// Runs the creator as a separate process, because killing it must skip destructors and handlers as
// a real crash would.
void TestDbCreator::interruptedCreationNeverLooksWhole() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("demo.fdb"));
  // Killed as it reports each of its steps, from the new file to the self
  // check just before the file takes its name: the file's own name never
  // appears before the database is whole.
  const QStringList args{path, QStringLiteral("--demo"), QStringLiteral("--description"),
                         QStringLiteral(TERVALON_DESCRIPTION_DIR)};
  // The rounds share one path, so each run after the first also starts beside whatever the killed
  // one left.
  for (const QString& step : {QStringLiteral("Создание базы данных"), QStringLiteral("Таблицы"),
                              QStringLiteral("Метаданные и строки описания"), QStringLiteral("Демо-данные"),
                              QStringLiteral("Внешние ключи"), QStringLiteral("Самопроверка")}) {
    QString output;
    QVERIFY2(KillCreatorAtStep(QStringLiteral(TERVALON_INITDB), args, step, &output), qPrintable(step + "\n" + output));
    QVERIFY2(!QFile::exists(path), qPrintable(QStringLiteral("killed at \"%1\"").arg(step)));
  }
  // A later run clears what the killed one left and makes the database.
  QProcess p;
  // This run asks for no demo data: it has to clear the remains, say so on its output and finish
  // within two minutes.
  p.start(QStringLiteral(TERVALON_INITDB), {path, QStringLiteral("--description"), QStringLiteral(TERVALON_DESCRIPTION_DIR)});
  QVERIFY(p.waitForFinished(120000));
  QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
  QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).contains(QStringLiteral("Удаляется остаток прерванного создания")));
  QVERIFY(QFile::exists(path));
  // Nothing may stay beside the finished database under the .creating name.
  QVERIFY(!QFile::exists(path + QStringLiteral(".creating")));
  SelfCheck(path, {"user_name=SYSDBA", "lc_ctype=UTF8"}, QStringLiteral("telmar"), QStringLiteral("telmar"));
  DB = FDB.get();
}

// Puts the mark on a complete database, so the refusal can come from the mark alone.
void TestDbCreator::halfMadeDatabaseIsRefused() {
  // A database on a server is built under its own name: the mark it carries
  // until the last step keeps the program out of it.
  auto copy = TTestDb::FromTemplate(QStringLiteral("half.fdb"));
  // The mark is the comment of the database itself, which Firebird keeps in its system tables,
  // apart from the program's own.
  copy->Exec({QStringLiteral("comment on database is '%1'").arg(TDB::IncompleteMark())});
  std::unique_ptr<TDB> db = copy->MakeDB();
  DB = db.get();
  db->Connect();
  QString message;
  try {
    db->Init();
  } catch (...) {
    message = ExceptionText(std::current_exception());
  }
  // Restored ahead of the checks: a failed QVERIFY leaves the function at once, and DB would then
  // point at the destroyed db.
  DB = FDB.get();
  QVERIFY2(message.contains(QStringLiteral("создана не полностью")), qPrintable(message));
  QVERIFY(message.contains(copy->Path()));
  // Refusal has to come before the model is loaded, leaving the object list empty.
  QVERIFY(!db->Inited);
  QCOMPARE(db->ObjList->Count(), 0);
}

// Expected values are in ten-thousandths, the unit of Currency: 1.01 is 10100.
void TestDbCreator::roundDecimal_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<int>("scale");
  QTest::addColumn<qint64>("units");
  // As a double 1.005 is slightly below 1.005, so rounding the binary value would give 1.00; the
  // decimal reading gives 1.01.
  QTest::newRow("binary 1.005 is a half") << 1.005 << 2 << qint64(10100);
  QTest::newRow("half up") << 0.125 << 2 << qint64(1300);
  // Rounding in two steps would go wrong here: 12.3449 to 12.345 and then to 12.35. One step gives
  // 12.34.
  QTest::newRow("below half") << 12.3449 << 2 << qint64(123400);
  QTest::newRow("negative half away from zero") << -2.5 << 0 << qint64(-30000);
  QTest::newRow("scale 3") << 61.90575 << 3 << qint64(619060);
  QTest::newRow("exact 4") << 101.6797 << 4 << qint64(1016797);
}

void TestDbCreator::roundDecimal() {
  QFETCH(double, value);
  QFETCH(int, scale);
  QFETCH(qint64, units);
  QCOMPARE(DoubleToCurrency(value, scale).Units, units);
}

// Needs no widgets, so the test runs on a core application without a display.
QTEST_GUILESS_MAIN(TestDbCreator)
#include "tst_dbcreator.moc"
