/*
 * Drives the print form card through its real widgets: a template is typed or set, the preview
 * renders it for a chosen deal, and Post stores it and returns the form's id. The tests then
 * compare the preview text and the forms read back by PrintFormsOf. Errors reported through the
 * ShowError hook gather in FErrors, which the storing and inserting tests expect to stay empty.
 * Refusals by Post arrive as exceptions instead.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>

#include "../edit/editfixture.h"
#include "../views/printfixture.h"
#include "choosertest.h"
#include "modaltest.h"
#include "tdb.h"
#include "tprintform.h"
#include "winprintform.h"

// The card of a print form in the configurator, on real widgets.
namespace {

// Types a text key by key, letters of any alphabet.
void TypeText(QWidget* AWidget, const QString& AText) {
  // The letter travels as the event's text with an unknown key code, so Cyrillic needs no key of
  // its own.
  for (QChar c : AText) QTest::sendKeyEvent(QTest::Click, AWidget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

}  // namespace

class TestPrintFormConf : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    FFix = std::make_unique<TEditFixture>(PrintFixtureStatements());
    UiHooks().ShowError = [this](const QString& AText, QObject*) { FErrors << AText; };
    FErrors.clear();
  }
  void cleanup() {
    // The hook captures this test object, so it is cleared before the fixture goes.
    UiHooks().ShowError = nullptr;
    FFix.reset();
  }
  void typedTemplatePreviewedAndStored();
  void insertFieldThroughLink();
  void refusalsStoreNothing();

 private:
  // Chooses the fixture deal for the preview.
  static void ChooseDeal(TWinPrintFormCard& ACard) {
    // findData gives -1 when the deal is not listed. The check then leaves only this helper, and
    // the calling test runs on with the failure recorded.
    const int at = ACard.Record->findData(900001);
    QVERIFY(at >= 0);
    ACard.Record->setCurrentIndex(at);
  }
  std::unique_ptr<TEditFixture> FFix;
  QStringList FErrors;
};

void TestPrintFormConf::typedTemplatePreviewedAndStored() {
  TObj* deal = FFix->Obj(QStringLiteral("DEAL"));
  // Id 0 opens the card for a new form; the id it gets comes back from Post.
  TWinPrintFormCard card(nullptr, deal, 0);
  card.Form()->show();
  QVERIFY(QTest::qWaitForWindowExposed(card.Form()));
  ChooseDeal(card);
  TypeText(card.Capt, QStringLiteral("Справка"));
  card.Templ->setFocus();
  TypeText(card.Templ, QStringLiteral("Сделка {Номер}: {Нет поля}"));
  // The preview follows a moment after the typing.
  QTRY_VERIFY(card.Preview->toPlainText().contains(QStringLiteral("Сделка Т-77: {Нет поля}")));
  // {Номер} became Т-77, while {Нет поля} names no field: it keeps its braces and is marked in
  // this colour.
  QVERIFY(card.Preview->toHtml().contains(QStringLiteral("#c00000")));
  const int id = card.Post();
  // Order 0: before the demo's forms.
  const auto forms = PrintFormsOf(deal->Id());
  QCOMPARE(int(forms.size()), 3);
  QCOMPARE(forms.front().Id, id);
  QCOMPARE(forms.front().Capt, QStringLiteral("Справка"));
  QCOMPARE(forms.front().Templ, QStringLiteral("Сделка {Номер}: {Нет поля}"));
  // Opened again, it shows what was stored; a change replaces it.
  TWinPrintFormCard again(nullptr, deal, id);
  QCOMPARE(again.Capt->text(), QStringLiteral("Справка"));
  again.Templ->setPlainText(QStringLiteral("{Номер}"));
  // The same id comes back, so the second Post changed the stored form and added none.
  QCOMPARE(again.Post(), id);
  QCOMPARE(PrintFormsOf(deal->Id()).front().Templ, QStringLiteral("{Номер}"));
  QVERIFY(FErrors.isEmpty());
}

void TestPrintFormConf::insertFieldThroughLink() {
  TWinPrintFormCard card(nullptr, FFix->Obj(QStringLiteral("DEAL")), 0);
  card.Form()->show();
  QVERIFY(QTest::qWaitForWindowExposed(card.Form()));
  ChooseDeal(card);
  card.Templ->setPlainText(QStringLiteral("ИНН: "));
  // setPlainText leaves the cursor at the start, and the field would otherwise land before "ИНН:
  // ".
  card.Templ->moveCursor(QTextCursor::End);
  // Must be waiting before the click opens the dialog. The two names chosen in turn, the link and
  // then its field, become {Контрагент>ИНН}.
  OnModal<QDialog>([](QDialog* ASel) { ChooseField(ASel, {QStringLiteral("Контрагент"), QStringLiteral("ИНН")}); },
                   card.Form());
  auto* insert = card.Form()->findChild<QPushButton*>(QStringLiteral("InsertField"));
  QVERIFY(insert);
  QTest::mouseClick(insert, Qt::LeftButton);
  QCOMPARE(card.Templ->toPlainText(), QStringLiteral("ИНН: {Контрагент>ИНН}"));
  // Called directly, so there is no wait for the delayed refresh that follows typing.
  card.UpdatePreview();
  QCOMPARE(card.Preview->toPlainText(), QStringLiteral("ИНН: 7712345678"));
  QVERIFY(FErrors.isEmpty());
}

void TestPrintFormConf::refusalsStoreNothing() {
  TObj* deal = FFix->Obj(QStringLiteral("DEAL"));
  const size_t before = PrintFormsOf(deal->Id()).size();
  TWinPrintFormCard card(nullptr, deal, 0);
  // Turns a refusal into its message; an empty string means that Post went through.
  auto error = [&] {
    try {
      card.Post();
    } catch (...) {
      return ExceptionMessage(std::current_exception());
    }
    return QString();
  };
  // The template is valid here, so the missing name is the only ground for refusal.
  card.Templ->setPlainText(QStringLiteral("{Номер}"));
  QCOMPARE(error(), QStringLiteral("Укажите название печатной формы."));
  card.Capt->setText(QStringLiteral("Длинная"));
  // One character over the limit: 8000 + 1 = 8001, the number the message quotes.
  card.Templ->setPlainText(QString(TWinPrintFormCard::MaxTemplChars + 1, QLatin1Char('x')));
  QCOMPARE(error(), QStringLiteral("Шаблон длиннее 8000 знаков (в нём 8001): сократите его."));
  // An empty template is stored; printing it says that it is empty.
  card.Templ->clear();
  card.UpdatePreview();
  QVERIFY(card.Preview->toPlainText().contains(QStringLiteral("Шаблон печатной формы пуст")));
  // Both calls of Post threw, so the count is still the one taken before the card was made.
  QCOMPARE(PrintFormsOf(deal->Id()).size(), before);
}

QTEST_MAIN(TestPrintFormConf)
#include "tst_printformconf.moc"
