/*
 * Fills print form templates for fixture deals and compares the whole resulting HTML with the
 * expected text. Each test gets a fresh demo database with the fixture statements applied, and
 * Fill runs one template through TPrintForm with a fixed print date. A placeholder that cannot be
 * resolved must stay in the output, marked red, and be listed in Unknown, while an empty value
 * prints as nothing and is not listed. An empty template and a missing record must raise an error
 * instead.
 */
#include <QElapsedTimer>
#include <QLocale>
#include <QTest>

#include "printfixture.h"
#include "tprintform.h"
#include "viewsdb.h"

// A print form's template filled for a record of the demo database.
class TestPrintForm : public QObject {
  Q_OBJECT
 private slots:
  // The expected texts use the Russian number format, such as "100,000" for a quantity, so the
  // result must not depend on the locale of the machine.
  void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
  void init();
  void cleanup() { FDb.reset(); }
  void fillsFieldsPathsDetailsAndTotals();
  void valuesAreEscaped();
  void unknownPlaceholderShownRed_data();
  void unknownPlaceholderShownRed();
  void emptyLinkAndNoDetailRows();
  void badTemplates_data();
  void badTemplates();
  void largeTemplateFilledInOnePass();
  void goneRecordSaysSo();
  void demoFormsKnowEveryPlaceholder();

 private:
  // Deal 900001 has two product rows and serves most tests; 900002 has none and no responsible
  // person.
  QString Fill(const QString& ATempl, int ADeal = 900001, QStringList* AUnknown = nullptr);
  std::unique_ptr<TViewsDb> FDb;
  // Borrowed from DB->ObjList and looked up again in init, because every test has a new database.
  TObj* FDeal = nullptr;
};

namespace {

// Separates the thousands in printed sums; an ordinary space in an expected text would not match.
const QChar Nbsp(0x00A0);

// The expected look of an unresolved placeholder. Its text is escaped, so the ">" of a path comes
// out as "&gt;".
QString Red(const QString& AText) {
  return QStringLiteral("<span style=\"%1\">%2</span>").arg(TPrintForm::UnknownStyle, AText.toHtmlEscaped());
}

}  // namespace

void TestPrintForm::init() {
  FDb = std::make_unique<TViewsDb>();
  // The fixture rows go in before a test asks for the deals 900001 and 900002.
  FDb->Exec(PrintFixtureStatements());
  FDeal = DB->ObjList->GetObjByTable(QStringLiteral("DEAL"));
  QVERIFY(FDeal);
}

// Unknown is read after Html, which collects it. The caller's list is replaced, not added to.
QString TestPrintForm::Fill(const QString& ATempl, int ADeal, QStringList* AUnknown) {
  TPrintForm form(FDeal, ATempl);
  // A fixed date keeps {Дата печати} at 15.01.2026 whatever day the test runs.
  form.PrintDate = QDate(2026, 1, 15);
  const QString html = form.Html(ADeal);
  if (AUnknown) *AUnknown = form.Unknown;
  return html;
}

// Takes a header field, a path through a link, a block repeated for each product with its row
// number, totals, a total in words and a path that starts from a book instead of a field of the
// deal.
void TestPrintForm::fillsFieldsPathsDetailsAndTotals() {
  QStringList unknown;
  const QString html = Fill(QStringLiteral("<p>№ {Номер} от {Дата}, {Контрагент>ИНН}; {Дата печати}</p>"
                                           "<table>{#Продукты сделки}<tr><td>{№}</td><td>{Продукт>Название}</td>"
                                           "<td>{Продукт>Ед. изм.}</td><td>{Количество}</td><td>{Сумма}</td></tr>"
                                           "{/Продукты сделки}</table>"
                                           "<p>{Σ Продукты сделки.Сумма} / {Σ Продукты сделки.Количество}</p>"
                                           "<p>{прописью Σ Продукты сделки.Сумма}</p><p>{Наша организация>ИНН}</p>"),
                            900001, &unknown);
  // Checked before the HTML because a list of the unresolved placeholders says more than two long
  // strings that differ.
  QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QLatin1Char(' '))));
  // The "~" stands for the no-break space and is swapped at the end. The totals follow from the
  // two rows: 1250,00 + 1366,65 = 2616,65 and 100 + 3 = 103.
  const QString expected =
      QStringLiteral("<p>№ Т-77 от 03.11.2025, 7712345678; 15.01.2026</p><table>"
                     "<tr><td>1</td><td>Кабель ВВГнг 3x2,5</td><td>м</td><td>100,000</td><td>1~250,00</td></tr>"
                     "<tr><td>2</td><td>Автомат ВА47-29</td><td>шт</td><td>3,000</td><td>1~366,65</td></tr>"
                     "</table><p>2~616,65 / 103,000</p>"
                     "<p>Две тысячи шестьсот шестнадцать рублей 65 копеек</p><p>7701234567</p>")
          .replace(QLatin1Char('~'), Nbsp);
  QCOMPARE(html, expected);
}

// The <b> of the template stays markup, only the value is escaped. The link alone prints the same
// text as its Название.
void TestPrintForm::valuesAreEscaped() {
  // The client's name holds markup characters: they stay text.
  QCOMPARE(Fill(QStringLiteral("<b>{Контрагент>Название}</b> {Контрагент}")),
           QStringLiteral("<b>ООО &lt;Ромашка&gt; &amp; Ко</b> ООО &lt;Ромашка&gt; &amp; Ко"));
}

void TestPrintForm::unknownPlaceholderShownRed_data() {
  QTest::addColumn<QString>("templ");
  QTest::addColumn<QString>("html");
  QTest::addColumn<QStringList>("unknown");
  auto row = [](const char* AName, const QString& ATempl, const QString& AHtml, const QStringList& AUnknown) {
    QTest::newRow(AName) << ATempl << AHtml << AUnknown;
  };
  row("no such field", QStringLiteral("a{Нет такого}b"), QStringLiteral("a") + Red(QStringLiteral("{Нет такого}")) + QStringLiteral("b"),
      {QStringLiteral("{Нет такого}")});
  // The link itself is good, but the placeholder is reported whole, not just the part that failed.
  row("no such field behind a link", QStringLiteral("{Контрагент>Отчество}"), Red(QStringLiteral("{Контрагент>Отчество}")),
      {QStringLiteral("{Контрагент>Отчество}")});
  // Номер is not a link, so there is nothing to follow after the ">".
  row("path through a plain field", QStringLiteral("{Номер>Название}"), Red(QStringLiteral("{Номер>Название}")),
      {QStringLiteral("{Номер>Название}")});
  // Both marks of the block are reported one by one, and the text between them is kept once.
  row("unknown detail", QStringLiteral("{#Склады}x{/Склады}"),
      Red(QStringLiteral("{#Склады}")) + QStringLiteral("x") + Red(QStringLiteral("{/Склады}")),
      {QStringLiteral("{#Склады}"), QStringLiteral("{/Склады}")});
  // Only the opening mark turns red; what follows it is filled as ordinary text outside a block.
  row("block not closed", QStringLiteral("{#Продукты сделки}{Номер}"),
      Red(QStringLiteral("{#Продукты сделки}")) + QStringLiteral("Т-77"), {QStringLiteral("{#Продукты сделки}")});
  row("total of an unknown field", QStringLiteral("{Σ Продукты сделки.Вес}"), Red(QStringLiteral("{Σ Продукты сделки.Вес}")),
      {QStringLiteral("{Σ Продукты сделки.Вес}")});
  // Продукт does exist in the product rows, as the path Продукт>Название shows, but it is not a
  // number to add up.
  row("total of a text", QStringLiteral("{Σ Продукты сделки.Продукт}"), Red(QStringLiteral("{Σ Продукты сделки.Продукт}")),
      {QStringLiteral("{Σ Продукты сделки.Продукт}")});
  row("words of a text", QStringLiteral("{прописью Номер}"), Red(QStringLiteral("{прописью Номер}")),
      {QStringLiteral("{прописью Номер}")});
  // A row number has a meaning only inside a repeated block.
  row("row number outside a block", QStringLiteral("{№}"), Red(QStringLiteral("{№}")), {QStringLiteral("{№}")});
  row("unknown book", QStringLiteral("{Чужая организация>Название}"), Red(QStringLiteral("{Чужая организация>Название}")),
      {QStringLiteral("{Чужая организация>Название}")});
}

void TestPrintForm::unknownPlaceholderShownRed() {
  QFETCH(QString, templ);
  QFETCH(QString, html);
  QFETCH(QStringList, unknown);
  QStringList found;
  // This call also fills found, so the list can be compared only after it.
  QCOMPARE(Fill(templ, 900001, &found), html);
  QCOMPARE(found, unknown);
}

// Known placeholders without a value are not errors: the link and the paths through it print
// nothing, a block without rows disappears, and a total over no rows is 0,00, also in words.
void TestPrintForm::emptyLinkAndNoDetailRows() {
  QStringList unknown;
  // The deal's responsible person is not given (the engine demands a client).
  QCOMPARE(Fill(QStringLiteral("[{Ответственный>Имя}|{Ответственный>Логин}|{Ответственный}]"
                               "{#Продукты сделки}<tr>{Сумма}</tr>{/Продукты сделки}"
                               "{Σ Продукты сделки.Сумма}: {прописью Σ Продукты сделки.Сумма}"),
                900002, &unknown),
           QStringLiteral("[||]0,00: Ноль рублей 00 копеек"));
  QVERIFY(unknown.isEmpty());
}

void TestPrintForm::badTemplates_data() {
  QTest::addColumn<QString>("templ");
  QTest::addColumn<QString>("html");  // empty: the fill raises
  // No expected HTML marks the rows where the fill must raise an error; blanks alone count as an
  // empty template too.
  QTest::newRow("empty") << QString() << QString();
  QTest::newRow("blanks") << QStringLiteral(" \n\t ") << QString();
  // The markup is neither checked nor repaired, only the placeholder is replaced.
  QTest::newRow("HTML not closed") << QStringLiteral("<table><tr><td>{Номер}") << QStringLiteral("<table><tr><td>Т-77");
  // The braces of a style sheet must come through unchanged and not be marked as unknown
  // placeholders.
  QTest::newRow("style sheet braces") << QStringLiteral("<style>td {color:red} p{margin:0}</style>{Номер}")
                                      << QStringLiteral("<style>td {color:red} p{margin:0}</style>Т-77");
  // A blank after the opening brace or an empty pair makes it plain text. In "{{Номер}}" the inner
  // pair is filled and the outer braces stay.
  QTest::newRow("brace and a space") << QStringLiteral("{ Номер } {}{{Номер}}") << QStringLiteral("{ Номер } {}{Т-77}");
  QTest::newRow("brace never closed") << QStringLiteral("{Номер") << QStringLiteral("{Номер");
}

void TestPrintForm::badTemplates() {
  QFETCH(QString, templ);
  QFETCH(QString, html);
  if (html.isEmpty()) {
    QCOMPARE(ErrorOf([&] { Fill(templ); }), QStringLiteral("Шаблон печатной формы пуст: печатать нечего."));
    return;
  }
  QCOMPARE(Fill(templ), html);
}

void TestPrintForm::largeTemplateFilledInOnePass() {
  // A megabyte of text with a placeholder every hundred characters and
  // stray braces: every one is filled, nothing is lost.
  QString templ;
  // The stray brace of one chunk stands before the {Номер} of the next, so a search that ran on to
  // the next closing brace would swallow a good placeholder.
  const QString chunk = QStringLiteral("<p>%1 {Номер} {не закрыто</p>\n").arg(QString(80, QLatin1Char('x')));
  while (templ.size() < 1024 * 1024) templ += chunk;
  // Only whole chunks were appended, so the division leaves no remainder.
  const int chunks = int(templ.size() / chunk.size());
  QStringList unknown;
  const QString html = Fill(templ, 900001, &unknown);
  // The stray braces are plain text and must not be listed.
  QVERIFY(unknown.isEmpty());
  QCOMPARE(int(html.count(QStringLiteral("Т-77"))), chunks);
  QCOMPARE(int(html.count(QStringLiteral("{не закрыто"))), chunks);
}

// A missing record must raise an error that names its id, not give a form with empty values.
void TestPrintForm::goneRecordSaysSo() {
  QCOMPARE(ErrorOf([&] { Fill(QStringLiteral("{Номер}"), 123456789); }),
           QStringLiteral("Запись 123456789 объекта \"Сделка\" не найдена: возможно, её удалил другой пользователь."));
}

void TestPrintForm::demoFormsKnowEveryPlaceholder() {
  const std::vector<TPrintFormRec> forms = PrintFormsOf(FDeal->Id());
  // A failed count ends the test here, before the forms are taken by index.
  QCOMPARE(int(forms.size()), 2);
  QCOMPARE(forms[0].Capt, QStringLiteral("Счёт на оплату"));
  QCOMPARE(forms[1].Capt, QStringLiteral("Расходная накладная"));
  for (const TPrintFormRec& f : forms) {
    QStringList unknown;
    const QString html = Fill(f.Templ, 900001, &unknown);
    QVERIFY2(unknown.isEmpty(), qPrintable(f.Capt + QStringLiteral(": ") + unknown.join(QLatin1Char(' '))));
    // The same deal as in the first test, hence the same 2616,65 in words.
    QVERIFY(html.contains(QStringLiteral("Две тысячи шестьсот шестнадцать рублей 65 копеек")));
    QVERIFY(html.contains(QStringLiteral("ООО «Телмар»")));
  }
  // An object without print forms gives an empty list, not an error.
  QVERIFY(PrintFormsOf(DB->ObjList->GetObjByTable(QStringLiteral("CLIENT"))->Id()).empty());
}

QTEST_GUILESS_MAIN(TestPrintForm)
#include "tst_printform.moc"
