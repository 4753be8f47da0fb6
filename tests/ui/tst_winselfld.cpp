/*
 * Opens the field chooser and, from an object card, the editor of template fields, and checks what
 * they hand back. A choice is a field in Fld plus Path, the keys followed to reach it, outermost
 * first and empty for a field of the starting object. The template editor uses the same chooser to
 * add rows and writes to the item's TemplFldList on OK. The dialogs run modal, so the steps are
 * given to OnModal before the call or key that opens them. FFix is made anew for a test function
 * and records error texts.
 */
#include <QAbstractItemModelTester>
#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "cardtest.h"
#include "cfgcard.h"
#include "choosertest.h"
#include "dialogs.h"
#include "fldtreemodel.h"
#include "tatritemobjtempl.h"
#include "tdb.h"
#include "winobjtempl.h"
#include "winselfld.h"
#include "wintreeobj.h"

// The field chooser and the editor of value template fields on real
// widgets over a copy of the demo database.
class TestWinSelFld : public QObject {
  Q_OBJECT
 private slots:
  void init() { FFix = std::make_unique<TCardFixture>(); }
  void cleanup() { FFix.reset(); }
  void keyToItselfFlaggedOneLevelDown();
  void pathOutermostFirst();
  void okNeedsAField();
  void templateFieldsEdited();

 private:
  // Runs the chooser with AAct acting on it while it is open.
  static bool Run(TWinSelFld& ASel, std::function<void()> AAct) {
    // Must stand before Execute, which waits for the dialog to close. Steps that leave it open end
    // in mrCancel, so Run is true when they accepted the choice themselves.
    OnModal<QDialog>([&ASel, AAct](QDialog* AForm) {
      QCOMPARE(AForm, ASel.Form());
      AAct();
      if (ASel.Form()->isVisible()) ASel.Form()->done(mrCancel);
    });
    return ASel.Execute();
  }
  std::unique_ptr<TCardFixture> FFix;
};

// FLD has a key to FLD, so its tree could open without end. The same key is closed and marked with
// a star once it turns up below itself.
void TestWinSelFld::keyToItselfFlaggedOneLevelDown() {
  TWinSelFld sel(nullptr, nullptr);
  sel.Init(FFix->Obj(QStringLiteral("FLD")));
  QTreeView* tree = sel.WinTreeObj->vt;
  QAbstractItemModel* model = tree->model();
  QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
  Run(sel, [&] {
    // The summed field of a field refers to a field: it opens once...
    const QModelIndex agr = FindRow(model, QStringLiteral("Суммируемое поле"));
    QVERIFY(agr.isValid());
    QVERIFY(model->hasChildren(agr));
    tree->setCurrentIndex(agr);
    QTest::keyClick(tree, Qt::Key_Right);
    QVERIFY(tree->isExpanded(agr));
    // The fields below the key are those of the same object, so there are as many as at the top.
    QCOMPARE(model->rowCount(agr), model->rowCount());
    // ... and one level down it is the same key again: flagged, closed.
    const QModelIndex again = FindRow(model, QStringLiteral("Суммируемое поле*"), agr);
    QVERIFY(again.isValid());
    // The key must appear under its flagged name alone, not a second time without the star.
    QVERIFY(!FindRow(model, QStringLiteral("Суммируемое поле"), agr).isValid());
    QVERIFY(!model->hasChildren(again));
    tree->setCurrentIndex(again);
    // Right is pressed to make sure that an attempt to open does not load rows either.
    QTest::keyClick(tree, Qt::Key_Right);
    QCOMPARE(model->rowCount(again), 0);
    // Other keys below still open: the object of the field.
    const QModelIndex obj = FindRow(model, QStringLiteral("Объект"), agr);
    QVERIFY(model->hasChildren(obj));
    // Virtual fields are not offered.
    QVERIFY(!FindRow(model, QStringLiteral("Формула")).isValid());
  });
}

void TestWinSelFld::pathOutermostFirst() {
  TObj* dealProd = FFix->Obj(QStringLiteral("DEALPROD"));
  TFld* dealId = dealProd->GetFldByField(QStringLiteral("DEAL_ID"));
  TFld* clientId = FFix->Obj(QStringLiteral("DEAL"))->GetFldByField(QStringLiteral("CLIENT_ID"));
  {
    TWinSelFld sel(nullptr, nullptr);
    sel.Init(dealProd);
    QVERIFY(Run(sel, [&] {
      ChooseField(sel.Form(), {QStringLiteral("Сделка"), QStringLiteral("Контрагент"), QStringLiteral("Название")});
    }));
    QCOMPARE(sel.Fld, FFix->Obj(QStringLiteral("CLIENT"))->GetFldByField(QStringLiteral("CLIENT_CAPT")));
    // Two keys lead from the deal product to the client's caption: DEAL_ID, then CLIENT_ID. The
    // chosen field itself is not part of the path.
    QCOMPARE(sel.Path->Count(), 2);
    QCOMPARE(sel.Path->Items(0), dealId);
    QCOMPARE(sel.Path->Items(1), clientId);
  }
  TWinSelFld sel(nullptr, nullptr);
  sel.Init(dealProd);
  QVERIFY(Run(sel, [&] { ChooseField(sel.Form(), {QStringLiteral("Количество")}); }));
  QCOMPARE(sel.Fld, dealProd->GetFldByField(QStringLiteral("DEALPROD_SHIP")));
  QCOMPARE(sel.Path->Count(), 0);
}

void TestWinSelFld::okNeedsAField() {
  TWinSelFld sel(nullptr, nullptr);
  sel.Init(FFix->Obj(QStringLiteral("CLIENT")));
  // Run gives true although the first OK is refused: the window stays open, and Return on a field
  // then accepts it.
  QVERIFY(Run(sel, [&] {
    QCOMPARE(sel.Form()->windowTitle(), QStringLiteral("Выбор поля"));
    sel.WinTreeObj->vt->setCurrentIndex(QModelIndex());
    PressBotBtn(sel.Form(), btOk);
    QCOMPARE(FFix->Errors, QStringList{QStringLiteral("Нужно выделить поле.")});
    QVERIFY(sel.Form()->isVisible());
    // Enter on a field takes it.
    QTreeView* tree = sel.WinTreeObj->vt;
    tree->setCurrentIndex(FindRow(tree->model(), QStringLiteral("ИНН")));
    QTest::keyClick(tree, Qt::Key_Return);
    QVERIFY(!sel.Form()->isVisible());
  }));
  QCOMPARE(sel.Fld->Field(), QStringLiteral("CLIENT_INN"));

  // An object not stored yet has no fields to offer.
  TWinSelFld none(nullptr, nullptr);
  none.Init(nullptr);
  QCOMPARE(none.WinTreeObj->vt->model()->rowCount(), 0);
  // With no rows nothing can be selected, so OK is refused and Run closes the chooser as
  // cancelled.
  QVERIFY(!Run(none, [&] { PressBotBtn(none.Form(), btOk); }));
}

void TestWinSelFld::templateFieldsEdited() {
  TObj* deal = FFix->Obj(QStringLiteral("DEAL"));
  TWinCardCfg card(nullptr, nullptr);
  card.InitBySId(FFix->Obj(QStringLiteral("OBJ")), QStringLiteral("Obj"));
  card.SetRecId(Variant(deal->Id()));
  auto* w = dynamic_cast<TWinCtrlTreeObjTempl*>(card.WinAtr->GetWinCtrlTreeByField(QStringLiteral("OBJ_TEMPL")));
  QVERIFY(w);
  QVERIFY(w->ButtonAction->isEnabled());
  auto* item = dynamic_cast<TAtrItemObjTempl*>(w->AtrItem);
  QVERIFY(item);
  QCOMPARE(w->Edit->text(), deal->Templ());
  // What the object card does on loading its record.
  w->Obj = deal;
  // Copied by hand before the editor opens; the copy must leave Modified false, as the cancelled
  // run below checks.
  item->TemplFldList.Assign(deal->TemplFldList);
  card.Form->show();
  QApplication::setActiveWindow(card.Form);
  QVERIFY(QTest::qWaitForWindowActive(card.Form));

  auto rows = [](QListWidget* AList) {
    QStringList r;
    for (int i = 0; i < AList->count(); ++i) r << AList->item(i)->text();
    return r;
  };
  // Opens the editor by F2 and runs AAct in it.
  auto edit = [&](std::function<void(QDialog*, QListWidget*)> AAct) {
    // Armed before F2, whose key press returns after the editor has closed. An action that leaves
    // the editor open has it cancelled.
    OnModal<QDialog>(
        [AAct](QDialog* AForm) {
          auto* list = AForm->findChild<QListWidget*>(QStringLiteral("TWinObjTemplList"));
          QVERIFY(list);
          AAct(AForm, list);
          if (AForm->isVisible()) AForm->done(mrCancel);
        },
        card.Form);
    w->Edit->setFocus();
    QTest::keyClick(w->Edit, Qt::Key_F2);
  };
  auto add = [](QDialog* AForm, const QStringList& ACaptions) {
    // The chooser has to be prepared before the click on the button, which opens it and waits.
    OnModal<QDialog>([ACaptions](QDialog* ASel) { ChooseField(ASel, ACaptions); }, AForm);
    for (QToolButton* b : AForm->findChildren<QToolButton*>())
      if (b->text() == QStringLiteral("Добавить")) QTest::mouseClick(b, Qt::LeftButton);
  };

  // Cancelled: the item's list and its flag stay as they were.
  QString title;
  edit([&](QDialog* AForm, QListWidget* AList) {
    title = AForm->windowTitle();
    QCOMPARE(rows(AList), (QStringList{QStringLiteral("Номер"), QStringLiteral("Дата")}));
    add(AForm, {QStringLiteral("Контрагент"), QStringLiteral("Название")});
    QCOMPARE(AList->count(), 3);
    PressBotBtn(AForm, btCancel);
  });
  QCOMPARE(title, FFix->Obj(QStringLiteral("OBJVALUE"))->Capt());
  // The third row was in the editor's list alone: the item still has its two fields.
  QCOMPARE(item->TemplFldList.Count(), 2);
  QVERIFY(!item->TemplFldList.Modified);

  // Added through a key: read along its path, and taken back on OK.
  edit([&](QDialog* AForm, QListWidget* AList) {
    add(AForm, {QStringLiteral("Контрагент"), QStringLiteral("Название")});
    QCOMPARE(AList->item(2)->text(), QStringLiteral("Контрагент>Название"));
    PressBotBtn(AForm, btOk);
  });
  QCOMPARE(item->TemplFldList.Count(), 3);
  QVERIFY(item->TemplFldList.Modified);
  const TObjValue* added = item->TemplFldList.Items(2);
  QCOMPARE(added->Fld(), FFix->Obj(QStringLiteral("CLIENT"))->GetFldByField(QStringLiteral("CLIENT_CAPT")));
  // The field belongs to CLIENT, while Obj stays the deal where the path begins.
  QCOMPARE(added->Obj(), deal);
  QVERIFY(added->HasPath());
  QCOMPARE(added->Path.Count(), 1);
  QCOMPARE(added->Path.Items(0), deal->GetFldByField(QStringLiteral("CLIENT_ID")));
  QVERIFY(!item->TemplFldList.Items(0)->HasPath());

  // Delete asks; No keeps the row, Yes drops it.
  edit([&](QDialog* AForm, QListWidget* AList) {
    AList->setFocus();
    AList->setCurrentRow(0);
    QString question;
    AnswerMsg(QStringLiteral("&Нет"), &question);
    QTest::keyClick(AList, Qt::Key_Delete);
    QCOMPARE(question, QStringLiteral("Удалить поле?"));
    QCOMPARE(AList->count(), 3);
    AnswerMsg(QStringLiteral("&Да"), nullptr);
    QTest::keyClick(AList, Qt::Key_Delete);
    // "Номер" at row 0 is gone and the rows below moved up, the one with a path included.
    QCOMPARE(rows(AList), (QStringList{QStringLiteral("Дата"), QStringLiteral("Контрагент>Название")}));
    PressBotBtn(AForm, btOk);
  });
  QCOMPARE(item->TemplFldList.Count(), 2);
  QCOMPARE(item->TemplFldList.Items(0)->Fld(), deal->GetFldByField(QStringLiteral("DEAL_DATE")));
}

QTEST_MAIN(TestWinSelFld)
#include "tst_winselfld.moc"
