/*
 * Drives card controls through real Qt widgets and checks that a control and its data item stay in
 * step in both directions. Tests take a card from NewCard, fill it with defaults or with a stored
 * record, reach the control through W and its item through Item, then act on one side and compare
 * the other. unknownTypeRefused differs: it builds controls straight from a bare node. FFix is the
 * shared state; init renews it before each test and each data row, so changes made by one do not
 * reach the next.
 */
#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "cardtest.h"
#include "tatr.h"
#include "tatritem.h"
#include "tcard.h"
#include "tdb.h"
#include "winatr.h"
#include "winbotbtns.h"
#include "wincard.h"
#include "winctrltree.h"

// Card controls on real widgets over a copy of the demo database.
class TestWinCtrlTree : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  // Qt Test calls this after each test or data row, when the test's local cards are already
  // destroyed, so no card outlives the fixture it was made from.
  void cleanup() { FFix.reset(); }
  void checkBoxFromGrayToBoolean();
  void datePickerMayStayEmpty();
  void valuesShownWithoutEcho();
  void sameTextOtherRecordStillChanges();
  void readOnlyAndBackRestores();
  void focusBringsTabToFront();
  void numericKeysAndSeparator_data();
  void numericKeysAndSeparator();
  void unknownTypeRefused();
  void chooserByF2();
  void typedTextKeptWhole();

 private:
  // The card comes back without a record: the caller follows with InitDefaultValues for a new one
  // or SetRecId for a stored one. The caller owns it, and FFix must already be set.
  std::unique_ptr<TWinCard> NewCard(const QString& ATable) {
    auto card = std::make_unique<TWinCard>(nullptr, nullptr);
    card->InitByUser(FFix->Obj(ATable), DB->CurrentUserId);
    return card;
  }
  // Callers never delete the pointer and use it only while the card lives.
  TWinCtrlTree* W(TWinCard& ACard, const QString& AField) const {
    return ACard.WinAtr->GetWinCtrlTreeByField(AField);
  }
  TAtrItem* Item(TWinCard& ACard, const QString& AField) const {
    return ACard.WinAtr->Atr->GetByField(AField);
  }
  // Needed before checks of focus, since QApplication::focusWidget() reports a widget only while
  // the application has the focus. Tests that only set values or read-only state leave the form
  // hidden.
  void Show(TWinCard& ACard) {
    ACard.Form->show();
    QApplication::setActiveWindow(ACard.Form);
    QVERIFY(QTest::qWaitForWindowActive(ACard.Form));
  }
  std::unique_ptr<TCardFixture> FFix;
};

// Set before the first test, because the numeric rows expect a decimal comma whatever the locale
// of the machine running them.
void TestWinCtrlTree::initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

void TestWinCtrlTree::init() {
  // Two clients share one caption under different ids, so a test can change the link without
  // changing the text shown. Deal 9001 starts on client 9101; currency 1 and user 1 are not
  // inserted here and must come from the database copy.
  FFix = std::make_unique<TCardFixture>(QStringList{
      QStringLiteral("insert into CLIENT (CLIENT_ID, CLIENT_CAPT) values (9101, 'Двойник')"),
      QStringLiteral("insert into CLIENT (CLIENT_ID, CLIENT_CAPT) values (9102, 'Двойник')"),
      QStringLiteral("insert into DEAL (DEAL_ID, DEAL_NUM, DEAL_DATE, CLIENT_ID, CURR_ID, USR_ID) "
                     "values (9001, 'T-1', '2026-03-15', 9101, 1, 1)")});
}

void TestWinCtrlTree::checkBoxFromGrayToBoolean() {
  auto card = NewCard(QStringLiteral("CURR"));
  card->InitDefaultValues(nullptr, Variant());
  Show(*card);
  TWinCtrlTree* base = W(*card, QStringLiteral("CURR_BASE"));
  QCheckBox* box = base->CheckBox;
  QVERIFY(box);
  QCOMPARE(box->text(), QStringLiteral("Базовая"));
  // The box must be at least as wide as its hint, or its caption would be cut.
  QVERIFY(box->width() >= box->sizeHint().width());
  // A null value shows gray.
  Item(*card, QStringLiteral("CURR_BASE"))->InitValue(Variant(), false);
  QCOMPARE(box->checkState(), Qt::PartiallyChecked);
  QVERIFY(base->Value().IsNull());
  // InitValue loads a value, so the control must not count it as an edit.
  QVERIFY(!base->Modified());
  // One click sets a Boolean and marks the item; a required Boolean then
  // toggles between its two values.
  QTest::mouseClick(box, Qt::LeftButton);
  QCOMPARE(box->checkState(), Qt::Checked);
  // The item must get a Boolean and not the numeric check state, in which Qt::Checked is 2.
  QCOMPARE(Item(*card, QStringLiteral("CURR_BASE"))->Value(), Variant(true));
  QVERIFY(base->Modified());
  QTest::mouseClick(box, Qt::LeftButton);
  QCOMPARE(Item(*card, QStringLiteral("CURR_BASE"))->Value(), Variant(false));
  // The third click is the telling one: a box left in tristate mode goes gray, checked, unchecked,
  // gray, so it would match the first two clicks and differ only here.
  QTest::mouseClick(box, Qt::LeftButton);
  QCOMPARE(box->checkState(), Qt::Checked);
}

void TestWinCtrlTree::datePickerMayStayEmpty() {
  auto card = NewCard(QStringLiteral("CURRATE"));
  card->InitDefaultValues(nullptr, Variant());
  Show(*card);
  TWinCtrlTree* date = W(*card, QStringLiteral("CURRATE_DATE"));
  // Two widgets make one control: a QDateEdit always holds some date, so the check box beside it
  // carries the null.
  QVERIFY(date->DateCheck && date->DateEdit);
  QVERIFY(!date->DateCheck->isChecked());
  QVERIFY(!date->DateEdit->isEnabled());
  QVERIFY(date->Value().IsNull());
  QCOMPARE(date->DateEdit->displayFormat(), QStringLiteral("dd.MM.yyyy"));

  // Checking it gives the date shown; a changed date follows.
  QTest::mouseClick(date->DateCheck, Qt::LeftButton);
  QVERIFY(date->DateEdit->isEnabled());
  // Compared with whatever date the edit shows, so the test does not depend on the current day.
  QCOMPARE(Item(*card, QStringLiteral("CURRATE_DATE"))->Value(), Variant(date->DateEdit->date()));
  date->DateEdit->setDate(QDate(2026, 2, 28));
  QCOMPARE(Item(*card, QStringLiteral("CURRATE_DATE"))->Value(), Variant(QDate(2026, 2, 28)));
  // Unchecked again: empty, and the required field refuses the store.
  QTest::mouseClick(date->DateCheck, Qt::LeftButton);
  QVERIFY(Item(*card, QStringLiteral("CURRATE_DATE"))->Value().IsNull());
  // Fills the other field first, so that the single error expected below is the one about the
  // date.
  W(*card, QStringLiteral("CURR_ID"))->SetValue(Variant(1));
  card->WinBotBtns->GetButton(btOk)->click();
  QCOMPARE(FFix->Errors.size(), 1);
  QVERIFY(FFix->Errors[0].contains(QStringLiteral("\"Дата\"")));
  // Focus goes to the check box, because the date edit is disabled while unchecked and a disabled
  // widget cannot take focus.
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(date->DateCheck));
}

void TestWinCtrlTree::valuesShownWithoutEcho() {
  auto card = NewCard(QStringLiteral("DEAL"));
  card->SetRecId(Variant(9001));
  TWinCtrlTree* num = W(*card, QStringLiteral("DEAL_NUM"));
  int changes = 0;
  // A call from the right sender adds 1 and from another adds 100, so a total of 1 proves both the
  // count and the sender.
  num->OnChange = [&](TWinCtrlTree* ASender) { changes += ASender == num ? 1 : 100; };
  // From the item: shown, not sent back, not a change.
  Item(*card, QStringLiteral("DEAL_NUM"))->SetValue(Variant(QStringLiteral("X-7")));
  QCOMPARE(num->Edit->text(), QStringLiteral("X-7"));
  QCOMPARE(changes, 0);
  // From the control: the item takes it and OnChange fires once.
  num->Edit->setText(QStringLiteral("X-8"));
  // setText emits textChanged but not textEdited, so this also covers text set by code and not
  // typed.
  QCOMPARE(Item(*card, QStringLiteral("DEAL_NUM"))->Value(), Variant(QStringLiteral("X-8")));
  QCOMPARE(Item(*card, QStringLiteral("DEAL_NUM"))->ChangeType, TChangeType::ctNone);
  QCOMPARE(changes, 1);
  // While the item fills the control nothing goes back.
  Item(*card, QStringLiteral("DEAL_NUM"))->InitValue(Variant(QStringLiteral("X-9")), false);
  QCOMPARE(num->Edit->text(), QStringLiteral("X-9"));
  QCOMPARE(changes, 1);
  QCOMPARE(Item(*card, QStringLiteral("DEAL_NUM"))->Value(), Variant(QStringLiteral("X-9")));
}

void TestWinCtrlTree::sameTextOtherRecordStillChanges() {
  auto card = NewCard(QStringLiteral("DEAL"));
  card->SetRecId(Variant(9001));
  auto* client = static_cast<TWinCtrlTreeObj*>(W(*card, QStringLiteral("CLIENT_ID")));
  QCOMPARE(client->Edit->text(), QStringLiteral("Двойник"));
  QVERIFY(client->Edit->isReadOnly());
  int changes = 0;
  client->OnChange = [&](TWinCtrlTree*) { ++changes; };
  // The caption stays the same from 9101 to 9102, and QLineEdit emits no textChanged for equal
  // text. The change must therefore be noticed by value, not by text.
  client->SetValue(Variant(9102));
  QCOMPARE(client->Edit->text(), QStringLiteral("Двойник"));
  QCOMPARE(Item(*card, QStringLiteral("CLIENT_ID"))->Value(), Variant(9102));
  QCOMPARE(changes, 1);
  client->SetValue(Variant(2));
  QVERIFY(client->Edit->text() != QStringLiteral("Двойник"));
  QCOMPARE(changes, 2);
  // Cleared: empty text, null value.
  client->SetValue(Variant());
  QCOMPARE(client->Edit->text(), QString());
  QVERIFY(Item(*card, QStringLiteral("CLIENT_ID"))->Value().IsNull());
  QCOMPARE(changes, 3);
}

void TestWinCtrlTree::readOnlyAndBackRestores() {
  auto card = NewCard(QStringLiteral("DEAL"));
  card->SetRecId(Variant(9001));
  // Despite its name, window holds the Base colour, the normal background of an edit; face is the
  // Button colour expected when read-only.
  const QColor window = QApplication::palette().color(QPalette::Base);
  const QColor face = QApplication::palette().color(QPalette::Button);
  for (const char* field : {"DEAL_NUM", "CLIENT_ID"}) {
    TWinCtrlTree* w = W(*card, QLatin1String(field));
    // A button action marks the link field: false for DEAL_NUM, true for CLIENT_ID. The flag then
    // gives the expected state after read-only is lifted.
    const bool link = w->ButtonAction != nullptr;
    w->SetReadOnly(true);
    QCOMPARE(w->Edit->palette().color(QPalette::Base), face);
    QVERIFY(w->Edit->isReadOnly());
    QCOMPARE(w->ShowButton(), false);
    w->SetReadOnly(false);
    QCOMPARE(w->Edit->palette().color(QPalette::Base), window);
    QCOMPARE(w->Edit->isReadOnly(), link);  // a link is chosen, never typed
    QCOMPARE(w->ShowButton(), link);
  }
  TWinCtrlTree* date = W(*card, QStringLiteral("DEAL_DATE"));
  date->SetReadOnly(true);
  QVERIFY(!date->DateCheck->isEnabled() && !date->DateEdit->isEnabled());
  date->SetReadOnly(false);
  // The date edit comes back enabled because deal 9001 has a date, which keeps the box checked;
  // with a null date it would stay disabled.
  QVERIFY(date->DateCheck->isEnabled() && date->DateEdit->isEnabled());
}

void TestWinCtrlTree::focusBringsTabToFront() {
  auto card = NewCard(QStringLiteral("DEAL"));
  card->SetRecId(Variant(9001));
  Show(*card);
  TWinCtrlTree* note = W(*card, QStringLiteral("DEAL_NOTE"));
  // The page control sits exactly two parents above the note. Nesting the note deeper in the card
  // layout would break this chain.
  QTabWidget* pc = note->ParentWinCtrlTree->ParentWinCtrlTree->PageControl;
  QCOMPARE(pc->currentIndex(), 0);
  // SetFocus has to bring up the note's page, since a widget on a hidden page is not visible and
  // cannot hold the focus.
  note->SetFocus();
  QCOMPARE(pc->currentIndex(), 1);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(note->Edit));
  W(*card, QStringLiteral("DEAL_NUM"))->SetFocus();
  QCOMPARE(pc->currentIndex(), 0);
  QCOMPARE(pc->tabText(1), QStringLiteral("Примечание"));
}

void TestWinCtrlTree::numericKeysAndSeparator_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("keys");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("value");  // the item's value in ten-thousandths, "null" for none
  QTest::addColumn<bool>("refused");   // the control holds an input error
  // Values are compared as whole units of 1/10000, so 12,5 is 125000 and no rounding can blur the
  // result.
  QTest::newRow("point becomes comma") << "DEALPROD_PRICE" << "12.5" << "12,5" << "125000" << false;
  QTest::newRow("comma stays") << "DEALPROD_PRICE" << "7,25" << "7,25" << "72500" << false;
  QTest::newRow("letters refused") << "DEALPROD_PRICE" << "1a2" << "12" << "120000" << false;
  // More places than the field holds: the text stays for correcting, the
  // value keeps what was last whole, the control refuses.
  QTest::newRow("more places refused") << "DEALPROD_PRICE" << "1,005" << "1,005" << "10000" << true;
  // Typing passes through 0,123, which is stored as 1230; the fourth digit is one place too many,
  // so the value stays there while the text shows 0,1234.
  QTest::newRow("four places refused") << "DEALPROD_SHIP" << "0.1234" << "0,1234" << "1230" << true;
  QTest::newRow("negative") << "DEALPROD_SHIP" << "-3" << "-3" << "-30000" << false;
  // A lone minus is not a number yet: the control reports an error and the item reads 0, not null.
  QTest::newRow("sign alone") << "DEALPROD_SHIP" << "-" << "-" << "0" << true;
}

void TestWinCtrlTree::numericKeysAndSeparator() {
  QFETCH(QString, field);
  QFETCH(QString, keys);
  QFETCH(QString, text);
  QFETCH(QString, value);
  QFETCH(bool, refused);
  auto card = NewCard(QStringLiteral("DEALPROD"));
  card->InitDefaultValues(nullptr, Variant());
  Show(*card);
  TWinCtrlTree* w = W(*card, field);
  w->Edit->setFocus();
  // Selecting everything lets the first key replace whatever the defaults put into the edit.
  w->Edit->selectAll();
  QTest::keyClicks(w->Edit, keys);
  QCOMPARE(w->Edit->text(), text);
  const Variant v = Item(*card, field)->Value();
  // Null is tested first, so AsCurrency is called only on a real value.
  QCOMPARE(v.IsNull() ? QStringLiteral("null") : QString::number(v.AsCurrency().Units), value);
  QCOMPARE(!w->InputError().isEmpty(), refused);
  // The lone sign is left out because its error is not about decimal places.
  if (refused && text != QLatin1String("-"))
    QVERIFY2(w->InputError().contains(QStringLiteral("знаков после запятой")), qPrintable(w->InputError()));
}

void TestWinCtrlTree::unknownTypeRefused() {
  // The node and parent are declared before the controls built on them, so they are destroyed
  // after them.
  TCtrlTree node;  // no type stored
  QWidget parent;
  try {
    TWinCtrlTree w(nullptr, &parent, &node);
    QFAIL("a node without a type made a control");
  } catch (const ExceptionPos& e) {
    // The type's caption is taken from DB, so rewording it there does not break this check.
    QCOMPARE(e.Message(), QStringLiteral("TWinCtrlTree.Create: Неизвестный тип контрола \"") +
                              DB->CtrlTreeTypeToCapt(ctNone) + QStringLiteral("\"."));
  }
  // A label node has no control of its own.
  node.SetCtrlTreeType(ctLabel);
  node.SetCapt(QStringLiteral("Подпись"));
  node.SetLLeft(Variant(5));
  node.SetLTop(Variant(6));
  TWinCtrlTree label(nullptr, &parent, &node);
  QVERIFY(!label.WinControl);
  QVERIFY(label.LabelControl);
  QCOMPARE(label.LabelControl->text(), QStringLiteral("Подпись"));
  QCOMPARE(label.LabelControl->pos(), QPoint(5, 6));
  // With no control of its own, the label itself is what gets disabled.
  label.SetReadOnly(true);
  QVERIFY(!label.LabelControl->isEnabled());
}

void TestWinCtrlTree::chooserByF2() {
  auto card = NewCard(QStringLiteral("DEAL"));
  card->SetRecId(Variant(9001));
  Show(*card);
  auto* client = static_cast<TWinCtrlTreeObj*>(W(*card, QStringLiteral("CLIENT_ID")));
  client->Edit->setFocus();
  int changes = 0;
  client->OnChange = [&](TWinCtrlTree*) { ++changes; };
  // F2 opens the chooser captioned as the control, on the current record;
  // Cancel keeps the value.
  QString title;
  bool onCurrent = false;
  // The handler is set before F2 is pressed, because a modal dialog keeps keyClick from returning
  // until something closes it; the Cancel click inside does that.
  OnModal<QDialog>(
      [&](QDialog* sel) {
        title = sel->windowTitle();
        auto* grid = sel->findChild<QTableView*>();
        const QModelIndex cur = grid ? grid->currentIndex() : QModelIndex();
        // Looks through every column of the current row, so the order of the chooser's columns
        // does not matter. Without a grid or a current row, onCurrent stays false.
        for (int c = 0; cur.isValid() && c < grid->model()->columnCount(); ++c)
          onCurrent = onCurrent || cur.siblingAtColumn(c).data().toString() == QStringLiteral("Двойник");
        sel->findChild<TWinBotBtns*>()->GetButton(btCancel)->click();
      },
      card->Form);
  QTest::keyClick(client->Edit, Qt::Key_F2);
  // A chooser that never opened leaves title empty and fails here.
  QCOMPARE(title, QStringLiteral("Контрагент"));
  QVERIFY(onCurrent);
  QCOMPARE(client->Value(), Variant(9101));
  QCOMPARE(changes, 0);
  QVERIFY(!card->WinAtr->Modified());
}

void TestWinCtrlTree::typedTextKeptWhole() {
  auto card = NewCard(QStringLiteral("DEAL"));
  card->InitDefaultValues(nullptr, Variant());
  Show(*card);
  // A string edit takes the field's size in characters and no more: what
  // it shows is the item's value, nothing is cut later.
  TWinCtrlTree* num = W(*card, QStringLiteral("DEAL_NUM"));
  const int size = num->CtrlTree->Fld()->Size();
  QVERIFY(size > 2);
  num->Edit->setFocus();
  // Types five characters too many: with a size of 20, 25 keys are sent and 20 stay.
  QTest::keyClicks(num->Edit, QString(size + 5, QLatin1Char('7')));
  QCOMPARE(num->Edit->text(), QString(size, QLatin1Char('7')));
  QCOMPARE(Item(*card, QStringLiteral("DEAL_NUM"))->Value(), Variant(QString(size, QLatin1Char('7'))));
  // An emoji is one character, taken whole or not at all.
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
  num->Edit->setText(QString(size - 1, QLatin1Char('7')));
  // The emoji takes two UTF-16 units, so it goes as one key event; keyClicks would send it unit by
  // unit. The text before it leaves room for one character: the first emoji fits and the second is
  // refused whole. The result is size characters long but size + 1 in QString units, so a limit
  // counted in those units would fail.
  QTest::sendKeyEvent(QTest::Click, num->Edit, Qt::Key_unknown, emoji, Qt::NoModifier);
  QTest::sendKeyEvent(QTest::Click, num->Edit, Qt::Key_unknown, emoji, Qt::NoModifier);
  QCOMPARE(num->Edit->text(), QString(size - 1, QLatin1Char('7')) + emoji);

  // An integer edit keeps a typed fraction visible and refuses it.
  auto cards = NewCard(QStringLiteral("CARD"));
  cards->InitDefaultValues(nullptr, Variant());
  Show(*cards);
  TWinCtrlTree* width = W(*cards, QStringLiteral("CARD_WIDTH"));
  width->Edit->setFocus();
  width->Edit->clear();
  QTest::keyClicks(width->Edit, QStringLiteral("2.7"));
  // The point stays a point here, unlike in the decimal fields, where it becomes a comma.
  QCOMPARE(width->Edit->text(), QStringLiteral("2.7"));
  QCOMPARE(width->InputError(), QStringLiteral("\"2.7\" не является правильным целым числом."));
  // 3 would mean the fraction was rounded, and 27 that the point was dropped.
  QVERIFY(Item(*cards, QStringLiteral("CARD_WIDTH"))->Value() != Variant(3));
  QVERIFY(Item(*cards, QStringLiteral("CARD_WIDTH"))->Value() != Variant(27));
}

// Supplies main with a QApplication, which widgets need. The moc include must follow because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestWinCtrlTree)
#include "tst_winctrltree.moc"
