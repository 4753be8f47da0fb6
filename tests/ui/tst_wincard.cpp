/*
 * Loads, edits, stores and cancels records through the card window and the dialogs opened from it,
 * then compares controls, database rows and recorded messages. A new fixture is made for each test
 * and dropped in cleanup(), which runs after the test function has returned, so the local cards
 * are gone before the objects and database they work on. The fixture also gathers the error
 * messages, the controls they belong to and the debug lines of statements. A modal dialog blocks
 * whoever opens it, so its OnModal or AnswerMsg handler must be set up before the step that opens
 * it.
 */
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QHeaderView>
#include <QScreen>
#include <QLocale>
#include <QTest>
#include <QTimer>
#include <QRegularExpression>
#include <tuple>

#include "cardtest.h"
#include "dialogs.h"
#include "ibsql.h"
#include "inputstrcard.h"
#include "tatr.h"
#include "tatritem.h"
#include "tcard.h"
#include "tdetbook.h"
#include "winatr.h"
#include "winbotbtns.h"
#include "wincard.h"
#include "winctrltree.h"
#include "windet.h"
#include "wintbl.h"
#include "wintoolbar.h"
#include "wintreegrp.h"

// The card window on real widgets over a copy of the demo database: a deal
// of 15 March 2026 in roubles and a product priced at 10 in a currency of
// the test whose rate is 2.5 on that day.
class TestWinCard : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void productAddedUnderDeal();
  void editStoresOnlyWhatChanged();
  void missingValueFocusesItsControl();
  void badTextNamesFieldAndStoresNothing();
  void cancelAsksOnlyAfterChange_data();
  void cancelAsksOnlyAfterChange();
  void readOnlyFollowsMode();
  void noPostStoresNothing();
  void layoutWithAndWithoutDetails();
  void detailTabWithoutViewStaysEmpty();
  void resizeSnapsToGrid();
  void inputStrCard();
  void detailOnNewDealStoresDealFirst();
  void editedDealShowsItsDetails();
  void dealCardReadsLinkTextsWithRecordAndTabsWhenShown();
  void detailAddRefusedWhileDealIncomplete();
  void groupNamesAskedThroughCard();
  void cardOpensRoomyWithKeysInFirstEditable();
  void enterPressesTheFocusedButton();
  void groupCaptionFitsAndIsNeverBlank();
  void cancelledCardStillRereadsItsRow();

 private:
  // The card comes back hidden and without a record. The caller goes on with InitDefaultValues for
  // a new record or SetRecId for a stored one, and only then shows it.
  std::unique_ptr<TWinCard> NewCard(const QString& ATable);
  // The node that holds a field's label, edit and button. Callers use the result without a check,
  // so the field has to be on the card.
  TWinCtrlTree* W(TWinCard& ACard, const QString& AField) const {
    return ACard.WinAtr->GetWinCtrlTreeByField(AField);
  }
  QString Text(TWinCard& ACard, const QString& AField) const { return W(ACard, AField)->Edit->text(); }
  // Waits until the window is active, because the focus and key checks that follow depend on it.
  void Show(TWinCard& ACard) {
    ACard.Form->show();
    QApplication::setActiveWindow(ACard.Form);
    QVERIFY(QTest::qWaitForWindowActive(ACard.Form));
  }
  void ClickOk(TWinCard& ACard) { ACard.WinBotBtns->GetButton(btOk)->click(); }
  void ClickCancel(TWinCard& ACard) { ACard.WinBotBtns->GetButton(btCancel)->click(); }

  // Made anew in init() and dropped in cleanup(), so nothing a test stores or changes in an object
  // reaches the next test.
  std::unique_ptr<TCardFixture> FFix;
};

// The expected texts have a decimal comma and Russian digit grouping, whatever the machine's own
// locale is. A QLocale made by default takes this setting, so it is set before any card exists.
void TestWinCard::initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

void TestWinCard::init() {
  // The rate and the product refer to currency 50, so the currency is inserted first. The rate is
  // dated 1 March and the deal 15 March: the price tests need the earlier rate to count on the
  // deal's day, which turns 10 into 10 * 2.5 = 25.
  FFix = std::make_unique<TCardFixture>(QStringList{
      QStringLiteral("insert into CURR (CURR_ID, CURR_CAPT, CURR_CODE, CURR_BASE) values (50, 'Тестовая', 'TST', 0)"),
      QStringLiteral("insert into CURRATE (CURRATE_ID, CURR_ID, CURRATE_DATE, CURRATE_VALUE) values (9001, 50, '2026-03-01', 2.5)"),
      QStringLiteral("insert into PROD (PROD_ID, PROD_CAPT, PROD_PRICE, CURR_ID, PRODGRP_ID) values (9001, 'Тестовый', 10, 50, 1)"),
      QStringLiteral("insert into DEAL (DEAL_ID, DEAL_NUM, DEAL_DATE, CLIENT_ID, CURR_ID, USR_ID) "
                     "values (9001, 'T-1', '2026-03-15', 2, 1, 1)")});
}

void TestWinCard::cleanup() {
  // A check that fails halfway can leave a modal dialog behind. The active one is rejected while
  // the fixture still exists.
  if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dlg->reject();
  FFix.reset();
}

std::unique_ptr<TWinCard> TestWinCard::NewCard(const QString& ATable) {
  auto card = std::make_unique<TWinCard>(nullptr, nullptr);
  card->InitByUser(FFix->Obj(ATable), DB->CurrentUserId);
  return card;
}

// Follows one new row from its defaults to the database: the link to the deal comes from the
// caller, the price from the chosen product, the sum from quantity and price, and OK inserts the
// row once.
void TestWinCard::productAddedUnderDeal() {
  auto card = NewCard(QStringLiteral("DEALPROD"));
  QList<std::pair<int, bool>> changes;
  // Notes each report of a stored record as its id and whether it was new, so the tests can check
  // the number of stores as well as their kind.
  card->OnCardChange = [&](int AId, bool ANew) { changes << std::pair{AId, ANew}; };
  card->InitDefaultValues(FFix->Link(QStringLiteral("DealProd")), Variant(9001));
  Show(*card);

  // The deal's id, shown by its display text; the quantity's default.
  QCOMPARE(W(*card, QStringLiteral("DEAL_ID"))->Value(), Variant(9001));
  QCOMPARE(Text(*card, QStringLiteral("DEAL_ID")), QStringLiteral("№T-1 от 15.03.2026"));
  QCOMPARE(Text(*card, QStringLiteral("DEALPROD_SHIP")), QStringLiteral("0"));
  QCOMPARE(Text(*card, QStringLiteral("DEALPROD_PRICE")), QString());
  // Filling in the link and the defaults is no change by the user, so the card counts as untouched
  // until the product is chosen.
  QVERIFY(!card->WinAtr->Modified());

  // Choosing the product computes the price in the deal's currency.
  W(*card, QStringLiteral("PROD_ID"))->SetValue(Variant(9001));
  QCOMPARE(Text(*card, QStringLiteral("PROD_ID")), QStringLiteral("Тестовый"));
  QCOMPARE(Text(*card, QStringLiteral("DEALPROD_PRICE")), QStringLiteral("25"));

  // The sum follows every key typed into the quantity, with a decimal comma.
  QLineEdit* ship = W(*card, QStringLiteral("DEALPROD_SHIP"))->Edit;
  ship->setFocus();
  ship->selectAll();
  // The selected "0" is replaced, not added to; the sum is 2 * 25 = 50.
  QTest::keyClicks(ship, QStringLiteral("2"));
  QCOMPARE(Text(*card, QStringLiteral("DEALPROD_PAY")), QStringLiteral("50,00"));
  // The dot typed here arrives as a comma, so the text is "2,5" and the sum 2.5 * 25 = 62.50.
  QTest::keyClicks(ship, QStringLiteral(".5"));
  QCOMPARE(ship->text(), QStringLiteral("2,5"));
  QCOMPARE(Text(*card, QStringLiteral("DEALPROD_PAY")), QStringLiteral("62,50"));
  QVERIFY(card->WinAtr->Modified());

  const int before = FFix->Count(QStringLiteral("DEALPROD"));
  // Emptied just before OK, so the counts below cover the statements of this one store.
  FFix->Debug.clear();
  ClickOk(*card);
  QVERIFY(FFix->Errors.isEmpty());
  QCOMPARE(card->Form->result(), int(mrOk));
  QVERIFY(!card->Form->isVisible());
  QCOMPARE(FFix->CountDebug(QStringLiteral("Запрос добавления")), 1);
  QCOMPARE(FFix->CountDebug(QStringLiteral("Запрос обновления")), 0);
  QCOMPARE(FFix->Count(QStringLiteral("DEALPROD")), before + 1);
  const int id = card->RecId().AsInteger();
  QCOMPARE(changes, (QList<std::pair<int, bool>>{{id, true}}));
  // The id is appended at once and only the column stays open as %1, so the same text serves each
  // column checked below.
  const QString row = QStringLiteral("select %1 from DEALPROD where DEALPROD_ID = ") + QString::number(id);
  QCOMPARE(FFix->Scalar(row.arg(QStringLiteral("DEAL_ID"))), Variant(9001));
  QCOMPARE(FFix->Scalar(row.arg(QStringLiteral("PROD_ID"))), Variant(9001));
  QCOMPARE(FFix->Scalar(row.arg(QStringLiteral("DEALPROD_SHIP"))).AsDouble(), 2.5);
  QCOMPARE(FFix->Scalar(row.arg(QStringLiteral("DEALPROD_PRICE"))).AsDouble(), 25.0);
  QCOMPARE(FFix->Scalar(row.arg(QStringLiteral("DEALPROD_PAY"))).AsDouble(), 62.5);
  // The deal's total is kept by the database.
  QCOMPARE(FFix->Scalar(QStringLiteral("select DEAL_SUM from DEAL where DEAL_ID = 9001")).AsDouble(), 62.5);
}

// An update names only the fields that were edited. The statement itself is examined, since
// writing the old values back would leave the row looking the same.
void TestWinCard::editStoresOnlyWhatChanged() {
  auto card = NewCard(QStringLiteral("DEAL"));
  QList<std::pair<int, bool>> changes;
  card->OnCardChange = [&](int AId, bool ANew) { changes << std::pair{AId, ANew}; };
  card->SetRecId(Variant(9001));
  Show(*card);
  QCOMPARE(Text(*card, QStringLiteral("DEAL_NUM")), QStringLiteral("T-1"));
  QCOMPARE(W(*card, QStringLiteral("DEAL_DATE"))->Value(), Variant(QDate(2026, 3, 15)));
  QVERIFY(!card->WinAtr->Modified());

  QLineEdit* note = W(*card, QStringLiteral("DEAL_NOTE"))->Edit;
  note->setFocus();
  note->insert(QStringLiteral("Срочно"));
  FFix->Debug.clear();
  ClickOk(*card);
  QCOMPARE(card->Form->result(), int(mrOk));
  QCOMPARE(FFix->CountDebug(QStringLiteral("Запрос обновления")), 1);
  // value(0) gives an empty string if there is no such line, and the next check then fails instead
  // of reading past the end.
  const QString update = FFix->Debug.filter(QStringLiteral("Запрос обновления")).value(0);
  QVERIFY2(update.contains(QStringLiteral("DEAL_NOTE")), qPrintable(update));
  // The name is looked for together with " =", the form it has when the column is set. The bare
  // name elsewhere in the text does not count.
  for (const char* other : {"DEAL_NUM", "DEAL_DATE", "CLIENT_ID", "CURR_ID", "USR_ID", "DEAL_SUM"})
    QVERIFY2(!update.contains(QLatin1String(other) + QLatin1String(" =")), qPrintable(update));
  QCOMPARE(FFix->Scalar(QStringLiteral("select DEAL_NOTE from DEAL where DEAL_ID = 9001")),
           Variant(QStringLiteral("Срочно")));
  QCOMPARE(FFix->Scalar(QStringLiteral("select DEAL_NUM from DEAL where DEAL_ID = 9001")), Variant(QStringLiteral("T-1")));
  QCOMPARE(changes, (QList<std::pair<int, bool>>{{9001, false}}));
  // After a store the stored values are the new starting point, so a card shown again would close
  // without a question.
  QVERIFY(!card->WinAtr->Modified());
}

// A refused store has to leave the card usable: the message belongs to the empty control, its tab
// comes to the front, it gets the focus, and the other entries stay.
void TestWinCard::missingValueFocusesItsControl() {
  auto card = NewCard(QStringLiteral("DEAL"));
  card->InitDefaultValues(nullptr, Variant());
  Show(*card);
  // Defaults: today's date and the logged-in user.
  QCOMPARE(W(*card, QStringLiteral("DEAL_DATE"))->Value(), Variant(QDate::currentDate()));
  QCOMPARE(W(*card, QStringLiteral("USR_ID"))->Value(), Variant(DB->CurrentUserId));
  // The number is missing while the second tab is in front.
  W(*card, QStringLiteral("CLIENT_ID"))->SetValue(Variant(2));
  W(*card, QStringLiteral("CURR_ID"))->SetValue(Variant(1));
  // The note's node lies in the node of its tab, and that one in the node of the page control,
  // hence two steps up.
  QTabWidget* pc = W(*card, QStringLiteral("DEAL_NOTE"))->ParentWinCtrlTree->ParentWinCtrlTree->PageControl;
  QVERIFY(pc);
  pc->setCurrentIndex(1);
  const int before = FFix->Count(QStringLiteral("DEAL"));

  ClickOk(*card);
  QCOMPARE(FFix->Errors, QStringList{QStringLiteral(
                             "Невозможно добавить запись для объекта \"Сделка\", т.к. для поля \"Номер\" не указано значение.")});
  QLineEdit* num = W(*card, QStringLiteral("DEAL_NUM"))->Edit;
  // The error carries the control it is about, and that has to be the edit itself rather than the
  // form.
  QCOMPARE(FFix->ErrorParents.value(0), static_cast<QObject*>(num));
  QVERIFY(card->Form->isVisible());
  QCOMPARE(card->Form->result(), int(mrNone));
  // The tab has to change before the focus is set, because a control on a hidden page cannot hold
  // the focus.
  QCOMPARE(pc->currentIndex(), 0);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(num));
  QCOMPARE(FFix->Count(QStringLiteral("DEAL")), before);

  // What was entered is still there; with the number the store goes through.
  QCOMPARE(W(*card, QStringLiteral("CLIENT_ID"))->Value(), Variant(2));
  QTest::keyClicks(num, QStringLiteral("T-2"));
  ClickOk(*card);
  // Still the one message from the first attempt; the second OK added none.
  QCOMPARE(FFix->Errors.size(), 1);
  QCOMPARE(card->Form->result(), int(mrOk));
  QCOMPARE(FFix->Count(QStringLiteral("DEAL")), before + 1);
}

void TestWinCard::badTextNamesFieldAndStoresNothing() {
  auto card = NewCard(QStringLiteral("DEALPROD"));
  card->InitDefaultValues(FFix->Link(QStringLiteral("DealProd")), Variant(9001));
  Show(*card);
  W(*card, QStringLiteral("PROD_ID"))->SetValue(Variant(9001));
  QLineEdit* ship = W(*card, QStringLiteral("DEALPROD_SHIP"))->Edit;
  // Letters never get in; a lone sign is no number.
  ship->setFocus();
  ship->selectAll();
  // The refused letter does not even delete the selected text: "0" is still there.
  QTest::keyClicks(ship, QStringLiteral("x"));
  QCOMPARE(ship->text(), QStringLiteral("0"));
  ship->selectAll();
  // A sign alone has to be allowed while typing, since a negative number begins with it. That
  // leaves it to the store to refuse the unfinished text.
  QTest::keyClicks(ship, QStringLiteral("-"));
  QCOMPARE(ship->text(), QStringLiteral("-"));
  QVERIFY(card->WinAtr->Modified());
  // The focus is moved away first, so the check below shows that the error brought it back to the
  // quantity.
  W(*card, QStringLiteral("DEALPROD_PRICE"))->Edit->setFocus();

  const int before = FFix->Count(QStringLiteral("DEALPROD"));
  ClickOk(*card);
  QCOMPARE(FFix->Errors.size(), 1);
  // Only the start of the message is compared, as far as the field's name.
  QVERIFY2(FFix->Errors[0].startsWith(QStringLiteral("Недопустимое значение поля \"Количество\"")),
           qPrintable(FFix->Errors[0]));
  QCOMPARE(FFix->ErrorParents.value(0), static_cast<QObject*>(ship));
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ship));
  QVERIFY(card->Form->isVisible());
  QCOMPARE(FFix->Count(QStringLiteral("DEALPROD")), before);

  // Mended, it is taken.
  ship->selectAll();
  QTest::keyClicks(ship, QStringLiteral("3"));
  ClickOk(*card);
  QCOMPARE(FFix->Errors.size(), 1);
  QCOMPARE(FFix->Count(QStringLiteral("DEALPROD")), before + 1);
}

void TestWinCard::cancelAsksOnlyAfterChange_data() {
  QTest::addColumn<int>("way");  // 0 the button, 1 Esc, 2 the title bar's close
  QTest::newRow("button") << 0;
  QTest::newRow("escape") << 1;
  QTest::newRow("close") << 2;
}

// The button, Esc and the window's close must behave alike, so each way goes through the same
// three steps: untouched, changed and answered with No, changed and answered with Yes.
void TestWinCard::cancelAsksOnlyAfterChange() {
  QFETCH(int, way);
  auto card = NewCard(QStringLiteral("DEAL"));
  card->SetRecId(Variant(9001));
  Show(*card);
  auto cancel = [&] {
    if (way == 0)
      ClickCancel(*card);
    else if (way == 1)
      QTest::keyClick(W(*card, QStringLiteral("DEAL_NUM"))->Edit, Qt::Key_Escape);
    else
      card->Form->close();
  };

  // Untouched: closes without a question.
  cancel();
  QVERIFY(!card->Form->isVisible());
  QCOMPARE(card->Form->result(), int(mrCancel));

  // Changed: asks; No keeps the card with what was typed.
  Show(*card);
  QLineEdit* num = W(*card, QStringLiteral("DEAL_NUM"))->Edit;
  num->setFocus();
  QTest::keyClicks(num, QStringLiteral("-a"));
  QString asked;
  // Set up before cancel(), because the question is modal and cancel() does not return until it
  // has been answered.
  AnswerMsg(QStringLiteral("&Нет"), &asked);
  cancel();
  QCOMPARE(asked, QStringLiteral("Отменить изменения?"));
  QVERIFY(card->Form->isVisible());
  QCOMPARE(num->text(), QStringLiteral("T-1-a"));
  QVERIFY(FFix->Errors.isEmpty());

  // Yes discards.
  asked.clear();
  // The text was emptied first; otherwise the first question's text would satisfy the check even
  // if no second question came.
  AnswerMsg(QStringLiteral("&Да"), &asked);
  cancel();
  QCOMPARE(asked, QStringLiteral("Отменить изменения?"));
  QTRY_VERIFY(!card->Form->isVisible());
  QCOMPARE(card->Form->result(), int(mrCancel));
  QCOMPARE(FFix->Scalar(QStringLiteral("select DEAL_NUM from DEAL where DEAL_ID = 9001")), Variant(QStringLiteral("T-1")));
}

// Compares what may be typed or chosen when a record is added, when it is edited, and when it is
// opened under a parent record.
void TestWinCard::readOnlyFollowsMode() {
  // The object card: the table name may be typed while adding only.
  TObj* objObj = FFix->Obj(QStringLiteral("OBJ"));
  TWinCard add(nullptr, nullptr);
  add.InitBySId(objObj, QStringLiteral("Obj"));
  add.InitDefaultValues(nullptr, Variant());
  TWinCard edit(nullptr, nullptr);
  edit.InitBySId(objObj, QStringLiteral("Obj"));
  // Objects are records of the OBJ table themselves. This card shows the one that describes DEAL,
  // so its table name reads "DEAL" below.
  edit.SetRecId(Variant(FFix->Obj(QStringLiteral("DEAL"))->Id()));
  QVERIFY(!W(add, QStringLiteral("OBJ_TABLE"))->Edit->isReadOnly());
  QVERIFY(W(edit, QStringLiteral("OBJ_TABLE"))->Edit->isReadOnly());
  QVERIFY(!W(edit, QStringLiteral("OBJ_CAPT"))->Edit->isReadOnly());
  QCOMPARE(Text(edit, QStringLiteral("OBJ_TABLE")), QStringLiteral("DEAL"));
  // A total kept by the database is never typed into.
  auto deal = NewCard(QStringLiteral("DEAL"));
  deal->SetRecId(Variant(9001));
  QVERIFY(W(*deal, QStringLiteral("DEAL_SUM"))->Edit->isReadOnly());
  QVERIFY(!W(*deal, QStringLiteral("DEAL_NUM"))->Edit->isReadOnly());
  // The template's text is shown, its editor button stays off here.
  TWinCtrlTree* templ = W(edit, QStringLiteral("OBJ_TEMPL"));
  QCOMPARE(templ->Edit->text(), QStringLiteral("№%s от %s"));
  QVERIFY(templ->ButtonAction && !templ->ButtonAction->isEnabled());

  // The deal's link on a product of a deal: read-only in both modes, its
  // chooser button hidden.
  auto prod = NewCard(QStringLiteral("DEALPROD"));
  prod->InitDefaultValues(FFix->Link(QStringLiteral("DealProd")), Variant(9001));
  QVERIFY(W(*prod, QStringLiteral("DEAL_ID"))->ReadOnly());
  QVERIFY(!W(*prod, QStringLiteral("DEAL_ID"))->ShowButton());
  QVERIFY(W(*prod, QStringLiteral("PROD_ID"))->ShowButton());
  QVERIFY(W(*prod, QStringLiteral("DEALPROD_PAY"))->Edit->isReadOnly());

  // Added from its own window there is no deal to take the link from: the
  // link is chosen in the card, which then stores.
  auto own = NewCard(QStringLiteral("DEALPROD"));
  own->InitDefaultValues(nullptr, Variant());
  Show(*own);
  QVERIFY(!W(*own, QStringLiteral("DEAL_ID"))->ReadOnly());
  QVERIFY(W(*own, QStringLiteral("DEAL_ID"))->ShowButton());
  bool chosen = false;
  // The chooser is a second dialog over the card. The card's own form is passed along so that it
  // is not taken for the chooser.
  OnModal<QDialog>(
      [&](QDialog* sel) {
        auto* grid = sel->findChild<QTableView*>();
        grid->setFocus();
        grid->selectRow(0);
        // Stays false if the chooser did not open or had no rows, so an empty list does not pass
        // for a choice.
        chosen = grid->model()->rowCount() > 0;
        sel->findChild<TWinBotBtns*>()->GetButton(btOk)->click();
      },
      own->Form);
  // Returns only after the handler has closed the chooser, so the chosen value can be checked
  // right away.
  W(*own, QStringLiteral("DEAL_ID"))->ButtonAction->trigger();
  QVERIFY(chosen);
  QVERIFY(!W(*own, QStringLiteral("DEAL_ID"))->Value().IsNull());
  // The test product has rates on the test deal's date only.
  W(*own, QStringLiteral("DEAL_ID"))->SetValue(Variant(9001));
  // The product is set after the deal, because choosing it computes the price in the currency of
  // the deal already on the card.
  W(*own, QStringLiteral("PROD_ID"))->SetValue(Variant(9001));
  W(*own, QStringLiteral("DEALPROD_SHIP"))->SetValue(Variant(1));
  const int before = FFix->Count(QStringLiteral("DEALPROD"));
  ClickOk(*own);
  QVERIFY2(FFix->Errors.isEmpty(), qPrintable(FFix->Errors.join('\n')));
  QCOMPARE(FFix->Count(QStringLiteral("DEALPROD")), before + 1);
}

// With NoPost the card serves as a plain input form: OK closes it with mrOk, but no statement runs
// and no change is reported.
void TestWinCard::noPostStoresNothing() {
  auto card = NewCard(QStringLiteral("DEAL"));
  card->NoPost = true;
  bool fired = false;
  card->OnCardChange = [&](int, bool) { fired = true; };
  card->SetRecId(Variant(9001));
  Show(*card);
  // The key goes to the end of "T-1", which gives the "T-19" expected in the control while the
  // database keeps "T-1".
  QTest::keyClicks(W(*card, QStringLiteral("DEAL_NUM"))->Edit, QStringLiteral("9"));
  FFix->Debug.clear();
  ClickOk(*card);
  QCOMPARE(card->Form->result(), int(mrOk));
  QVERIFY(!fired);
  QCOMPARE(FFix->CountDebug(QStringLiteral("Запрос обновления")), 0);
  QCOMPARE(FFix->Scalar(QStringLiteral("select DEAL_NUM from DEAL where DEAL_ID = 9001")), Variant(QStringLiteral("T-1")));
  // The caller reads the values.
  QCOMPARE(W(*card, QStringLiteral("DEAL_NUM"))->Value(), Variant(QStringLiteral("T-19")));
}

void TestWinCard::layoutWithAndWithoutDetails() {
  // A product has no detail book: no splitter, no detail area.
  auto prod = NewCard(QStringLiteral("PROD"));
  QVERIFY(!prod->WinDetBook);
  QVERIFY(!prod->DetPanel);
  QVERIFY(!prod->Form->findChild<QSplitter*>());
  QCOMPARE(prod->Form->windowTitle(), QStringLiteral("Продукт"));
  QCOMPARE(prod->Width(), prod->Card->Width());
  // The 41 pixels are the button bar under the attributes, the height that tst_winbars.cpp checks
  // for it.
  QCOMPARE(prod->Height(), prod->Card->HeightAtr() + 41);

  // A deal: its three detail tabs in the book's order under the attributes.
  auto deal = NewCard(QStringLiteral("DEAL"));
  QVERIFY(deal->WinDetBook);
  QTabWidget* pc = deal->WinDetBook->pc;
  QVERIFY(pc);
  QStringList tabs;
  for (int i = 0; i < pc->count(); ++i) tabs << pc->tabText(i);
  QCOMPARE(tabs, (QStringList{QStringLiteral("Продукты сделки"), QStringLiteral("Платежи"),
                              QStringLiteral("Отгрузки")}));
  QVERIFY(deal->Form->findChild<QSplitter*>());
  QCOMPARE(deal->HeightAtr(), deal->Card->HeightAtr());
  // The details get room for their rows even where the stored size is less.
  QVERIFY(deal->HeightDet() >= deal->Card->HeightDet());
  // Remembered before the card is shown, as laying out the window must not take height from the
  // details or give them more.
  const int det = deal->HeightDet();
  Show(*deal);
  QCOMPARE(deal->HeightAtr(), deal->Card->HeightAtr());
  QCOMPARE(deal->HeightDet(), det);
  // The page control grew to hold the controls of its tabs, the form with it.
  QVERIFY(deal->Width() >= deal->Card->Width());
  for (const char* field : {"DEAL_NUM", "DEAL_DATE", "CLIENT_ID", "DEAL_PAID"}) {
    // A widget's geometry is in its parent's coordinates, so it is compared with the parent's own
    // rectangle. A control that reaches past the edge would be cut off.
    QWidget* c = W(*deal, QLatin1String(field))->WinControl;
    QVERIFY2(c->parentWidget()->rect().contains(c->geometry()), field);
  }
  // The labels stand where the card puts them, in the panel of their tab.
  TWinCtrlTree* num = W(*deal, QStringLiteral("DEAL_NUM"));
  // Two steps up from the field is the page control again, which must fit in the panel as a whole.
  QVERIFY(deal->AtrPanel->rect().contains(num->ParentWinCtrlTree->ParentWinCtrlTree->WinControl->geometry()));
  QCOMPARE(num->LabelControl->text(), QStringLiteral("Номер"));
  QCOMPARE(num->LabelControl->pos(), QPoint(8, 11));
  QCOMPARE(num->Edit->geometry().topLeft(), QPoint(128, 8));
  QCOMPARE(num->Edit->width(), 240);
}

void TestWinCard::resizeSnapsToGrid() {
  auto card = NewCard(QStringLiteral("PROD"));
  Show(*card);
  const QSize start = card->Form->size();
  // The size moves in steps of 8 and is rounded down: 5 and 3 extra pixels both fall back to 0,
  // although 5 is nearer to 8.
  card->Form->resize(start.width() + 5, start.height() + 3);
  QTRY_COMPARE(card->Form->size(), start);
  // 11 extra pixels become 8 and 17 become 16. The snapping may come after resize() returns, so
  // the check waits for it.
  card->Form->resize(start.width() + 11, start.height() + 17);
  QTRY_COMPARE(card->Form->size(), QSize(start.width() + 8, start.height() + 16));
}

// Takes the string dialog through OK, Cancel after typing, Cancel untouched and OK on an emptied
// edit. The text goes in and out through the same variable, which only OK may change.
void TestWinCard::inputStrCard() {
  // OK gives the typed text.
  QString value = QStringLiteral("Старое");
  QString shown, title;
  // Runs while InputStrCard waits below. It copies the title and the text first, because the
  // dialog may be gone by the time they are compared.
  OnModal<QDialog>([&](QDialog* dlg) {
    title = dlg->windowTitle();
    auto* edit = dlg->findChild<QLineEdit*>();
    shown = edit->text();
    edit->setText(QStringLiteral("Новое"));
    dlg->findChild<TWinBotBtns*>()->GetButton(btOk)->click();
  });
  QVERIFY(InputStrCard(QStringLiteral("Изменение группы"), value, nullptr, nullptr));
  QCOMPARE(title, QStringLiteral("Изменение группы"));
  QCOMPARE(shown, QStringLiteral("Старое"));
  QCOMPARE(value, QStringLiteral("Новое"));

  // Cancel leaves the value, even after typing (and asks nothing: the card
  // stores nothing, but the question guards the typed text).
  QString asked;
  OnModal<QDialog>([&](QDialog* dlg) {
    dlg->findChild<QLineEdit*>()->setText(QStringLiteral("Другое"));
    // The question is opened by the Cancel click on the next line, so its answer has to be ready
    // inside this handler.
    AnswerMsg(QStringLiteral("&Да"), &asked);
    dlg->findChild<TWinBotBtns*>()->GetButton(btCancel)->click();
  });
  QVERIFY(!InputStrCard(QStringLiteral("Изменение группы"), value, nullptr, nullptr));
  QCOMPARE(value, QStringLiteral("Новое"));
  QCOMPARE(asked, QStringLiteral("Отменить изменения?"));

  // Untouched cancel asks nothing; an empty text on OK is the empty string.
  OnModal<QDialog>([&](QDialog* dlg) { dlg->findChild<TWinBotBtns*>()->GetButton(btCancel)->click(); });
  // No answer was prepared here, since an untouched dialog must close without a question.
  QVERIFY(!InputStrCard(QString(), value, nullptr, nullptr));
  OnModal<QDialog>([&](QDialog* dlg) {
    dlg->findChild<QLineEdit*>()->clear();
    dlg->findChild<TWinBotBtns*>()->GetButton(btOk)->click();
  });
  QVERIFY(InputStrCard(QString(), value, nullptr, nullptr));
  // QString compares a null and an empty string as equal, so either passes here.
  QCOMPARE(value, QString());
  QVERIFY(FFix->Errors.isEmpty());
}

// Picks the row showing ACaption in the chooser that is open and presses OK.
static void ChooseInSelVal(const QString& ACaption, QWidget* ANotThis, bool* ADone) {
  // The handler runs after this function has returned, so the caption is captured by value, while
  // ADone has to point to a variable that is still alive then. Every cell is compared by its shown
  // text; of several matches the last is taken. OK is pressed even without a match, and ADone then
  // stays as it was.
  OnModal<QDialog>(
      [ACaption, ADone](QDialog* sel) {
        auto* grid = sel->findChild<QTableView*>();
        QAbstractItemModel* m = grid ? grid->model() : nullptr;
        for (int r = 0; m && r < m->rowCount(); ++r)
          for (int c = 0; c < m->columnCount(); ++c)
            if (m->index(r, c).data().toString() == ACaption) {
              grid->setCurrentIndex(m->index(r, c));
              *ADone = true;
            }
        sel->findChild<TWinBotBtns*>()->GetButton(btOk)->click();
      },
      ANotThis);
}

void TestWinCard::detailTabWithoutViewStaysEmpty() {
  // The shipments link has no table view: its tab stays empty, the others work.
  FFix->Db->Exec({QStringLiteral("delete from TBL where DEP_ID = (select DEP_ID from DEP where DEP_SID = 'DealShip')")});
  // Built after the delete, because the tabs and their tables are made when the card is set up.
  auto card = NewCard(QStringLiteral("DEAL"));
  QTabWidget* pc = card->WinDetBook->pc;
  QCOMPARE(pc->count(), 3);
  // The tab's object exists even without a view; only its table window is missing. Code that goes
  // through the tabs has to allow for that.
  auto* ships = dynamic_cast<TWinDetTbl*>(card->WinDetBook->Items(2));
  QVERIFY(ships && !ships->WinTbl);
  // Nothing of the table window given up is left on the tab.
  QVERIFY(pc->widget(2)->findChildren<QWidget*>().isEmpty());
  auto* prods = dynamic_cast<TWinDetTbl*>(card->WinDetBook->Items(0));
  QVERIFY(prods && prods->WinTbl);
  // The card is not shown yet, so isVisible() would be false in any case. isVisibleTo() asks
  // whether the panel would show once its tab does.
  QVERIFY(prods->WinTbl->Panel()->isVisibleTo(pc->widget(0)));
}

// A detail row needs the id of its deal, so the add button first stores the new deal, then opens
// the product's card, and after that card's OK reads the table and the deal's total again. The
// deal's card stays open all the while and goes on as the card of an existing record.
void TestWinCard::detailOnNewDealStoresDealFirst() {
  auto card = NewCard(QStringLiteral("DEAL"));
  QList<std::pair<int, bool>> changes;
  card->OnCardChange = [&](int AId, bool ANew) { changes << std::pair{AId, ANew}; };
  card->InitDefaultValues(nullptr, Variant());
  Show(*card);
  W(*card, QStringLiteral("DEAL_NUM"))->Edit->setText(QStringLiteral("N-1"));
  W(*card, QStringLiteral("CLIENT_ID"))->SetValue(Variant(2));
  W(*card, QStringLiteral("CURR_ID"))->SetValue(Variant(1));
  auto* prods = dynamic_cast<TWinDetTbl*>(card->WinDetBook->Items(0));
  QVERIFY(prods && prods->WinTbl);
  // On a new deal the tables are empty and only their add buttons work.
  QCOMPARE(prods->WinTbl->Count(), 0);
  QVERIFY(prods->WinTbl->WinToolBar->GetByBtnType(btAdd)->Enabled());
  QVERIFY(!prods->WinTbl->WinToolBar->GetByBtnType(btEdit)->Enabled());
  const int deals = FFix->Count(QStringLiteral("DEAL"));

  // The product's card opens only after the deal was stored.
  int dealsAtDetail = -1;
  // A copy taken while the product's card is open. It shows that the report of the new deal came
  // before that card and not after it.
  QList<std::pair<int, bool>> changesAtDetail;
  QString dealText, price, sum;
  bool chosen = false;
  OnModal<QDialog>(
      [&](QDialog* det) {
        dealsAtDetail = FFix->Count(QStringLiteral("DEAL"));
        changesAtDetail = changes;
        // The edits carry their field's name as object name, which is how they are found here
        // without the card object.
        dealText = det->findChild<QLineEdit*>(QStringLiteral("DEAL_ID"))->text();
        // A third window on top: the chooser's handler has to be waiting before the edit's first
        // action opens the chooser.
        ChooseInSelVal(QStringLiteral("Тестовый"), det, &chosen);
        det->findChild<QLineEdit*>(QStringLiteral("PROD_ID"))->actions().value(0)->trigger();
        price = det->findChild<QLineEdit*>(QStringLiteral("DEALPROD_PRICE"))->text();
        det->findChild<QLineEdit*>(QStringLiteral("DEALPROD_SHIP"))->setText(QStringLiteral("2"));
        sum = det->findChild<QLineEdit*>(QStringLiteral("DEALPROD_PAY"))->text();
        det->findChild<TWinBotBtns*>()->GetButton(btOk)->click();
      },
      card->Form);
  prods->WinTbl->WinToolBar->GetByBtnType(btAdd)->Btn->click();
  // The text is filled in by the handler, so once it is no longer empty the product's card has
  // been worked through.
  QTRY_VERIFY(!sum.isEmpty());
  QVERIFY2(FFix->Errors.isEmpty(), qPrintable(FFix->Errors.join(QLatin1Char('\n'))));
  QCOMPARE(dealsAtDetail, deals + 1);
  const int dealId = card->RecId().AsInteger();
  QCOMPARE(changesAtDetail, (QList<std::pair<int, bool>>{{dealId, true}}));
  // The rest of the text is the deal's date, by default the day of the run, so only the start is
  // fixed.
  QVERIFY2(dealText.startsWith(QStringLiteral("№N-1 от ")), qPrintable(dealText));
  QVERIFY(chosen);
  QCOMPARE(price, QStringLiteral("25"));
  QCOMPARE(sum, QStringLiteral("50,00"));

  // The row is in the detail table, and the deal's total was read again.
  QCOMPARE(prods->WinTbl->Count(), 1);
  QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from DEALPROD where DEAL_ID = ") + QString::number(dealId)),
           Variant(1));
  // The total was not typed here. It shows 2 * 25 = 50 because the card read it again after the
  // product was stored.
  QCOMPARE(W(*card, QStringLiteral("DEAL_SUM"))->Edit->text(), QStringLiteral("50,00"));

  // A second product: the deal exists, nothing is stored before it.
  sum.clear();
  // The same steps with a quantity of 3: the new row comes to 75, and the deal's total to 50 + 75
  // = 125.
  OnModal<QDialog>(
      [&](QDialog* det) {
        ChooseInSelVal(QStringLiteral("Тестовый"), det, &chosen);
        det->findChild<QLineEdit*>(QStringLiteral("PROD_ID"))->actions().value(0)->trigger();
        det->findChild<QLineEdit*>(QStringLiteral("DEALPROD_SHIP"))->setText(QStringLiteral("3"));
        sum = det->findChild<QLineEdit*>(QStringLiteral("DEALPROD_PAY"))->text();
        det->findChild<TWinBotBtns*>()->GetButton(btOk)->click();
      },
      card->Form);
  prods->WinTbl->WinToolBar->GetByBtnType(btAdd)->Btn->click();
  QTRY_COMPARE(sum, QStringLiteral("75,00"));
  QCOMPARE(prods->WinTbl->Count(), 2);
  QCOMPARE(W(*card, QStringLiteral("DEAL_SUM"))->Edit->text(), QStringLiteral("125,00"));
  // Still only the report from the first add: an unchanged deal that exists already is not stored
  // again for its second product.
  QCOMPARE(changes.size(), 1);

  // Nothing changed since the store: Cancel would ask nothing.
  QVERIFY(!card->WinAtr->Modified());
  // OK stores it again as an existing record.
  card->WinBotBtns->GetButton(btOk)->click();
  QCOMPARE(card->Form->result(), int(mrOk));
  // The same id twice, first as new and then as existing, and the number of deals has grown by one
  // in all.
  QCOMPARE(changes, (QList<std::pair<int, bool>>{{dealId, true}, {dealId, false}}));
  QCOMPARE(FFix->Count(QStringLiteral("DEAL")), deals + 1);

  // Reopened: the deal with its two products and their total.
  card.reset();
  auto again = NewCard(QStringLiteral("DEAL"));
  again->SetRecId(Variant(dealId));
  QCOMPARE(W(*again, QStringLiteral("DEAL_NUM"))->Edit->text(), QStringLiteral("N-1"));
  QCOMPARE(W(*again, QStringLiteral("DEAL_SUM"))->Edit->text(), QStringLiteral("125,00"));
  TWinTbl* rows = dynamic_cast<TWinDetTbl*>(again->WinDetBook->Items(0))->WinTbl.get();
  // Goes to the end first, so that the count does not depend on how many rows were read on
  // opening.
  rows->GotoEnd();
  QCOMPARE(rows->Count(), 2);
}

// The number is left empty, so the store that comes before a detail card fails. Everything stays
// as it was: no row, no dialog, and the card still adding.
void TestWinCard::detailAddRefusedWhileDealIncomplete() {
  auto card = NewCard(QStringLiteral("DEAL"));
  card->InitDefaultValues(nullptr, Variant());
  Show(*card);
  W(*card, QStringLiteral("CLIENT_ID"))->SetValue(Variant(2));
  auto* prods = dynamic_cast<TWinDetTbl*>(card->WinDetBook->Items(0));
  const int deals = FFix->Count(QStringLiteral("DEAL"));
  // The deal cannot be stored: no detail card opens, the number's control
  // gets the message and the focus.
  prods->WinTbl->WinToolBar->GetByBtnType(btAdd)->Btn->click();
  QCOMPARE(FFix->Errors.size(), 1);
  QVERIFY2(FFix->Errors[0].contains(QStringLiteral("\"Номер\"")), qPrintable(FFix->Errors[0]));
  QCOMPARE(FFix->ErrorParents.value(0), static_cast<QObject*>(W(*card, QStringLiteral("DEAL_NUM"))->Edit));
  QCOMPARE(QApplication::activeModalWidget(), nullptr);
  QCOMPARE(FFix->Count(QStringLiteral("DEAL")), deals);
  // The record still counts as new, so the next attempt will insert it rather than update a row
  // that does not exist.
  QVERIFY(card->WinAtr->Atr->New);
  QVERIFY(card->Form->isVisible());
  QCOMPARE(W(*card, QStringLiteral("CLIENT_ID"))->Value(), Variant(2));
}

void TestWinCard::editedDealShowsItsDetails() {
  // 4 * 2500.25 = 10001, an amount above a thousand, so the total has to be shown with a group
  // separator.
  FFix->Db->Exec({QStringLiteral("insert into DEALPROD (DEALPROD_ID, DEAL_ID, PROD_ID, DEALPROD_SHIP, DEALPROD_PRICE, "
                                 "DEALPROD_PAY) values (9101, 9001, 9001, 4, 2500.25, 10001)")});
  auto card = NewCard(QStringLiteral("DEAL"));
  card->SetRecId(Variant(9001));
  Show(*card);
  auto* prods = dynamic_cast<TWinDetTbl*>(card->WinDetBook->Items(0));
  QCOMPARE(prods->WinTbl->Count(), 1);
  // The total kept by the database reads as in the grids, and back.
  QCOMPARE(W(*card, QStringLiteral("DEAL_SUM"))->Edit->text(),
           QStringLiteral("10") + QLocale().groupSeparator() + QStringLiteral("001,00"));
  // The separator and the comma have to be understood on the way back, or reading the control
  // would give another value than the one stored.
  QCOMPARE(W(*card, QStringLiteral("DEAL_SUM"))->GetValue(), DB->StrToVarByFldType(QStringLiteral("10001"), ftNum182));

  // A row deleted in the details: the total follows.
  prods->WinTbl->FocusLine(0);
  QString asked;
  AnswerMsg(QStringLiteral("&Да"), &asked);
  prods->WinTbl->WinToolBar->GetByBtnType(btDel)->Btn->click();
  QTRY_COMPARE(asked, QStringLiteral("Удалить запись?"));
  QCOMPARE(prods->WinTbl->Count(), 0);
  // The only row is gone, so the total falls from 10001 to zero without the card being stored.
  QCOMPARE(W(*card, QStringLiteral("DEAL_SUM"))->Edit->text(), QStringLiteral("0,00"));
  // A total read again from the database is no change by the user and must not make Cancel ask.
  QVERIFY(!card->WinAtr->Modified());
}

// Guards the number of statements a card needs: one for the deal together with the texts of its
// links, and one for a detail table only once its tab is shown.
void TestWinCard::dealCardReadsLinkTextsWithRecordAndTabsWhenShown() {
  FFix->Db->Exec({QStringLiteral("insert into DEALPAYM (DEALPAYM_ID, DEAL_ID, DEALPAYM_DATE, DEALPAYM_SUM) "
                                 "values (9201, 9001, '2026-03-20', 40)"),
                  QStringLiteral("insert into DEALPAYM (DEALPAYM_ID, DEAL_ID, DEALPAYM_DATE, DEALPAYM_SUM) "
                                 "values (9202, 9001, '2026-03-21', 60)")});
  QStringList texts;
  SQLTally().Texts = &texts;
  auto card = NewCard(QStringLiteral("DEAL"));
  card->SetRecId(Variant(9001));
  Show(*card);
  // Recording ends here: the lookups made by the checks below must not be counted, and no pointer
  // to the local list may stay behind.
  SQLTally().Texts = nullptr;
  auto ran = [&](const QString& ATable) {
    // Counts the statements that read from the table as their first one, with the alias T0. A
    // table that is merely joined to another does not match.
    return texts.filter(QRegularExpression(QStringLiteral("\\bfrom\\s+%1 T0\\b").arg(ATable))).size();
  };
  // The links show their records' texts, read by the deal's own statement.
  for (const auto& [field, table, id] : {std::tuple{"CLIENT_ID", "CLIENT", 2}, {"CURR_ID", "CURR", 1}, {"USR_ID", "USR", 1}}) {
    QCOMPARE(Text(*card, QLatin1String(field)), FFix->Obj(QLatin1String(table))->GetValueById(id));
    QVERIFY(!Text(*card, QLatin1String(field)).isEmpty());
    // No statement of its own for the linked table: its text came along with the deal.
    QCOMPARE(ran(QLatin1String(table)), 0);
  }
  QCOMPARE(ran(QStringLiteral("DEAL")), 1);
  // Only the tab in front read its rows; the others read theirs when shown.
  auto tbl = [&](int AIndex) { return dynamic_cast<TWinDetTbl*>(card->WinDetBook->Items(AIndex))->WinTbl.get(); };
  QCOMPARE(card->WinDetBook->pc->currentIndex(), 0);
  QVERIFY(tbl(0)->SelectOpen());
  QVERIFY(!tbl(1)->SelectOpen());
  QVERIFY(!tbl(2)->SelectOpen());
  QCOMPARE(ran(QStringLiteral("DEALPAYM")), 0);
  // Bringing the tab to the front is what opens its table; the third tab still waits.
  card->WinDetBook->pc->setCurrentIndex(1);
  QVERIFY(tbl(1)->SelectOpen());
  tbl(1)->GotoEnd();
  QCOMPARE(tbl(1)->Count(), 2);
  QVERIFY(!tbl(2)->SelectOpen());
  QVERIFY(!card->WinDetBook->Pending(card->WinDetBook->Items(1)));
  // Pending marks a tab whose rows are yet to be read, so it is already false for the second tab.
  QVERIFY(card->WinDetBook->Pending(card->WinDetBook->Items(2)));

  // Another value chosen, then the first again: each shows its own text.
  W(*card, QStringLiteral("CLIENT_ID"))->SetValue(Variant(1));
  // The text that came with the record belongs to client 2 only. For another value it has to be
  // looked up, or the control would show the wrong name.
  QCOMPARE(Text(*card, QStringLiteral("CLIENT_ID")), FFix->Obj(QStringLiteral("CLIENT"))->GetValueById(1));
  W(*card, QStringLiteral("CLIENT_ID"))->SetValue(Variant(2));
  QCOMPARE(Text(*card, QStringLiteral("CLIENT_ID")), FFix->Obj(QStringLiteral("CLIENT"))->GetValueById(2));
  QVERIFY(FFix->Errors.isEmpty());

  // A template that cannot show a record is reported as before.
  card.reset();
  // This changes the object that every later card in this test would share, so it comes last. The
  // next test gets a new fixture.
  FFix->Obj(QStringLiteral("CURR"))->SetTempl(QString());
  auto broken = NewCard(QStringLiteral("DEAL"));
  QString error;
  // SetRecId is called straight from the test and not from a click, so the error reaches this
  // catch instead of the error dialog.
  try {
    broken->SetRecId(Variant(9001));
  } catch (const ExceptionPos& e) {
    error = e.Message();
  }
  QCOMPARE(error, QStringLiteral("У объекта \"Валюта\" не указан шаблон значения."));
}

void TestWinCard::cardOpensRoomyWithKeysInFirstEditable() {
  auto card = NewCard(QStringLiteral("DEAL"));
  card->SetRecId(Variant(9001));
  int rows = 0;
  bool columnsWhole = false;
  QWidget* focus = nullptr;
  QString typed, asked;
  // The handler only gathers values, and they are checked after ShowModalCard returns. A failing
  // check in here would leave just the lambda, with the dialog still open.
  OnModal<QDialog>([&](QDialog* dlg) {
    auto* prods = dynamic_cast<TWinDetTbl*>(card->WinDetBook->Items(0));
    QTableView* grid = prods->WinTbl->Grid();
    // Whole rows that fit: the division drops a row that is only partly visible.
    rows = grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize();
    // Every column of the details shows whole unless the screen is too narrow.
    const int last = grid->model()->columnCount() - 1;
    // The right edge of the last column must lie inside the viewport. If it does not, that is
    // accepted only when the dialog is within 40 pixels of the screen's width.
    columnsWhole = grid->columnViewportPosition(last) + grid->columnWidth(last) <= grid->viewport()->width() ||
                   dlg->width() >= dlg->screen()->availableGeometry().width() - 40;
    focus = dlg->focusWidget();
    // Keys typed at once land in the focused control.
    QTest::keyClicks(dlg->focusWidget(), QStringLiteral("X"));
    typed = Text(*card, QStringLiteral("DEAL_NUM"));
    // The typed "X" has changed the deal, so Cancel will ask.
    AnswerMsg(QStringLiteral("&Да"), &asked);
    ClickCancel(*card);
  });
  card->ShowModalCard();
  QCOMPARE(asked, QStringLiteral("Отменить изменения?"));
  QVERIFY2(rows >= 8, qPrintable(QString::number(rows)));
  QVERIFY(columnsWhole);
  // The number is the first control that takes input (the deal's key and
  // totals are read-only).
  QCOMPARE(focus, W(*card, QStringLiteral("DEAL_NUM"))->FocusWidget());
  // Only the end is compared, so it does not matter whether the old number was selected and
  // replaced.
  QVERIFY(typed.endsWith(QLatin1Char('X')));
}

// The group tree asks for names through the same string dialog: cancelled it changes nothing, with
// OK it inserts a group or renames the focused one.
void TestWinCard::groupNamesAskedThroughCard() {
  QWidget host;
  TWinTreeGrp tree(&host, &host);
  tree.Init(FFix->Obj(QStringLiteral("PRODGRP")));
  QVERIFY(tree.SetFocusRecId(Variant(1)));
  const QString count = QStringLiteral("select count(*) from PRODGRP where PRODGRP_CAPT = '%1'");
  auto answer = [](const QString& AText, TButtonType AButton, QString* ATitle) {
    // Captures by value, since the dialog opens after this lambda has returned. ATitle is copied
    // as a pointer and still leads to the caller's variable.
    OnModal<QDialog>([=](QDialog* dlg) {
      *ATitle = dlg->windowTitle();
      // A null text leaves the edit as the dialog filled it; an empty one that is not null would
      // be put in.
      if (!AText.isNull()) dlg->findChild<QLineEdit*>()->setText(AText);
      dlg->findChild<TWinBotBtns*>()->GetButton(AButton)->click();
    });
  };

  // Cancelled: nothing is added.
  QString title;
  const int before = FFix->Count(QStringLiteral("PRODGRP"));
  answer(QString(), btCancel, &title);
  tree.AddGrp();
  QCOMPARE(title, QStringLiteral("Добавление группы"));
  QCOMPARE(FFix->Count(QStringLiteral("PRODGRP")), before);

  // Added under the focused group, which keeps the focus.
  answer(QStringLiteral("Новая"), btOk, &title);
  tree.AddGrp();
  QCOMPARE(FFix->Scalar(count.arg(QStringLiteral("Новая"))), Variant(1));
  // The new group is a child of group 1, and the tree stays on the parent.
  QCOMPARE(tree.RecId(), Variant(1));
  const int id = FFix->Scalar(QStringLiteral("select PRODGRP_ID from PRODGRP where PRODGRP_CAPT = 'Новая'")).AsInteger();

  // Renamed, the dialog showing the old name.
  QVERIFY(tree.SetFocusRecId(Variant(id)));
  QString shown;
  OnModal<QDialog>([&](QDialog* dlg) {
    title = dlg->windowTitle();
    shown = dlg->findChild<QLineEdit*>()->text();
    dlg->findChild<QLineEdit*>()->setText(QStringLiteral("Другая"));
    dlg->findChild<TWinBotBtns*>()->GetButton(btOk)->click();
  });
  tree.EditGrp();
  QCOMPARE(title, QStringLiteral("Изменение группы"));
  QCOMPARE(shown, QStringLiteral("Новая"));
  // One row with the new name and none with the old: the group was updated, not added a second
  // time.
  QCOMPARE(FFix->Scalar(count.arg(QStringLiteral("Другая"))), Variant(1));
  QCOMPARE(FFix->Scalar(count.arg(QStringLiteral("Новая"))), Variant(0));
  QVERIFY(FFix->Errors.isEmpty());
}

// Tabs from the focused widget until AButton has the focus (at most 40
// steps); answers whether it got there.
static bool TabTo(QWidget* AButton) {
  for (int i = 0; i < 40 && QApplication::focusWidget() != AButton; ++i) {
    // Asked anew at each step, because every Tab has to be sent to the widget that has the focus
    // by then.
    QWidget* f = QApplication::focusWidget();
    if (!f) return false;
    QTest::keyClick(f, Qt::Key_Tab);
  }
  return QApplication::focusWidget() == AButton;
}

// Enter must act on the button that has the focus. If it always went to the default button, Enter
// on "Отмена" would store the record.
void TestWinCard::enterPressesTheFocusedButton() {
  // Reads the number from the database, so it tells what was stored and not what the card shows.
  auto num = [&] { return FFix->Scalar(QStringLiteral("select DEAL_NUM from DEAL where DEAL_ID = 9001")).AsString(); };
  // A changed number, Tab to "Отмена", Enter: the question comes; "Нет"
  // keeps the card, "Да" closes it and nothing is stored.
  {
    auto card = NewCard(QStringLiteral("DEAL"));
    card->SetRecId(Variant(9001));
    bool reached = false, openAfterNo = false;
    QString firstAsk, secondAsk;
    OnModal<QDialog>([&](QDialog* dlg) {
      QApplication::setActiveWindow(dlg);
      QLineEdit* edit = W(*card, QStringLiteral("DEAL_NUM"))->Edit;
      edit->setFocus();
      edit->selectAll();
      QTest::keyClicks(edit, QStringLiteral("T-2"));
      QWidget* cancel = card->WinBotBtns->GetButton(btCancel);
      reached = TabTo(cancel);
      // Enter would land on some other control, so the handler stops here, and the check of
      // reached reports it afterwards.
      if (!reached) return dlg->reject();
      {
        // Lives only in this block and is handed to the answer as its owner, so a "Нет" that was
        // not used does not wait on for the second question.
        QObject watch;
        AnswerMsg(QStringLiteral("&Нет"), &firstAsk, &watch);
        QTest::keyClick(cancel, Qt::Key_Return);
      }
      // Noted between the two questions. If the dialog closed already, the handler ends, as there
      // is nothing left to answer.
      openAfterNo = dlg->isVisible();
      if (!openAfterNo) return;
      AnswerMsg(QStringLiteral("&Да"), &secondAsk);
      QTest::keyClick(cancel, Qt::Key_Return);
      if (dlg->isVisible()) dlg->done(-1);  // the keys left it open: fail, do not hang
    });
    QCOMPARE(card->ShowModalCard(), int(mrCancel));
    QVERIFY(reached);
    QCOMPARE(firstAsk, QStringLiteral("Отменить изменения?"));
    QVERIFY(openAfterNo);
    QCOMPARE(secondAsk, QStringLiteral("Отменить изменения?"));
    QCOMPARE(num(), QStringLiteral("T-1"));
  }
  // Enter in an edit goes to the default button: OK stores.
  {
    auto card = NewCard(QStringLiteral("DEAL"));
    card->SetRecId(Variant(9001));
    OnModal<QDialog>([&](QDialog* dlg) {
      QApplication::setActiveWindow(dlg);
      QLineEdit* edit = W(*card, QStringLiteral("DEAL_NUM"))->Edit;
      edit->setFocus();
      edit->selectAll();
      QTest::keyClicks(edit, QStringLiteral("T-3"));
      QTest::keyClick(edit, Qt::Key_Return);
      if (dlg->isVisible()) dlg->done(-1);
    });
    // The edit had the focus, not OK; the result shows that Enter was passed on to the default
    // button.
    QCOMPARE(card->ShowModalCard(), int(mrOk));
    QCOMPARE(num(), QStringLiteral("T-3"));
  }
  // The string input: Enter on a focused "Отмена" keeps the value.
  QString value = QStringLiteral("Старое");
  bool reached = false;
  OnModal<QDialog>([&](QDialog* dlg) {
    QApplication::setActiveWindow(dlg);
    auto* edit = dlg->findChild<QLineEdit*>();
    edit->setFocus();
    // The typed text makes the dialog count as changed, so Enter on Cancel brings the question
    // answered below.
    QTest::keyClicks(edit, QStringLiteral(" new"));
    AnswerMsg(QStringLiteral("&Да"), nullptr);
    QWidget* cancel = dlg->findChild<TWinBotBtns*>()->GetButton(btCancel);
    reached = TabTo(cancel);
    if (!reached) return dlg->reject();
    QTest::keyClick(cancel, Qt::Key_Return);
    if (dlg->isVisible()) dlg->done(-1);
  });
  QVERIFY(!InputStrCard(QStringLiteral("Изменение группы"), value, nullptr, nullptr));
  QVERIFY(reached);
  QCOMPARE(value, QStringLiteral("Старое"));
  QVERIFY(FFix->Errors.isEmpty());
}

void TestWinCard::groupCaptionFitsAndIsNeverBlank() {
  QWidget host;
  TWinTreeGrp tree(&host, &host);
  tree.Init(FFix->Obj(QStringLiteral("PRODGRP")));
  QVERIFY(tree.SetFocusRecId(Variant(1)));
  // Taken from the field's description, so the test follows the column if its size changes.
  const int size = FFix->Obj(QStringLiteral("PRODGRP"))->GetFldByField(QStringLiteral("PRODGRP_CAPT"))->Size();
  // The text typed below is size - 1 letters and one emoji, which needs some room.
  QVERIFY(size > 2);
  const int before = FFix->Count(QStringLiteral("PRODGRP"));

  // Typing on past the column's size: the edit takes no more, and what it
  // shows is what is stored. The last place takes an emoji whole.
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
  QString typed;
  OnModal<QDialog>([&](QDialog* dlg) {
    auto* edit = dlg->findChild<QLineEdit*>();
    edit->setFocus();
    QTest::keyClicks(edit, QString(size - 1, QLatin1Char('g')));
    // The emoji is one character but two UTF-16 units in a QString. It is sent as one key event
    // with both units, because keyClicks would send them one at a time.
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, emoji, Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, emoji, Qt::NoModifier);
    QTest::keyClicks(edit, QStringLiteral("gg"));
    typed = edit->text();
    dlg->findChild<TWinBotBtns*>()->GetButton(btOk)->click();
  });
  tree.AddGrp();
  // The limit counts characters: size - 1 letters and one emoji are size characters, though the
  // QString is size + 1 units long. The second emoji and the last letters found no room.
  QCOMPARE(typed, QString(size - 1, QLatin1Char('g')) + emoji);
  QCOMPARE(FFix->Count(QStringLiteral("PRODGRP")), before + 1);
  // The row just added is found by the highest id.
  QCOMPARE(FFix->Scalar(QStringLiteral("select PRODGRP_CAPT from PRODGRP where PRODGRP_ID = (select max(PRODGRP_ID) "
                                       "from PRODGRP)")),
           Variant(typed));

  // A blank caption is refused with a message; the dialog stays open.
  bool open = false;
  OnModal<QDialog>([&](QDialog* dlg) {
    dlg->findChild<QLineEdit*>()->setText(QStringLiteral("  "));
    dlg->findChild<TWinBotBtns*>()->GetButton(btOk)->click();
    // Noted between OK and Cancel: the dialog must have survived the refused OK, and Cancel then
    // ends it so that AddGrp can return.
    open = dlg->isVisible();
    dlg->findChild<TWinBotBtns*>()->GetButton(btCancel)->click();
  });
  // Emptied so that the list compared below holds just the message about the blank caption.
  FFix->Errors.clear();
  AnswerMsg(QStringLiteral("&Да"), nullptr);  // the typed blanks are given up
  tree.AddGrp();
  QVERIFY(open);
  QCOMPARE(FFix->Errors, QStringList{QStringLiteral("Название группы не может быть пустым.")});
  QCOMPARE(FFix->Count(QStringLiteral("PRODGRP")), before + 1);
}

// A change made in the details is stored at once, even if the card around it is cancelled. The
// list behind the card therefore has to read the row again whatever button closed it.
void TestWinCard::cancelledCardStillRereadsItsRow() {
  FFix->Db->Exec({QStringLiteral("insert into DEALPROD (DEALPROD_ID, DEAL_ID, PROD_ID, DEALPROD_SHIP, DEALPROD_PRICE, "
                                 "DEALPROD_PAY) values (9101, 9001, 9001, 2, 25, 50)")});
  QWidget form;
  form.resize(600, 400);
  TWinTbl deals(&form, &form);
  deals.InitByUser(FFix->Obj(QStringLiteral("DEAL")), nullptr, DB->CurrentUserId, true);
  deals.Open();
  deals.GotoEnd();
  // The first value of a row is its id; -1 means that the deal is not in the list.
  auto lineOf = [](TWinTbl& AWin, int AId) {
    for (int i = 0; i < AWin.Count(); ++i)
      if (AWin.Rows[size_t(i)][0] == Variant(AId)) return i;
    return -1;
  };
  const int line = lineOf(deals, 9001);
  QVERIFY(line >= 0);
  deals.FocusLine(line);
  // A copy, since the list is expected to replace this row.
  const TRow before = deals.Rows[size_t(line)];
  int changes = 0;
  deals.OnChangeData = [&](TWinTbl*) { ++changes; };

  // In the deal's card the product is deleted; the card is then cancelled.
  bool deleted = false;
  OnModal<QDialog>([&](QDialog* dlg) {
    auto* tabs = dlg->findChild<QTabWidget*>();
    auto* grid = tabs ? tabs->widget(0)->findChild<QTableView*>() : nullptr;
    // Exactly one row is required, so the key deletes the product inserted above and no other.
    if (grid && grid->model()->rowCount() == 1) {
      grid->selectRow(0);
      QObject watch;
      AnswerMsg(QStringLiteral("&Да"), nullptr, &watch);
      // Delete goes through the grid's own key handling, and the question it raises is answered by
      // the line before.
      QTest::keyClick(grid, Qt::Key_Delete);
      deleted = grid->model()->rowCount() == 0;
    }
    AnswerMsg(QStringLiteral("&Да"), nullptr, dlg);  // should the card ask
    dlg->findChild<TWinBotBtns*>()->GetButton(btCancel)->click();
  });
  // Opens the card for the focused line and comes back after the handler has closed it.
  deals.EditClick();
  QVERIFY(deleted);
  // The argument carries a condition after the table's name, so only this deal's products are
  // counted.
  QCOMPARE(FFix->Count(QStringLiteral("DEALPROD where DEAL_ID = 9001")), 0);
  // The deal's line shows the totals as they are stored now.
  TWinTbl fresh(&form, &form);
  fresh.InitByUser(FFix->Obj(QStringLiteral("DEAL")), nullptr, DB->CurrentUserId, true);
  fresh.Open();
  fresh.GotoEnd();
  // A second list opened now holds the values as stored, which serve as the measure for the first
  // one.
  const TRow stored = fresh.Rows[size_t(lineOf(fresh, 9001))];
  // Proves that deleting the product changed the deal's row at all; otherwise a list that was
  // never read again would pass too.
  QVERIFY(stored != before);
  // One report for the row read again, neither none nor one for each step in the card.
  QCOMPARE(changes, 1);
  // Compared column by column, so a failure names the column with the shown and the stored value.
  for (size_t i = 0; i < stored.size(); ++i)
    QVERIFY2(deals.Rows[size_t(line)][i] == stored[i],
             qPrintable(QStringLiteral("column %1: %2 shown, %3 stored")
                            .arg(i)
                            .arg(deals.Rows[size_t(line)][i].AsString(), stored[i].AsString())));
  QVERIFY(FFix->Errors.isEmpty());
}

QTEST_MAIN(TestWinCard)
#include "tst_wincard.moc"
