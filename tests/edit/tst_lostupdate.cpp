/*
 * Drives the program's own record-editing path over two logged-in connections to one throwaway
 * database and checks what each store leaves behind. A test opens a card per desk, changes values
 * in memory, posts them in a transaction and reads the row back with plain SQL. The global DB
 * decides which desk is acting, so the helpers point it at their desk before doing anything, and
 * it stays there afterwards. A conflict arises only if both cards are read before the first store.
 */
#include <QTest>

#include "errors.h"
#include "ibsql.h"
#include "tatr.h"
#include "tdb.h"
#include "testdb.h"
#include "tobj.h"

// Two desks on one database file edit the same deal: a store never
// overwrites what the other desk stored after the record was read.
class TestLostUpdate : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test runs init and cleanup around every test function and every data row, so each case
  // starts from a fresh database holding the same deal.
  void init();
  void cleanup();
  void secondStoreOfOneRecord_data();
  void secondStoreOfOneRecord();
  void caseOnlyChangeIsNotOverwritten();
  void storeAgainAfterOwnStore();
  void storeAgainAfterRolledBackStore();
  void totalsChangedByDetailsDoNotConflict();
  void recordHeldByOtherDesk();

 private:
  std::unique_ptr<TTestDb> FDb;
  std::unique_ptr<TDB> FDesk1, FDesk2;

  std::unique_ptr<TDB> Desk();
  // A deal card's values as the desk loads them.
  std::unique_ptr<TAtr> Open(TDB* ADesk);
  // Stores on the desk in its own transaction; the dialog's text on failure.
  static QString Store(TDB* ADesk, TAtr& AAtr, bool ACommit = true);
  Variant Stored(const QString& AField) const;
};

// The SQL texts in this test spell the number out, so a new value has to be changed there as well.
static constexpr int DealId = 9001;

void TestLostUpdate::init() {
  FDb = TTestDb::FromTemplate();
  // The tests lean on these starting values: client 2 differs from both clients used in the link
  // row, and 'Note' differs from 'NOTE' in case alone.
  FDb->Exec({QStringLiteral("insert into DEAL (DEAL_ID, DEAL_NUM, DEAL_DATE, CLIENT_ID, CURR_ID, USR_ID, DEAL_NOTE) "
                            "values (9001, 'T-1', '2026-03-15', 2, 1, 1, 'Note')")});
  FDesk1 = Desk();
  FDesk2 = Desk();
}

void TestLostUpdate::cleanup() {
  // DB is a plain pointer to one of the desks, so it is cleared before they are destroyed; the
  // desks then go before the database they are connected to.
  DB = nullptr;
  FDesk1.reset();
  FDesk2.reset();
  FDb.reset();
}

std::unique_ptr<TDB> TestLostUpdate::Desk() {
  auto d = FDb->MakeDB();
  // Connecting and logging in happen with DB already on the new desk. After init, DB is therefore
  // left on the second desk.
  DB = d.get();
  d->Connect();
  d->Init();
  d->Login(QStringLiteral("telmar"), QStringLiteral("telmar"));
  return d;
}

std::unique_ptr<TAtr> TestLostUpdate::Open(TDB* ADesk) {
  DB = ADesk;
  auto atr = std::make_unique<TAtr>();
  // The object comes from the given desk's own list, so the two cards share no description
  // objects.
  atr->WriteObj(ADesk->ObjList->GetObjByTable(QStringLiteral("DEAL")));
  for (TAtrItem* i : *atr) i->ForCard = true;
  atr->WriteRecId(Variant(DealId));
  return atr;
}

// An empty result means no exception was raised, which includes the rollback asked for with
// ACommit false. That path returns before SetModifiedFalse, so the card still counts as changed
// and can be stored again.
QString TestLostUpdate::Store(TDB* ADesk, TAtr& AAtr, bool ACommit) {
  DB = ADesk;
  DB->StartTransaction();
  try {
    AAtr.Post();
    if (!ACommit) {
      DB->RollbackTransaction();
      return QString();
    }
    // Committing inside the try block means a failure at commit is rolled back and reported just
    // like one in Post.
    DB->CommitTransaction();
  } catch (...) {
    DB->RollbackTransaction();
    return ExceptionText(std::current_exception());
  }
  AAtr.SetModifiedFalse();
  return QString();
}

// Leaves DB on the first desk, even when called after work on the second; switch it again before
// using DB directly.
Variant TestLostUpdate::Stored(const QString& AField) const {
  DB = FDesk1.get();
  auto q = DB->CreateIBSQLS();
  q->SetText(QStringLiteral("select %1 from DEAL where DEAL_ID = 9001").arg(AField));
  q->ExecQuery();
  const Variant v = q->Field(0);
  q->Close();
  return v;
}

void TestLostUpdate::secondStoreOfOneRecord_data() {
  QTest::addColumn<QString>("field1");  // what the first desk changes
  QTest::addColumn<Variant>("value1");
  QTest::addColumn<QString>("field2");  // what the second desk changes afterwards
  QTest::addColumn<Variant>("value2");
  QTest::addColumn<QString>("refusal");  // empty: both changes are kept
  QTest::newRow("same text field") << "DEAL_NUM" << Variant("T-1a") << "DEAL_NUM" << Variant("T-1b")
                                   << "(изменено поле \"Номер\")";
  // The deal starts with client 2; the first desk stores 1, and the second, still holding 2 as the
  // value it read, tries 3 and is refused.
  QTest::newRow("same link field") << "CLIENT_ID" << Variant(1) << "CLIENT_ID" << Variant(3)
                                   << "(изменено поле \"Контрагент\")";
  QTest::newRow("text cleared, then changed") << "DEAL_NOTE" << Variant(QString()) << "DEAL_NOTE"
                                              << Variant("Другое") << "(изменено поле \"Примечание\")";
  QTest::newRow("date") << "DEAL_DATE" << Variant(QDate(2026, 3, 16)) << "DEAL_DATE" << Variant(QDate(2026, 3, 17))
                        << "(изменено поле \"Дата\")";
  QTest::newRow("different fields") << "DEAL_NOTE" << Variant("Срочно") << "DEAL_NUM" << Variant("T-2") << "";
}

void TestLostUpdate::secondStoreOfOneRecord() {
  QFETCH(QString, field1);
  QFETCH(Variant, value1);
  QFETCH(QString, field2);
  QFETCH(Variant, value2);
  QFETCH(QString, refusal);
  auto card1 = Open(FDesk1.get());
  // This card must be opened before the first store. Opened later, it would read the new value and
  // there would be nothing to refuse.
  auto card2 = Open(FDesk2.get());
  card1->GetByField(field1)->SetValue(value1);
  QCOMPARE(Store(FDesk1.get(), *card1), QString());
  card2->GetByField(field2)->SetValue(value2);
  const QString text = Store(FDesk2.get(), *card2);
  if (refusal.isEmpty()) {
    QCOMPARE(text, QString());
    QCOMPARE(Stored(field2), value2);
  } else {
    // The whole message is compared, with the row's refusal put in for %1, so any change to the
    // wording or to a field's caption shows up here.
    QCOMPARE(text, QStringLiteral("Запись объекта \"Сделка\" с кодом \"9001\" изменена другим пользователем после "
                                  "того, как вы её открыли %1. Ваши изменения не сохранены. Закройте карточку без "
                                  "сохранения и откройте запись снова.")
                       .arg(refusal));
    // What the second desk typed is still there to be copied.
    QCOMPARE(card2->GetByField(field2)->Value(), value2);
    QVERIFY(card2->Modified());
  }
  // The first desk's store stays.
  if (value1.AsString().isEmpty())
    QVERIFY(Stored(field1).IsNull());
  else
    QCOMPARE(Stored(field1), value1);
}

// The second desk read 'Note' and the row now holds 'NOTE'. A comparison left to the database
// would find them equal and let the second text through.
void TestLostUpdate::caseOnlyChangeIsNotOverwritten() {
  // Texts are compared by the database without case; the check is exact.
  auto card1 = Open(FDesk1.get());
  auto card2 = Open(FDesk2.get());
  card1->GetByField(QStringLiteral("DEAL_NOTE"))->SetValue(Variant("NOTE"));
  QCOMPARE(Store(FDesk1.get(), *card1), QString());
  card2->GetByField(QStringLiteral("DEAL_NOTE"))->SetValue(Variant("Note, checked"));
  QVERIFY(Store(FDesk2.get(), *card2).contains(QStringLiteral("изменена другим пользователем")));
  QCOMPARE(Stored(QStringLiteral("DEAL_NOTE")).AsString(), QStringLiteral("NOTE"));
}

// After each store the card must expect its own last value: the second round has to find T-1a in
// the row, not the T-1 first read. Otherwise a desk would conflict with itself.
void TestLostUpdate::storeAgainAfterOwnStore() {
  auto card = Open(FDesk1.get());
  for (const QString& num : {QStringLiteral("T-1a"), QStringLiteral("T-1b"), QStringLiteral("T-1c")}) {
    card->GetByField(QStringLiteral("DEAL_NUM"))->SetValue(Variant(num));
    QCOMPARE(Store(FDesk1.get(), *card), QString());
    QCOMPARE(Stored(QStringLiteral("DEAL_NUM")).AsString(), num);
  }
  // An empty text is stored as null: the next store expects null.
  card->GetByField(QStringLiteral("DEAL_NOTE"))->SetValue(Variant(QString()));
  QCOMPARE(Store(FDesk1.get(), *card), QString());
  card->GetByField(QStringLiteral("DEAL_NOTE"))->SetValue(Variant("Снова"));
  QCOMPARE(Store(FDesk1.get(), *card), QString());
  QCOMPARE(Stored(QStringLiteral("DEAL_NOTE")).AsString(), QStringLiteral("Снова"));
}

// The rollback puts T-1 back in the row, so the second store must still expect T-1. Had the card
// moved on to T-1a during Post, it would report a change nobody made.
void TestLostUpdate::storeAgainAfterRolledBackStore() {
  auto card = Open(FDesk1.get());
  card->GetByField(QStringLiteral("DEAL_NUM"))->SetValue(Variant("T-1a"));
  QCOMPARE(Store(FDesk1.get(), *card, false), QString());  // what else the transaction held failed
  QCOMPARE(Store(FDesk1.get(), *card), QString());
  QCOMPARE(Stored(QStringLiteral("DEAL_NUM")).AsString(), QStringLiteral("T-1a"));
}

void TestLostUpdate::totalsChangedByDetailsDoNotConflict() {
  auto card1 = Open(FDesk1.get());
  const Variant sum = card1->GetByField(QStringLiteral("DEAL_SUM"))->Value();
  FDb->Exec({QStringLiteral("insert into DEALPROD (DEALPROD_ID, DEAL_ID, PROD_ID, DEALPROD_SHIP, DEALPROD_PRICE, "
                            "DEALPROD_PAY) values (9001, 9001, 1, 2, 10, 20)")});
  // Makes sure the sum really moved while the card held the old one; without that the store below
  // would prove nothing.
  QVERIFY(!(Stored(QStringLiteral("DEAL_SUM")) == sum));
  card1->GetByField(QStringLiteral("DEAL_NOTE"))->SetValue(Variant("Срочно"));
  QCOMPARE(Store(FDesk1.get(), *card1), QString());
  QCOMPARE(Stored(QStringLiteral("DEAL_NOTE")).AsString(), QStringLiteral("Срочно"));
}

void TestLostUpdate::recordHeldByOtherDesk() {
  auto card1 = Open(FDesk1.get());
  // The update is left uncommitted, so the second desk's transaction keeps the row locked while
  // the first desk tries to store.
  DB = FDesk2.get();
  DB->StartTransaction();
  auto hold = DB->CreateIBSQLC();
  hold->SetText(QStringLiteral("update DEAL set DEAL_NOTE = 'held' where DEAL_ID = 9001"));
  hold->ExecQuery();
  card1->GetByField(QStringLiteral("DEAL_NOTE"))->SetValue(Variant("Моё"));
  const QString text = Store(FDesk1.get(), *card1);
  // Store has moved DB to the first desk, so it is set back here; otherwise the rollback would
  // miss the transaction holding the row.
  DB = FDesk2.get();
  DB->RollbackTransaction();
  const QStringList lines = text.split(QLatin1Char('\n'));
  QCOMPARE(lines.value(0), QStringLiteral("Запись объекта \"Сделка\" с кодом \"9001\" сейчас изменяет другой "
                                          "пользователь. Ваши изменения не сохранены: сохраните их ещё раз немного "
                                          "позже."));
  // QStringList::value gives an empty string when there is no second line, so a missing engine
  // message fails the check instead of reading out of range.
  QVERIFY2(lines.value(1).startsWith(QStringLiteral("Сообщение Firebird: ")), qPrintable(text));
  // Once the other desk is done, the same store goes through.
  QCOMPARE(Store(FDesk1.get(), *card1), QString());
  QCOMPARE(Stored(QStringLiteral("DEAL_NOTE")).AsString(), QStringLiteral("Моё"));
}

QTEST_GUILESS_MAIN(TestLostUpdate)
#include "tst_lostupdate.moc"
