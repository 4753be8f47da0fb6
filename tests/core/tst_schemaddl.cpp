/*
 * Exercises schema operations by calling them inside a changing transaction, comparing the last
 * statement text left on the changing statement, then committing and querying the system tables
 * for the result. One database and one connection, both made in initTestCase, serve the whole run,
 * so committed tables and columns stay for later tests and names must not collide between tests or
 * data rows. Refusals are checked by placing a marker text first and finding it unchanged
 * afterwards. Trigger behaviour is checked by running ordinary data changes through the test
 * database object and reading the rows back.
 */
#include <QTest>
#include <functional>

#include "ibdatabase.h"
#include "tdb.h"
#include "testdb.h"

// QTest::addColumn and QFETCH carry values through Qt's metatype system, so the enums and the
// callable type used as test columns have to be declared to it.
Q_DECLARE_METATYPE(TFldType)
Q_DECLARE_METATYPE(TFKRule)
using TCall = std::function<void(TDB&)>;
Q_DECLARE_METATYPE(TCall)

// The schema operations of TDB against a real database file: the texts they
// execute, the schema they leave, and the triggers of sum fields at work.
class TestSchemaDDL : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test finds these slots by name: initTestCase runs once before the tests, cleanup runs after
  // each test function and after each data row, and a slot ending in _data supplies the rows for
  // the slot with the same stem.
  void initTestCase();
  void cleanup();
  void createAndDropTable();
  void failedStatementStaysInTransaction();
  void createField_data();
  void createField();
  void createFieldWithoutStatement();
  void refusedBeforeAnyStatement_data();
  void refusedBeforeAnyStatement();
  void dropField();
  void sumFieldTriggers();
  void createFK_data();
  void createFK();
  void deleteTrigger();

 private:
  // Rows of a reading query, the columns of a row joined by "|", strings
  // trimmed, null as "<null>".
  QStringList Rows(const QString& ASQL);
  // Runs AOperation in a changing transaction and commits it.
  void InTransaction(const std::function<void()>& AOperation);
  // Places a text on the changing statement that no operation writes, so
  // that a call that executed nothing leaves it in place.
  void MarkStatement();

  // Declared before FDB because members are destroyed in reverse order: the TDB object goes first,
  // then the test database that made it.
  std::unique_ptr<TTestDb> FDb;
  std::unique_ptr<TDB> FDB;
};

// The text only has to differ from whatever a TDB operation would put on the changing statement;
// it is compared and not executed here.
static const char* const Marker = "select 'untouched' from RDB$DATABASE";

// Builds the schema before connecting: the domains that the expected column texts name (INTEG,
// BOOL, NUM182 and so on), two lookup tables for field types and delete rules, and the table ITEM,
// which several tests extend.
void TestSchemaDDL::initTestCase() {
  QStringList s{"create domain PK as integer",          "create domain FK as integer",
                "create domain INTEG as integer",       "create domain BOOL as smallint check (VALUE in (0, 1))",
                "create domain NUM182 as numeric(18,2)", "create domain NUM183 as numeric(18,3)",
                "create domain NUM184 as numeric(18,4)", "create domain DATEONLY as date"};
  s << "create table FLDTYPE (FLDTYPE_ID integer not null primary key, FLDTYPE_SID varchar(20), FLDTYPE_CAPT varchar(50))"
    << "create table FKRULE (FKRULE_ID integer not null primary key, FKRULE_SID varchar(20), FKRULE_SQL varchar(50))";
  // sid and capt are parallel arrays: index i becomes the row with id i + 1, so index 0 gives (1,
  // 'PK', 'Ключ') and index 9 gives (10, 'Formula', 'Формула'). Adding a type means extending both
  // arrays at the same position and raising the loop bound of 11.
  const char* sid[] = {"PK",     "String", "FK",   "Integ",   "Boolean", "Num182",
                       "Num183", "Num184", "Date", "Formula", "ObjTempl"};
  const char* capt[] = {"Ключ",    "Строка",  "Ссылка", "Целое",   "Логическое", "Число 2",
                        "Число 3", "Число 4", "Дата",   "Формула", "Шаблон"};
  for (int i = 0; i < 11; ++i)
    s << QStringLiteral("insert into FLDTYPE values (%1, '%2', '%3')").arg(i + 1).arg(sid[i], capt[i]);
  s << "insert into FKRULE values (1, 'NoAction', 'no action')" << "insert into FKRULE values (2, 'Cascade', 'cascade')"
    << "insert into FKRULE values (3, 'SetNull', 'set null')";
  // TAKEN_ID is created ahead of time so that failedStatementStaysInTransaction can make
  // CreateTable collide on its sequence.
  s << "create table ITEM (ITEM_ID PK not null primary key)" << "create sequence TAKEN_ID";
  FDb = std::make_unique<TTestDb>(s);
  FDB = FDb->MakeDB();
  FDB->Connect();
}

// A failed check in a test body returns at once and can leave the changing transaction open.
// Rolling it back here lets the next test or data row call StartTransaction from a clean state.
void TestSchemaDDL::cleanup() {
  if (FDB->IBTRC()->InTransaction()) FDB->RollbackTransaction();
}

// Uses a query object of its own, so reading does not touch the text on the changing statement.
// Trimming is needed because Firebird pads system names with blanks; it also means that
// comparisons through Rows say nothing about leading or trailing blanks. No rows give an empty
// list, which the callers use to prove absence.
QStringList TestSchemaDDL::Rows(const QString& ASQL) {
  auto q = FDB->CreateIBSQLS();
  q->SetText(ASQL);
  q->ExecQuery();
  QStringList rows;
  // Eof is tested before the first Next, so the loop relies on ExecQuery leaving the query at the
  // first row. A row of 'GOODS_ID', 'PK' and 1 becomes "GOODS_ID|PK|1".
  while (!q->Eof()) {
    QStringList cols;
    for (int i = 0; i < q->FieldCount(); ++i)
      cols << (q->Field(i).IsNull() ? QStringLiteral("<null>") : q->Field(i).AsString().trimmed());
    rows << cols.join('|');
    q->Next();
  }
  q->Close();
  return rows;
}

// Must not be nested or called with a changing transaction already open. If AOperation throws, the
// commit is skipped and cleanup rolls back. A failed QCOMPARE inside the lambda returns from the
// lambda only, so the commit still follows and the test goes on to its next check.
void TestSchemaDDL::InTransaction(const std::function<void()>& AOperation) {
  FDB->StartTransaction();
  AOperation();
  FDB->CommitTransaction();
}

void TestSchemaDDL::MarkStatement() { FDB->IBSQLCStatement()->SetText(QString::fromLatin1(Marker)); }

// The statement text shows only the last statement of an operation that runs several, so the table
// and its key are verified through the system tables instead.
void TestSchemaDDL::createAndDropTable() {
  InTransaction([&] {
    FDB->CreateTable("GOODS", "GOODS_ID");
    // The sequence comes last.
    QCOMPARE(FDB->IBSQLCStatement()->Text(), QStringLiteral("create sequence GOODS_ID"));
  });
  // The source PK is the domain from initTestCase, and a null flag of 1 means the column is not
  // null.
  QCOMPARE(Rows("select RDB$FIELD_NAME, RDB$FIELD_SOURCE, RDB$NULL_FLAG from RDB$RELATION_FIELDS "
                "where RDB$RELATION_NAME = 'GOODS'"),
           QStringList{"GOODS_ID|PK|1"});
  // The key constraint is named after the key field, not the table.
  QCOMPARE(Rows("select c.RDB$CONSTRAINT_NAME, c.RDB$CONSTRAINT_TYPE, s.RDB$FIELD_NAME "
                "from RDB$RELATION_CONSTRAINTS c join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
                "where c.RDB$RELATION_NAME = 'GOODS'"),
           QStringList{"PK_GOODS_ID|PRIMARY KEY|GOODS_ID"});
  // The sequence bears the name of the key field, and the first number drawn from it is 1.
  QCOMPARE(FDB->GetGenId("GOODS_ID"), 1);

  InTransaction([&] {
    FDB->DropTable("GOODS", "GOODS_ID");
    QCOMPARE(FDB->IBSQLCStatement()->Text(), QStringLiteral("drop sequence GOODS_ID"));
  });
  // Table and sequence are looked up separately, because the text check above proves only the
  // final drop.
  QVERIFY(Rows("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'GOODS'").isEmpty());
  QVERIFY(Rows("select 1 from RDB$GENERATORS where RDB$GENERATOR_NAME = 'GOODS_ID'").isEmpty());
}

void TestSchemaDDL::failedStatementStaysInTransaction() {
  // The sequence TAKEN_ID exists already: the table and its key are made,
  // the third statement fails with the engine's own error, and only the
  // caller's rollback takes the first two back.
  FDB->StartTransaction();
  // The sequence name comes from the second argument, so the clash is on TAKEN_ID while the table
  // name TAKEN itself is free.
  QVERIFY_THROWS_EXCEPTION(EIBError, FDB->CreateTable("TAKEN", "TAKEN_ID"));
  // The failed statement's text is still in place, which shows that the call got as far as the
  // sequence and stopped there.
  QCOMPARE(FDB->IBSQLCStatement()->Text(), QStringLiteral("create sequence TAKEN_ID"));
  QVERIFY(FDB->IBTRC()->InTransaction());
  FDB->RollbackTransaction();
  // Firebird schema changes belong to the transaction, so the rollback removes the table that had
  // already been made.
  QVERIFY(Rows("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'TAKEN'").isEmpty());
}

// Each row adds a different column to ITEM and commits it, so a new row needs an unused field
// name. The text is compared exactly, blanks included.
void TestSchemaDDL::createField_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<TFldType>("type");
  QTest::addColumn<bool>("notNull");
  QTest::addColumn<bool>("def0");
  QTest::addColumn<int>("size");
  QTest::addColumn<QString>("text");
  // RDB$FIELD_SOURCE (a domain, or "varchar N charset collation"), RDB$NULL_FLAG, RDB$DEFAULT_SOURCE.
  QTest::addColumn<QString>("column");

  // For numbers and booleans the text is the domain, a blank, the default part, a blank and the
  // not-null part. An absent part leaves its blanks behind: no flags give "INTEG" with two
  // trailing blanks, and not null alone gives "NUM182  not null".
  QTest::newRow("int, both flags") << "F_INT1" << ftInt << true << true << 0
                                   << "alter table ITEM add F_INT1 INTEG default 0 not null" << "INTEG|1|default 0";
  QTest::newRow("int, no flags: blanks stay") << "F_INT2" << ftInt << false << false << 0
                                              << "alter table ITEM add F_INT2 INTEG  " << "INTEG|<null>|<null>";
  QTest::newRow("boolean, default only") << "F_BOOL" << ftBoolean << false << true << 0
                                         << "alter table ITEM add F_BOOL BOOL default 0 " << "BOOL|<null>|default 0";
  QTest::newRow("num182") << "F_N2" << ftNum182 << true << false << 0 << "alter table ITEM add F_N2 NUM182  not null"
                          << "NUM182|1|<null>";
  QTest::newRow("num183") << "F_N3" << ftNum183 << false << true << 0 << "alter table ITEM add F_N3 NUM183 default 0 "
                          << "NUM183|<null>|default 0";
  QTest::newRow("num184") << "F_N4" << ftNum184 << true << true << 0
                          << "alter table ITEM add F_N4 NUM184 default 0 not null" << "NUM184|1|default 0";
  // Reference and date columns have no slot for a default, so a single blank stands between the
  // domain and the not-null part even though def0 is true.
  QTest::newRow("fk ignores default") << "F_FK" << ftFK << true << true << 0 << "alter table ITEM add F_FK FK not null"
                                      << "FK|1|<null>";
  QTest::newRow("date ignores default") << "F_DATE" << ftDate << false << true << 0
                                        << "alter table ITEM add F_DATE DATEONLY " << "DATEONLY|<null>|<null>";
  // Strings use no domain: the size goes into varchar(40), and the not-null part sits between the
  // character set and the collation. Without it two blanks remain there, as in the next row.
  QTest::newRow("string ignores default")
      << "F_STR" << ftString << true << true << 40
      << "alter table ITEM add F_STR varchar(40) character set UTF8 not null collate UNICODE_CI"
      << "varchar 40 UTF8 UNICODE_CI|1|<null>";
  QTest::newRow("value template as string")
      << "F_TMPL" << ftObjTempl << false << false << 7
      << "alter table ITEM add F_TMPL varchar(7) character set UTF8  collate UNICODE_CI"
      << "varchar 7 UTF8 UNICODE_CI|<null>|<null>";
}

void TestSchemaDDL::createField() {
  QFETCH(QString, field);
  QFETCH(TFldType, type);
  QFETCH(bool, notNull);
  QFETCH(bool, def0);
  QFETCH(int, size);
  QFETCH(QString, text);
  QFETCH(QString, column);
  InTransaction([&] {
    FDB->CreateField("ITEM", field, notNull, def0, type, size, "", "", "", "");
    QCOMPARE(FDB->IBSQLCStatement()->Text(), text);
  });
  // A column typed directly gets an automatic domain whose name begins with RDB$, so for those the
  // query spells out length, character set and collation; otherwise it returns the domain name.
  // The joins to character sets and collations are left joins because numeric and date columns
  // have none and would otherwise drop out. Collation ids are unique only within a character set,
  // hence the match on both ids.
  const QStringList rows =
      Rows(QStringLiteral(
               "select iif(rf.RDB$FIELD_SOURCE starting with 'RDB$', "
               "'varchar ' || f.RDB$CHARACTER_LENGTH || ' ' || trim(cs.RDB$CHARACTER_SET_NAME) || ' ' || "
               "trim(co.RDB$COLLATION_NAME), rf.RDB$FIELD_SOURCE), rf.RDB$NULL_FLAG, rf.RDB$DEFAULT_SOURCE "
               "from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
               "left join RDB$CHARACTER_SETS cs on cs.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID "
               "left join RDB$COLLATIONS co on co.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID "
               "and co.RDB$COLLATION_ID = rf.RDB$COLLATION_ID "
               "where rf.RDB$RELATION_NAME = 'ITEM' and rf.RDB$FIELD_NAME = '%1'")
               .arg(field));
  QCOMPARE(rows, QStringList{column});
}

void TestSchemaDDL::createFieldWithoutStatement() {
  // The key column is made with its table: nothing runs.
  FDB->StartTransaction();
  // Has to come before the call: if CreateField ran anything for ftPK, its text would replace the
  // marker.
  MarkStatement();
  // ITEM has no ITEM_ID2, so a statement that did run would also show up as a new column in the
  // query below.
  FDB->CreateField("ITEM", "ITEM_ID2", true, true, ftPK, 0, "", "", "", "");
  QCOMPARE(FDB->IBSQLCStatement()->Text(), QString::fromLatin1(Marker));
  FDB->CommitTransaction();
  QVERIFY(Rows("select 1 from RDB$RELATION_FIELDS where RDB$FIELD_NAME = 'ITEM_ID2'").isEmpty());
}

// Each row pairs a call with the full message it must raise. The names are chosen so that one
// argument is at fault, which shows that the argument is checked before anything executes.
void TestSchemaDDL::refusedBeforeAnyStatement_data() {
  QTest::addColumn<TCall>("call");
  QTest::addColumn<QString>("message");
  // Begins with a colon because each row puts the name of the refusing method in front; %1 takes
  // the rejected name.
  const QString badName = QStringLiteral(
      ": Недопустимое имя \"%1\": ожидается имя из латинских букв, цифр, \"_\" и \"$\", начинающееся с буквы, не "
      "длиннее 31 знака.");
  using F = TCall;

  // Wrapping the lambda in F gives the cell the type TCall that the column was declared with; a
  // bare lambda has a type of its own and would not fit.
  QTest::newRow("CreateTable, key field")
      << F([](TDB& d) { d.CreateTable("REFUSED", "ID; drop table ITEM"); })
      << "TDB.CreateTable" + badName.arg("ID; drop table ITEM");
  QTest::newRow("DropTable, table") << F([](TDB& d) { d.DropTable("ITEM--", "ITEM_ID"); })
                                    << "TDB.DropTable" + badName.arg("ITEM--");
  // An empty name is refused like a malformed one. The table name is valid here, so the key must
  // be checked before the table is dropped.
  QTest::newRow("DropTable, empty key") << F([](TDB& d) { d.DropTable("ITEM", ""); })
                                        << "TDB.DropTable" + badName.arg("");
  // The column would be fine; the bad aggregate name stops the call first.
  QTest::newRow("CreateField, aggregate child field")
      << F([](TDB& d) { d.CreateField("ITEM", "REFUSED", false, false, ftInt, 0, "ITEM", "ITEM_ID", "ITEM_ID", "1X"); })
      << "TDB.CreateField" + badName.arg("1X");
  QTest::newRow("CreateField, field")
      << F([](TDB& d) { d.CreateField("ITEM", "A B", false, false, ftInt, 0, "", "", "", ""); })
      << "TDB.CreateField" + badName.arg("A B");
  // The type check covers values that have no column form: ftNone and, in the next row, ftFormula,
  // whose message quotes the same caption that initTestCase stores for Formula.
  QTest::newRow("CreateField, none") << F([](TDB& d) { d.CreateField("ITEM", "REFUSED", false, false, ftNone, 0, "", "", "", ""); })
                                     << "TDB.CreateField: Неизвестный тип поля \"не указано\".";
  QTest::newRow("CreateField, formula")
      << F([](TDB& d) { d.CreateField("ITEM", "REFUSED", false, false, ftFormula, 0, "", "", "", ""); })
      << "TDB.CreateField: Неизвестный тип поля \"Формула\".";
  // Zero is the boundary: a string size must be at least 1. Other types accept 0, as the
  // createField rows show, so the size matters only for ftString and ftObjTempl.
  QTest::newRow("CreateField, string of size 0")
      << F([](TDB& d) { d.CreateField("ITEM", "REFUSED", false, false, ftString, 0, "", "", "", ""); })
      << "TDB.CreateField: Размер строкового поля \"REFUSED\" должен быть больше нуля, указано 0.";
  QTest::newRow("CreateField, template of negative size")
      << F([](TDB& d) { d.CreateField("ITEM", "REFUSED", false, false, ftObjTempl, -5, "", "", "", ""); })
      << "TDB.CreateField: Размер строкового поля \"REFUSED\" должен быть больше нуля, указано -5.";
  QTest::newRow("DropField") << F([](TDB& d) { d.DropField("ITEM", "ITEM_ID,"); })
                             << "TDB.DropField" + badName.arg("ITEM_ID,");
  QTest::newRow("CreateFK, parent key")
      << F([](TDB& d) { d.CreateFK("ITEM", "ITEM", "ITEM_ID", "ITEM_ID)", fkCascade); })
      << "TDB.CreateFK" + badName.arg("ITEM_ID)");
  // The names are all valid, so the refusal comes from translating the rule; its message therefore
  // starts with TDB.FKRuleToSQL and not with TDB.CreateFK.
  QTest::newRow("CreateFK, no rule") << F([](TDB& d) { d.CreateFK("ITEM", "ITEM", "ITEM_ID", "ITEM_ID", fkNone); })
                                     << "TDB.FKRuleToSQL: Правило удаления не указано.";
  // This name goes into the where clause of the trigger's delete, where extra words would change
  // which child rows are removed.
  QTest::newRow("CreateFKTrigger, FK field")
      << F([](TDB& d) { d.CreateFKTrigger("ITEM", "ITEM", "ITEM_ID", "X = 1 or 1"); })
      << "TDB.CreateFKTrigger" + badName.arg("X = 1 or 1");
  // Quoted identifiers are refused as well, since a double quote is not among the permitted
  // characters.
  QTest::newRow("DropFKTrigger, child") << F([](TDB& d) { d.DropFKTrigger("ITEM", "\"ITEM\""); })
                                        << "TDB.DropFKTrigger" + badName.arg("\"ITEM\"");
}

// Passing takes three things: an ExceptionPos with the exact message, an untouched marker, and no
// trace of REFUSED in the system tables.
void TestSchemaDDL::refusedBeforeAnyStatement() {
  QFETCH(TCall, call);
  QFETCH(QString, message);
  FDB->StartTransaction();
  MarkStatement();
  try {
    call(*FDB);
    // Reached only if the call returned normally; QFAIL leaves the test with the transaction open,
    // and cleanup ends it.
    QFAIL("not refused");
  } catch (const EIBError& e) {
    // An engine error means that a statement was executed. It is caught separately so that the
    // failure says so instead of showing up as a message mismatch.
    QFAIL(qPrintable("the database was reached: " + e.Message()));
  } catch (const ExceptionPos& e) {
    QCOMPARE(e.Message(), message);
  }
  QCOMPARE(FDB->IBSQLCStatement()->Text(), QString::fromLatin1(Marker));
  FDB->CommitTransaction();
  // The rows use REFUSED either as a new table or as a new field of ITEM, so one query covers
  // both.
  QVERIFY(Rows("select 1 from RDB$RELATION_FIELDS where RDB$FIELD_NAME = 'REFUSED' "
               "or RDB$RELATION_NAME = 'REFUSED'")
              .isEmpty());
}

void TestSchemaDDL::dropField() {
  // The column is committed first, so the drop in the second transaction works on a column that
  // already exists in the database.
  InTransaction([&] { FDB->CreateField("ITEM", "GONE", false, false, ftInt, 0, "", "", "", ""); });
  InTransaction([&] {
    FDB->DropField("ITEM", "GONE");
    QCOMPARE(FDB->IBSQLCStatement()->Text(), QStringLiteral("alter table ITEM drop GONE"));
  });
  QVERIFY(Rows("select 1 from RDB$RELATION_FIELDS where RDB$FIELD_NAME = 'GONE'").isEmpty());
}

void TestSchemaDDL::sumFieldTriggers() {
  // DOC holds the sum DOC_SUM of the amounts DOCROW_AMT of its rows DOCROW,
  // which point to it through DOCROW_DOC. The sum has no default, so it
  // starts empty, and amounts may be empty.
  InTransaction([&] {
    // Order matters: DOCROW and its two columns must exist before DOC_SUM is added, because the
    // triggers created with that field are attached to DOCROW and name its columns.
    FDB->CreateTable("DOC", "DOC_ID");
    FDB->CreateTable("DOCROW", "DOCROW_ID");
    FDB->CreateField("DOCROW", "DOCROW_DOC", false, false, ftFK, 0, "", "", "", "");
    FDB->CreateField("DOCROW", "DOCROW_AMT", false, false, ftNum182, 0, "", "", "", "");
    // The last four arguments are the child table, the summed field, the parent key and the
    // child's reference field. Filled in, they make CreateField add the triggers after the column;
    // the other calls pass empty strings and get a plain column.
    FDB->CreateField("DOC", "DOC_SUM", false, false, ftNum182, 0, "DOCROW", "DOCROW_AMT", "DOC_ID", "DOCROW_DOC");
    // With an unchanged parent the difference is applied once; otherwise the old amount leaves the
    // old parent and the new one joins the new parent. A null reference makes the equality
    // unknown, so such rows take the else branch, where the update for the null side matches no
    // document. The empty begin/end block belongs to the inner if; without it the following else
    // would bind there instead of to the parent comparison.
    QCOMPARE(FDB->IBSQLCStatement()->Lines(),
             (QStringList{"CREATE trigger DOC_SUM_AU for DOCROW",
                          "active after update position 0",
                          "AS",
                          "begin",
                          "  if (NEW.DOCROW_DOC = OLD.DOCROW_DOC) then",
                          "    if (NEW.DOCROW_AMT is distinct from OLD.DOCROW_AMT) then",
                          "      update DOC T",
                          "      set T.DOC_SUM = coalesce(T.DOC_SUM, 0) + coalesce(NEW.DOCROW_AMT, 0) - "
                          "coalesce(OLD.DOCROW_AMT, 0)",
                          "      where T.DOC_ID = NEW.DOCROW_DOC;",
                          "    else",
                          "    begin",
                          "    end",
                          "  else",
                          "    begin",
                          "      if (OLD.DOCROW_AMT <> 0) then",
                          "        update DOC T",
                          "        set T.DOC_SUM = coalesce(T.DOC_SUM, 0) - coalesce(OLD.DOCROW_AMT, 0)",
                          "        where T.DOC_ID = OLD.DOCROW_DOC;",
                          "      if (NEW.DOCROW_AMT <> 0) then",
                          "        update DOC T",
                          "        set T.DOC_SUM = coalesce(T.DOC_SUM, 0) + coalesce(NEW.DOCROW_AMT, 0)",
                          "        where T.DOC_ID = NEW.DOCROW_DOC;",
                          "    end",
                          "end"}));
  });
  // The three triggers belong to the child table; after insert (2), after
  // update (4) and after delete (6), all at position 0.
  QCOMPARE(Rows("select RDB$TRIGGER_NAME, RDB$RELATION_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE "
                "from RDB$TRIGGERS where RDB$TRIGGER_NAME starting with 'DOC_SUM' order by RDB$TRIGGER_NAME"),
           (QStringList{"DOC_SUM_AD|DOCROW|6|0", "DOC_SUM_AI|DOCROW|2|0", "DOC_SUM_AU|DOCROW|4|0"}));
  // A null or zero amount fails the <> 0 test, so it causes no update and an empty sum stays null
  // instead of turning into 0.
  QCOMPARE(Rows("select RDB$TRIGGER_SOURCE from RDB$TRIGGERS where RDB$TRIGGER_NAME = 'DOC_SUM_AI'"),
           QStringList{"AS\nbegin\n"
                       "  if (NEW.DOCROW_AMT <> 0) then\n"
                       "    update DOC T\n"
                       "    set T.DOC_SUM = coalesce(T.DOC_SUM, 0) + coalesce(NEW.DOCROW_AMT, 0)\n"
                       "    where T.DOC_ID = NEW.DOCROW_DOC;\n"
                       "end"});
  // Mirrors the insert trigger with OLD values and a minus sign, because a deleted row has no NEW
  // values.
  QCOMPARE(Rows("select RDB$TRIGGER_SOURCE from RDB$TRIGGERS where RDB$TRIGGER_NAME = 'DOC_SUM_AD'"),
           QStringList{"AS\nbegin\n"
                       "  if (OLD.DOCROW_AMT <> 0) then\n"
                       "    update DOC T\n"
                       "    set T.DOC_SUM = coalesce(T.DOC_SUM, 0) - coalesce(OLD.DOCROW_AMT, 0)\n"
                       "    where T.DOC_ID = OLD.DOCROW_DOC;\n"
                       "end"});

  // Each step is committed on its own; then the sums of documents 1 and 2.
  struct Step {
    const char* sql;
    // Expected "id:sum" pairs in id order, separated by blanks, with an empty sum written as null.
    // The sum is numeric(18,2), so it prints with two decimals.
    const char* sums;
  };
  // The steps build on each other, so inserting or reordering one shifts the expectations after
  // it. For example, changing row 10 from 100 to 40 turns 105.00 into 105 + 40 - 100 = 45.00, and
  // moving row 12 back to document 1 with 7 takes 5 from document 2 and adds 7 to document 1. The
  // inserts without a column list rely on DOCROW's columns being created in the order id,
  // document, amount.
  const Step steps[] = {
      {"insert into DOC (DOC_ID) values (1)", "1:null"},
      {"insert into DOC (DOC_ID) values (2)", "1:null 2:null"},
      {"insert into DOCROW values (10, 1, null)", "1:null 2:null"},
      {"update DOCROW set DOCROW_AMT = 100 where DOCROW_ID = 10", "1:100.00 2:null"},  // from empty, on an empty sum
      {"insert into DOCROW values (11, 1, 0)", "1:100.00 2:null"},
      {"insert into DOCROW values (12, 1, 5)", "1:105.00 2:null"},
      {"update DOCROW set DOCROW_AMT = 40 where DOCROW_ID = 10", "1:45.00 2:null"},
      {"update DOCROW set DOCROW_AMT = null where DOCROW_ID = 10", "1:5.00 2:null"},  // cleared
      {"update DOCROW set DOCROW_DOC = 2 where DOCROW_ID = 12", "1:0.00 2:5.00"},          // moved to an empty sum
      {"update DOCROW set DOCROW_DOC = 2 where DOCROW_ID = 11", "1:0.00 2:5.00"},          // a zero moves nothing
      {"update DOCROW set DOCROW_DOC = 1, DOCROW_AMT = 7 where DOCROW_ID = 12", "1:7.00 2:0.00"},
      {"insert into DOCROW values (13, null, 3)", "1:7.00 2:0.00"},
      {"update DOCROW set DOCROW_DOC = 1 where DOCROW_ID = 13", "1:10.00 2:0.00"},         // from no parent
      {"update DOCROW set DOCROW_DOC = null where DOCROW_ID = 12", "1:3.00 2:0.00"},       // to no parent
      {"delete from DOCROW where DOCROW_ID = 13", "1:0.00 2:0.00"},
      {"update DOCROW set DOCROW_DOC = 1, DOCROW_AMT = 9 where DOCROW_ID = 12", "1:9.00 2:0.00"},
      {"delete from DOCROW where DOCROW_ID = 10", "1:9.00 2:0.00"},                         // an empty amount
      {"delete from DOCROW where DOCROW_ID = 12", "1:0.00 2:0.00"},
  };
  for (const Step& st : steps) {
    FDb->Exec({QString::fromUtf8(st.sql)});
    const QString sums =
        Rows("select DOC_ID || ':' || coalesce(cast(DOC_SUM as varchar(20)), 'null') from DOC order by DOC_ID")
            .join(' ');
    // Stops at the first mismatch, naming the statement and the sums it produced; later steps
    // would start from wrong sums anyway.
    QVERIFY2(sums == QString::fromUtf8(st.sums), qPrintable(QStringLiteral("%1 -> %2").arg(st.sql, sums)));
  }
}

// sql is the phrase expected in the statement, deleteRule the form in which Firebird records it.
// Each row has its own child table, since the tables and constraints stay after the row is done.
void TestSchemaDDL::createFK_data() {
  QTest::addColumn<QString>("child");
  QTest::addColumn<TFKRule>("rule");
  QTest::addColumn<QString>("sql");
  QTest::addColumn<QString>("deleteRule");
  QTest::newRow("cascade") << "ORDERS" << fkCascade << "cascade" << "CASCADE";
  QTest::newRow("no action") << "ORDERS2" << fkNoAction << "no action" << "NO ACTION";
  QTest::newRow("set null") << "ORDERS3" << fkSetNull << "set null" << "SET NULL";
}

void TestSchemaDDL::createFK() {
  QFETCH(QString, child);
  QFETCH(TFKRule, rule);
  QFETCH(QString, sql);
  QFETCH(QString, deleteRule);
  InTransaction([&] {
    // CLIENT is shared by the rows: whichever runs first creates it, so a single row can also be
    // run alone.
    if (Rows("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'CLIENT'").isEmpty())
      FDB->CreateTable("CLIENT", "CLIENT_ID");
    FDB->CreateTable(child, child + "_ID");
    FDB->CreateField(child, "CLIENT_ID", false, false, ftFK, 0, "", "", "", "");
  });
  // The tables and the reference column are committed before the constraint is added in a
  // transaction of its own.
  InTransaction([&] {
    FDB->CreateFK(child, "CLIENT", "CLIENT_ID", "CLIENT_ID", rule);
    // One line, its three parts separated by carriage returns.
    QCOMPARE(FDB->IBSQLCStatement()->Lines(),
             QStringList{QStringLiteral("alter table %1 add constraint FK_%1_CLIENT_ID\r"
                                        "foreign key (CLIENT_ID) references CLIENT(CLIENT_ID)\r"
                                        "on delete %2 on update CASCADE")
                             .arg(child, sql)});
  });
  // Joining RDB$REF_CONSTRAINTS leaves out the child's primary key, which has no entry there, so
  // exactly one row is expected. The update rule is CASCADE whatever the delete rule.
  QCOMPARE(Rows(QStringLiteral("select c.RDB$CONSTRAINT_NAME, c.RDB$CONSTRAINT_TYPE, r.RDB$DELETE_RULE, "
                               "r.RDB$UPDATE_RULE from RDB$RELATION_CONSTRAINTS c "
                               "join RDB$REF_CONSTRAINTS r on r.RDB$CONSTRAINT_NAME = c.RDB$CONSTRAINT_NAME "
                               "where c.RDB$RELATION_NAME = '%1'")
                    .arg(child)),
           QStringList{QStringLiteral("FK_%1_CLIENT_ID|FOREIGN KEY|%2|CASCADE").arg(child, deleteRule)});
}

void TestSchemaDDL::deleteTrigger() {
  // PARENT's rows are referred to by KID through KID_PARENT with no action
  // on delete: only the delete trigger lets a parent with children go.
  InTransaction([&] {
    FDB->CreateTable("PARENT", "PARENT_ID");
    FDB->CreateTable("KID", "KID_ID");
    FDB->CreateField("KID", "KID_PARENT", false, false, ftFK, 0, "", "", "", "");
  });
  InTransaction([&] { FDB->CreateFK("KID", "PARENT", "KID_PARENT", "PARENT_ID", fkNoAction); });
  // Parent 1 has children 1 and 2, parent 2 has child 3; the second family shows later that the
  // trigger removes only the children of the deleted parent.
  FDb->Exec({"insert into PARENT values (1)", "insert into PARENT values (2)", "insert into KID values (1, 1)",
             "insert into KID values (2, 1)", "insert into KID values (3, 2)"});
  // Establishes that the constraint alone blocks the delete, so that the success of the same
  // statement further down can be credited to the trigger.
  QVERIFY_THROWS_EXCEPTION(EIBError, FDb->Exec({"delete from PARENT where PARENT_ID = 1"}));

  InTransaction([&] {
    // The parent comes first here, whereas CreateFK takes the child first. The trigger has to fire
    // before the delete, so that the children are gone when the constraint is enforced.
    FDB->CreateFKTrigger("PARENT", "KID", "PARENT_ID", "KID_PARENT");
    QCOMPARE(FDB->IBSQLCStatement()->Lines(),
             (QStringList{"create trigger FK_PARENT_KID_BD0 for PARENT", "active before delete position 0", "as",
                          "begin", "  delete", "  from KID", "  where KID_PARENT = OLD.PARENT_ID;", "end"}));
  });
  // Type 5 is before delete, in contrast to 6, after delete, for the sum triggers.
  QCOMPARE(Rows("select RDB$RELATION_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE from RDB$TRIGGERS "
                "where RDB$TRIGGER_NAME = 'FK_PARENT_KID_BD0'"),
           QStringList{"PARENT|5|0"});
  FDb->Exec({"delete from PARENT where PARENT_ID = 1"});
  QCOMPARE(Rows("select KID_ID, KID_PARENT from KID order by KID_ID"), QStringList{"3|2"});

  InTransaction([&] {
    // Parent and child are enough to drop it, because the trigger name is built from those two:
    // FK_PARENT_KID_BD0.
    FDB->DropFKTrigger("PARENT", "KID");
    QCOMPARE(FDB->IBSQLCStatement()->Text(), QStringLiteral("drop trigger FK_PARENT_KID_BD0"));
  });
  QVERIFY(Rows("select 1 from RDB$TRIGGERS where RDB$TRIGGER_NAME = 'FK_PARENT_KID_BD0'").isEmpty());
  // Child 3 still refers to parent 2, so the refusal returns: dropping the trigger left the
  // foreign key in force.
  QVERIFY_THROWS_EXCEPTION(EIBError, FDb->Exec({"delete from PARENT where PARENT_ID = 2"}));
}

// Runs the tests with a QCoreApplication, without any GUI. The .moc include below is needed
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSchemaDDL)
#include "tst_schemaddl.moc"
