/*
 * Drives TAtr records against a real database and checks both the items in memory and the rows
 * read back through Scalar. A record first takes its object with WriteObj, then becomes a new one
 * through SetDefaultValues or a stored one through WriteRecId, and after that its items are
 * assigned and Post writes it inside a transaction the test opens. The statements sent are judged
 * by the debug messages the fixture collects. Fixed-point values are compared in Units,
 * ten-thousandths of one, so 375000 stands for 37.5.
 */
#include <QTest>

#include "editfixture.h"
#include "tatr.h"
#include "tatritem.h"
#include "tformula.h"
#include "tsql.h"

// Record attributes and attribute items on a copy of the demo database.
class TestAtr : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup() { FFix.reset(); }
  void newDetailUnderMaster();
  void parentReferenceTakenOver();
  void defaultsOfNewDeal();
  void postInsertListsForInsertItems();
  void postUpdateOnlyChanged();
  void updateOfVanishedRecordFails();
  void notNullChecks();
  void stringsTooLongRefusedAndEmptyNull();
  void rounding_data();
  void rounding();
  void productAgainstEngine_data();
  void productAgainstEngine();
  void booleanRules();
  void initValueVersusAssignment();
  void masterSumsFollowDetails();
  void nullOperandGivesNull();
  void wholeNumbersAndEngineDates_data();
  void wholeNumbersAndEngineDates();

 private:
  std::unique_ptr<TEditFixture> FFix;
  TObjLink* Link(const QString& ASId) const;
};

// A deal of 15 March 2026 in roubles and a product priced in a currency of
// the test whose rate is 2.5 from 1 March and 3 from 16 March.
void TestAtr::init() {
  // The tests below refer to these rows by id. The deal's date lies between the two rates, so
  // product 9001 must cost 10 × 2.5 = 25 in it; picking the rate of 16 March would give 30 and
  // show at once.
  FFix = std::make_unique<TEditFixture>(QStringList{
      QStringLiteral("insert into CURR (CURR_ID, CURR_CAPT, CURR_CODE, CURR_BASE) values (50, 'Тестовая', 'TST', 0)"),
      QStringLiteral("insert into CURRATE (CURRATE_ID, CURR_ID, CURRATE_DATE, CURRATE_VALUE) values (9001, 50, '2026-03-01', 2.5)"),
      QStringLiteral("insert into CURRATE (CURRATE_ID, CURR_ID, CURRATE_DATE, CURRATE_VALUE) values (9002, 50, '2026-03-16', 3)"),
      QStringLiteral("insert into PROD (PROD_ID, PROD_CAPT, PROD_PRICE, CURR_ID, PRODGRP_ID) values (9001, 'Тестовый', 10, 50, 1)"),
      QStringLiteral("insert into DEAL (DEAL_ID, DEAL_NUM, DEAL_DATE, CLIENT_ID, CURR_ID, USR_ID) "
                     "values (9001, 'T-1', '2026-03-15', 2, 1, 1)")});
}

// Returns the first link with this id found in the child list of some object, or null. A null link
// passed to SetDefaultValues means a record without a master, so a mistyped id would quietly test
// something else.
TObjLink* TestAtr::Link(const QString& ASId) const {
  for (TObj* o : *DB->ObjList)
    if (TObjLink* l = o->ChildList.GetBySId(ASId)) return l;
  return nullptr;
}

void TestAtr::newDetailUnderMaster() {
  TAtr atr;
  atr.WriteObj(FFix->Obj(QStringLiteral("DEALPROD")));
  atr.SetDefaultValues(Link(QStringLiteral("DealProd")), Variant(9001));
  QCOMPARE(atr.GetByField(QStringLiteral("DEAL_ID"))->Value(), Variant(9001));
  QVERIFY(atr.New);
  // Taking over the master's key is not an edit: the record stays unmodified, yet the key item is
  // marked for the insert, or the new row would lose its deal.
  QVERIFY(!atr.Modified());
  QVERIFY(atr.GetByField(QStringLiteral("DEAL_ID"))->ForInsert);
  QVERIFY(atr.GetByField(QStringLiteral("DEALPROD_PRICE"))->Value().IsNull());

  // Choosing the product prices it by the rate valid on the deal's date.
  atr.GetByField(QStringLiteral("PROD_ID"))->SetValue(Variant(9001));
  QCOMPARE(atr.GetByField(QStringLiteral("DEALPROD_PRICE"))->Value().AsCurrency(), Currency::FromInt(25));
  QCOMPARE(atr.GetByField(QStringLiteral("DEALPROD_PAY"))->Value().AsCurrency(), Currency());  // quantity 0 by default
  // The quantity recomputes the sum through the chain of dependents.
  atr.GetByField(QStringLiteral("DEALPROD_SHIP"))->SetValue(Variant(3));
  QCOMPARE(atr.GetByField(QStringLiteral("DEALPROD_PAY"))->Value().AsCurrency(), Currency::FromInt(75));
  // 15000 units are a quantity of 1.5, so the sum is 25 × 1.5 = 37.5, or 375000 units. The type is
  // checked as well, because a floating-point result could compare equal here and still round
  // differently elsewhere.
  atr.GetByField(QStringLiteral("DEALPROD_SHIP"))->SetValue(Variant(Currency::FromUnits(15000)));
  QCOMPARE(int(atr.GetByField(QStringLiteral("DEALPROD_PAY"))->Value().VType()), int(Variant::Type::Currency));
  QCOMPARE(atr.GetByField(QStringLiteral("DEALPROD_PAY"))->Value().AsCurrency(), Currency::FromUnits(375000));
  // One rate statement per currency and date, however often it is asked.
  QCOMPARE(FFix->CountDebug(QStringLiteral("Запрошен курс для валюты с кодом \"50\"")), 1);

  DB->StartTransaction();
  atr.Post();
  DB->CommitTransaction();
  const Variant id = atr.RecId();
  QVERIFY(!id.IsNull());
  // Reads the stored sum back by the key the record holds after Post, so the row must carry the
  // same 37.5 as the item.
  QCOMPARE(FFix->Scalar(QStringLiteral("select DEALPROD_PAY from DEALPROD where DEALPROD_ID = %1").arg(id.AsInteger()))
               .AsCurrency().Units,
           qint64(375000));
}

void TestAtr::parentReferenceTakenOver() {
  TAtr atr;
  atr.WriteObj(FFix->Obj(QStringLiteral("DEALPAYM")));
  // The item is looked up before the defaults are set and read afterwards, so SetDefaultValues has
  // to work on the existing items; replacing them would leave this pointer dangling.
  TAtrItem* client = atr.GetByField(QStringLiteral("CLIENT_ID"));
  atr.SetDefaultValues(Link(QStringLiteral("DealPaym")), Variant(9001));
  QCOMPARE(client->Value(), Variant(2));  // the deal's client
  QVERIFY(client->ForInsert);

  // Without a master the field keeps no formula.
  TAtr plain;
  plain.WriteObj(FFix->Obj(QStringLiteral("DEALPAYM")));
  plain.SetDefaultValues(nullptr, Variant());
  // It is the item's own formula that must have no root; the TFormula object itself is still there
  // and is dereferenced without a check.
  QVERIFY(!plain.GetByField(QStringLiteral("CLIENT_ID"))->Formula->FormulaTreeRoot);
  QVERIFY(plain.GetByField(QStringLiteral("CLIENT_ID"))->Value().IsNull());
}

void TestAtr::defaultsOfNewDeal() {
  TAtr atr;
  atr.WriteObj(FFix->Obj(QStringLiteral("DEAL")));
  atr.SetDefaultValues(nullptr, Variant());
  // The date and the user come from outside the record, while the number has no default and stays
  // null. That null is what notNullChecks relies on to have its insert refused.
  QCOMPARE(atr.GetByField(QStringLiteral("DEAL_DATE"))->Value(), Variant(QDate::currentDate()));
  QCOMPARE(atr.GetByField(QStringLiteral("USR_ID"))->Value(), Variant(DB->CurrentUserId));
  QVERIFY(atr.GetByField(QStringLiteral("DEAL_NUM"))->Value().IsNull());
}

void TestAtr::postInsertListsForInsertItems() {
  TAtr atr;
  atr.WriteObj(FFix->Obj(QStringLiteral("CLIENT")));
  atr.SetDefaultValues(nullptr, Variant());
  atr.GetByField(QStringLiteral("CLIENT_CAPT"))->SetValue(Variant("ООО «Новый»"));
  DB->StartTransaction();
  atr.Post();
  DB->CommitTransaction();
  // Picks the insert statement out of the debug messages. If there is none, value(0) yields an
  // empty string and the next check fails cleanly. The tax field was never assigned and has no
  // default, so its column must be absent.
  const QString insert = FFix->Debug.filter(QStringLiteral("Запрос добавления")).value(0);
  QVERIFY(insert.contains(QStringLiteral("CLIENT_ID /*")));
  QVERIFY(insert.contains(QStringLiteral("CLIENT_CAPT /*")));
  QVERIFY(!insert.contains(QStringLiteral("CLIENT_INN")));
  const int id = atr.RecId().AsInteger();
  // The key was not assigned by the test, so Post has to supply it, and it must be the highest in
  // the table.
  QCOMPARE(FFix->Scalar(QStringLiteral("select max(CLIENT_ID) from CLIENT")).AsInteger(), id);
  QCOMPARE(FFix->Scalar(QStringLiteral("select CLIENT_CAPT from CLIENT where CLIENT_ID = %1").arg(id)).AsString(),
           QStringLiteral("ООО «Новый»"));

  // A key set beforehand stays.
  TAtr keyed;
  keyed.WriteObj(FFix->Obj(QStringLiteral("CLIENT")));
  keyed.SetDefaultValues(nullptr, Variant());
  // With the key assigned before Post, no other may be generated over it: the record must still
  // report 777 after the insert.
  keyed.GetByField(QStringLiteral("CLIENT_ID"))->SetValue(Variant(777));
  keyed.GetByField(QStringLiteral("CLIENT_CAPT"))->SetValue(Variant("С ключом"));
  DB->StartTransaction();
  keyed.Post();
  DB->CommitTransaction();
  QCOMPARE(keyed.RecId(), Variant(777));
}

void TestAtr::postUpdateOnlyChanged() {
  TAtr atr;
  atr.WriteObj(FFix->Obj(QStringLiteral("DEAL")));
  // The flag is set on the items before WriteRecId reads the record, and the stored number is
  // expected in its item right after.
  for (TAtrItem* i : atr) i->ForCard = true;
  atr.WriteRecId(Variant(9001));
  QCOMPARE(atr.GetByField(QStringLiteral("DEAL_NUM"))->Value(), Variant("T-1"));
  QVERIFY(!atr.New);
  atr.GetByField(QStringLiteral("DEAL_NOTE"))->SetValue(Variant("срочно"));
  // Drops the earlier messages so that the first update statement found below is the one this Post
  // sends.
  FFix->Debug.clear();
  DB->StartTransaction();
  atr.Post();
  DB->CommitTransaction();
  const QString update = FFix->Debug.filter(QStringLiteral("Запрос обновления")).value(0);
  QVERIFY(update.contains(QStringLiteral("DEAL_NOTE")));
  QVERIFY(!update.contains(QStringLiteral("DEAL_NUM")));
  QVERIFY(!update.contains(QStringLiteral("DEAL_SUM")));  // aggregates never
  QCOMPARE(FFix->Scalar(QStringLiteral("select DEAL_NOTE from DEAL where DEAL_ID = 9001")).AsString(),
           QStringLiteral("срочно"));
}

void TestAtr::updateOfVanishedRecordFails() {
  TAtr atr;
  atr.WriteObj(FFix->Obj(QStringLiteral("DEAL")));
  for (TAtrItem* i : atr) i->ForCard = true;
  atr.WriteRecId(Variant(9001));
  // The row is removed through the test database and not through the record, which still holds the
  // values it read and knows nothing of the deletion.
  FFix->Db->Exec({QStringLiteral("delete from DEAL where DEAL_ID = 9001")});
  // An untouched record posts nothing and so cannot fail.
  DB->StartTransaction();
  atr.Post();
  DB->CommitTransaction();
  // One changed item is enough to make Post send an update. It matches no row, and that has to
  // surface as an exception, or the user's text would be lost without a word.
  atr.GetByField(QStringLiteral("DEAL_NOTE"))->SetValue(Variant("потеряется?"));
  DB->StartTransaction();
  try {
    atr.Post();
    QFAIL("an update of a deleted record reported success");
  } catch (const ExceptionPos& e) {
    DB->RollbackTransaction();
    QVERIFY2(e.Message().contains(QStringLiteral("больше не существует")), qPrintable(e.Message()));
  }
}

void TestAtr::notNullChecks() {
  TAtr atr;
  atr.WriteObj(FFix->Obj(QStringLiteral("DEAL")));
  atr.SetDefaultValues(nullptr, Variant());
  DB->StartTransaction();
  try {
    // Only the defaults are filled in, so the missing number must stop the insert. The exception
    // carries the item as well as the text, which lets a caller go to the field at fault.
    atr.Post();
    QFAIL("an empty required field was stored");
  } catch (const ECheckFldException& e) {
    DB->RollbackTransaction();
    QCOMPARE(e.Message(),
             QStringLiteral("Невозможно добавить запись для объекта \"Сделка\", т.к. для поля \"Номер\" не указано значение."));
    QCOMPARE(e.AtrItem, atr.GetByField(QStringLiteral("DEAL_NUM")));
  }
  QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from DEAL where DEAL_NUM is null")).AsInteger(), 0);

  // An empty text is stored as null, so it fails the same check.
  atr.GetByField(QStringLiteral("DEAL_NUM"))->SetValue(Variant(QString()));
  // CheckInsert is called on its own here, with no transaction open: the check needs only the
  // values in the record.
  QVERIFY_THROWS_EXCEPTION(ECheckFldException, atr.CheckInsert());

  TAtr edit;
  edit.WriteObj(FFix->Obj(QStringLiteral("DEAL")));
  edit.WriteRecId(Variant(9001));
  // Clearing a required field of a stored record is refused too, with the wording for a change
  // instead of the one for an addition.
  edit.GetByField(QStringLiteral("DEAL_NUM"))->SetValue(Variant(QString()));
  DB->StartTransaction();
  try {
    edit.Post();
    QFAIL("a required field was cleared");
  } catch (const ECheckFldException& e) {
    DB->RollbackTransaction();
    QCOMPARE(e.Message(),
             QStringLiteral("Невозможно изменить запись для объекта \"Сделка\", т.к. для поля \"Номер\" не указано значение."));
  }
}

void TestAtr::stringsTooLongRefusedAndEmptyNull() {
  TAtr atr;
  atr.WriteObj(FFix->Obj(QStringLiteral("DEAL")));
  atr.WriteRecId(Variant(9001));
  TAtrItem* num = atr.GetByField(QStringLiteral("DEAL_NUM"));
  // 21 characters into a field of 20: refused at the field, nothing cut.
  num->SetValue(Variant(QString(21, QChar(0x0416))));
  DB->StartTransaction();
  try {
    atr.Post();
    QFAIL("a text longer than its field was stored");
  } catch (const ECheckFldException& e) {
    DB->RollbackTransaction();
    QCOMPARE(e.Message(), QStringLiteral("Невозможно сохранить запись объекта \"Сделка\", т.к. значение поля "
                                         "\"Номер\" длиннее допустимого: не более 20 симв., введено 21."));
    QCOMPARE(e.AtrItem, num);
  }
  // The refused text must not have reached the row, not even shortened to 20 characters.
  QCOMPARE(FFix->Scalar(QStringLiteral("select DEAL_NUM from DEAL where DEAL_ID = 9001")).AsString(), QStringLiteral("T-1"));
  // Characters, not UTF-16 units: 20 emoji fit and are stored whole.
  QString emoji;
  // Each emoji is a surrogate pair, so the string has 40 QChars for 20 characters. A limit checked
  // with QString::size() would refuse it.
  for (int k = 0; k < 20; ++k) emoji += QString::fromUcs4(U"\U0001F600");
  // The same record is used again after the refusal: a failed Post must leave it able to take a
  // corrected value and store it.
  num->SetValue(Variant(emoji));
  atr.GetByField(QStringLiteral("DEAL_NOTE"))->SetValue(Variant(QString()));
  DB->StartTransaction();
  atr.Post();
  DB->CommitTransaction();
  QCOMPARE(FFix->Scalar(QStringLiteral("select DEAL_NUM from DEAL where DEAL_ID = 9001")).AsString(), emoji);
  QVERIFY(FFix->Scalar(QStringLiteral("select DEAL_NOTE from DEAL where DEAL_ID = 9001")).IsNull());
}

void TestAtr::rounding_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<Variant>("value");
  QTest::addColumn<qint64>("units");  // of the fixed-point value kept
  // Halves go away from zero on both sides: 0.125 becomes 0.13, or 1300 units, and -0.125 becomes
  // -0.13. With two places kept the units end in 00, with three in 0.
  QTest::newRow("0.125 num182") << "DEALPROD_PRICE" << Variant(0.125) << qint64(1300);
  QTest::newRow("-0.125 num182") << "DEALPROD_PRICE" << Variant(-0.125) << qint64(-1300);
  QTest::newRow("2.3449 num182") << "DEALPROD_PRICE" << Variant(2.3449) << qint64(23400);
  // Rounded once: the fourth place does not carry into the third.
  QTest::newRow("1.00495 num182") << "DEALPROD_PRICE" << Variant(1.00495) << qint64(10000);
  // 1.0050 is what the value in the row above would turn into if it were first rounded to four
  // places. Given as such it is a true half and goes up to 1.01, so the two rows together tell
  // single rounding from double.
  QTest::newRow("currency half num182") << "DEALPROD_PRICE" << Variant(Currency::FromUnits(10050)) << qint64(10100);
  QTest::newRow("1.23456 num183") << "DEALPROD_SHIP" << Variant(1.23456) << qint64(12350);
  // The text rows go through the same rounding after parsing: 2,0005 is a half in the third place
  // and becomes 2.001, while 1,00049 falls back to 1.000.
  QTest::newRow("text num183") << "DEALPROD_SHIP" << Variant("2,0005") << qint64(20010);
  QTest::newRow("text 1,00049 num183") << "DEALPROD_SHIP" << Variant("1,00049") << qint64(10000);
}

void TestAtr::rounding() {
  QFETCH(QString, field);
  QFETCH(Variant, value);
  QFETCH(qint64, units);
  // The text rows use a decimal comma, so the default locale must be one that reads it.
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  TAtr atr;
  atr.WriteObj(FFix->Obj(QStringLiteral("DEALPROD")));
  atr.GetByField(field)->SetValue(value);
  QCOMPARE(int(atr.GetByField(field)->Value().VType()), int(Variant::Type::Currency));
  QCOMPARE(atr.GetByField(field)->Value().AsCurrency().Units, units);

  // A rate keeps four places, so 1.23456 becomes 1.2346 here, where a quantity would keep 1.235.
  // This part does not depend on the data row.
  TAtr rate;
  rate.WriteObj(FFix->Obj(QStringLiteral("CURRATE")));
  rate.GetByField(QStringLiteral("CURRATE_VALUE"))->SetValue(Variant(1.23456));
  QCOMPARE(rate.GetByField(QStringLiteral("CURRATE_VALUE"))->Value().AsCurrency().Units, qint64(12346));
}

// Quantity × price as the product's formula computes it, typed as a user
// types them, against the engine's own NUMERIC product cast to the sum's
// NUMERIC(18,2).
void TestAtr::productAgainstEngine_data() {
  QTest::addColumn<QString>("qty");
  QTest::addColumn<QString>("price");
  // An exact half in decimal: 1.5 × 10.35 = 15.525, which must give 15.53. In the next row 0.5 ×
  // 1.15 = 0.575 must give 0.58. Binary fractions cannot hold such values exactly and may fall
  // just under the half.
  QTest::newRow("1,5 x 10,35") << "1,5" << "10,35";
  QTest::newRow("0,5 x 1,15") << "0,5" << "1,15";
  // The exact product is 4.95495 and rounds to 4.95. Passing through four places first would make
  // it 4.9550 and then 4.96. The next row has the same trap: 0.00499 would become 0.0050 and then
  // 0.01 instead of 0.
  QTest::newRow("1,001 x 4,95 (a fourth-place carry)") << "1,001" << "4,95";
  QTest::newRow("0,001 x 4,99") << "0,001" << "4,99";
  QTest::newRow("0,003 x 1,50") << "0,003" << "1,50";
  QTest::newRow("2,5 x 0,01") << "2,5" << "0,01";
  QTest::newRow("0,005 x 0,01") << "0,005" << "0,01";
  QTest::newRow("negative half") << "-1,5" << "10,35";
  QTest::newRow("7,777 x 3,33") << "7,777" << "3,33";
  QTest::newRow("large both") << "999999,999" << "9999999,99";
  // The engine multiplies in 64 bits at the five places of the product.
  QTest::newRow("at the engine's limit") << "92233720,368" << "999999,99";
  // In the row above the product in units of the fifth place is 92233720368 × 99999999 =
  // 9223371944566279632, just under the 64-bit maximum of 9223372036854775807. Here it has 33
  // digits, so the engine refuses and the record must refuse as well.
  QTest::newRow("too large") << "99999999999999,999" << "99999999999999,99";
}

void TestAtr::productAgainstEngine() {
  QFETCH(QString, qty);
  QFETCH(QString, price);
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  // SQL literals need a decimal point. The text is taken by value, so the originals keep their
  // comma for the parsing further down.
  auto sql = [](QString AText) { return AText.replace(QLatin1Char(','), QLatin1Char('.')); };
  // The engine's answer; an overflow is its refusal.
  QString engine;
  // Both sides are reduced to a text, either the formatted sum or the word for a refusal, so one
  // comparison covers results and overflows alike.
  try {
    engine = CurrToStr(FFix->Scalar(QStringLiteral("select cast(cast('%1' as numeric(18,3)) * cast('%2' as numeric(18,2)) "
                                                  "as numeric(18,2)) from RDB$DATABASE")
                                       .arg(sql(qty), sql(price)))
                           .AsCurrency());
  } catch (const ExceptionPos&) {
    engine = QStringLiteral("refused");
  }
  TAtr atr;
  atr.WriteObj(FFix->Obj(QStringLiteral("DEALPROD")));
  atr.SetDefaultValues(Link(QStringLiteral("DealProd")), Variant(9001));
  QString ours;
  try {
    // The price goes in directly, without choosing a product, so no rate takes part. Once the
    // quantity follows, the dependent sum has both operands. An overflow may show up while parsing
    // or while recomputing, and as either exception type; both count as a refusal.
    atr.GetByField(QStringLiteral("DEALPROD_PRICE"))->SetValue(DB->StrToVarByFldType(price, ftNum182));
    atr.GetByField(QStringLiteral("DEALPROD_SHIP"))->SetValue(DB->StrToVarByFldType(qty, ftNum183));
    const Variant pay = atr.GetByField(QStringLiteral("DEALPROD_PAY"))->Value();
    QCOMPARE(int(pay.VType()), int(Variant::Type::Currency));
    ours = CurrToStr(pay.AsCurrency());
  } catch (const ExceptionPos&) {
    ours = QStringLiteral("refused");
  } catch (const EVariantError&) {
    ours = QStringLiteral("refused");
  }
  QCOMPARE(ours, engine);
  // Two rows are also held against fixed results, so that agreement with the engine alone is not
  // enough to pass.
  if (QTest::currentDataTag() == QLatin1String("1,5 x 10,35")) QCOMPARE(ours, QStringLiteral("15,53"));
  if (QTest::currentDataTag() == QLatin1String("0,5 x 1,15")) QCOMPARE(ours, QStringLiteral("0,58"));
}

void TestAtr::booleanRules() {
  TAtr atr;
  atr.WriteObj(FFix->Obj(QStringLiteral("CURR")));
  TAtrItem* base = atr.GetByField(QStringLiteral("CURR_BASE"));
  // Numbers 1 and 0 are converted on assignment: the item then holds a real Boolean, not the
  // number it was given.
  base->SetValue(Variant(1));
  QCOMPARE(base->Value(), Variant(true));
  base->SetValue(Variant(0));
  QCOMPARE(base->Value(), Variant(false));
  base->SetValue(Variant(true));
  QCOMPARE(base->Value(), Variant(true));
  // Reset so that the checks after the refused text can show that a failed assignment changes
  // neither the value nor the flag.
  base->Modified = false;
  try {
    base->SetValue(Variant("abc"));
    QFAIL("abc accepted as a Boolean");
  } catch (const ExceptionPos& e) {
    QCOMPARE(e.Message(), QStringLiteral("TAtrItem.SetValue: Недопустимое значение \"abc\" для логического поля \"Базовая\"."));
  }
  QCOMPARE(base->Value(), Variant(true));
  QVERIFY(!base->Modified);
  // Only 0 and 1 of the numbers tried here pass; 2 is not taken as true.
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, base->SetValue(Variant(2)));
}

void TestAtr::initValueVersusAssignment() {
  TAtr atr;
  atr.WriteObj(FFix->Obj(QStringLiteral("CLIENT")));
  TAtrItem* capt = atr.GetByField(QStringLiteral("CLIENT_CAPT"));
  int changes = 0, shown = 0;
  capt->OnChange = [&](TAtrItem*) { ++changes; };
  capt->OnChangeForWinCtrlTree = [&](TAtrItem*) { ++shown; };
  // InitValue loads a value as the stored state: it also becomes the old value and the item stays
  // unmodified. OnChange is silent, but the control hook fires, because the control still has to
  // show what was loaded.
  capt->InitValue(Variant("Старое"), false);
  QVERIFY(!capt->Modified);
  QCOMPARE(capt->OldValue(), Variant("Старое"));
  QCOMPARE(changes, 0);
  QCOMPARE(shown, 1);
  // An assignment, by contrast, marks the item as modified and for the insert, calls both hooks,
  // and keeps the old value as loaded.
  capt->SetValue(Variant("Новое"));
  QVERIFY(capt->Modified);
  QVERIFY(capt->ForInsert);
  QCOMPARE(capt->OldValue(), Variant("Старое"));
  QCOMPARE(changes, 1);
  QCOMPARE(shown, 2);
  // The showing control is not told about its own change.
  capt->ChangeType = TChangeType::ctWinCtrlTree;
  // While the change type says that the change comes from the control, only OnChange is called, so
  // that counter moves to 2 and the other stays. The caller sets the type before the assignment
  // and puts it back afterwards.
  capt->SetValue(Variant("От контрола"));
  capt->ChangeType = TChangeType::ctNone;
  QCOMPARE(changes, 2);
  QCOMPARE(shown, 2);
  // A failing initialisation leaves the change type at rest.
  TAtr curr;
  curr.WriteObj(FFix->Obj(QStringLiteral("CURR")));
  TAtrItem* base = curr.GetByField(QStringLiteral("CURR_BASE"));
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, base->InitValue(Variant("x"), false));
  // A change type left over from the failed call would affect later assignments, since it decides
  // which hooks run.
  QCOMPARE(base->ChangeType, TChangeType::ctNone);
}

void TestAtr::masterSumsFollowDetails() {
  TAtr deal;
  deal.WriteObj(FFix->Obj(QStringLiteral("DEAL")));
  for (TAtrItem* i : deal) i->ForCard = true;
  deal.WriteRecId(Variant(9001));
  // The deal has no products yet, and a sum over no rows may arrive as null or as 0; both are
  // accepted.
  QVERIFY(deal.GetByField(QStringLiteral("DEAL_SUM"))->Value().IsNull() ||
          deal.GetByField(QStringLiteral("DEAL_SUM"))->Value() == Variant(0));

  // Each call inserts one product line in its own transaction at the price of 25 and returns its
  // key, which outlives the local record.
  auto addProduct = [&](double AShip) {
    TAtr p;
    p.WriteObj(FFix->Obj(QStringLiteral("DEALPROD")));
    p.SetDefaultValues(Link(QStringLiteral("DealProd")), Variant(9001));
    p.GetByField(QStringLiteral("PROD_ID"))->SetValue(Variant(9001));
    p.GetByField(QStringLiteral("DEALPROD_SHIP"))->SetValue(Variant(AShip));
    DB->StartTransaction();
    p.Post();
    DB->CommitTransaction();
    return p.RecId();
  };
  const Variant a = addProduct(2);  // 50
  addProduct(4);                    // 100
  // The deal was read before these lines existed, so its sum is out of date until it is asked to
  // refresh: 50 + 100 = 150. The refreshed item must not count as modified, as the sum is computed
  // and not typed in.
  deal.RefreshArgFlieds();
  QCOMPARE(deal.GetByField(QStringLiteral("DEAL_SUM"))->Value().AsDouble(), 150.0);
  QVERIFY(!deal.GetByField(QStringLiteral("DEAL_SUM"))->Modified);

  TAtr edit;
  edit.WriteObj(FFix->Obj(QStringLiteral("DEALPROD")));
  for (TAtrItem* i : edit) i->ForCard = true;
  edit.WriteRecId(a);
  edit.GetByField(QStringLiteral("DEALPROD_SHIP"))->SetValue(Variant(1));  // 25
  DB->StartTransaction();
  edit.Post();
  DB->CommitTransaction();
  // The first line now costs 25 instead of 50, so the total is 25 + 100 = 125. Once it is deleted
  // below, only the 100 of the second line remains.
  deal.RefreshArgFlieds();
  QCOMPARE(deal.GetByField(QStringLiteral("DEAL_SUM"))->Value().AsDouble(), 125.0);

  FFix->Db->Exec({QStringLiteral("delete from DEALPROD where DEALPROD_ID = %1").arg(a.AsInteger())});
  deal.RefreshArgFlieds();
  QCOMPARE(deal.GetByField(QStringLiteral("DEAL_SUM"))->Value().AsDouble(), 100.0);
}

void TestAtr::nullOperandGivesNull() {
  TAtr atr;
  atr.WriteObj(FFix->Obj(QStringLiteral("DEALPROD")));
  atr.SetDefaultValues(Link(QStringLiteral("DealProd")), Variant(9001));
  atr.GetByField(QStringLiteral("PROD_ID"))->SetValue(Variant(9001));
  // An unknown quantity makes the sum unknown. This differs from the default quantity of 0, which
  // gives a sum of 0.
  atr.GetByField(QStringLiteral("DEALPROD_SHIP"))->SetValue(Variant());
  QVERIFY(atr.GetByField(QStringLiteral("DEALPROD_PAY"))->Value().IsNull());
  // A link item with a null value still asks, and its values become null.
  atr.GetByField(QStringLiteral("PROD_ID"))->SetValue(Variant());
  // The price was 25 while the product was chosen, so a null here shows that it was recomputed and
  // not left as it was.
  QVERIFY(atr.GetByField(QStringLiteral("DEALPROD_PRICE"))->Value().IsNull());
}

void TestAtr::wholeNumbersAndEngineDates_data() {
  QTest::addColumn<QString>("table");
  QTest::addColumn<QString>("field");
  QTest::addColumn<Variant>("value");
  QTest::addColumn<QString>("error");  // %1 the field's caption, %2 the value's text; empty: taken
  QTest::addColumn<Variant>("kept");
  const QString fraction = QStringLiteral("Поле \"%1\" принимает только целые числа, а \"%2\" не целое число.");
  const QString range = QStringLiteral("Дата \"%2\" поля \"%1\" вне допустимого диапазона: от 01.01.0001 до 31.12.9999.");
  // Refused values are paired with a null in the last column: the record is blank when the value
  // is assigned, and a refusal must leave it so. The 25000 units of the next row are the same 2.5
  // in fixed point.
  QTest::newRow("fraction into a link") << "DEAL" << "CLIENT_ID" << Variant(2.5) << fraction << Variant();
  QTest::newRow("currency fraction into a link")
      << "DEAL" << "CLIENT_ID" << Variant(Currency::FromUnits(25000)) << fraction << Variant();
  QTest::newRow("fraction into an integer") << "CARD" << "CARD_WIDTH" << Variant(2.7) << fraction << Variant();
  QTest::newRow("text fraction into an integer") << "CARD" << "CARD_WIDTH" << Variant("2.7") << fraction << Variant();
  QTest::newRow("whole real into a link") << "DEAL" << "CLIENT_ID" << Variant(3.0) << QString() << Variant(3);
  QTest::newRow("text into a link") << "DEAL" << "CLIENT_ID" << Variant("2") << QString() << Variant(2);
  QTest::newRow("after 9999") << "DEAL" << "DEAL_DATE" << Variant(QDate(10000, 1, 1)) << range << Variant();
  // QDate has no year 0, so 31 December of year -1 is the day right before 01.01.0001. Together
  // with the first day of 10000 and the two accepted rows it tests both ends of the range exactly.
  QTest::newRow("before 0001") << "DEAL" << "DEAL_DATE" << Variant(QDate(-1, 12, 31)) << range << Variant();
  QTest::newRow("first day") << "DEAL" << "DEAL_DATE" << Variant(QDate(1, 1, 1)) << QString() << Variant(QDate(1, 1, 1));
  QTest::newRow("last day") << "DEAL" << "DEAL_DATE" << Variant(QDate(9999, 12, 31)) << QString()
                            << Variant(QDate(9999, 12, 31));
}

void TestAtr::wholeNumbersAndEngineDates() {
  QFETCH(QString, table);
  QFETCH(QString, field);
  QFETCH(Variant, value);
  QFETCH(QString, error);
  QFETCH(Variant, kept);
  TAtr atr;
  atr.WriteObj(FFix->Obj(table));
  TAtrItem* item = atr.GetByField(field);
  QString message;
  try {
    item->SetValue(value);
  } catch (const ExceptionPos& e) {
    message = e.Message();
  }
  const QString text = value.VType() == Variant::Type::Date ? value.AsDate().toString(QStringLiteral("dd.MM.yyyy"))
                                                             : value.AsString();
  // The message stays empty when nothing is thrown, so this one comparison covers accepted and
  // refused rows. Both arguments go into a single arg() call, which keeps a percent sign in the
  // first from being taken for a placeholder.
  QCOMPARE(message, error.isEmpty() ? QString() : error.arg(item->Fld->Capt(), text));
  QCOMPARE(item->Value(), kept);
  // The type is checked apart from the value, so that a real 3.0 or the text "2" has to end up as
  // an integer and not merely compare equal to one.
  if (kept.VType() == Variant::Type::Int) QVERIFY(item->Value().VType() == Variant::Type::Int);
}

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestAtr)
#include "tst_atr.moc"
