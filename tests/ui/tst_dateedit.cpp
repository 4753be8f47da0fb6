#include <QLineEdit>
#include <QTest>

#include "cardtest.h"
#include "errors.h"
#include "dateedit.h"
#include "tatr.h"
#include "tatritem.h"
#include "winatr.h"
#include "winbotbtns.h"
#include "wincard.h"
#include "winctrltree.h"

// The date picker: a day the calendar lacks is refused as typed, never
// changed into another one; Tab leaves it at once.
class TestDateEdit : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void impossibleDates_data();
  void impossibleDates();
  void typedImpossibleDateStaysAndIsTold();
  void tabLeavesInOnePress();
  void cardRefusesImpossibleDate();
};

void TestDateEdit::initTestCase() {
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  InstallExceptionHandler();
}

void TestDateEdit::impossibleDates_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("error");
  QTest::newRow("31 February") << "31.02.2025" << "Даты 31.02.2025 нет: в этом месяце 28 дней.";
  QTest::newRow("29 February, common year") << "29.02.2025" << "Даты 29.02.2025 нет: в этом месяце 28 дней.";
  QTest::newRow("29 February, leap year") << "29.02.2024" << "";
  QTest::newRow("31 April") << "31.04.2026" << "Даты 31.04.2026 нет: в этом месяце 30 дней.";
  QTest::newRow("day 0") << "00.05.2026" << "Даты 00.05.2026 нет: дни месяца считаются с 1.";
  QTest::newRow("month 13") << "10.13.2026" << "Даты 10.13.2026 нет: месяца с номером 13 не бывает.";
  QTest::newRow("a real one") << "31.12.2025" << "";
  QTest::newRow("not typed whole") << "31.02.20" << "";
}

void TestDateEdit::impossibleDates() {
  QFETCH(QString, text);
  QFETCH(QString, error);
  QCOMPARE(TDateEdit::ImpossibleDate(text), error);
}

void TestDateEdit::typedImpossibleDateStaysAndIsTold() {
  QStringList told;
  UiHooks().ShowError = [&](const QString& AText, QObject*) { told << AText; };
  QWidget form;
  TDateEdit edit(QDate(2025, 1, 15), &form);
  edit.setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  QLineEdit other(&form);
  other.move(0, 40);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  edit.setFocus();
  QTRY_VERIFY(edit.hasFocus());
  // Typed from the day on, as a person types: 31, then 02 for the month.
  edit.setSelectedSection(QDateTimeEdit::DaySection);
  QTest::keyClicks(&edit, QStringLiteral("31"));
  QCOMPARE(edit.date(), QDate(2025, 1, 31));
  QTest::keyClicks(&edit, QStringLiteral("02"));
  QCOMPARE(edit.text(), QStringLiteral("31.02.2025"));
  QCOMPARE(edit.InputError(), QStringLiteral("Даты 31.02.2025 нет: в этом месяце 28 дней."));
  // Nothing is said while the person types on; Enter tells.
  QCoreApplication::processEvents();
  QVERIFY(told.isEmpty());
  QTest::keyClick(&edit, Qt::Key_Return);
  QTRY_COMPARE(told, QStringList{edit.InputError()});
  // Leaving the control tells again and keeps the text for correction: no
  // other date takes its place unseen.
  other.setFocus();
  QTRY_VERIFY(other.hasFocus());
  QTRY_COMPARE(told.size(), 2);
  QCOMPARE(edit.text(), QStringLiteral("31.02.2025"));
  QVERIFY(!edit.InputError().isEmpty());
  // Corrected: a date again.
  edit.setFocus();
  edit.setSelectedSection(QDateTimeEdit::DaySection);
  QTest::keyClicks(&edit, QStringLiteral("28"));
  QCOMPARE(edit.text(), QStringLiteral("28.02.2025"));
  QVERIFY(edit.InputError().isEmpty());
  QCOMPARE(edit.date(), QDate(2025, 2, 28));
  // 29.02 of a year that is not leap stops being an error when the leap
  // year is typed, without a word in between.
  edit.setSelectedSection(QDateTimeEdit::DaySection);
  QTest::keyClicks(&edit, QStringLiteral("2902"));
  QVERIFY(!edit.InputError().isEmpty());
  QTest::keyClicks(&edit, QStringLiteral("2024"));
  QCOMPARE(edit.date(), QDate(2024, 2, 29));
  QVERIFY(edit.InputError().isEmpty());
  QCoreApplication::processEvents();
  QCOMPARE(told.size(), 2);
  UiHooks().ShowError = nullptr;
}

void TestDateEdit::tabLeavesInOnePress() {
  QWidget form;
  QLineEdit before(&form);
  TDateEdit edit(QDate(2025, 1, 15), &form);
  edit.setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  edit.move(0, 30);
  QLineEdit after(&form);
  after.move(0, 60);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  edit.setFocus();
  QTRY_VERIFY(edit.hasFocus());
  // The sections by the arrow keys.
  edit.setCurrentSection(QDateTimeEdit::DaySection);
  QTest::keyClick(&edit, Qt::Key_Right);
  QTest::keyClick(&edit, Qt::Key_Right);
  QTest::keyClick(&edit, Qt::Key_Right);
  QCOMPARE(edit.currentSection(), QDateTimeEdit::MonthSection);
  QTest::keyClick(&edit, Qt::Key_Up);
  QCOMPARE(edit.date(), QDate(2025, 2, 15));
  // A click into the day selects it: the digits typed replace it.
  auto* line = edit.findChild<QLineEdit*>();
  QVERIFY(line);
  QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(line->rect().left() + 8, line->rect().center().y()));
  QTRY_COMPARE(line->selectedText(), QStringLiteral("15"));
  QTest::keyClicks(&edit, QStringLiteral("03"));
  QCOMPARE(edit.date(), QDate(2025, 2, 3));
  // Tab: out, whichever section has the cursor.
  QTest::keyClick(&edit, Qt::Key_Tab);
  QTRY_VERIFY(after.hasFocus());
  edit.setFocus();
  edit.setCurrentSection(QDateTimeEdit::DaySection);
  QTest::keyClick(&edit, Qt::Key_Backtab);
  QTRY_VERIFY(before.hasFocus());
}

void TestDateEdit::cardRefusesImpossibleDate() {
  TCardFixture fix;
  TWinCard card(nullptr, nullptr);
  card.InitByUser(fix.Obj(QStringLiteral("DEAL")), DB->CurrentUserId);
  card.SetRecId(Variant(fix.Scalar(QStringLiteral("select first 1 DEAL_ID from DEAL order by DEAL_ID"))));
  const Variant stored = fix.Scalar(QStringLiteral("select first 1 DEAL_DATE from DEAL order by DEAL_ID"));
  card.Form->show();
  QVERIFY(QTest::qWaitForWindowExposed(card.Form));
  TWinCtrlTree* date = card.WinAtr->GetWinCtrlTreeByField(QStringLiteral("DEAL_DATE"));
  QVERIFY(date && date->DateEdit);
  date->DateEdit->setFocus();
  date->DateEdit->setSelectedSection(QDateTimeEdit::DaySection);
  QTest::keyClicks(date->DateEdit, QStringLiteral("3102"));
  QCOMPARE(date->DateEdit->text().left(5), QStringLiteral("31.02"));
  QCoreApplication::processEvents();
  QVERIFY(fix.Errors.isEmpty());
  // "OK" clicked with the mouse: the focus leaves the date, and the person
  // hears of it once.
  QPushButton* ok = card.WinBotBtns->GetButton(btOk);
  QTest::mouseClick(ok, Qt::LeftButton);
  QCoreApplication::processEvents();
  QCOMPARE(fix.Errors.size(), 1);
  QVERIFY2(fix.Errors[0].startsWith(QStringLiteral("Недопустимое значение поля \"Дата\": Даты 31.02.")),
           qPrintable(fix.Errors[0]));
  QVERIFY(card.Form->isVisible());
  QCOMPARE(fix.Scalar(QStringLiteral("select first 1 DEAL_DATE from DEAL order by DEAL_ID")), stored);
}

QTEST_MAIN(TestDateEdit)
#include "tst_dateedit.moc"
