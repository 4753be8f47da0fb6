/*
 * Drives the formula editor and the formula control by keys, clicks and nested dialogs, and checks
 * menus, refusals, texts and a computed value. The editor runs modal, so a test first hands its
 * steps to OnModal and then makes the call that opens the dialog; the steps run while that call is
 * still waiting. Choosers and questions opened from inside are prepared in the same way, just
 * before the key or button that brings them up. A fresh fixture in FFix supplies the objects and
 * collects the error texts of a single test.
 */
#include <QAbstractItemModelTester>
#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeView>

#include "../edit/formulabuild.h"
#include "cardtest.h"
#include "cfgcard.h"
#include "choosertest.h"
#include "dialogs.h"
#include "formulamodel.h"
#include "tatritem.h"
#include "tdb.h"
#include "winformula.h"

// The formula editor and the formula control on real widgets over a copy
// of the demo database.
class TestWinFormula : public QObject {
  Q_OBJECT
 private slots:
  // Numbers are typed and expected with the Russian decimal comma, as in "0,5", so the default
  // locale is set before the first fixture and widget are made.
  void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
  void init() { FFix = std::make_unique<TCardFixture>(); }
  void cleanup() { FFix.reset(); }
  void menuOfEmptyFormulaAndFirstFunction();
  void menusByNode();
  void okChecks();
  void cancelAfterDeleteAsks();
  void textsFollowExpansion();
  void builtFormulaEvaluates();
  void controlTypesRefused();

 private:
  TFld* F(const QString& AField) const { return FFix->Obj(QStringLiteral("DEALPROD"))->GetFldByField(AField); }
  std::unique_ptr<TWinFormula> NewEditor() {
    auto ed = std::make_unique<TWinFormula>(nullptr, nullptr, QStringLiteral("Формула"));
    ed->Obj = FFix->Obj(QStringLiteral("DEALPROD"));
    return ed;
  }
  // Runs the editor with AAct acting on it while it is open; what AAct
  // leaves open is closed without the Cancel question.
  static bool Run(TWinFormula& AEd, std::function<void()> AAct) {
    // Registered before Execute, which does not return until the dialog closes. AEd is captured by
    // reference because it outlives that call.
    OnModal<QDialog>([&AEd, AAct](QDialog* AForm) {
      QCOMPARE(AForm, AEd.Form());
      AAct();
      // done() skips the close handling, so even a changed formula ends without a message box that
      // nobody would answer. The result is then a cancel and Execute gives false.
      if (AEd.Form()->isVisible()) AEd.Form()->done(mrCancel);
    });
    return AEd.Execute();
  }
  // The context menu opened from the keyboard, as its texts (empty when
  // nothing was shown); closed again.
  static QStringList MenuByKey(TWinFormula& AEd, bool AShiftF10 = false) {
    if (AShiftF10)
      QTest::keyClick(AEd.Tree(), Qt::Key_F10, Qt::ShiftModifier);
    else
      QTest::keyClick(AEd.Tree(), Qt::Key_Menu);
    QStringList texts;
    // Visibility is tested first: a menu that was not shown gives an empty list even if it still
    // holds actions from an earlier opening.
    if (AEd.Menu()->isVisible())
      for (QAction* a : AEd.Menu()->actions()) texts << a->text();
    AEd.Menu()->hide();
    return texts;
  }
  // Opens the menu by its key and runs the item of that text, in the menu
  // or in its submenu "Добавить".
  static void Pick(TWinFormula& AEd, const QString& AText) {
    QTest::keyClick(AEd.Tree(), Qt::Key_Menu);
    QAction* found = nullptr;
    for (QAction* a : AEd.Menu()->actions()) {
      if (a->text() == AText) found = a;
      if (a->menu())
        for (QAction* s : a->menu()->actions())
          if (s->text() == AText) found = s;
    }
    // The popup goes away before the action runs, because the action may open a modal chooser of
    // its own. The caller must have prepared that chooser with OnModal beforehand.
    AEd.Menu()->hide();
    QVERIFY2(found, qPrintable(AText));
    found->trigger();
  }
  // An empty list means the formula's root, which is row 0 of the model; each number then steps to
  // a child row. {1, 0} is the first child of the root's second child.
  static QModelIndex At(TWinFormula& AEd, const QList<int>& ARows) {
    QModelIndex at = AEd.Tree()->model()->index(0, 0);
    for (int r : ARows) at = AEd.Tree()->model()->index(r, 0, at);
    return at;
  }
  static QString Text(TWinFormula& AEd, const QList<int>& ARows) { return At(AEd, ARows).data().toString(); }
  // Left and right numbers from one pre-order counter, the root's left 1.
  static void CheckNumbers(const TFormulaTree* ANode, int& ACounter) {
    // ACounter must come in as 0. A root with two leaves gets 1 and 6, the leaves 2-3 and 4-5, so
    // the counter ends at twice the number of nodes.
    QCOMPARE(ANode->Lft(), ++ACounter);
    for (const TFormulaTree* child : ANode->FormulaTreeList) CheckNumbers(child, ACounter);
    QCOMPARE(ANode->Rgt(), ++ACounter);
  }
  std::unique_ptr<TCardFixture> FFix;
};

void TestWinFormula::menuOfEmptyFormulaAndFirstFunction() {
  auto ed = NewEditor();
  // Checks the model's signals and indexes as the tree changes below. Declared after the editor,
  // it is destroyed before the model it watches.
  QAbstractItemModelTester tester(ed->Tree()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  const bool ok = Run(*ed, [&] {
    // Empty: only "Добавить", with the captions of the node's columns.
    QCOMPARE(MenuByKey(*ed), QStringList{QStringLiteral("Добавить")});
    QStringList sub;
    for (QAction* a : ed->Menu()->actions().first()->menu()->actions()) sub << a->text();
    QCOMPARE(sub, (QStringList{QStringLiteral("Функция..."), QStringLiteral("Поле..."), QStringLiteral("Константа...")}));

    // A function chosen in the value chooser becomes the root.
    OnModal<QDialog>([](QDialog* ASel) { ChooseRow(ASel, QStringLiteral("Сложение")); }, ed->Form());
    Pick(*ed, QStringLiteral("Функция..."));
    QCOMPARE(ed->Formula->FormulaTreeRoot->Func(), ffAdd);
    QVERIFY(ed->Modified());
    QCOMPARE(MenuByKey(*ed, true), (QStringList{QStringLiteral("Добавить"), QStringLiteral("Удалить")}));

    // A right click on empty room leaves no node focused: no menu at all.
    QWidget* room = ed->Tree()->viewport();
    const QPoint below(10, room->height() - 5);
    QTest::mouseClick(room, Qt::RightButton, {}, below);
    // QTest::mouseClick sends mouse events alone; the context menu event that the platform would
    // add has to be sent by hand.
    QContextMenuEvent empty(QContextMenuEvent::Mouse, below, room->mapToGlobal(below));
    QApplication::sendEvent(room, &empty);
    QVERIFY(!ed->Menu()->isVisible());
    QVERIFY(!ed->Tree()->currentIndex().isValid());
    // On the node the click focuses it again.
    const QPoint onRoot = ed->Tree()->visualRect(At(*ed, {})).center();
    // No mouse press comes before this one: the current index was just cleared, so the context
    // menu event itself has to focus the node under it.
    QContextMenuEvent node(QContextMenuEvent::Mouse, onRoot, room->mapToGlobal(onRoot));
    QApplication::sendEvent(room, &node);
    QVERIFY(ed->Menu()->isVisible());
    QCOMPARE(ed->Menu()->actions().size(), 2);
    ed->Menu()->hide();

    // Delete, from the keyboard: the formula is empty again.
    QTest::keyClick(ed->Tree(), Qt::Key_Delete);
    QVERIFY(!ed->Formula->FormulaTreeRoot);
    QCOMPARE(MenuByKey(*ed), QStringList{QStringLiteral("Добавить")});
  });
  QVERIFY(!ok);
}

void TestWinFormula::menusByNode() {
  auto ed = NewEditor();
  // Assigned directly, past the editor's own commands, so Modified stays false. The ten operands
  // stand at rows 0 to 9 in the order that the paths in cases use.
  ed->Formula->FormulaTreeRoot =
      Fn(ffAdd, Fn(ffRate, Ref(F(QStringLiteral("DEALPROD_SHIP"))), Ref(F(QStringLiteral("DEALPROD_SHIP")))),
         Fn(ffRate, Const(1)), Const(5), Ref(F(QStringLiteral("DEALPROD_PRICE"))), Fn(ffCurD), Fn(ffCurU),
         Fn(ffParId), Fn(ffMul, Const(1), Const(2)), Fn(ffDed), Fn(ffDiv));
  const QStringList both{QStringLiteral("Добавить"), QStringLiteral("Удалить")};
  const QStringList del{QStringLiteral("Удалить")};
  // Room for another operand decides the menu. A Rate with two operands (row 0) offers deletion
  // alone, one with a single operand (row 1) still takes another; Mul (row 7) takes a third.
  // Constants, field references, ffCurD, ffCurU and ffParId take none.
  const std::vector<std::pair<QList<int>, QStringList>> cases{
      {{}, both}, {{0}, del}, {{1}, both}, {{2}, del}, {{3}, del}, {{4}, del},
      {{5}, del}, {{6}, del}, {{7}, both}, {{8}, both}, {{9}, both}};
  Run(*ed, [&] {
    for (const auto& [rows, menu] : cases) {
      ed->Tree()->setCurrentIndex(At(*ed, rows));
      QCOMPARE(MenuByKey(*ed, rows.size() % 2 == 1), menu);
    }
    QVERIFY(!ed->Modified());
  });
}

void TestWinFormula::okChecks() {
  // Build makes the tree anew on each call, since the formula takes it over through a unique_ptr.
  // Fld is the field that the formula belongs to, null where the case does not depend on it.
  struct TCase {
    const char* Name;
    std::function<std::unique_ptr<TFormulaTree>()> Build;
    TFld* Fld;
    QList<int> Bad;  // the node focused by the refusal
    QString Msg;     // empty: accepted
  };
  TFld* ship = F(QStringLiteral("DEALPROD_SHIP"));
  TFld* price = F(QStringLiteral("DEALPROD_PRICE"));
  TFld* pay = F(QStringLiteral("DEALPROD_PAY"));
  const QString few = QStringLiteral("У функции \"%1\" должно быть 2 параметра или больше.");
  const QString two = QStringLiteral("У функции \"Курс\" должно быть 2 параметра.");
  const QString parId = QStringLiteral("Функция \"Ссылка родителя\" может быть только корневым элементом дерева формулы.");
  // Refusals name the first bad node met from the root down: in Add(Div(1), Ded()) both operands
  // are short, but Div at {0} is the one reported. The self-reference cases list the whole chain
  // of captions; the longer chain arises because the formula of DEALPROD_PAY reads the price. The
  // last two cases are accepted.
  const std::vector<TCase> cases{
      {"one operand of Add", [] { return Fn(ffAdd, Const(1)); }, nullptr, {}, few.arg(QStringLiteral("Сложение"))},
      {"Mul without operands below", [&] { return Fn(ffAdd, Const(1), Fn(ffDed, Const(1), Fn(ffMul))); }, nullptr,
       {1, 1}, few.arg(QStringLiteral("Умножение"))},
      {"first failure in pre-order", [] { return Fn(ffAdd, Fn(ffDiv, Const(1)), Fn(ffDed)); }, nullptr, {0},
       few.arg(QStringLiteral("Деление"))},
      {"Rate with one", [&] { return Fn(ffRate, Ref(ship)); }, nullptr, {}, two},
      {"Rate with three", [&] { return Fn(ffAdd, Const(1), Fn(ffRate, Ref(ship), Ref(ship), Ref(ship))); }, nullptr,
       {1}, two},
      {"ParId below the root", [] { return Fn(ffAdd, Const(1), Fn(ffParId)); }, nullptr, {1}, parId},
      {"aggregate field", [&] { return Fn(ffAdd, Const(1), Ref(F(QStringLiteral("DEALPROD_PAID")))); }, nullptr, {1},
       QStringLiteral("Поле \"Оплачено\" нельзя использовать в формуле - оно суммирующее.")},
      {"reads itself through the sum", [&] { return Fn(ffDiv, Const(3), Fn(ffAdd, Ref(pay), Const(2))); }, price,
       {1, 0},
       QStringLiteral("Формула поля \"Цена\" не может ссылаться на само это поле (\"Цена\" → \"Сумма\" → \"Цена\").")},
      {"reads itself", [&] { return Fn(ffMul, Ref(ship), Const(2)); }, ship, {0},
       QStringLiteral("Формула поля \"Количество\" не может ссылаться на само это поле (\"Количество\" → \"Количество\").")},
      {"ParId as the root", [] { return Fn(ffParId); }, nullptr, {}, QString()},
      {"sound", [&] { return Fn(ffAdd, Fn(ffMul, Ref(ship), Ref(price)), Const(2), Fn(ffCurD)); }, pay, {}, QString()},
  };
  for (const TCase& c : cases) {
    FFix->Errors.clear();
    FFix->ErrorParents.clear();
    auto ed = NewEditor();
    ed->Fld = c.Fld;
    ed->Formula->FormulaTreeRoot = c.Build();
    bool stayed = false;
    QModelIndex focused;
    const bool ok = Run(*ed, [&] {
      // With no current node beforehand, the node focused afterwards must have been chosen by the
      // refusal.
      ed->Tree()->setCurrentIndex(QModelIndex());
      PressBotBtn(ed->Form(), btOk);
      // Read inside the callback, because Run closes a window that is still open once the callback
      // returns.
      stayed = ed->Form()->isVisible();
      focused = ed->Tree()->currentIndex();
      if (stayed) QCOMPARE(focused, At(*ed, c.Bad));
      if (stayed) QCOMPARE(ed->Form()->focusWidget(), static_cast<QWidget*>(ed->Tree()));
    });
    if (c.Msg.isEmpty()) {
      QVERIFY2(ok && FFix->Errors.isEmpty(), c.Name);
      // OK has to leave a numbered tree. The sound case has six nodes, so its root must run from 1
      // to 12; the lone ParId root gets 1 and 2.
      int counter = 0;
      CheckNumbers(ed->Formula->FormulaTreeRoot.get(), counter);
    } else {
      QVERIFY2(!ok && stayed, c.Name);
      QCOMPARE(FFix->Errors, QStringList{c.Msg});
      QCOMPARE(FFix->ErrorParents.value(0), static_cast<QObject*>(ed->Form()));
    }
  }
}

void TestWinFormula::cancelAfterDeleteAsks() {
  auto ed = NewEditor();
  ed->Formula->FormulaTreeRoot = Fn(ffAdd, Const(1), Const(2), Const(3));
  const bool ok = Run(*ed, [&] {
    // Unchanged, Esc closes at once.
    QTest::keyClick(ed->Tree(), Qt::Key_Escape);
    QVERIFY(!ed->Form()->isVisible());
  });
  QVERIFY(!ok);

  ed = NewEditor();
  ed->Formula->FormulaTreeRoot = Fn(ffAdd, Const(1), Const(2), Const(3));
  QString question;
  const bool ok2 = Run(*ed, [&] {
    ed->Tree()->setCurrentIndex(At(*ed, {1}));
    QTest::keyClick(ed->Tree(), Qt::Key_Delete);
    QCOMPARE(ed->Formula->FormulaTreeRoot->FormulaTreeList.Count(), 2);
    QCOMPARE(Text(*ed, {1}), QStringLiteral("3"));
    // No keeps the window open, the node deleted.
    AnswerMsg(QStringLiteral("&Нет"), &question);
    PressBotBtn(ed->Form(), btCancel);
    QCOMPARE(question, QStringLiteral("Отменить изменения?"));
    QVERIFY(ed->Form()->isVisible());
    QCOMPARE(ed->Formula->FormulaTreeRoot->FormulaTreeList.Count(), 2);
    // The title bar's close asks too; Yes closes.
    question.clear();
    AnswerMsg(QStringLiteral("&Да"), &question);
    // Unlike done() in Run, close() passes through the window's close handling and so reaches the
    // question.
    ed->Form()->close();
    QCOMPARE(question, QStringLiteral("Отменить изменения?"));
    QVERIFY(!ed->Form()->isVisible());
  });
  QVERIFY(!ok2);
}

void TestWinFormula::textsFollowExpansion() {
  auto ed = NewEditor();
  ed->Formula->FormulaTreeRoot =
      Fn(ffAdd, Fn(ffMul, Ref(F(QStringLiteral("DEALPROD_SHIP"))), Ref(F(QStringLiteral("DEALPROD_PRICE")))), Const(2));
  Run(*ed, [&] {
    // Opened whole: each function shows its caption only.
    QCOMPARE(Text(*ed, {}), QStringLiteral("Сложение"));
    QCOMPARE(Text(*ed, {0}), QStringLiteral("Умножение"));
    QCOMPARE(Text(*ed, {0, 1}), QStringLiteral("Цена"));
    // Enter closes a node: it shows its whole sub-formula.
    ed->Tree()->setCurrentIndex(At(*ed, {0}));
    QTest::keyClick(ed->Tree(), Qt::Key_Return);
    QVERIFY(!ed->Tree()->isExpanded(At(*ed, {0})));
    QCOMPARE(Text(*ed, {0}), QStringLiteral("Количество * Цена"));
    // Home goes to the root. The keypad sends Key_Enter, a different key code from Key_Return, and
    // both have to toggle the node.
    QTest::keyClick(ed->Tree(), Qt::Key_Home);
    QTest::keyClick(ed->Tree(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(Text(*ed, {}), QStringLiteral("Количество * Цена + 2"));
    QTest::keyClick(ed->Tree(), Qt::Key_Return);
    QCOMPARE(Text(*ed, {}), QStringLiteral("Сложение"));
    QCOMPARE(At(*ed, {}).data(Qt::ToolTipRole).toString(), QStringLiteral("Количество * Цена + 2"));
    // Enter on a leaf does nothing, and never closes the window.
    ed->Tree()->setCurrentIndex(At(*ed, {1}));
    // A dialog normally takes Return as a press of its default button; the tree has to keep the
    // key to itself even on a leaf.
    QTest::keyClick(ed->Tree(), Qt::Key_Return);
    QVERIFY(ed->Form()->isVisible());
  });
}

// Follows a formula through its whole life: picked in the editor opened from the card's control,
// stored in the control's item, then assigned to the field and evaluated on a record. The finished
// tree is Add(Mul(quantity, product's price), 0.5).
void TestWinFormula::builtFormulaEvaluates() {
  // The field card's formula control on the sum of a deal product.
  TFld* pay = F(QStringLiteral("DEALPROD_PAY"));
  TWinCardCfg card(nullptr, nullptr);
  card.InitBySId(FFix->Obj(QStringLiteral("FLD")), QStringLiteral("Fld"));
  card.SetRecId(Variant(pay->Id()));
  auto* w = dynamic_cast<TWinCtrlTreeFormula*>(card.WinAtr->GetWinCtrlTreeByField(QStringLiteral("FLD_FRML_V")));
  QVERIFY(w);
  QVERIFY(w->ButtonAction->isEnabled());
  w->Obj = FFix->Obj(QStringLiteral("DEALPROD"));
  w->Fld = pay;
  card.Form->show();
  QApplication::setActiveWindow(card.Form);
  QVERIFY(QTest::qWaitForWindowActive(card.Form));

  // Quantity times the product's price, plus half a unit.
  QString title;
  OnModal<QDialog>(
      [&](QDialog* AForm) {
        title = AForm->windowTitle();
        auto* tree = AForm->findChild<QTreeView*>(QStringLiteral("TWinFormulaTree"));
        QVERIFY(tree);
        // Prepares the answer to the chooser, opens the menu, hides it again and triggers the
        // entry in the first item's submenu. The chooser runs and closes within trigger(), so pick
        // returns with the node added.
        auto pick = [&](const QString& AText, std::function<void(QDialog*)> AChoose) {
          OnModal<QDialog>(AChoose, AForm);
          QTest::keyClick(tree, Qt::Key_Menu);
          auto* menu = AForm->findChild<QMenu*>(QStringLiteral("TWinFormulaMenu"));
          QAction* add = menu->actions().value(0);
          QVERIFY(add && add->menu());
          menu->hide();
          for (QAction* a : add->menu()->actions())
            if (a->text() == AText) a->trigger();
        };
        pick(QStringLiteral("Функция..."), [](QDialog* ASel) { ChooseRow(ASel, QStringLiteral("Сложение")); });
        pick(QStringLiteral("Функция..."), [](QDialog* ASel) { ChooseRow(ASel, QStringLiteral("Умножение")); });
        // Adding Mul left the focus on Add; without this step the next two fields would become
        // operands of the sum.
        QTest::keyClick(tree, Qt::Key_Down);  // onto the product
        pick(QStringLiteral("Поле..."), [](QDialog* ASel) { ChooseField(ASel, {QStringLiteral("Количество")}); });
        pick(QStringLiteral("Поле..."), [](QDialog* ASel) {
          ChooseField(ASel, {QStringLiteral("Продукт"), QStringLiteral("Цена")});
        });
        QTest::keyClick(tree, Qt::Key_Home);  // back onto the sum
        pick(QStringLiteral("Константа..."), [](QDialog* ACard) {
          auto* edit = ACard->findChild<QLineEdit*>(QStringLiteral("FRMLTREE_VALUE"));
          QVERIFY(edit);
          edit->setFocus();
          QTest::keyClicks(edit, QStringLiteral("0,5"));
          PressBotBtn(ACard, btOk);
        });
        PressBotBtn(AForm, btOk);
      },
      card.Form);
  w->Edit->setFocus();
  QTest::keyClick(w->Edit, Qt::Key_F2);
  QCOMPARE(title, w->Caption());
  QVERIFY(FFix->Errors.isEmpty());

  // The control shows the formula that its item now holds.
  TAtrItem* item = w->AtrItem;
  QVERIFY(item->Formula->FormulaTreeRoot);
  QCOMPARE(w->Edit->text(), item->Formula->Text());
  QCOMPARE(w->Edit->text(), QStringLiteral("Количество * Продукт>Цена + 0,5"));
  // Read from its beginning, the whole of it in the tip.
  QCOMPARE(w->Edit->cursorPosition(), 0);
  QCOMPARE(w->Edit->toolTip(), w->Edit->text());
  QVERIFY(item->Modified);
  const TFormulaTree* viaProduct = item->Formula->FormulaTreeRoot->FormulaTreeList.Items(0)->FormulaTreeList.Items(1);
  QVERIFY(viaProduct->HasPath());
  QCOMPARE(viaProduct->Path.Items(0), F(QStringLiteral("PROD_ID")));
  int counter = 0;
  CheckNumbers(item->Formula->FormulaTreeRoot.get(), counter);
  // Five nodes with two numbers each: Add, Mul, quantity, price and the constant.
  QCOMPARE(counter, 10);

  // Given to the sum, it computes what a hand computation gives.
  pay->Formula->Assign(*item->Formula);
  const int id = FFix->Scalar(QStringLiteral("select min(DEALPROD_ID) from DEALPROD")).AsInteger();
  // Read straight from the tables, so that the expected sum does not depend on the formula code
  // under test.
  const double prodPrice = FFix->Scalar(QStringLiteral("select p.PROD_PRICE from DEALPROD d join PROD p on "
                                                       "p.PROD_ID = d.PROD_ID where d.DEALPROD_ID = %1")
                                            .arg(id))
                               .AsDouble();
  TAtr atr;
  atr.WriteObj(FFix->Obj(QStringLiteral("DEALPROD")));
  atr.WriteRecId(Variant(id));
  atr.GetByField(QStringLiteral("DEALPROD_SHIP"))->SetValue(Variant(3));
  // The expectation is rounded to two decimals: a price of 10.333 gives 31.499, expected as 31.5.
  QCOMPARE(atr.GetByField(QStringLiteral("DEALPROD_PAY"))->Value().AsDouble(), std::round((3 * prodPrice + 0.5) * 100) / 100);
}

// ctEditStr is a type these two controls do not handle: reading or writing through them must throw
// with the operation's name and the caption of the type.
void TestWinFormula::controlTypesRefused() {
  TCtrlTree node;
  node.SetCtrlTreeType(ctEditStr);
  QWidget parent;
  TWinCtrlTreeFormula formula(nullptr, &parent, &node);
  TWinCtrlTreeObjTempl templ(nullptr, &parent, &node);
  const QString type = DB->CtrlTreeTypeToCapt(ctEditStr);
  const std::vector<std::pair<std::function<void()>, QString>> cases{
      {[&] { formula.GetValue(); }, QStringLiteral("TWinCtrlTreeFormula.GetValue")},
      {[&] { formula.SetValue(Variant(1)); }, QStringLiteral("TWinCtrlTreeFormula.SetValue")},
      {[&] { templ.GetValue(); }, QStringLiteral("TWinCtrlTreeObjTempl.GetValue")},
      {[&] { templ.SetValue(Variant(1)); }, QStringLiteral("TWinCtrlTreeObjTempl.SetValue")},
  };
  for (const auto& [act, op] : cases) {
    try {
      act();
      QFAIL(qPrintable(op));
    } catch (const ExceptionPos& e) {
      QCOMPARE(e.Message(), op + QStringLiteral(": Неизвестный тип контрола \"") + type + QStringLiteral("\"."));
    }
  }
  // A plain control keeps the buttons of formulas and templates off.
  node.SetCtrlTreeType(ctFormula);
  TWinCtrlTree plain(nullptr, &parent, &node);
  QVERIFY(!plain.ButtonAction->isEnabled());
  TWinCtrlTreeFormula own(nullptr, &parent, &node);
  QVERIFY(own.ButtonAction->isEnabled());
  own.SetValue(Variant());
  QVERIFY(own.Value().IsNull());
  own.SetValue(Variant(QStringLiteral("Цена * 2")));
  QCOMPARE(own.Edit->text(), QStringLiteral("Цена * 2"));
}

// The Q_OBJECT class stands in a .cpp file, so its generated moc code is included below it;
// without that the test class would not link.
QTEST_MAIN(TestWinFormula)
#include "tst_winformula.moc"
