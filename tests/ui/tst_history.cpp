#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "cardtest.h"
#include "dealmeta.h"
#include "histddl.h"
#include "ibsql.h"
#include "tcard.h"
#include "thistory.h"
#include "winatr.h"
#include "winbotbtns.h"
#include "wincard.h"
#include "wincardpay.h"
#include "winctrltree.h"
#include "winhist.h"
#include "winjournal.h"

// The history of changes kept by the engine's triggers, over a copy of the
// demo database (deals, their products, payments and shipments keep their
// history there): a deal 9001 with two unpaid products.
class TestHistory : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TCardFixture> FFix;

  int HistCount() const { return FFix->Scalar(QStringLiteral("select count(*) from HIST")).AsInteger(); }
  // The recorded changes of a record's column: "act|login|old|new".
  QStringList Rows(const QString& ATable, int AKey, const QString& AField) const {
    QStringList out;
    auto q = DB->CreateIBSQLS();
    q->SetText(QStringLiteral("select HIST_ACT, coalesce(HIST_LOGIN, '-'), coalesce(HIST_OLD, '<null>'), "
                              "coalesce(HIST_NEW, '<null>') from HIST where HIST_TABLE = :T and HIST_KEY = :K and "
                              "HIST_FIELD = :F order by HIST_ID"));
    q->ParamByName(QStringLiteral("T")) = ATable;
    q->ParamByName(QStringLiteral("K")) = AKey;
    q->ParamByName(QStringLiteral("F")) = AField;
    q->ForEachRow([&] {
      out << QStringList{q->Field(0).AsString(), q->Field(1).AsString(), q->Field(2).AsString(),
                         q->Field(3).AsString()}
                 .join(QLatin1Char('|'));
    });
    return out;
  }
  void ExecC(const QString& ASQL, const QList<Variant>& AParams = {}) {
    DB->StartTransaction();
    try {
      auto q = DB->CreateIBSQLC();
      q->SetText(ASQL);
      for (int i = 0; i < AParams.size(); ++i) q->ParamByName(QStringLiteral("P%1").arg(i)) = AParams[i];
      q->ExecQuery();
      q->Close();
      DB->CommitTransaction();
    } catch (...) {
      DB->RollbackTransaction();
      throw;
    }
  }
  std::unique_ptr<TWinCard> EditCard(const QString& ATable, int AId) {
    auto card = std::make_unique<TWinCard>(nullptr, nullptr);
    card->InitByUser(FFix->Obj(ATable), DB->CurrentUserId);
    card->SetRecId(Variant(AId));
    card->Form->show();
    QApplication::setActiveWindow(card->Form);
    if (!QTest::qWaitForWindowActive(card->Form)) qWarning("card not active");
    return card;
  }
  void Type(TWinCard& ACard, const QString& AField, const QString& AText) {
    QLineEdit* e = ACard.WinAtr->GetWinCtrlTreeByField(AField)->Edit;
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, AText);
  }
  void NoErrors() { QVERIFY2(FFix->Errors.isEmpty(), qPrintable(FFix->Errors.join('\n'))); }
  QString PersonName(const QString& ALogin) const {
    return FFix->Scalar(QStringLiteral("select USR_NAME from USR where USR_LOGIN = '%1'").arg(ALogin)).AsString();
  }
  // The texts of a tree model's rows, a line per row: its cells joined by
  // " | ", children indented.
  static QStringList Lines(QStandardItemModel* AModel, const QModelIndex& AParent = {}, int ADepth = 0) {
    QStringList out;
    for (int r = 0; r < AModel->rowCount(AParent); ++r) {
      QStringList cells;
      for (int c = 0; c < AModel->columnCount(AParent); ++c) cells << AModel->index(r, c, AParent).data().toString();
      out << QString(ADepth * 2, QLatin1Char(' ')) + cells.join(QStringLiteral(" | "));
      out << Lines(AModel, AModel->index(r, 0, AParent), ADepth + 1);
    }
    return out;
  }

 private slots:
  void initTestCase() {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    RegisterDealWindows();
  }
  void init() {
    FFix = std::make_unique<TCardFixture>(QStringList{
        QStringLiteral("insert into DEAL (DEAL_ID, DEAL_NUM, DEAL_DATE, CLIENT_ID, CURR_ID, USR_ID) "
                       "values (9001, 'T-1', '2026-03-15', 2, 1, 1)"),
        QStringLiteral("insert into DEALPROD (DEALPROD_ID, DEAL_ID, PROD_ID, DEALPROD_SHIP, DEALPROD_PRICE, "
                       "DEALPROD_PAY) values (9101, 9001, 1, 5, 10, 50)"),
        QStringLiteral("insert into DEALPROD (DEALPROD_ID, DEAL_ID, PROD_ID, DEALPROD_SHIP, DEALPROD_PRICE, "
                       "DEALPROD_PAY) values (9102, 9001, 2, 1, 20, 20)")});
  }
  void cleanup() {
    if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dlg->reject();
    FFix.reset();
  }

  // Rows added outside the program (the fixture's own connection, as
  // isql-fb would) are recorded under the engine's user, one row per
  // filled column; empty columns write nothing.
  void addedOutsideProgram() {
    QCOMPARE(Rows(QStringLiteral("DEAL"), 9001, QStringLiteral("DEAL_NUM")), QStringList{"1|-|<null>|T-1"});
    QCOMPARE(Rows(QStringLiteral("DEAL"), 9001, QStringLiteral("DEAL_NOTE")), QStringList());
    QCOMPARE(Rows(QStringLiteral("DEALPROD"), 9101, QStringLiteral("DEALPROD_SHIP")),
             QStringList{"1|-|<null>|5.000"});
    // The deal's total followed its products: the system's change.
    QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from HIST where HIST_TABLE = 'DEAL' and HIST_KEY = 9001 "
                                         "and HIST_FIELD = 'DEAL_SUM' and HIST_SYS = 1 and HIST_ACT = 2"))
                 .AsInteger(),
             2);
    const auto entries = ReadRecordHistory(*FFix->Obj(QStringLiteral("DEAL")), 9001, false);
    QVERIFY(!entries.empty());
    QCOMPARE(entries.back().Person, QStringLiteral("SYSDBA (вне программы)"));
  }

  // A deal's number changed in its card and a product's quantity in its
  // card: both recorded with the person, old and new; "История" (Ctrl+H on
  // the card) shows them as two stores, newest first, the product's under
  // the deal's when the details are asked for.
  void cardStoresAndHistoryWindow() {
    {
      auto card = EditCard(QStringLiteral("DEAL"), 9001);
      Type(*card, QStringLiteral("DEAL_NUM"), QStringLiteral("T-1/2"));
      card->WinBotBtns->GetButton(btOk)->click();
      NoErrors();
    }
    {
      auto card = EditCard(QStringLiteral("DEALPROD"), 9101);
      Type(*card, QStringLiteral("DEALPROD_SHIP"), QStringLiteral("7,5"));
      card->WinBotBtns->GetButton(btOk)->click();
      NoErrors();
    }
    QCOMPARE(Rows(QStringLiteral("DEAL"), 9001, QStringLiteral("DEAL_NUM")),
             (QStringList{"1|-|<null>|T-1", "2|telmar|T-1|T-1/2"}));
    QCOMPARE(Rows(QStringLiteral("DEALPROD"), 9101, QStringLiteral("DEALPROD_SHIP")),
             (QStringList{"1|-|<null>|5.000", "2|telmar|5.000|7.500"}));
    QCOMPARE(Rows(QStringLiteral("DEALPROD"), 9101, QStringLiteral("DEALPROD_PAY")).last(),
             QStringLiteral("2|telmar|50.00|75.00"));
    // Nothing else of the deal was written: unchanged columns write nothing.
    QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from HIST where HIST_TABLE = 'DEAL' and HIST_KEY = 9001 and "
                                         "HIST_ACT = 2 and HIST_SYS = 0"))
                 .AsInteger(),
             1);

    auto card = EditCard(QStringLiteral("DEAL"), 9001);
    auto* btn = card->Form->findChild<QToolButton*>(QStringLiteral("CardHist"));
    QVERIFY(btn);
    QCOMPARE(btn->text(), QStringLiteral("История"));
    QStringList own, withDetails;
    OnModal<TWinHist>([&](TWinHist* w) {
      own = Lines(w->Model);
      // The box is clicked as a person does.
      QTest::mouseClick(w->Details, Qt::LeftButton, {}, QPoint(5, w->Details->height() / 2));
      withDetails = Lines(w->Model);
      QTest::keyClick(w, Qt::Key_Escape);
    });
    QTest::keyClick(card->WinAtr->GetWinCtrlTreeByField(QStringLiteral("DEAL_NUM"))->Edit, Qt::Key_H,
                    Qt::ControlModifier);
    NoErrors();
    const QString telmar = PersonName(QStringLiteral("telmar"));
    // Own changes: the number (newest first), then the additions of the
    // fixture; the totals made by the products' triggers are the system's.
    QVERIFY2(own.value(0).contains(QStringLiteral("| ") + telmar + QStringLiteral(" |")), qPrintable(own.join('\n')));
    QVERIFY2(own.join('\n').contains(QStringLiteral("Номер | T-1 | T-1/2")), qPrintable(own.join('\n')));
    QVERIFY2(own.join('\n').contains(QStringLiteral("Сумма (изменено системой) | 70,00 | 95,00")),
             qPrintable(own.join('\n')));
    // With the details, the product's store is its own entry, newest first.
    QVERIFY2(withDetails.value(0).contains(telmar), qPrintable(withDetails.join('\n')));
    QVERIFY2(withDetails.join('\n').contains(QStringLiteral("Количество — Продукт сделки")),
             qPrintable(withDetails.join('\n')));
    QVERIFY2(withDetails.join('\n').contains(QStringLiteral("[9101] | 5,000 | 7,500")), qPrintable(withDetails.join('\n')));
    QVERIFY(withDetails.size() > own.size());
  }

  // A detail added before its object kept its history still shows its
  // later changes under the master.
  void detailWithoutRecordedAddition() {
    FFix->Db->Exec({QStringLiteral("delete from HIST where HIST_TABLE = 'DEALPROD' and HIST_KEY = 9102")});
    ExecC(QStringLiteral("update DEALPROD set DEALPROD_PRICE = 21 where DEALPROD_ID = 9102"));
    bool found = false;
    for (const THistEntry& e : ReadRecordHistory(*FFix->Obj(QStringLiteral("DEAL")), 9001, true))
      for (const THistChange& c : e.Changes)
        found |= c.Table == QStringLiteral("DEALPROD") && c.Key == 9102 && c.Field == QStringLiteral("DEALPROD_PRICE");
    QVERIFY(found);
  }

  // A payment stored through the payment card: the payment, its part and
  // the paid totals, all with the person.
  void paymentCardRecorded() {
    auto card = std::make_unique<TWinCardPay>(nullptr, nullptr);
    card->InitByUser(FFix->Obj(QStringLiteral("DEALPAYM")), DB->CurrentUserId);
    card->InitDefaultValues(FFix->Link(QStringLiteral("DealPaym")), Variant(9001));
    card->Form->show();
    QApplication::setActiveWindow(card->Form);
    QVERIFY(QTest::qWaitForWindowActive(card->Form));
    Type(*card, QStringLiteral("DEALPAYM_SUM"), QStringLiteral("30"));
    card->WinBotBtns->GetButton(btOk)->click();
    NoErrors();
    const int id = card->RecId().AsInteger();
    QCOMPARE(Rows(QStringLiteral("DEALPAYM"), id, QStringLiteral("DEALPAYM_SUM")), QStringList{"1|telmar|<null>|30.00"});
    QCOMPARE(Rows(QStringLiteral("DEAL"), 9001, QStringLiteral("DEAL_PAID")).last(),
             QStringLiteral("2|telmar|0.00|30.00"));
    QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from HIST where HIST_TABLE = 'DEALPROD' and HIST_FIELD = "
                                         "'DEALPROD_PAID' and HIST_LOGIN = 'telmar' and HIST_SYS = 1"))
                 .AsInteger(),
             2);
  }

  // A store rolled back or refused by the engine leaves no history, also
  // when the statement had changed rows before the one that failed.
  void failedStoresLeaveNothing() {
    const int before = HistCount();
    DB->StartTransaction();
    auto q = DB->CreateIBSQLC();
    q->SetText(QStringLiteral("update DEAL set DEAL_NUM = 'X' where DEAL_ID = 9001"));
    q->ExecQuery();
    q->Close();
    DB->RollbackTransaction();
    QCOMPARE(HistCount(), before);
    // 9101 can lose a unit, 9102 cannot (a quantity must stay above 0).
    QVERIFY_THROWS_EXCEPTION(std::exception, ExecC(QStringLiteral(
                                                 "update DEALPROD set DEALPROD_SHIP = DEALPROD_SHIP - 1 where DEAL_ID = "
                                                 "9001 order by DEALPROD_ID")));
    QCOMPARE(HistCount(), before);
    QCOMPARE(FFix->Scalar(QStringLiteral("select DEALPROD_SHIP from DEALPROD where DEALPROD_ID = 9101")).AsString(),
             QStringLiteral("5"));
  }

  // Values are recorded exactly as stored and read back byte for byte.
  void valuesReadBackExactly_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("quotes") << QStringLiteral("Он сказал: 'да' и \"нет\"; `обратные`");
    QTest::newRow("control characters") << QStringLiteral("строка\tс\x01управляющими\x1f\r\nзнаками");
    QTest::newRow("non-BMP") << QStringLiteral("𝄞 ноты 😀 и 𠀋");
    QTest::newRow("trailing blanks") << QStringLiteral("  пробелы  ");
    QTest::newRow("32,000 bytes") << QStringLiteral("😀").repeated(8000);
    QTest::newRow("8000 characters") << QString(8000, QLatin1Char('x')) ;
  }
  void valuesReadBackExactly() {
    QFETCH(QString, value);
    // The print forms keep the model's longest text column (8,000
    // characters): their history is switched on for the test.
    TObj* forms = FFix->Obj(QStringLiteral("PRNFORM"));
    DB->StartTransaction();
    auto q = DB->CreateIBSQLC();
    q->SetText(QStringLiteral("update OBJ set OBJ_HIST = 1 where OBJ_ID = :OBJ_ID"));
    q->ParamByName(QStringLiteral("OBJ_ID")) = forms->Id();
    q->ExecQuery();
    q->Close();
    SetHistOn(*DB, forms->Id(), true);
    DB->CommitTransaction();
    ExecC(QStringLiteral("insert into PRNFORM (PRNFORM_ID, OBJ_ID, PRNFORM_CAPT, PRNFORM_TEMPL) values (9901, :P0, "
                         "'Т', :P1)"),
          {forms->Id(), value});
    // The first character replaced: the new value is as long as the old.
    const QString changed = QStringLiteral("!") + value.mid(value.at(0).isHighSurrogate() ? 2 : 1);
    ExecC(QStringLiteral("update PRNFORM set PRNFORM_TEMPL = :P0 where PRNFORM_ID = 9901"), {changed});
    auto r = DB->CreateIBSQLS();
    r->SetText(QStringLiteral("select HIST_OLD, HIST_NEW from HIST where HIST_TABLE = 'PRNFORM' and HIST_FIELD = "
                              "'PRNFORM_TEMPL' order by HIST_ID"));
    QList<std::pair<Variant, Variant>> got;
    r->ForEachRow([&] { got << std::pair{r->Field(0), r->Field(1)}; });
    QCOMPARE(got.size(), 2);
    QVERIFY(got[0].first.IsNull());
    QCOMPARE(got[0].second.AsString().toUtf8(), value.toUtf8());
    QCOMPARE(got[1].first.AsString().toUtf8(), value.toUtf8());
    QCOMPARE(got[1].second.AsString().toUtf8(), changed.toUtf8());
  }

  // Numbers keep all their places and dates their fixed form, so that the
  // text reads back as the same value.
  void numbersAndDatesExact_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("date") << "update DEAL set DEAL_DATE = '2024-02-29' where DEAL_ID = 9001" << "DEAL" << 9001
                          << "DEAL_DATE" << "2024-02-29";
    QTest::newRow("quantity, 3 places") << "update DEALPROD set DEALPROD_SHIP = 0.001 where DEALPROD_ID = 9102"
                                        << "DEALPROD" << 9102 << "DEALPROD_SHIP" << "0.001";
    QTest::newRow("large sum") << "update DEALPROD set DEALPROD_PAY = 123456789012345.67 where DEALPROD_ID = 9102"
                               << "DEALPROD" << 9102 << "DEALPROD_PAY" << "123456789012345.67";
    QTest::newRow("negative") << "update DEAL set DEAL_PAID = -0.01 where DEAL_ID = 9001" << "DEAL" << 9001
                              << "DEAL_PAID" << "-0.01";
    QTest::newRow("link") << "update DEAL set CLIENT_ID = 3 where DEAL_ID = 9001" << "DEAL" << 9001 << "CLIENT_ID"
                          << "3";
  }
  void numbersAndDatesExact() {
    QFETCH(QString, statement);
    QFETCH(QString, table);
    QFETCH(int, key);
    QFETCH(QString, field);
    QFETCH(QString, text);
    ExecC(statement);
    const QStringList rows = Rows(table, key, field);
    QVERIFY(!rows.isEmpty());
    QCOMPARE(rows.last().section(QLatin1Char('|'), 3), text);
  }

  // "Журнал изменений": every change of the object, a deleted record's
  // too, searched, by person and period, and exported whole.
  void journal() {
    ExecC(QStringLiteral("delete from DEALPROD where DEALPROD_ID = 9102"));
    ExecC(QStringLiteral("update DEAL set DEAL_NOTE = 'Журнальная заметка' where DEAL_ID = 9001"));
    TWinJournal w(FFix->Obj(QStringLiteral("DEAL")), nullptr);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const int all = w.Model->rowCount();
    QVERIFY(all > 0);
    QCOMPARE(w.Model->index(0, 4).data().toString(), QStringLiteral("Примечание"));
    QCOMPARE(w.Model->index(0, 6).data().toString(), QStringLiteral("Журнальная заметка"));
    QCOMPARE(w.Model->index(0, 1).data().toString(), PersonName(QStringLiteral("telmar")));
    w.Search->setFocus();
    w.Search->setText(QStringLiteral("журнальная"));
    QTRY_COMPARE(w.Model->rowCount(), 1);
    w.Search->clear();
    QTRY_COMPARE(w.Model->rowCount(), all);
    // The demo's history has changes of ivanov's too.
    w.Person->setCurrentIndex(w.Person->findData(QStringLiteral("ivanov")));
    QTRY_VERIFY(w.Model->rowCount() < all);
    QVERIFY(w.Model->rowCount() > 0);
    for (int r = 0; r < w.Model->rowCount(); ++r)
      QCOMPARE(w.Model->index(r, 1).data().toString(), PersonName(QStringLiteral("ivanov")));
    w.Person->setCurrentIndex(0);
    w.From->setDate(QDate::currentDate().addDays(1));
    w.UseFrom->setChecked(true);
    QTRY_COMPARE(w.Model->rowCount(), 0);
    w.UseFrom->setChecked(false);
    QTRY_COMPARE(w.Model->rowCount(), all);

    // The deleted product's history stays in its object's journal.
    TWinJournal prods(FFix->Obj(QStringLiteral("DEALPROD")), nullptr);
    bool deleted = false;
    for (int r = 0; r < prods.Model->rowCount(); ++r)
      deleted |= prods.Model->index(r, 2).data().toString() == QStringLiteral("9102") &&
                 prods.Model->index(r, 3).data().toString() == QStringLiteral("Удалено");
    QVERIFY(deleted);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("journal.csv"));
    w.Export(file);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString csv = QString::fromUtf8(f.readAll());
    QVERIFY2(csv.contains(QStringLiteral("Когда;Кто;Запись;Действие;Поле;Было;Стало")), qPrintable(csv.left(200)));
    QVERIFY(csv.contains(QStringLiteral("Журнальная заметка")));
    QCOMPARE(csv.count(QLatin1Char('\n')), all + 1);
  }
};

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
