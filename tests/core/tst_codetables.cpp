/*
 * Checks how rows of the code tables turn into enumerators and back, and how values turn into text
 * and back by field type. CodeTableDDL builds a small database, and initTestCase opens the one
 * connection that most tests share. Two tests keep apart from it: noneMembers works without a
 * connection, and unknownSIdStopsLoad needs a table with a bad row. The tests rely on the ids and
 * captions inserted by CodeTableDDL.
 */
#include <QLocale>
#include <QTest>

#include "tdb.h"
#include "testdb.h"

// The code tables and the conversion of values by field type.
class TestCodeTables : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  // Runs before each test. The expected texts have a decimal comma, which must not depend on the
  // locale of the machine.
  void init() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
  void noneMembers();
  void codesRoundTrip();
  void unknownCodes();
  void unknownSIdStopsLoad();
  void unknownFilterSIdIgnored();
  void fkRuleSQL();
  void varToStr_data();
  void varToStr();
  void strToVar_data();
  void strToVar();
  void unsupportedTypes();

 private:
  // Declared before the connection, so the connection is destroyed first and the database it came
  // from after it.
  std::unique_ptr<TTestDb> FDb;
  std::unique_ptr<TDB> FDB;
};

// With AUnknownFldType the field types get one extra row whose SID the program does not know.
static QStringList CodeTableDDL(bool AUnknownFldType) {
  QStringList s;
  s << "create table FLDTYPE (FLDTYPE_ID integer not null primary key, FLDTYPE_SID varchar(20), FLDTYPE_CAPT varchar(50))"
    << "create table FKRULE (FKRULE_ID integer not null primary key, FKRULE_SID varchar(20), FKRULE_SQL varchar(50))"
    << "create table FRMLFUNC (FRMLFUNC_ID integer not null primary key, FRMLFUNC_SID varchar(20), FRMLFUNC_CAPT varchar(50))"
    << "create table FLTRTRTP (FLTRTRTP_ID integer not null primary key, FLTRTRTP_SID varchar(20))"
    << "create table CTRLTRTP (CTRLTRTP_ID integer not null primary key, CTRLTRTP_SID varchar(20), CTRLTRTP_CAPT varchar(50))";
  // The two arrays run in parallel and the id is 10 plus the position: PK is 10, Integ 13, Num183
  // 16 and Date 18. The tests below use these numbers.
  const char* fld[] = {"PK", "String", "FK", "Integ", "Boolean", "Num182", "Num183", "Num184", "Date"};
  const char* capt[] = {"Ключ", "Строка", "Ссылка", "Целое", "Логическое", "Число 2", "Число 3", "Число 4", "Дата"};
  // The bound must equal the length of both arrays.
  for (int i = 0; i < 9; ++i)
    s << QStringLiteral("insert into FLDTYPE values (%1, '%2', '%3')").arg(10 + i).arg(fld[i], capt[i]);
  if (AUnknownFldType) s << "insert into FLDTYPE values (99, 'Blob', 'Большой')";
  // Two gaps matter later: there is no rule for setting null, which fkRuleSQL relies on, and the
  // filter type Regexp is unknown to the program, which unknownFilterSIdIgnored relies on.
  s << "insert into FKRULE values (1, 'NoAction', 'no action')" << "insert into FKRULE values (2, 'Cascade', 'cascade')"
    << "insert into FLTRTRTP values (5, 'Equal')" << "insert into FLTRTRTP values (6, 'Regexp')"
    << "insert into FRMLFUNC values (3, 'Mul', 'Умножение')" << "insert into CTRLTRTP values (4, 'EditStr', 'Строка')";
  return s;
}

void TestCodeTables::initTestCase() {
  FDb = std::make_unique<TTestDb>(CodeTableDDL(false));
  FDB = FDb->MakeDB();
  FDB->Connect();
}

void TestCodeTables::noneMembers() {
  // Created but not connected: the None members never touch the database.
  TDB db;
  // A null code and the None member stand for each other in both directions.
  QCOMPARE(db.CodeToFldType(Variant()), ftNone);
  QVERIFY(db.FldTypeToCode(ftNone).IsNull());
  QCOMPARE(db.FldTypeToCapt(ftNone), QStringLiteral("не указано"));
  QCOMPARE(db.CodeToCtrlTreeType(Variant()), ctNone);
  QCOMPARE(db.FormulaFuncToCapt(ffNone), QStringLiteral("не указано"));
  QVERIFY(db.FKRuleToCode(fkNone).IsNull());
  // Null gives an empty text even for Boolean, a type whose real values are refused in
  // unsupportedTypes. Null is thus settled before the type is looked at.
  QCOMPARE(db.VarToStrByFldType(Variant(), ftBoolean), QString());
  QVERIFY(db.StrToVarByFldType(QString(), ftDate).IsNull());
}

void TestCodeTables::codesRoundTrip() {
  QCOMPARE(FDB->CodeToFldType(Variant(13)), ftInt);
  // The code may arrive as a Currency as well as an integer; the lookup goes by value.
  QCOMPARE(FDB->CodeToFldType(Variant(Currency::FromInt(18))), ftDate);
  QCOMPARE(FDB->FldTypeToCode(ftNum183), Variant(16));
  QCOMPARE(FDB->FldTypeToCapt(ftDate), QStringLiteral("Дата"));
  QCOMPARE(FDB->CodeToFKRule(Variant(2)), fkCascade);
  QCOMPARE(FDB->CodeToFormulaFunc(Variant(3)), ffMul);
  QCOMPARE(FDB->FormulaFuncToCapt(ffMul), QStringLiteral("Умножение"));
  QCOMPARE(FDB->CodeToFilterTreeType(Variant(5)), fttEqual);
  // FLTRTRTP has no caption column, so the caption is empty even for a type that was matched.
  QCOMPARE(FDB->FilterTreeTypeToCapt(fttEqual), QString());
  QCOMPARE(FDB->CtrlTreeTypeToCode(ctEditStr), Variant(4));
  QCOMPARE(FDB->CtrlTreeTypeToCapt(ctEditStr), QStringLiteral("Строка"));
  // An entry no row matched keeps code 0 and an empty caption.
  QCOMPARE(FDB->FldTypeToCode(ftFormula), Variant(0));
  QCOMPARE(FDB->FldTypeToCapt(ftObjTempl), QString());
}

// The message must name the method, the kind of entry and the code that was asked for. The last
// case is different: the None rule has no SQL and is refused without any code.
void TestCodeTables::unknownCodes() {
  struct Case {
    std::function<void()> call;
    QString message;
  };
  const QList<Case> cases{
      {[&] { FDB->CodeToFldType(Variant(77)); }, "TDB.CodeToFldType: Тип поля с кодом \"77\" не найден."},
      {[&] { FDB->CodeToFKRule(Variant(77)); }, "TDB.CodeToFKRule: Правило связи с кодом \"77\" не найдено."},
      {[&] { FDB->CodeToFormulaFunc(Variant(77)); }, "TDB.CodeToFormulaFunc: Функция формулы с кодом \"77\" не найдена."},
      {[&] { FDB->CodeToFilterTreeType(Variant(77)); }, "TDB.CodeToFilterTreeType: Тип узла фильтра с кодом \"77\" не найден."},
      {[&] { FDB->CodeToCtrlTreeType(Variant(77)); }, "TDB.CodeToCtrlTreeType: Тип контрола с кодом \"77\" не найден."},
      {[&] { FDB->FKRuleToSQL(fkNone); }, "TDB.FKRuleToSQL: Правило удаления не указано."},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      // Reached only when the call returned normally. QFAIL leaves the function by return and not
      // by exception, so the handler below does not swallow it.
      QFAIL(qPrintable(c.message));
    } catch (const ExceptionPos& e) {
      QCOMPARE(e.Message(), c.message);
    }
  }
}

// One unknown SID makes the whole table unusable: even code 10, which is valid, is refused. The
// second attempt shows that a failed load is not remembered as done.
void TestCodeTables::unknownSIdStopsLoad() {
  TTestDb bad(CodeTableDDL(true));
  auto db = bad.MakeDB();
  db->Connect();
  for (int attempt = 0; attempt < 2; ++attempt) {  // the table is read again each time
    try {
      db->CodeToFldType(Variant(10));
      QFAIL("unknown SId accepted");
    } catch (const ExceptionPos& e) {
      QCOMPARE(e.Message(), QStringLiteral("Тип поля с именем \"Blob\" не известен системе."));
    }
  }
  // With the bad row gone the same connection loads the table, without having to be opened again.
  bad.Exec({QStringLiteral("delete from FLDTYPE where FLDTYPE_SID = 'Blob'")});
  QCOMPARE(db->CodeToFldType(Variant(10)), ftPK);
}

void TestCodeTables::unknownFilterSIdIgnored() {
  // Filter types are more lenient than field types: the unknown row is passed over, code 5 still
  // works and only code 6 itself is refused.
  QCOMPARE(FDB->CodeToFilterTreeType(Variant(5)), fttEqual);
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, FDB->CodeToFilterTreeType(Variant(6)));
}

void TestCodeTables::fkRuleSQL() {
  QCOMPARE(FDB->FKRuleToSQL(fkCascade), QStringLiteral("cascade"));
  // A rule without a row gives an empty text, while the None rule throws, as unknownCodes checks.
  QCOMPARE(FDB->FKRuleToSQL(fkSetNull), QString());
}

// The type sets the greatest number of decimals, and no zeros are added to reach it: 3 stays "3"
// and 12.5 becomes "12,5".
void TestCodeTables::varToStr_data() {
  QTest::addColumn<Variant>("value");
  QTest::addColumn<int>("type");
  QTest::addColumn<QString>("text");
  QTest::newRow("12.5 num182") << Variant(12.5) << int(ftNum182) << "12,5";
  QTest::newRow("3 num184") << Variant(3) << int(ftNum184) << "3";
  QTest::newRow("1.23456 num183") << Variant(1.23456) << int(ftNum183) << "1,235";
  // Two decimals of -0.125 lie exactly halfway, and the half goes away from zero.
  QTest::newRow("negative half away") << Variant(-0.125) << int(ftNum182) << "-0,13";
  // 10050 units are exactly 1.005 and give 1,01. As a double the same number lies slightly below
  // the half and would give 1,00.
  QTest::newRow("currency exact") << Variant(Currency::FromUnits(10050)) << int(ftNum182) << "1,01";
  QTest::newRow("string") << Variant("Текст") << int(ftString) << "Текст";
  QTest::newRow("int") << Variant(-42) << int(ftInt) << "-42";
  QTest::newRow("null date") << Variant() << int(ftDate) << "";
}

void TestCodeTables::varToStr() {
  QFETCH(Variant, value);
  // The enumerator travels through the table as an int and is cast back for the call.
  QFETCH(int, type);
  QFETCH(QString, text);
  QCOMPARE(FDB->VarToStrByFldType(value, TFldType(type)), text);
}

void TestCodeTables::strToVar_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("type");
  QTest::addColumn<Variant>("value");
  // A text of blanks alone is null even for a string field, but a string with other characters
  // keeps its outer blanks, as the next row shows.
  QTest::newRow("blanks string") << "   " << int(ftString) << Variant();
  QTest::newRow("string keeps blanks") << " a " << int(ftString) << Variant(" a ");
  QTest::newRow("empty date") << "" << int(ftDate) << Variant();
  QTest::newRow("control chars") << "\t\r\n" << int(ftInt) << Variant();
  QTest::newRow("int") << " 17 " << int(ftInt) << Variant(17);
  QTest::newRow("num182") << "2,34" << int(ftNum182) << Variant(Currency::FromUnits(23400));
  // Digits beyond the second are accepted here because they are zeros and nothing is lost;
  // unsupportedTypes has the cases with other digits.
  QTest::newRow("num182 zeros beyond") << "2,3400" << int(ftNum182) << Variant(Currency::FromUnits(23400));
  // A decimal point is accepted beside the comma. -1.005 is -10050 units.
  QTest::newRow("num183 point") << "-1.005" << int(ftNum183) << Variant(Currency::FromUnits(-10050));
  QTest::newRow("num184") << "0,1234" << int(ftNum184) << Variant(Currency::FromUnits(1234));
  // Grouped thousands are accepted for decimals: 1234.5 is 12345000 units. The integer type
  // refuses them.
  QTest::newRow("num182 groups") << "1 234,5" << int(ftNum182) << Variant(Currency::FromUnits(12345000));
}

void TestCodeTables::strToVar() {
  QFETCH(QString, text);
  QFETCH(int, type);
  QFETCH(Variant, value);
  const Variant v = FDB->StrToVarByFldType(text, TFldType(type));
  QVERIFY2(v == value, qPrintable(v.AsString()));
  // The type must match too: an integer field gives an integer Variant, the decimal fields give a
  // Currency.
  QCOMPARE(v.VType(), value.VType());
}

// Non-null dates and Booleans are not converted here, and the message names the type by its
// caption from the code table.
void TestCodeTables::unsupportedTypes() {
  try {
    FDB->StrToVarByFldType(QStringLiteral("1"), ftDate);
    QFAIL("date converted");
  } catch (const ExceptionPos& e) {
    QCOMPARE(e.Message(), QStringLiteral("TDB.StrToVarByFldType: Для типа поля \"Дата\" преобразование невозможно."));
  }
  try {
    FDB->VarToStrByFldType(Variant(true), ftBoolean);
    QFAIL("Boolean converted");
  } catch (const ExceptionPos& e) {
    QCOMPARE(e.Message(),
             QStringLiteral("TDB.VarToStrByFldType: Для типа поля \"Логическое\" преобразование невозможно."));
  }
  // The last value is well formed but does not fit a 32-bit integer, so it has to be refused and
  // not cut down.
  for (const QString& bad : {QStringLiteral("abc"), QStringLiteral("1 000"), QStringLiteral("1,2,3"),
                             QStringLiteral("99999999999")}) {
    QVERIFY_THROWS_EXCEPTION(ExceptionPos, FDB->StrToVarByFldType(bad, ftInt));
  }
  // Exponents are not accepted, although "1e5" would be a valid number elsewhere.
  for (const QString& bad : {QStringLiteral("abc"), QStringLiteral("1e5"), QStringLiteral("1,2,3")})
    QVERIFY_THROWS_EXCEPTION(ExceptionPos, FDB->StrToVarByFldType(bad, ftNum182));
  // More places than the field holds are refused, never rounded.
  const std::pair<const char*, TFldType> many[] = {
      {"2,345", ftNum182}, {"1,00495", ftNum182}, {"1,0005", ftNum183}, {"0,12345", ftNum184}};
  // "2,345" has three places where two are allowed, and "1,00495" has five. The limit in the
  // message follows the type: 2, 3 or 4.
  for (const auto& [text, type] : many) {
    try {
      FDB->StrToVarByFldType(QString::fromUtf8(text), type);
      QFAIL(text);
    } catch (const ExceptionPos& e) {
      QCOMPARE(e.Message(),
               QStringLiteral("Не более %1 знаков после запятой").arg(type == ftNum182 ? 2 : type == ftNum183 ? 3 : 4));
    }
  }
}

QTEST_GUILESS_MAIN(TestCodeTables)
#include "tst_codetables.moc"
