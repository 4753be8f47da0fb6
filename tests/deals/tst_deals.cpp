/*
 * Drives the payment and shipment cards of a deal as a person would and compares the stored parts,
 * the running totals and the error texts with what is expected. init gives a test its own database
 * copy with deal 9001; the test adds deal lines with AddProd, then builds a card with NewPay or
 * NewShip, which reads those lines, so they have to be there first. ClickOk stores, Parts reads
 * back what was stored, and CheckTotalsFollowParts compares the totals with it. Reading decimals
 * and spreading a sum are also tested without widgets, and the last tests write straight to the
 * tables to see the database itself refuse.
 */
#include <QDialog>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "../ui/cardtest.h"
#include "dealmeta.h"
#include "dialogs.h"
#include "dealprodsum.h"
#include <QRandomGenerator>

#include "decimal.h"
#include "tatr.h"
#include "winatr.h"
#include "winbotbtns.h"
#include "wincardpay.h"
#include "wincardship.h"
#include "winctrltree.h"
#include "windet.h"
#include "wintblpay.h"
#include "wintblprod.h"
#include "wintblship.h"
#include "wintoolbar.h"

// Payments and shipments of a deal on real widgets over a copy of the demo
// database: the deal 9001 in roubles and three products to put into it.
class TestDeals : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void exactText_data();
  void exactText();
  void distribution_data();
  void distribution();
  void distributionRandom();
  void paymentSpreadOverMarked_data();
  void paymentSpreadOverMarked();
  void paymentSumRefused_data();
  void paymentSumRefused();
  void marksAndNothingMarked();
  void markedOweNothing();
  void otherDeskPaidMeanwhile();
  void failureInPartsStoresNothing();
  void shipmentStartsWithRests();
  void shipmentGridRefusesBadQuantity_data();
  void shipmentGridRefusesBadQuantity();
  void otherDeskShippedMeanwhile();
  void missingColumnKeepsCardsShut();
  void dealTabsChooseDealWindows();
  void cardsOpenForEveryUser();
  void partsReadOnlyOutsideCards();
  void engineKeepsFiguresWhole_data();
  void engineKeepsFiguresWhole();
  void deletingPaidDealTakesItsPayments();

 private:
  // A product of the deal 9001 with what is to be shipped and paid.
  void AddProd(int AId, int AProdId, const QString& AShip, const QString& APay) {
    // Amounts are pasted into the SQL as text, so they need a decimal point ("2.5"), unlike what
    // is typed into the cards. The price is fixed at 1, which lets a test choose quantity and
    // amount independently.
    FFix->Db->Exec({QStringLiteral("insert into DEALPROD (DEALPROD_ID, DEAL_ID, PROD_ID, DEALPROD_SHIP, DEALPROD_PRICE, "
                                   "DEALPROD_PAY) values (%1, 9001, %2, %3, 1, %4)")
                        .arg(AId)
                        .arg(AProdId)
                        .arg(AShip, APay)});
  }
  // InitDefaultValues ties the card to deal 9001 through the link and fills the product grid; some
  // tests read that grid without showing the card at all.
  std::unique_ptr<TWinCardPay> NewPay() {
    auto card = std::make_unique<TWinCardPay>(nullptr, nullptr);
    card->InitByUser(FFix->Obj(QStringLiteral("DEALPAYM")), DB->CurrentUserId);
    card->InitDefaultValues(FFix->Link(QStringLiteral("DealPaym")), Variant(9001));
    return card;
  }
  std::unique_ptr<TWinCardShip> NewShip() {
    auto card = std::make_unique<TWinCardShip>(nullptr, nullptr);
    card->InitByUser(FFix->Obj(QStringLiteral("DEALSHIP")), DB->CurrentUserId);
    card->InitDefaultValues(FFix->Link(QStringLiteral("DealShip")), Variant(9001));
    return card;
  }
  // Key events and focus checks need an active window, so a test that types has to call this
  // first.
  void Show(TWinCard& ACard) {
    ACard.Form->show();
    QApplication::setActiveWindow(ACard.Form);
    QVERIFY(QTest::qWaitForWindowActive(ACard.Form));
  }
  QLineEdit* SumEdit(TWinCard& ACard) {
    return ACard.WinAtr->GetWinCtrlTreeByField(QStringLiteral("DEALPAYM_SUM"))->Edit;
  }
  // Types key by key after clearing the field, so that the edit's own handlers run as they do for
  // a person; setText would bypass the keyboard path.
  void TypeSum(TWinCard& ACard, const QString& AText) {
    QLineEdit* e = SumEdit(ACard);
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, AText);
  }
  // click() returns after the card has handled it. A refusal lands in FFix->Errors, so tests look
  // there straight afterwards.
  void ClickOk(TWinCard& ACard) { ACard.WinBotBtns->GetButton(btOk)->click(); }
  // Finds a button by its caption and skips invisible ones, since a hidden toolbar may carry the
  // same text.
  static void ClickTool(TWinCard& ACard, const QString& AText) {
    for (QToolButton* b : ACard.Form->findChildren<QToolButton*>())
      if (b->text() == AText && b->isVisible()) {
        b->click();
        return;
      }
    QFAIL(qPrintable(QStringLiteral("no button ") + AText));
  }
  // The parts stored for the products, "id=sum" in the order of their keys
  // (the ones the program stores come before the 93xx of the tests).
  QStringList Parts(const QString& ATable, const QString& AField) const {
    QStringList out;
    auto q = DB->CreateIBSQLS();
    q->SetText(QStringLiteral("select DEALPROD_ID, %1 from %2 where DEALPROD_ID >= 9100 order by %2_ID").arg(AField, ATable));
    q->ExecQuery();
    for (; !q->Eof(); q->Next()) out << q->Field(0).AsString() + QLatin1Char('=') + CurrToStr(q->Field(1).AsCurrency());
    q->Close();
    return out;
  }
  // Every product of the deal keeps paid and shipped equal to its parts.
  void CheckTotalsFollowParts() {
    // Counts the lines whose totals differ from their parts. coalesce on both sides lets a null
    // total and a line without parts both count as 0.
    const Variant bad = FFix->Scalar(QStringLiteral(
        "select count(*) from DEALPROD p where p.DEAL_ID = 9001 and ("
        "coalesce(p.DEALPROD_PAID, 0) <> coalesce((select sum(PRODPAYM_SUM) from PRODPAYM m where m.DEALPROD_ID = p.DEALPROD_ID), 0) or "
        "coalesce(p.DEALPROD_SHPD, 0) <> coalesce((select sum(PRODSHIP_CNT) from PRODSHIP s where s.DEALPROD_ID = p.DEALPROD_ID), 0))"));
    QCOMPARE(bad.AsInteger(), 0);
  }
  QList<bool> Marks(TWinTblProd* ATbl) const {
    QList<bool> m;
    for (int i = 0; i < ATbl->Count(); ++i) m << ATbl->IsChecked(i);
    return m;
  }
  // Reads what the grid holds at the moment, including quantities not stored yet. In the shipment
  // card DEALPROD_SHPD is the amount about to be shipped, not the amount already shipped.
  QStringList Column(TWinTblProd* ATbl, const QString& AField) const {
    QStringList out;
    for (int i = 0; i < ATbl->Count(); ++i) out << CurrToStr(ATbl->CurrAt(i, AField));
    return out;
  }

  std::unique_ptr<TCardFixture> FFix;
  // init has already run when a test body starts. A test that needs extra statements therefore
  // calls cleanup(), fills this list and calls init() again; filling it before cleanup() would
  // lose them, because cleanup() clears it.
  QStringList FExtra;  // statements of the next fixture
};

// Registration is done once, before the first card. The Russian locale makes amounts use the
// decimal comma that the expected texts contain.
void TestDeals::initTestCase() {
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  RegisterDealWindows();
}

// Qt Test calls this before each test function and each data row, so no row sees what another one
// stored. The client, the currency and group 1 come from the demo; the deal starts without lines.
void TestDeals::init() {
  QStringList s{
      QStringLiteral("insert into PROD (PROD_ID, PROD_CAPT, PROD_PRICE, CURR_ID, PRODGRP_ID) values (9001, 'Альфа', 1, 1, 1)"),
      QStringLiteral("insert into PROD (PROD_ID, PROD_CAPT, PROD_PRICE, CURR_ID, PRODGRP_ID) values (9002, 'Бета', 1, 1, 1)"),
      QStringLiteral("insert into PROD (PROD_ID, PROD_CAPT, PROD_PRICE, CURR_ID, PRODGRP_ID) values (9003, 'Гамма', 1, 1, 1)"),
      QStringLiteral("insert into DEAL (DEAL_ID, DEAL_NUM, DEAL_DATE, CLIENT_ID, CURR_ID, USR_ID) "
                     "values (9001, 'T-1', '2026-03-15', 2, 1, 1)")};
  FFix = std::make_unique<TCardFixture>(s + FExtra);
}

void TestDeals::cleanup() {
  // A dialog left open by a failed check is closed before the database under it goes away.
  if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dlg->reject();
  FFix.reset();
  FExtra.clear();
}

// The last column is in ten-thousandths: 100,25 is 1002500. Extra decimals are accepted if they
// are zeros, so 1,5000 passes with two places and 1,005 does not.
void TestDeals::exactText_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("decimals");
  QTest::addColumn<int>("read");  // TDecimalRead
  QTest::addColumn<qint64>("units");
  const int ok = int(TDecimalRead::Ok), many = int(TDecimalRead::TooManyDecimals), bad = int(TDecimalRead::NotNumber);
  QTest::newRow("comma") << "100,25" << 2 << ok << qint64(1002500);
  QTest::newRow("point") << "0.1" << 2 << ok << qint64(1000);
  QTest::newRow("negative") << "-0,12" << 2 << ok << qint64(-1200);
  QTest::newRow("groups") << "1 234,5" << 3 << ok << qint64(12345000);
  QTest::newRow("zeros beyond the places") << "1,5000" << 2 << ok << qint64(15000);
  QTest::newRow("four places") << "0,0001" << 4 << ok << qint64(1);
  // Fourteen digits before the comma are the widest number accepted here.
  QTest::newRow("largest") << "99999999999999,99" << 2 << ok << qint64(999999999999999900);
  // Never rounded: refused.
  QTest::newRow("half kopeck") << "0,005" << 2 << many << qint64(0);
  QTest::newRow("1,00495") << "1,00495" << 2 << many << qint64(0);
  QTest::newRow("payment 1,005") << "1,005" << 2 << many << qint64(0);
  QTest::newRow("quantity 1,0005") << "1,0005" << 3 << many << qint64(0);
  QTest::newRow("shipment 0,0005") << "0,0005" << 3 << many << qint64(0);
  QTest::newRow("fifth place") << "0,00005" << 4 << many << qint64(0);
  QTest::newRow("letters") << "12a" << 2 << bad << qint64(0);
  QTest::newRow("two signs") << "--1" << 2 << bad << qint64(0);
  QTest::newRow("lone point") << "," << 2 << bad << qint64(0);
  QTest::newRow("exponent") << "1e3" << 2 << bad << qint64(0);
  // One digit more is refused, although 123456789012345 in ten-thousandths would still fit into 64
  // bits.
  QTest::newRow("too long") << "123456789012345" << 2 << int(TDecimalRead::TooLarge) << qint64(0);
  // Blanks count as an empty entry, not as a malformed number, so the person can be told that the
  // value is missing.
  QTest::newRow("empty") << "  " << 2 << int(TDecimalRead::Empty) << qint64(0);
}

void TestDeals::exactText() {
  QFETCH(QString, text);
  QFETCH(int, decimals);
  QFETCH(int, read);
  QFETCH(qint64, units);
  // The odd starting value shows whether a refused text leaves the result alone: after a refusal
  // it must still be -7.
  Currency v = Currency::FromUnits(-7);
  QCOMPARE(int(ReadDecimal(text, decimals, v)), read);
  QCOMPARE(v.Units, read == int(TDecimalRead::Ok) ? units : qint64(-7));
  // The message takes its number from the places allowed for the field, not from those typed.
  if (read == int(TDecimalRead::TooManyDecimals))
    QCOMPARE(DecimalReadMessage(TDecimalRead(read), text, decimals),
             QStringLiteral("Не более %1 знаков после запятой").arg(decimals));
}

// Shares are first cut down to whole kopecks, then the kopecks left over go one by one to the
// largest remainders. For "thirds", 200 over three equal debts is 66.67 each; three times 66 makes
// 198, and the two kopecks left go to the first two.
void TestDeals::distribution_data() {
  QTest::addColumn<QList<qint64>>("owed");  // in kopecks
  QTest::addColumn<qint64>("sum");
  QTest::addColumn<QList<qint64>>("parts");
  QTest::newRow("whole debt") << QList<qint64>{3000, 7000} << qint64(10000) << QList<qint64>{3000, 7000};
  // Equal remainders: the earlier product takes the kopeck.
  QTest::newRow("thirds") << QList<qint64>{100, 100, 100} << qint64(200) << QList<qint64>{67, 67, 66};
  QTest::newRow("half") << QList<qint64>{3000, 7000} << qint64(5000) << QList<qint64>{1500, 3500};
  // Both shares are 2.5, cut to 2 and 2; the fifth kopeck goes to the earlier product.
  QTest::newRow("half kopeck") << QList<qint64>{100, 100} << qint64(5) << QList<qint64>{3, 2};
  // The shares are 0.75 and 2.25, cut to 0 and 2. The kopeck left goes to the 0.75, although that
  // product owes less.
  QTest::newRow("largest remainder wins") << QList<qint64>{100, 300} << qint64(3) << QList<qint64>{1, 2};
  // Rounding each share would give 1 each and a negative rest.
  QTest::newRow("rest never negative") << QList<qint64>{1, 1, 1} << qint64(2) << QList<qint64>{1, 1, 0};
  // Each share is 0.6 and is cut to 0, so the three kopecks go to the first three products and two
  // get nothing.
  QTest::newRow("five kopecks by three") << QList<qint64>{1, 1, 1, 1, 1} << qint64(3) << QList<qint64>{1, 1, 1, 0, 0};
  // The last product owes 0,01: it must not get 0,02.
  QTest::newRow("no part above owed") << QList<qint64>{4, 4, 4, 4, 4, 1} << qint64(2)
                                      << QList<qint64>{1, 1, 0, 0, 0, 0};
  // Sum times debt is about 10 to the 22nd here, far beyond 64 bits, so a share computed in plain
  // qint64 would overflow.
  QTest::newRow("big") << QList<qint64>{99999999999, 1} << qint64(100000000000) << QList<qint64>{99999999999, 1};
}

// The rows are in kopecks and Currency in ten-thousandths, hence the factors of 100 in both
// directions.
void TestDeals::distribution() {
  QFETCH(QList<qint64>, owed);
  QFETCH(qint64, sum);
  QFETCH(QList<qint64>, parts);
  TDealProdSumList list;
  for (int i = 0; i < owed.size(); ++i) list.AddItem(i + 1, Currency::FromUnits(owed[i] * 100));
  list.Distribute(Currency::FromUnits(sum * 100));
  QList<qint64> got;
  qint64 total = 0;
  for (const TDealProdSum* p : list) {
    got << p->DealProdPaid.Units / 100;
    total += p->DealProdPaid.Units;
    // A part with a fraction of a kopeck could not be paid, so the last two digits must be zero.
    QCOMPARE(p->DealProdPaid.Units % 100, 0);
  }
  QCOMPARE(got, parts);
  // The parts have to make up the payment exactly; a kopeck lost or gained would separate the
  // payment from its parts.
  QCOMPARE(total, sum * 100);

  TDealProdSumList none;
  // With no debt there is nothing to divide the sum by, and the call must refuse instead of
  // dropping the money.
  none.AddItem(1, Currency());
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, none.Distribute(Currency::FromInt(1)));
  // More than is owed is refused, not spread.
  TDealProdSumList more;
  more.AddItem(1, Currency::FromUnits(100));
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, more.Distribute(Currency::FromUnits(200)));
}

// Checks the rules on many random lists instead of fixed answers: no part is negative or above its
// debt, the parts add up to the sum, and each is close to its exact share.
void TestDeals::distributionRandom() {
  // A fixed seed repeats the same lists on each run, so a failing round can be reproduced from its
  // number.
  QRandomGenerator rnd(20261216);
  for (int round = 0; round < 20000; ++round) {
    // The upper bound is exclusive, so a list has 1 to 11 products.
    const int n = int(rnd.bounded(1, 12));
    TDealProdSumList list;
    QList<qint64> owed;
    qint64 total = 0;
    for (int i = 0; i < n; ++i) {
      // Mostly small debts, where rounding bites, now and then large ones.
      const qint64 o = rnd.bounded(4) == 0 ? qint64(rnd.bounded(Q_INT64_C(1), Q_INT64_C(100000000000)))
                                           : qint64(rnd.bounded(0, 6));
      owed << o;
      total += o;
      list.AddItem(i + 1, Currency::FromUnits(o * 100));
    }
    // Small debts may all come out as 0. Such a list has nothing to spread over and would be
    // refused, so the round is skipped.
    if (total == 0) continue;
    // From one kopeck up to the whole debt; the + 1 lets the full amount occur.
    const qint64 sum = rnd.bounded(Q_INT64_C(1), total + 1);
    list.Distribute(Currency::FromUnits(sum * 100));
    qint64 got = 0;
    for (int i = 0; i < n; ++i) {
      const qint64 part = list[i]->DealProdPaid.Units;
      QVERIFY2(part >= 0 && part <= owed[i] * 100,
               qPrintable(QStringLiteral("round %1: part %2 of owed %3").arg(round).arg(part).arg(owed[i] * 100)));
      // Within one kopeck of the exact share.
      const __int128 exact = __int128(sum) * owed[i] * 100;
      // Compares without dividing: the inequality |part - sum × owed × 100 / total| < 100 is
      // multiplied by total. The products reach about 10 to the 25th, which is why they are 128
      // bits wide.
      const __int128 diff = __int128(part) * total - exact;
      QVERIFY((diff < 0 ? -diff : diff) < __int128(total) * 100);
      got += part;
    }
    QCOMPARE(got, sum * 100);
  }
}

// Debts are SQL text with a point and the sum is typed with a comma. A product whose part is 0 is
// absent from the expected parts, because no row may be stored for it.
void TestDeals::paymentSpreadOverMarked_data() {
  QTest::addColumn<QStringList>("owed");
  QTest::addColumn<QString>("sum");
  QTest::addColumn<QStringList>("parts");
  QTest::newRow("30/70 by 100") << QStringList{"30", "70"} << "100" << QStringList{"9101=30", "9102=70"};
  // Three equal debts: the kopeck left goes to the first of the equal
  // remainders.
  QTest::newRow("three by 100") << QStringList{"100", "100", "100"} << "100"
                                << QStringList{"9101=33,34", "9102=33,33", "9103=33,33"};
  // Five products owing 0,01: three kopecks go to three of them, the
  // others get no part at all.
  QTest::newRow("five kopecks by three") << QStringList{"0.01", "0.01", "0.01", "0.01", "0.01"} << "0,03"
                                         << QStringList{"9101=0,01", "9102=0,01", "9103=0,01"};
  QTest::newRow("30/70 by 50") << QStringList{"30", "70"} << "50,00" << QStringList{"9101=15", "9102=35"};
}

void TestDeals::paymentSpreadOverMarked() {
  QFETCH(QStringList, owed);
  QFETCH(QString, sum);
  QFETCH(QStringList, parts);
  // Five lines share three products: the fourth line takes product 9001 again. Lines are told
  // apart by their own keys, from 9101 up.
  for (int i = 0; i < owed.size(); ++i) AddProd(9101 + i, 9001 + i % 3, QStringLiteral("1"), owed[i]);
  auto card = NewPay();
  QList<std::pair<int, bool>> changes;
  // Records the notification that the windows behind the card depend on; below it must have come
  // once, with the new key and the flag for a new record.
  card->OnCardChange = [&](int AId, bool ANew) { changes << std::pair{AId, ANew}; };
  Show(*card);
  // Each of the lines still owes something, so the card opens with them all marked.
  QCOMPARE(Marks(card->WinTblProd()), QList<bool>(owed.size(), true));
  TypeSum(*card, sum);
  ClickOk(*card);
  QVERIFY2(FFix->Errors.isEmpty(), qPrintable(FFix->Errors.join('\n')));
  QCOMPARE(card->Form->result(), int(mrOk));
  QCOMPARE(Parts(QStringLiteral("PRODPAYM"), QStringLiteral("PRODPAYM_SUM")), parts);
  // After storing, the card holds the key of the new payment, by which its rows are looked up.
  const int id = card->RecId().AsInteger();
  QCOMPARE(changes, (QList<std::pair<int, bool>>{{id, true}}));
  // Parts() looks at lines, this count at the payment: together they show that the parts belong to
  // this payment and to no other.
  QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from PRODPAYM where DEALPAYM_ID = %1").arg(id)).AsInteger(),
           int(parts.size()));
  QCOMPARE(FFix->Scalar(QStringLiteral("select DEALPAYM_SUM from DEALPAYM where DEALPAYM_ID = %1").arg(id)).AsCurrency(),
           [&] { Currency c; ReadDecimal(sum, 2, c); return c; }());
  CheckTotalsFollowParts();
}

// The lines owe 30 and 70, so 100,01 is one kopeck too much. The other rows are wrong in
// themselves, whatever is owed.
void TestDeals::paymentSumRefused_data() {
  QTest::addColumn<QString>("sum");
  QTest::addColumn<QString>("error");
  QTest::newRow("empty") << "" << "Не указана сумма платежа.";
  QTest::newRow("zero") << "0" << "Сумма платежа не может быть равна нулю.";
  QTest::newRow("zero with decimals") << "0,00" << "Сумма платежа не может быть равна нулю.";
  QTest::newRow("negative") << "-5" << "Сумма платежа не может быть отрицательной.";
  QTest::newRow("half kopeck") << "1,005" << "Не более 2 знаков после запятой";
  QTest::newRow("1,00495") << "1,00495" << "Не более 2 знаков после запятой";
  QTest::newRow("more than owed")
      << "100,01" << "Сумма платежа 100,01 больше долга по отмеченным продуктам. Осталось оплатить: 100,00.";
}

void TestDeals::paymentSumRefused() {
  QFETCH(QString, sum);
  QFETCH(QString, error);
  AddProd(9101, 9001, QStringLiteral("1"), QStringLiteral("30"));
  AddProd(9102, 9002, QStringLiteral("1"), QStringLiteral("70"));
  auto card = NewPay();
  Show(*card);
  // The count is taken before OK, because the demo has payments of its own.
  const int payments = FFix->Count(QStringLiteral("DEALPAYM"));
  TypeSum(*card, sum);
  ClickOk(*card);
  // Amounts in the message may contain non-breaking spaces; they are replaced so that the expected
  // text can be written with ordinary ones.
  QCOMPARE(FFix->Errors.value(0).replace(QChar(0x00A0), QLatin1Char(' ')), error);
  QVERIFY(card->Form->isVisible());
  // The card must stay open without a result, so that the window that opened it does not take it
  // for stored.
  QCOMPARE(card->Form->result(), int(mrNone));
  QCOMPARE(FFix->Count(QStringLiteral("DEALPAYM")), payments);
  QVERIFY(Parts(QStringLiteral("PRODPAYM"), QStringLiteral("PRODPAYM_SUM")).isEmpty());
  // Errors in the sum itself put the cursor back into its field. For a sum above the debt this is
  // not demanded, since the marks may be what needs changing.
  if (!error.startsWith(QStringLiteral("Сумма платежа 100,01")))
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(SumEdit(*card)));
  // What was typed stays for correcting.
  QCOMPARE(SumEdit(*card)->text(), sum);
}

// Goes through several refusals on one card. FFix->Errors keeps growing, so the second message is
// at index 1 and an unchanged size means that OK went through.
void TestDeals::marksAndNothingMarked() {
  AddProd(9101, 9001, QStringLiteral("1"), QStringLiteral("30"));
  AddProd(9102, 9002, QStringLiteral("1"), QStringLiteral("70"));
  AddProd(9103, 9003, QStringLiteral("1"), QStringLiteral("20"));
  // The second product is paid in full by an earlier payment.
  FFix->Db->Exec({QStringLiteral("insert into DEALPAYM (DEALPAYM_ID, DEAL_ID, DEALPAYM_DATE, DEALPAYM_SUM) "
                                 "values (9201, 9001, '2026-03-16', 70)"),
                  QStringLiteral("insert into PRODPAYM (PRODPAYM_ID, DEALPAYM_ID, DEALPROD_ID, PRODPAYM_SUM) "
                                 "values (9301, 9201, 9102, 70)")});
  auto card = NewPay();
  Show(*card);
  TWinTblProd* tbl = card->WinTblProd();
  QCOMPARE(Marks(tbl), (QList<bool>{true, false, true}));
  // The products' own buttons are hidden and stay off.
  for (TBtnType t : {btAdd, btEdit, btDel, btReopen})
    if (TWinToolBtn* b = tbl->WinToolBar->GetByBtnType(t)) {
      QVERIFY(!b->Visible());
      // Enabling is tried on purpose: code that refreshes the toolbar must not bring a hidden
      // button back to life.
      b->SetEnabled(true);
      QVERIFY(!b->Enabled());
    }
  ClickTool(*card, QStringLiteral("Снять все отметки"));
  QCOMPARE(Marks(tbl), (QList<bool>{false, false, false}));
  TypeSum(*card, QStringLiteral("10"));
  ClickOk(*card);
  QCOMPARE(FFix->Errors, QStringList{QStringLiteral("Не отмечен ни один продукт.")});
  QVERIFY(card->Form->isVisible());
  ClickTool(*card, QStringLiteral("Отметить неоплаченные"));
  // The button restores the marks the card opened with and leaves the paid line out again.
  QCOMPARE(Marks(tbl), (QList<bool>{true, false, true}));
  // A product paid in full among the marked ones is refused by its line.
  tbl->SetChecked(1, true);
  // The paid line was marked by hand just before. Rows count from 0 in code and from 1 for the
  // person, so row 1 is "строка 2".
  ClickOk(*card);
  QCOMPARE(FFix->Errors.value(1),
           QStringLiteral("Продукт уже оплачен полностью, снимите с него отметку: строка 2 («Бета»)."));
  QVERIFY(card->Form->isVisible());
  // Marks given by hand count as well: the third product alone.
  tbl->SetChecked(0, false);
  tbl->SetChecked(1, false);
  ClickOk(*card);
  // No third message has come, so the payment was accepted with the third line alone marked.
  QCOMPARE(FFix->Errors.size(), 2);
  QCOMPARE(card->Form->result(), int(mrOk));
  // The new part has a lower key than the 9301 inserted by the test and is therefore listed first.
  QCOMPARE(Parts(QStringLiteral("PRODPAYM"), QStringLiteral("PRODPAYM_SUM")), (QStringList{"9103=10", "9102=70"}));
  CheckTotalsFollowParts();
}

// With nothing owed on any marked line the card gives one general message, instead of naming a
// single line as it does when a paid line is among owing ones.
void TestDeals::markedOweNothing() {
  AddProd(9101, 9001, QStringLiteral("1"), QStringLiteral("0"));
  AddProd(9102, 9002, QStringLiteral("1"), QStringLiteral("0"));
  auto card = NewPay();
  Show(*card);
  TWinTblProd* tbl = card->WinTblProd();
  QCOMPARE(Marks(tbl), (QList<bool>{false, false}));
  // Marks are not set for lines that owe nothing, so they have to be given by hand to reach the
  // refusal.
  tbl->SetChecked(0, true);
  tbl->SetChecked(1, true);
  const int payments = FFix->Count(QStringLiteral("DEALPAYM"));
  TypeSum(*card, QStringLiteral("10"));
  ClickOk(*card);
  QCOMPARE(FFix->Errors,
           QStringList{QStringLiteral("Отмеченные продукты полностью оплачены: сумму платежа не на что распределить.")});
  QVERIFY(card->Form->isVisible());
  QCOMPARE(FFix->Count(QStringLiteral("DEALPAYM")), payments);
  QVERIFY(Parts(QStringLiteral("PRODPAYM"), QStringLiteral("PRODPAYM_SUM")).isEmpty());
}

// The card remembers what was paid when it was opened and compares it with the database on OK. A
// difference is reported once and the grid refreshed; after that the new figures are the basis.
void TestDeals::otherDeskPaidMeanwhile() {
  AddProd(9101, 9001, QStringLiteral("1"), QStringLiteral("30"));
  AddProd(9102, 9002, QStringLiteral("1"), QStringLiteral("70"));
  auto card = NewPay();
  Show(*card);
  // Another desk pays 20 of the first product while the card is open.
  FFix->Db->Exec({QStringLiteral("insert into DEALPAYM (DEALPAYM_ID, DEAL_ID, DEALPAYM_DATE, DEALPAYM_SUM) "
                                 "values (9201, 9001, '2026-03-16', 20)"),
                  QStringLiteral("insert into PRODPAYM (PRODPAYM_ID, DEALPAYM_ID, DEALPROD_ID, PRODPAYM_SUM) "
                                 "values (9301, 9201, 9101, 20)")});
  TypeSum(*card, QStringLiteral("100"));
  ClickOk(*card);
  QCOMPARE(FFix->Errors.size(), 1);
  QVERIFY2(FFix->Errors.value(0).contains(QStringLiteral("изменились")), qPrintable(FFix->Errors.value(0)));
  QVERIFY(card->Form->isVisible());
  // The first OK must not have stored anything: just the other desk's 20 is there.
  QCOMPARE(Parts(QStringLiteral("PRODPAYM"), QStringLiteral("PRODPAYM_SUM")), QStringList{"9101=20"});
  // The grid shows what is stored now; the debt left is 80.
  QCOMPARE(Column(card->WinTblProd(), QStringLiteral("DEALPROD_PAID")), (QStringList{"20", "0"}));
  // The sum is still 100, but the debt is now 10 + 70 = 80, so the second OK is refused as too
  // much.
  ClickOk(*card);
  QCOMPARE(FFix->Errors.value(1).replace(QChar(0x00A0), QLatin1Char(' ')),
           QStringLiteral("Сумма платежа 100,00 больше долга по отмеченным продуктам. Осталось оплатить: 80,00."));
  TypeSum(*card, QStringLiteral("80"));
  ClickOk(*card);
  QCOMPARE(FFix->Errors.size(), 2);
  QCOMPARE(card->Form->result(), int(mrOk));
  // Spreading 80 over debts of 10 and 70 pays both in full; the last entry is the other desk's
  // part.
  QCOMPARE(Parts(QStringLiteral("PRODPAYM"), QStringLiteral("PRODPAYM_SUM")),
           (QStringList{"9101=10", "9102=70", "9101=20"}));
  CheckTotalsFollowParts();
}

// Payment and parts have to be stored in one transaction, which shows when a part fails after the
// payment and the first part have gone through.
void TestDeals::failureInPartsStoresNothing() {
  // The store of the second part fails in the database.
  cleanup();
  // A sum of 100 is spread as 30 and 70. The constraint lets the 30 in and stops the 70, so the
  // failure comes halfway.
  FExtra = {QStringLiteral("alter table PRODPAYM add constraint TEST_NO_70 check (PRODPAYM_SUM <> 70)")};
  init();
  AddProd(9101, 9001, QStringLiteral("1"), QStringLiteral("30"));
  AddProd(9102, 9002, QStringLiteral("1"), QStringLiteral("70"));
  auto card = NewPay();
  Show(*card);
  const int payments = FFix->Count(QStringLiteral("DEALPAYM"));
  TypeSum(*card, QStringLiteral("100"));
  ClickOk(*card);
  QCOMPARE(FFix->Errors.size(), 1);
  QVERIFY(card->Form->isVisible());
  QCOMPARE(card->Form->result(), int(mrNone));
  // Both the payment row and the part of 30 must have been rolled back.
  QCOMPARE(FFix->Count(QStringLiteral("DEALPAYM")), payments);
  QVERIFY(Parts(QStringLiteral("PRODPAYM"), QStringLiteral("PRODPAYM_SUM")).isEmpty());
  // The typed sum survives the failure, so it can be corrected and sent again.
  QCOMPARE(SumEdit(*card)->text(), QStringLiteral("100"));
  CheckTotalsFollowParts();
  // A smaller payment goes through afterwards, the card being the same.
  TypeSum(*card, QStringLiteral("50"));
  ClickOk(*card);
  // 50 is spread as 15 and 35, which the constraint allows; the error count stays at one.
  QCOMPARE(FFix->Errors.size(), 1);
  QCOMPARE(card->Form->result(), int(mrOk));
  QCOMPARE(Parts(QStringLiteral("PRODPAYM"), QStringLiteral("PRODPAYM_SUM")), (QStringList{"9101=15", "9102=35"}));
  // One payment more, not two: the failed attempt left no row behind.
  QCOMPARE(FFix->Count(QStringLiteral("DEALPAYM")), payments + 1);
}

// A new shipment suggests what is still to be shipped: 10 - 4 = 6, 5 - 5 = 0, and 2.5 for the line
// not shipped yet.
void TestDeals::shipmentStartsWithRests() {
  AddProd(9101, 9001, QStringLiteral("10"), QStringLiteral("30"));
  AddProd(9102, 9002, QStringLiteral("5"), QStringLiteral("70"));
  AddProd(9103, 9003, QStringLiteral("2.5"), QStringLiteral("20"));
  FFix->Db->Exec({QStringLiteral("insert into DEALSHIP (DEALSHIP_ID, DEAL_ID, DEALSHIP_DATE) values (9201, 9001, '2026-03-16')"),
                  QStringLiteral("insert into PRODSHIP (PRODSHIP_ID, DEALSHIP_ID, DEALPROD_ID, PRODSHIP_CNT) "
                                 "values (9301, 9201, 9101, 4)"),
                  QStringLiteral("insert into PRODSHIP (PRODSHIP_ID, DEALSHIP_ID, DEALPROD_ID, PRODSHIP_CNT) "
                                 "values (9302, 9201, 9102, 5)")});
  auto card = NewShip();
  QList<std::pair<int, bool>> changes;
  card->OnCardChange = [&](int AId, bool ANew) { changes << std::pair{AId, ANew}; };
  Show(*card);
  TWinTblProd* tbl = card->WinTblProd();
  const QStringList rests{"6", "0", "2,5"};
  QCOMPARE(Column(tbl, QStringLiteral("DEALPROD_SHPD")), rests);
  // With zeros everywhere there is nothing to ship, and OK must say so instead of storing an empty
  // shipment.
  ClickTool(*card, QStringLiteral("Сбросить все в ноль"));
  QCOMPARE(Column(tbl, QStringLiteral("DEALPROD_SHPD")), (QStringList{"0", "0", "0"}));
  ClickOk(*card);
  QCOMPARE(FFix->Errors, QStringList{QStringLiteral("Укажите количество для отгрузки.")});
  QVERIFY(card->Form->isVisible());
  ClickTool(*card, QStringLiteral("Установить остатки"));
  QCOMPARE(Column(tbl, QStringLiteral("DEALPROD_SHPD")), rests);

  // The first line typed down to 1,5 with the keyboard in the grid.
  QTableView* grid = tbl->Grid();
  // The column is looked up by its field, because the layout of the grid comes from the metadata
  // and its position may change.
  int col = -1;
  for (int c = 0; c < tbl->ColumnTags().size(); ++c)
    if (tbl->ColumnFld(c) == tbl->Fld(QStringLiteral("DEALPROD_SHPD"))) col = c;
  QVERIFY(col >= 0);
  grid->setFocus();
  // Makes the cell current, so that the key pressed next goes to it.
  grid->setCurrentIndex(grid->model()->index(0, col));
  // The first key starts the editor in place of the old text.
  QTest::keyClick(grid, Qt::Key_1);
  // Opening the in-place editor moves the focus to it, which is how the test gets hold of it.
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  QVERIFY(editor);
  QTest::keyClicks(editor, QStringLiteral(",5"));
  QTest::keyClick(editor, Qt::Key_Return);
  // The editor hands its text over once the event loop runs.
  QTRY_COMPARE(Column(tbl, QStringLiteral("DEALPROD_SHPD")), (QStringList{"1,5", "0", "2,5"}));

  const int ships = FFix->Count(QStringLiteral("DEALSHIP"));
  ClickOk(*card);
  // The one message is the earlier refusal of zeros; storing added none.
  QCOMPARE(FFix->Errors.size(), 1);
  QCOMPARE(card->Form->result(), int(mrOk));
  QCOMPARE(FFix->Count(QStringLiteral("DEALSHIP")), ships + 1);
  const int id = card->RecId().AsInteger();
  QCOMPARE(changes, (QList<std::pair<int, bool>>{{id, true}}));
  // Parts only for the lines with a quantity, in the grid's order.
  QCOMPARE(Parts(QStringLiteral("PRODSHIP"), QStringLiteral("PRODSHIP_CNT")),
           (QStringList{"9101=1,5", "9103=2,5", "9101=4", "9102=5"}));
  CheckTotalsFollowParts();
}

// The second line has 5 left. 5,001 is above it by the smallest step of a quantity, and 0,0005 is
// finer than the three decimals allowed.
void TestDeals::shipmentGridRefusesBadQuantity_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("error");
  QTest::newRow("no number") << "два" << "\"два\" не является правильным количеством: строка 2 («Бета»).";
  QTest::newRow("negative") << "-1" << "Количество для отгрузки не может быть отрицательным: строка 2 («Бета»).";
  QTest::newRow("more than left") << "5,001" << "Количество для отгрузки 5,001 больше остатка 5: строка 2 («Бета»).";
  QTest::newRow("fourth place") << "0,0005" << "Не более 3 знаков после запятой";
}

// Writes through the model's setData, the way an editor hands over its text, which lets the test
// see the refusal as a false result.
void TestDeals::shipmentGridRefusesBadQuantity() {
  QFETCH(QString, text);
  QFETCH(QString, error);
  AddProd(9101, 9001, QStringLiteral("10"), QStringLiteral("30"));
  AddProd(9102, 9002, QStringLiteral("5"), QStringLiteral("70"));
  auto card = NewShip();
  Show(*card);
  TWinTblProd* tbl = card->WinTblProd();
  int col = -1;
  for (int c = 0; c < tbl->ColumnTags().size(); ++c)
    if (tbl->ColumnFld(c) == tbl->Fld(QStringLiteral("DEALPROD_SHPD"))) col = c;
  // The index is row 1, named "строка 2" in the messages.
  QVERIFY(!tbl->Model()->setData(tbl->Model()->index(1, col), text, Qt::EditRole));
  QCOMPARE(FFix->Errors, QStringList{error});
  // A refused text must not reach the cell: the second line keeps its 5.
  QCOMPARE(Column(tbl, QStringLiteral("DEALPROD_SHPD")), (QStringList{"10", "5"}));
  // A line shipped beyond its quantity takes 0 and nothing more.
  const Currency shipped = tbl->CountList[0];
  // Sets the shipped amount to 12 against a quantity of 10, so the rest is below zero. Zero must
  // still be accepted, or the line could not be left out of the shipment.
  tbl->CountList[0] = Currency::FromInt(12);
  QVERIFY(tbl->Model()->setData(tbl->Model()->index(0, col), QStringLiteral("0"), Qt::EditRole));
  QVERIFY(!tbl->Model()->setData(tbl->Model()->index(0, col), QStringLiteral("1"), Qt::EditRole));
  // With the real figure back, the full 10 is allowed again.
  tbl->CountList[0] = shipped;
  QVERIFY(tbl->Model()->setData(tbl->Model()->index(0, col), QStringLiteral("10"), Qt::EditRole));
  FFix->Errors.clear();
  // The whole rest is taken.
  QVERIFY(tbl->Model()->setData(tbl->Model()->index(1, col), QStringLiteral("5"), Qt::EditRole));
  ClickOk(*card);
  QCOMPARE(card->Form->result(), int(mrOk));
  QCOMPARE(Parts(QStringLiteral("PRODSHIP"), QStringLiteral("PRODSHIP_CNT")), (QStringList{"9101=10", "9102=5"}));
  CheckTotalsFollowParts();
}

// Same course as with payments, but the change is in quantities. After the notice the typed 10
// stays in the grid, so the next OK measures it against the new rest of 6.
void TestDeals::otherDeskShippedMeanwhile() {
  AddProd(9101, 9001, QStringLiteral("10"), QStringLiteral("30"));
  AddProd(9102, 9002, QStringLiteral("5"), QStringLiteral("70"));
  auto card = NewShip();
  Show(*card);
  TWinTblProd* tbl = card->WinTblProd();
  QCOMPARE(Column(tbl, QStringLiteral("DEALPROD_SHPD")), (QStringList{"10", "5"}));
  // Another desk ships 4 of the first product while the card is open.
  FFix->Db->Exec({QStringLiteral("insert into DEALSHIP (DEALSHIP_ID, DEAL_ID, DEALSHIP_DATE) values (9201, 9001, '2026-03-16')"),
                  QStringLiteral("insert into PRODSHIP (PRODSHIP_ID, DEALSHIP_ID, DEALPROD_ID, PRODSHIP_CNT) "
                                 "values (9301, 9201, 9101, 4)")});
  const int ships = FFix->Count(QStringLiteral("DEALSHIP"));
  ClickOk(*card);
  QCOMPARE(FFix->Errors,
           QStringList{QStringLiteral("Пока карточка была открыта, отгрузки продукта изменились (строка 1 («Альфа»)): "
                                      "осталось отгрузить 6. Проверьте количество и нажмите «ОК» ещё раз.")});
  QVERIFY(card->Form->isVisible());
  // The warning alone must not store a shipment.
  QCOMPARE(FFix->Count(QStringLiteral("DEALSHIP")), ships);
  // The rests are now counted from what is stored.
  ClickOk(*card);
  QCOMPARE(FFix->Errors.value(1), QStringLiteral("Количество для отгрузки 10 больше остатка 6: строка 1 («Альфа»)."));
  // Takes the rests from the refreshed figures, 6 and 5, after which OK passes.
  ClickTool(*card, QStringLiteral("Установить остатки"));
  QCOMPARE(Column(tbl, QStringLiteral("DEALPROD_SHPD")), (QStringList{"6", "5"}));
  ClickOk(*card);
  QCOMPARE(FFix->Errors.size(), 2);
  QCOMPARE(card->Form->result(), int(mrOk));
  // 6 from the card and 4 from the other desk make up the 10 of the first line.
  QCOMPARE(Parts(QStringLiteral("PRODSHIP"), QStringLiteral("PRODSHIP_CNT")), (QStringList{"9101=6", "9102=5", "9101=4"}));
  CheckTotalsFollowParts();
}

// The cards read their figures from grid columns, so a view without a needed column has to stop
// the card from opening with a message naming the object and the column.
void TestDeals::missingColumnKeepsCardsShut() {
  // The products view of the deal shows the deal's number in place of its
  // paid column.
  cleanup();
  // Points the view column that shows DEALPROD_PAID at DEAL_ID instead, and does so only in the
  // view used for the DealProd link.
  FExtra = {QStringLiteral(
      "update TBLTREE t set t.FLD_ID = (select f.FLD_ID from FLD f join OBJ o on o.OBJ_ID = f.OBJ_ID "
      "where o.OBJ_TABLE = 'DEALPROD' and f.FLD_FIELD = 'DEAL_ID') "
      "where t.FLD_ID = (select f.FLD_ID from FLD f join OBJ o on o.OBJ_ID = f.OBJ_ID "
      "where o.OBJ_TABLE = 'DEALPROD' and f.FLD_FIELD = 'DEALPROD_PAID') "
      "and t.TBL_ID in (select b.TBL_ID from TBL b join DEP d on d.DEP_ID = b.DEP_ID where d.DEP_SID = 'DealProd')")};
  init();
  QString error;
  try {
    // The card is not kept: the exception is expected while it is being built.
    NewPay();
  } catch (const ExceptionPos& e) {
    error = e.Message();
  }
  QCOMPARE(error, QStringLiteral("Для таблицы объекта \"Продукт сделки\" не включен столбец \"Оплачено\"."));
  // The shipment card needs no paid column.
  AddProd(9101, 9001, QStringLiteral("2"), QStringLiteral("30"));
  QCOMPARE(Column(NewShip()->WinTblProd(), QStringLiteral("DEALPROD_SHPD")), QStringList{"2"});
}

// Follows a payment and a shipment from the deal card itself, including the windows the tabs
// create, the dialogs they open and the refresh of the deal's own figures.
void TestDeals::dealTabsChooseDealWindows() {
  AddProd(9101, 9001, QStringLiteral("2"), QStringLiteral("30"));
  AddProd(9102, 9002, QStringLiteral("3"), QStringLiteral("70"));
  auto deal = std::make_unique<TWinCard>(nullptr, nullptr);
  deal->InitByUser(FFix->Obj(QStringLiteral("DEAL")), DB->CurrentUserId);
  deal->SetRecId(Variant(9001));
  Show(*deal);
  TWinTbl* prods = nullptr;
  TWinTbl* pays = nullptr;
  TWinTbl* ships = nullptr;
  // Tabs are recognised by the SId of their link, so their order does not matter.
  for (TWinDet* d : *deal->WinDetBook) {
    auto* t = dynamic_cast<TWinDetTbl*>(d);
    QVERIFY(t && t->WinTbl);
    const QString sid = t->ObjLink->SId();
    if (sid == QLatin1String("DealProd")) prods = t->WinTbl.get();
    if (sid == QLatin1String("DealPaym")) pays = t->WinTbl.get();
    if (sid == QLatin1String("DealShip")) ships = t->WinTbl.get();
  }
  // The casts show that the tabs got the windows made for deals and not the general table window.
  QVERIFY(dynamic_cast<TWinTblProd*>(prods));
  QVERIFY(dynamic_cast<TWinTblPay*>(pays));
  QVERIFY(dynamic_cast<TWinTblShip*>(ships));
  // Looks the field up again at each call, so it gives what is shown after a refresh.
  auto paidText = [&] { return deal->WinAtr->GetWinCtrlTreeByField(QStringLiteral("DEAL_PAID"))->Edit->text(); };
  QCOMPARE(paidText(), QStringLiteral("0,00"));

  // Adding a payment opens the payment card; OK spreads it.
  bool payCard = false;
  // Prepared before the click that opens the dialog, because from then on the dialog waits for
  // input and the lambda has to supply it.
  OnModal<QDialog>(
      [&](QDialog* dlg) {
        payCard = dlg->findChild<QTableView*>() != nullptr;
        auto* sum = dlg->findChild<QLineEdit*>(QStringLiteral("DEALPAYM_SUM"));
        sum->setText(QStringLiteral("50"));
        dlg->findChild<TWinBotBtns*>()->GetButton(btOk)->click();
      },
      deal->Form);
  pays->WinToolBar->GetByBtnType(btAdd)->Btn->click();
  // Waits with the event loop running until the dialog has closed and the tab has fetched the new
  // row.
  QTRY_COMPARE(pays->Count(), 1);
  QVERIFY(payCard);
  QVERIFY2(FFix->Errors.isEmpty(), qPrintable(FFix->Errors.join('\n')));
  QCOMPARE(Parts(QStringLiteral("PRODPAYM"), QStringLiteral("PRODPAYM_SUM")), (QStringList{"9101=15", "9102=35"}));
  // The deal's total is refreshed in the open card without loading the deal again.
  QCOMPARE(paidText(), QStringLiteral("50,00"));
  // The deal's products tab shows what they got.
  prods->GotoEnd();  // a hidden tab fetches its rows as they are shown
  QCOMPARE(Column(dynamic_cast<TWinTblProd*>(prods), QStringLiteral("DEALPROD_PAID")), (QStringList{"15", "35"}));

  // Editing it opens the ordinary card, which stores no parts.
  bool plainCard = false;
  OnModal<QDialog>(
      [&](QDialog* dlg) {
        plainCard = dlg->findChild<QTableView*>() != nullptr;  // its own detail book: the parts
        dlg->findChild<QLineEdit*>(QStringLiteral("DEALPAYM_NOTE"))->setText(QStringLiteral("Правка"));
        dlg->findChild<TWinBotBtns*>()->GetButton(btOk)->click();
      },
      deal->Form);
  // Editing acts on the current line, so the payment is selected first.
  pays->FocusLine(0);
  pays->WinToolBar->GetByBtnType(btEdit)->Btn->click();
  QTRY_COMPARE(FFix->Scalar(QStringLiteral("select DEALPAYM_NOTE from DEALPAYM where DEAL_ID = 9001")),
               Variant(QStringLiteral("Правка")));
  QVERIFY(plainCard);
  // The note has changed and the parts have not: the ordinary card must not spread the sum a
  // second time.
  QCOMPARE(Parts(QStringLiteral("PRODPAYM"), QStringLiteral("PRODPAYM_SUM")), (QStringList{"9101=15", "9102=35"}));

  // Adding a shipment: the card starts with the rests, OK ships them.
  OnModal<QDialog>([&](QDialog* dlg) { dlg->findChild<TWinBotBtns*>()->GetButton(btOk)->click(); }, deal->Form);
  // No quantity is entered, so the suggested 2 and 3 are what is shipped.
  ships->WinToolBar->GetByBtnType(btAdd)->Btn->click();
  QTRY_COMPARE(ships->Count(), 1);
  QVERIFY2(FFix->Errors.isEmpty(), qPrintable(FFix->Errors.join('\n')));
  QCOMPARE(Parts(QStringLiteral("PRODSHIP"), QStringLiteral("PRODSHIP_CNT")), (QStringList{"9101=2", "9102=3"}));
  prods->GotoEnd();  // a hidden tab fetches its rows as they are shown
  QCOMPARE(Column(dynamic_cast<TWinTblProd*>(prods), QStringLiteral("DEALPROD_SHPD")), (QStringList{"2", "3"}));
  CheckTotalsFollowParts();
}

// Opens both cards under three demo accounts, to show that the columns they need are there for
// each of these users.
void TestDeals::cardsOpenForEveryUser() {
  AddProd(9101, 9001, QStringLiteral("2"), QStringLiteral("30"));
  for (const QString& user : {QStringLiteral("telmar"), QStringLiteral("ivanov"), QStringLiteral("petrova")}) {
    // The login comes before the cards, because NewPay and NewShip pass DB->CurrentUserId on when
    // they set the card up. These accounts have their login as password.
    DB->Login(user, user);
    auto pay = NewPay();
    QCOMPARE(pay->WinTblProd()->Count(), 1);
    QCOMPARE(Marks(pay->WinTblProd()), QList<bool>{true});
    auto ship = NewShip();
    QCOMPARE(Column(ship->WinTblProd(), QStringLiteral("DEALPROD_SHPD")), QStringList{"2"});
  }
  QVERIFY2(FFix->Errors.isEmpty(), qPrintable(FFix->Errors.join('\n')));
}

// Parts are made by the payment and shipment cards alone: a product's
// detail tabs and the parts' own data windows offer no "Добавить",
// "Изменить", "Удалить", keys included; a developer still has them.
void TestDeals::partsReadOnlyOutsideCards() {
  AddProd(9101, 9001, QStringLiteral("2"), QStringLiteral("30"));
  auto prodCard = [&] {
    auto card = std::make_unique<TWinCard>(nullptr, nullptr);
    card->InitByUser(FFix->Obj(QStringLiteral("DEALPROD")), DB->CurrentUserId);
    card->SetRecId(Variant(9101));
    return card;
  };
  // Gathers the tables behind the detail tabs and passes over tabs of another kind.
  auto partTabs = [](TWinCard& ACard) {
    QList<TWinTbl*> tbls;
    for (TWinDet* d : *ACard.WinDetBook)
      if (auto* t = dynamic_cast<TWinDetTbl*>(d); t && t->WinTbl) tbls << t->WinTbl.get();
    return tbls;
  };
  auto parts = [&] { return FFix->Count(QStringLiteral("PRODPAYM")) + FFix->Count(QStringLiteral("PRODSHIP")); };
  // Counted over both part tables, so that an addition through either tab would show.
  const int before = parts();
  auto card = prodCard();
  Show(*card);
  const QList<TWinTbl*> tabs = partTabs(*card);
  // Exactly the two part tabs are expected; with none, the loop below would check nothing.
  QCOMPARE(tabs.size(), 2);
  for (TWinTbl* t : tabs) {
    for (TBtnType b : {btAdd, btEdit, btDel}) {
      QVERIFY(!t->WinToolBar->GetByBtnType(b)->Visible());
      // A hidden button must stay disabled even when code asks to enable it, since its shortcut
      // could otherwise still work.
      t->WinToolBar->GetByBtnType(b)->SetEnabled(true);
      QVERIFY(!t->WinToolBar->GetByBtnType(b)->Enabled());
    }
    // Insert on the grid adds nothing.
    t->Grid()->setFocus();
    QTest::keyClick(t->Grid(), Qt::Key_Insert);
  }
  // An open dialog would mean that Insert had started an addition, even if no row exists yet.
  QVERIFY(!QApplication::activeModalWidget());
  QCOMPARE(parts(), before);

  // A data window of the parts themselves.
  for (const char* table : {"PRODPAYM", "PRODSHIP"}) {
    TWinTbl tbl(nullptr, nullptr);
    QVERIFY(tbl.InitByUser(FFix->Obj(QString::fromLatin1(table)), nullptr, DB->CurrentUserId, true));
    for (TBtnType b : {btAdd, btEdit, btDel}) QVERIFY(!tbl.WinToolBar->GetByBtnType(b)->Visible());
  }
  // Other objects keep their buttons.
  TWinTbl deals(nullptr, nullptr);
  // Shows that the restriction belongs to the part objects and not to data windows in general.
  QVERIFY(deals.InitByUser(FFix->Obj(QStringLiteral("DEAL")), nullptr, DB->CurrentUserId, true));
  QVERIFY(deals.WinToolBar->GetByBtnType(btAdd)->Visible());

  // In developer mode the parts can be edited.
  DevMode = true;
  auto dev = prodCard();
  for (TWinTbl* t : partTabs(*dev)) QVERIFY(t->WinToolBar->GetByBtnType(btAdd)->Visible());
  // The flag is global, so it is put back for the tests that follow.
  DevMode = false;
}

// The engine refuses, whoever writes: here statements of our own layer
// straight at the tables, as a desk without the program's checks would.
void TestDeals::engineKeepsFiguresWhole_data() {
  QTest::addColumn<QString>("statement");
  QTest::addColumn<QString>("error");
  QTest::newRow("price below paid") << "update DEALPROD set DEALPROD_PRICE = 10, DEALPROD_PAY = 10 where DEALPROD_ID = 9101"
                                    << "Сумма продукта 10,00 не может быть меньше оплаченного 18,50. Ничего не сохранено.";
  QTest::newRow("quantity below shipped")
      << "update DEALPROD set DEALPROD_SHIP = 0.1 where DEALPROD_ID = 9101"
      << "Количество продукта 0,100 не может быть меньше отгруженного 0,500. Ничего не сохранено.";
  QTest::newRow("delete paid") << "delete from DEALPROD where DEALPROD_ID = 9101"
                               << "Продукт оплачен (18,50): сначала удалите платёж";
  QTest::newRow("delete shipped") << "delete from DEALPROD where DEALPROD_ID = 9102"
                                  << "Продукт отгружен (1,000): сначала удалите отгрузку";
  QTest::newRow("overpaying part")
      << "insert into PRODPAYM (PRODPAYM_ID, DEALPAYM_ID, DEALPROD_ID, PRODPAYM_SUM) values (9302, 9201, 9101, 2)"
      << "Платёж больше долга по продукту: оплачено было бы 20,50 при сумме продукта 20,00 (возможно, продукт только что "
         "оплатили на другом рабочем месте). Ничего не сохранено.";
  QTest::newRow("overshipping part")
      << "insert into PRODSHIP (PRODSHIP_ID, DEALSHIP_ID, DEALPROD_ID, PRODSHIP_CNT) values (9402, 9201, 9101, 1.6)"
      << "Отгрузка больше остатка продукта: отгружено было бы 2,100 при количестве 2,000 (возможно, продукт только что "
         "отгрузили на другом рабочем месте). Ничего не сохранено.";
  // Parts of zero or below are stopped by a condition on the field, and the message names the
  // object and the field by their captions.
  QTest::newRow("negative payment part")
      << "insert into PRODPAYM (PRODPAYM_ID, DEALPAYM_ID, DEALPROD_ID, PRODPAYM_SUM) values (9302, 9201, 9101, -1)"
      << "Запись объекта \"Часть платежа\" не сохранена: значение поля \"Сумма\" не удовлетворяет условию \"Сумма > 0\".";
  QTest::newRow("zero shipment part")
      << "insert into PRODSHIP (PRODSHIP_ID, DEALSHIP_ID, DEALPROD_ID, PRODSHIP_CNT) values (9402, 9201, 9102, 0)"
      << "Запись объекта \"Часть отгрузки\" не сохранена: значение поля \"Количество\" не удовлетворяет условию "
         "\"Количество > 0\".";
}

// Sets up a partly paid and partly shipped deal, runs the forbidden statement in a transaction of
// its own and checks both the text of the refusal and that no figure has moved.
void TestDeals::engineKeepsFiguresWhole() {
  QFETCH(QString, statement);
  QFETCH(QString, error);
  // A product of 2 × 10,00 paid 18,50 and shipped 0,5; another shipped 1.
  AddProd(9101, 9001, QStringLiteral("2"), QStringLiteral("20"));
  AddProd(9102, 9002, QStringLiteral("3"), QStringLiteral("3"));
  FFix->Db->Exec({QStringLiteral("insert into DEALPAYM (DEALPAYM_ID, DEAL_ID, DEALPAYM_DATE, DEALPAYM_SUM) "
                                 "values (9201, 9001, '2026-03-16', 18.5)"),
                  QStringLiteral("insert into PRODPAYM (PRODPAYM_ID, DEALPAYM_ID, DEALPROD_ID, PRODPAYM_SUM) "
                                 "values (9301, 9201, 9101, 18.5)"),
                  QStringLiteral("insert into DEALSHIP (DEALSHIP_ID, DEAL_ID, DEALSHIP_DATE) values (9201, 9001, '2026-03-16')"),
                  QStringLiteral("insert into PRODSHIP (PRODSHIP_ID, DEALSHIP_ID, DEALPROD_ID, PRODSHIP_CNT) "
                                 "values (9401, 9201, 9101, 0.5)"),
                  QStringLiteral("insert into PRODSHIP (PRODSHIP_ID, DEALSHIP_ID, DEALPROD_ID, PRODSHIP_CNT) "
                                 "values (9403, 9201, 9102, 1)")});
  QString got;
  // Commit is inside the try as well, so an error raised no earlier than the commit would also be
  // caught and rolled back.
  DB->StartTransaction();
  try {
    auto q = DB->CreateIBSQLC();
    q->SetText(statement);
    q->ExecQuery();
    DB->CommitTransaction();
  } catch (...) {
    DB->RollbackTransaction();
    got = ExceptionText(std::current_exception());
  }
  // Compares the first line only, which leaves room for technical detail below it. If the
  // statement had passed, got would be empty and the row would fail.
  QCOMPARE(got.section(QLatin1Char('\n'), 0, 0), error);
  // 185000 ten-thousandths are 18,50, the amount paid before the statement.
  QCOMPARE(FFix->Scalar(QStringLiteral("select DEALPROD_PAID from DEALPROD where DEALPROD_ID = 9101")).AsCurrency(),
           Currency::FromUnits(185000));
  // Count takes the text that follows "from", so a condition can be added to the table name.
  QCOMPARE(FFix->Count(QStringLiteral("DEALPROD where DEAL_ID = 9001")), 2);
  CheckTotalsFollowParts();
}

// A deal is deleted with its payments and shipments first, so that its
// paid products may go.
void TestDeals::deletingPaidDealTakesItsPayments() {
  AddProd(9101, 9001, QStringLiteral("2"), QStringLiteral("20"));
  FFix->Db->Exec({QStringLiteral("insert into DEALPAYM (DEALPAYM_ID, DEAL_ID, DEALPAYM_DATE, DEALPAYM_SUM) "
                                 "values (9201, 9001, '2026-03-16', 5)"),
                  QStringLiteral("insert into PRODPAYM (PRODPAYM_ID, DEALPAYM_ID, DEALPROD_ID, PRODPAYM_SUM) "
                                 "values (9301, 9201, 9101, 5)"),
                  QStringLiteral("insert into DEALSHIP (DEALSHIP_ID, DEAL_ID, DEALSHIP_DATE) values (9201, 9001, '2026-03-16')"),
                  QStringLiteral("insert into PRODSHIP (PRODSHIP_ID, DEALSHIP_ID, DEALPROD_ID, PRODSHIP_CNT) "
                                 "values (9401, 9201, 9101, 1)"),
                  QStringLiteral("delete from DEAL where DEAL_ID = 9001")});
  // Lines and both kinds of parts must be gone; a part left behind would refer to a line that no
  // longer exists.
  QCOMPARE(FFix->Count(QStringLiteral("DEALPROD where DEAL_ID = 9001")), 0);
  QCOMPARE(FFix->Count(QStringLiteral("PRODPAYM where DEALPROD_ID = 9101")), 0);
  QCOMPARE(FFix->Count(QStringLiteral("PRODSHIP where DEALPROD_ID = 9101")), 0);
}

// These tests show real widgets, so they need the full application object that QTEST_MAIN creates.
QTEST_MAIN(TestDeals)
#include "tst_deals.moc"
