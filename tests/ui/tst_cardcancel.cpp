#include <QDialog>
#include <QLineEdit>
#include <QTableView>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "cardtest.h"
#include "dealmeta.h"
#include "dialogs.h"
#include "tatr.h"
#include "tdetbook.h"
#include "winatr.h"
#include "winbotbtns.h"
#include "wincard.h"
#include "wincardship.h"
#include "winctrltree.h"
#include "windet.h"
#include "wintbl.h"
#include "wintbltotals.h"
#include "wintblprod.h"
#include "wintoolbar.h"

// What "Отмена" of a card does once something was stored while it was open:
// a new deal stored for its first product, details of an existing deal, and
// the quantities typed in a new shipment.
class TestCardCancel : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void newDealStoredForDetailAsksToDelete_data();
  void newDealStoredForDetailAsksToDelete();
  void newDealWithoutDetailAsksToo();
  void existingDealSaysDetailsStay_data();
  void existingDealSaysDetailsStay();
  void shipmentAsksAboutTypedQuantities();

 private:
  TWinCtrlTree* W(TWinCard& ACard, const QString& AField) const { return ACard.WinAtr->GetWinCtrlTreeByField(AField); }
  // Adds a product through the "Продукты сделки" tab of ACard: its card
  // opens, the product 9001 is chosen with the quantity 2 and OK pressed.
  void AddProduct(TWinCard& ACard);
  void Show(TWinCard& ACard) {
    ACard.Form->show();
    QApplication::setActiveWindow(ACard.Form);
    QVERIFY(QTest::qWaitForWindowActive(ACard.Form));
  }
  void ClickCancel(TWinCard& ACard) { ACard.WinBotBtns->GetButton(btCancel)->click(); }

  std::unique_ptr<TCardFixture> FFix;
};

void TestCardCancel::initTestCase() {
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  RegisterDealWindows();
}

void TestCardCancel::init() {
  FFix = std::make_unique<TCardFixture>(QStringList{
      QStringLiteral("insert into PROD (PROD_ID, PROD_CAPT, PROD_PRICE, CURR_ID, PRODGRP_ID) values (9001, 'Тестовый', 10, 1, 1)"),
      QStringLiteral("insert into DEAL (DEAL_ID, DEAL_NUM, DEAL_DATE, CLIENT_ID, CURR_ID, USR_ID) "
                     "values (9001, 'T-1', '2026-03-15', 2, 1, 1)")});
}

void TestCardCancel::cleanup() {
  if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dlg->reject();
  FFix.reset();
}

void TestCardCancel::AddProduct(TWinCard& ACard) {
  auto* prods = dynamic_cast<TWinDetTbl*>(ACard.WinDetBook->Items(0));
  QVERIFY(prods && prods->WinTbl);
  const int before = prods->WinTbl->Count();
  OnModal<QDialog>(
      [](QDialog* det) {
        auto* atr = det->findChild<QLineEdit*>(QStringLiteral("PROD_ID"));
        // The product is chosen in its chooser, as a person does.
        OnModal<QDialog>(
            [](QDialog* sel) {
              auto* grid = sel->findChild<QTableView*>();
              for (int r = 0; r < grid->model()->rowCount(); ++r)
                if (grid->model()->index(r, 0).data().toString() == QStringLiteral("Тестовый"))
                  grid->setCurrentIndex(grid->model()->index(r, 0));
              sel->findChild<TWinBotBtns*>()->GetButton(btOk)->click();
            },
            det);
        atr->actions().value(0)->trigger();
        det->findChild<QLineEdit*>(QStringLiteral("DEALPROD_SHIP"))->setText(QStringLiteral("2"));
        det->findChild<TWinBotBtns*>()->GetButton(btOk)->click();
      },
      ACard.Form);
  prods->WinTbl->WinToolBar->GetByBtnType(btAdd)->Btn->click();
  QVERIFY2(FFix->Errors.isEmpty(), qPrintable(FFix->Errors.join(QLatin1Char('\n'))));
  QCOMPARE(prods->WinTbl->Count(), before + 1);
}

void TestCardCancel::newDealStoredForDetailAsksToDelete_data() {
  QTest::addColumn<QString>("answer");
  QTest::newRow("yes deletes") << "&Да";
  QTest::newRow("no keeps") << "&Нет";
}

void TestCardCancel::newDealStoredForDetailAsksToDelete() {
  QFETCH(QString, answer);
  // The deal is added from the deals' window, whose line must follow.
  QWidget form;
  form.resize(700, 400);
  TWinTbl deals(&form, &form);
  deals.InitByUser(FFix->Obj(QStringLiteral("DEAL")), nullptr, DB->CurrentUserId, true);
  deals.Open();
  const int dealsBefore = FFix->Count(QStringLiteral("DEAL"));
  const int prodsBefore = FFix->Count(QStringLiteral("DEALPROD"));
  const int linesBefore = deals.Count();
  QTRY_COMPARE(deals.Totals->Rows, qint64(dealsBefore));
  QString asked;
  int storedId = 0, linesWhileOpen = 0;
  bool closed = false;
  OnModal<QDialog>([&](QDialog* dlg) {
    auto* num = dlg->findChild<QLineEdit*>(QStringLiteral("DEAL_NUM"));
    num->setText(QStringLiteral("C-1"));
    auto* tabs = dlg->findChild<QTabWidget*>();
    QVERIFY(tabs);
    // The client, then a product: the deal is stored before the product.
    auto* client = dlg->findChild<QLineEdit*>(QStringLiteral("CLIENT_ID"));
    OnModal<QDialog>(
        [](QDialog* sel) {
          auto* grid = sel->findChild<QTableView*>();
          grid->setCurrentIndex(grid->model()->index(0, 0));
          sel->findChild<TWinBotBtns*>()->GetButton(btOk)->click();
        },
        dlg);
    client->actions().value(0)->trigger();
    OnModal<QDialog>(
        [](QDialog* det) {
          auto* atr = det->findChild<QLineEdit*>(QStringLiteral("PROD_ID"));
          OnModal<QDialog>(
              [](QDialog* sel) {
                auto* grid = sel->findChild<QTableView*>();
                for (int r = 0; r < grid->model()->rowCount(); ++r)
                  if (grid->model()->index(r, 0).data().toString() == QStringLiteral("Тестовый"))
                    grid->setCurrentIndex(grid->model()->index(r, 0));
                sel->findChild<TWinBotBtns*>()->GetButton(btOk)->click();
              },
              det);
          atr->actions().value(0)->trigger();
          det->findChild<QLineEdit*>(QStringLiteral("DEALPROD_SHIP"))->setText(QStringLiteral("2"));
          det->findChild<TWinBotBtns*>()->GetButton(btOk)->click();
        },
        dlg);
    for (QToolButton* b : tabs->widget(0)->findChildren<QToolButton*>())
      if (b->text() == QStringLiteral("Добавить")) b->click();
    storedId = FFix->Scalar(QStringLiteral("select DEAL_ID from DEAL where DEAL_NUM = 'C-1'")).AsInteger();
    linesWhileOpen = deals.Count();
    AnswerMsg(answer, &asked, dlg);
    dlg->findChild<TWinBotBtns*>()->GetButton(btCancel)->click();
    closed = !dlg->isVisible();
  });
  deals.AddClick();
  QVERIFY2(FFix->Errors.isEmpty(), qPrintable(FFix->Errors.join(QLatin1Char('\n'))));
  QVERIFY(storedId > 0);
  QCOMPARE(linesWhileOpen, linesBefore + 1);
  QCOMPARE(asked, QStringLiteral("Запись \"Сделка\" уже сохранена вместе с деталями (Продукты сделки: 1). Удалить её?"));
  QVERIFY(closed);
  if (answer == QStringLiteral("&Да")) {
    // The deal and its product are gone, and so is its line.
    QCOMPARE(FFix->Count(QStringLiteral("DEAL")), dealsBefore);
    QCOMPARE(FFix->Count(QStringLiteral("DEALPROD")), prodsBefore);
    QCOMPARE(deals.Count(), linesBefore);
    for (int i = 0; i < deals.Count(); ++i) QVERIFY(deals.Rows[size_t(i)][0] != Variant(storedId));
  } else {
    QCOMPARE(FFix->Count(QStringLiteral("DEAL")), dealsBefore + 1);
    QCOMPARE(FFix->Count(QStringLiteral("DEALPROD where DEAL_ID = ") + QString::number(storedId)), 1);
    QCOMPARE(deals.Count(), linesBefore + 1);
  }
  // The totals line counts what the table holds, without a refresh.
  QTRY_COMPARE(deals.Totals->Rows, qint64(FFix->Count(QStringLiteral("DEAL"))));
}

void TestCardCancel::newDealWithoutDetailAsksToo() {
  // The product's card was cancelled: the deal stored for it stands alone.
  auto card = std::make_unique<TWinCard>(nullptr, nullptr);
  card->InitByUser(FFix->Obj(QStringLiteral("DEAL")), DB->CurrentUserId);
  card->InitDefaultValues(nullptr, Variant());
  QList<int> deleted;
  card->OnCardDelete = [&](int AId) { deleted << AId; };
  Show(*card);
  W(*card, QStringLiteral("CLIENT_ID"))->SetValue(Variant(2));
  const int dealsBefore = FFix->Count(QStringLiteral("DEAL"));
  OnModal<QDialog>([](QDialog* det) { det->findChild<TWinBotBtns*>()->GetButton(btCancel)->click(); }, card->Form);
  auto* prods = dynamic_cast<TWinDetTbl*>(card->WinDetBook->Items(0));
  prods->WinTbl->WinToolBar->GetByBtnType(btAdd)->Btn->click();
  QCOMPARE(FFix->Count(QStringLiteral("DEAL")), dealsBefore + 1);
  const int id = card->RecId().AsInteger();
  QString asked;
  AnswerMsg(QStringLiteral("&Да"), &asked);
  ClickCancel(*card);
  QCOMPARE(asked, QStringLiteral("Запись \"Сделка\" уже сохранена. Удалить её?"));
  QCOMPARE(FFix->Count(QStringLiteral("DEAL")), dealsBefore);
  QCOMPARE(deleted, QList<int>{id});
  QTRY_VERIFY(!card->Form->isVisible());
  QCOMPARE(card->Form->result(), int(mrCancel));
}

void TestCardCancel::existingDealSaysDetailsStay_data() {
  QTest::addColumn<bool>("typed");
  QTest::newRow("fields untouched") << false;
  QTest::newRow("note typed") << true;
}

void TestCardCancel::existingDealSaysDetailsStay() {
  QFETCH(bool, typed);
  auto card = std::make_unique<TWinCard>(nullptr, nullptr);
  card->InitByUser(FFix->Obj(QStringLiteral("DEAL")), DB->CurrentUserId);
  card->SetRecId(Variant(9001));
  Show(*card);
  AddProduct(*card);
  if (typed) {
    QLineEdit* note = W(*card, QStringLiteral("DEAL_NOTE"))->Edit;
    note->setFocus();
    QTest::keyClicks(note, QStringLiteral("new"));
  }
  QString told;
  // (Closing the information box is its OK.)
  AnswerMsg(typed ? QStringLiteral("&Да") : QString(), &told);
  ClickCancel(*card);
  QCOMPARE(told, typed ? QStringLiteral("Отменить изменения? Изменения на вкладках деталей уже сохранены и останутся.")
                       : QStringLiteral("Изменения на вкладках деталей уже сохранены: «Отмена» их не отменяет."));
  QTRY_VERIFY(!card->Form->isVisible());
  QCOMPARE(FFix->Count(QStringLiteral("DEALPROD where DEAL_ID = 9001")), 1);
  QCOMPARE(FFix->Scalar(QStringLiteral("select DEAL_NOTE from DEAL where DEAL_ID = 9001")), Variant());
  QCOMPARE(FFix->Count(QStringLiteral("DEAL where DEAL_ID = 9001")), 1);
}

void TestCardCancel::shipmentAsksAboutTypedQuantities() {
  FFix->Db->Exec({QStringLiteral("insert into DEALPROD (DEALPROD_ID, DEAL_ID, PROD_ID, DEALPROD_SHIP, DEALPROD_PRICE, "
                                 "DEALPROD_PAY) values (9101, 9001, 9001, 10, 1, 10)")});
  auto card = std::make_unique<TWinCardShip>(nullptr, nullptr);
  card->InitByUser(FFix->Obj(QStringLiteral("DEALSHIP")), DB->CurrentUserId);
  card->InitDefaultValues(FFix->Link(QStringLiteral("DealShip")), Variant(9001));
  Show(*card);
  // The rests it starts with are no change.
  QVERIFY(!card->Modified());
  TWinTblProd* tbl = card->WinTblProd();
  int col = -1;
  for (int c = 0; c < int(tbl->ColumnTags().size()); ++c)
    if (tbl->ColumnFld(c) == tbl->Fld(QStringLiteral("DEALPROD_SHPD"))) col = c;
  QVERIFY(col >= 0);
  QTableView* grid = tbl->Grid();
  grid->setFocus();
  grid->setCurrentIndex(grid->model()->index(0, col));
  QTest::keyClick(grid, Qt::Key_3);
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  QVERIFY(editor);
  QTest::keyClick(editor, Qt::Key_Return);
  QTRY_COMPARE(tbl->CurrAt(0, QStringLiteral("DEALPROD_SHPD")), Currency::FromInt(3));
  QVERIFY(card->Modified());
  QString asked;
  AnswerMsg(QStringLiteral("&Нет"), &asked);
  ClickCancel(*card);
  QCOMPARE(asked, QStringLiteral("Отменить изменения?"));
  QVERIFY(card->Form->isVisible());
  AnswerMsg(QStringLiteral("&Да"), &asked);
  ClickCancel(*card);
  QTRY_VERIFY(!card->Form->isVisible());
  QCOMPARE(FFix->Count(QStringLiteral("DEALSHIP where DEAL_ID = 9001")), 0);
}

QTEST_MAIN(TestCardCancel)
#include "tst_cardcancel.moc"
