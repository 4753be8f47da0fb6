/*
 * Works the card designer in a live window over a test database: fields, tabs, labels and buttons
 * are added, moved, renamed, deleted and saved as a person would do it. A test calls Start(),
 * usually makes a bare card by SQL and opens it with Show(), then acts through the popup menu,
 * prompts, buttons or keys. Results are checked in the node (CtrlTree), in the live widget and,
 * after a save, in the tables. The focused wrapper is the shared state: the menu and buttons act
 * on it and adding a control moves it, so many steps set the focus again first.
 */
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include "confeditors.h"
#include "tcard.h"
#include "tfld.h"
#include "winatr.h"
#include "wincard.h"
#include "wincardconf.h"
#include "winctrltree.h"
#include "wintoolbar.h"

using namespace ConfTest;

namespace {

// A database trigger refuses a control captioned "BOOM": the save fails
// after the card's row and part of its controls were written.
const QStringList FailingSave = {
    QStringLiteral("create exception E_BOOM 'Сбой записи контрола'"),
    QStringLiteral("create trigger T_BOOM for CTRLTREE before insert as begin if (new.CTRLTREE_CAPT = 'BOOM') then "
                   "exception E_BOOM; end")};

// Null becomes -1, so an unset coordinate cannot pass for 0, which is a valid position at the
// card's edge.
int IntOf(const Variant& AValue) { return AValue.IsNull() ? -1 : AValue.AsInteger(); }

}  // namespace

// No state passes between tests: Start() builds the database, window and designer anew, and
// cleanup() drops them.
class TestCardConf : public QObject {
  Q_OBJECT

 private:
  // Declared in order of dependence: the designer sits on the host and both use the fixture's
  // database, so destruction runs the other way.
  std::unique_ptr<TCardFixture> FFix;
  std::unique_ptr<QWidget> FHost;
  std::unique_ptr<TWinCardConf> FConf;

  // AStatements are extra SQL handed to the fixture; failedSaveChangesNothing uses them to install
  // its trigger.
  void Start(const QStringList& AStatements = {}) {
    FFix = std::make_unique<TCardFixture>(AStatements);
    FHost = std::make_unique<QWidget>();
    FHost->resize(1000, 700);
    FConf = std::make_unique<TWinCardConf>(FHost.get(), FHost.get());
    FHost->show();
    FHost->activateWindow();
    // Keys and focus go to the active window, so the tests must not begin before the host is
    // active.
    QVERIFY(QTest::qWaitForWindowActive(FHost.get()));
  }
  void Show(int ACardId) {
    FConf->SetCardId(ACardId);
    // Lets pending show and layout events run, so that geometry read afterwards is settled.
    QCoreApplication::processEvents();
  }
  TWinCtrlTree* Focused() const { return FConf->FocusedData; }
  TCtrlTree* FocusedNode() const { return FConf->FocusedData->CtrlTree; }
  // Asks for the menu anew at every use, because its items depend on the focus, on DevMode and on
  // which fields are still unplaced. Actions taken from an earlier call should not be kept.
  QMenu* Popup() {
    FConf->CreatePM();
    return FConf->PM;
  }
  // A missing or disabled item fails the test and returns before trigger(), so a null action is
  // not used.
  void Run(const QString& ACapt) {
    QAction* a = ActionOf(Popup(), ACapt);
    QVERIFY2(a, qPrintable(ACapt));
    QVERIFY(a->isEnabled());
    a->trigger();
    QCoreApplication::processEvents();
  }
  void RunPrompt(const QString& ACapt, const QString& AText, const QString& ATitle) {
    QString title;
    // The answer is prepared before the item is run: the prompt is modal, so trigger() does not
    // return until something closes it.
    AnswerPrompt(AText, &title);
    Run(ACapt);
    QCOMPARE(title, ATitle);
  }
  // Fields sit in a submenu by caption, so AFldCapt must be the caption of a field not yet on the
  // card. The new editor has the focus afterwards.
  void AddFld(const QString& AFldCapt) {
    QAction* sub = ActionOf(Popup(), QStringLiteral("Добавить поле объекта"));
    QVERIFY(sub && sub->menu());
    QAction* a = ActionOf(sub->menu(), AFldCapt);
    QVERIFY2(a, qPrintable(AFldCapt));
    a->trigger();
    QCoreApplication::processEvents();
  }
  // Goes through the tree's current item, as a click there would, while FocusWrapper starts from a
  // wrapper.
  void FocusRoot() { FConf->vt->setCurrentItem(FConf->vt->topLevelItem(0)); }
  // A page control with the tab "Главная" under the root; the tab focused.
  void AddTab() {
    // The root must have the focus for the first item. Adding the page control focuses it, which
    // brings the item for a tab into the menu; adding the tab then focuses the tab.
    FocusRoot();
    Run(QStringLiteral("Добавить панель вкладок"));
    RunPrompt(QStringLiteral("Добавить вкладку..."), QStringLiteral("Главная"), QStringLiteral("Добавление вкладки"));
  }
  // The ten buttons that move or resize; which of them are enabled depends on the focused
  // control's type.
  QList<QToolButton*> ParamButtons() const {
    return {FConf->btLeft,      FConf->btRigth,      FConf->btTop,         FConf->btBottom,
            FConf->btWidthUp,   FConf->btWidthDown,  FConf->btHeightUp,    FConf->btHeightDown,
            FConf->btLabelLeft, FConf->btLabelRigth};
  }

 private slots:
  // Fields added from a tab's menu, the tab focused each time, stand one
  // under the other; a long caption's label ends left of its field.
  void fieldsFromATabOneUnderTheOther() {
    Start();
    Show(NewCard(QStringLiteral("PROD"), 400));
    AddTab();
    TWinCtrlTree* sheet = Focused();
    QList<int> tops;
    for (const QString& f : {QStringLiteral("Название"), QStringLiteral("Артикул"), QStringLiteral("Цена")}) {
      // AddFld left the focus on the previous field; going back to the tab checks that its menu
      // also places a field below those already there.
      FConf->FocusWrapper(sheet);
      AddFld(f);
      tops << IntOf(FocusedNode()->CTop());
      // Both geometries are relative to the same parent, so they compare directly; equality would
      // already mean that they touch.
      QVERIFY(Focused()->LabelControl->geometry().right() < Focused()->WinControl->x());
    }
    // The first row starts at 8 and each next one 22 lower: 8, 30, 52.
    QCOMPARE(tops, (QList<int>{8, 30, 52}));
  }

  // A field added beside labelled editors stands in their column, its
  // label left of it.
  void fieldJoinsTheEditorsColumn() {
    Start();
    Show(NewCard(QStringLiteral("PROD"), 400));
    FocusRoot();
    AddFld(QStringLiteral("Название"));
    // 96 is the editors' column on a card that has none yet; the label starts at 8.
    QCOMPARE(IntOf(FocusedNode()->CLeft()), 96);
    // Its editor moved right, as the arrows of the designer do.
    FocusedNode()->SetCLeft(160);
    // With the root focused, the column has to be found among the editors already there, not
    // copied from a focused one.
    FocusRoot();
    AddFld(QStringLiteral("Цена"));
    QCOMPARE(IntOf(FocusedNode()->CLeft()), 160);
    QVERIFY(Focused()->LabelControl->geometry().right() < Focused()->WinControl->x());
  }

  // Saving stores the card's own sizes, not the designer's room; a control
  // placed below the edge grows the card to hold it.
  void saveKeepsTheCardSizes() {
    Start();
    const int id = NewCard(QStringLiteral("PROD"), 392);
    // Written before the card is opened, so the designer loads 60 as the card's own height.
    ExecC(QStringLiteral("update CARD set CARD_HEIGHTATR = 60 where CARD_ID = %1").arg(id));
    Show(id);
    // Makes the designer's room larger than the card; a save that took its size from there would
    // not store 392 and 60.
    FHost->resize(1400, 900);
    QCoreApplication::processEvents();
    FConf->SaveClick();
    QCOMPARE(FFix->Scalar(QStringLiteral("select CARD_WIDTH from CARD where CARD_ID = %1").arg(id)).AsInteger(), 392);
    QCOMPARE(FFix->Scalar(QStringLiteral("select CARD_HEIGHTATR from CARD where CARD_ID = %1").arg(id)).AsInteger(),
             60);
    // Six fields overflow a height of 60: with 22 a row the sixth starts at 8 + 5 * 22 = 118.
    // Items(i + 1) leaves out the first field of the list.
    for (int i = 0; i < 6; ++i) {
      FocusRoot();
      AddFld(FConf->WinCard->Card->Obj()->FldList.Items(i + 1)->Capt());
    }
    // Lower edge of the last field added, the lowest on the card; the stored height must lie
    // beyond it.
    const int bottom = IntOf(FocusedNode()->CTop()) + Focused()->WinControl->height();
    FConf->SaveClick();
    const int h = FFix->Scalar(QStringLiteral("select CARD_HEIGHTATR from CARD where CARD_ID = %1").arg(id)).AsInteger();
    QVERIFY2(h > bottom, qPrintable(QString::number(h)));
    // Growth in height must leave the width alone.
    QCOMPARE(FFix->Scalar(QStringLiteral("select CARD_WIDTH from CARD where CARD_ID = %1").arg(id)).AsInteger(), 392);
  }

  // Runs after each test and each data row, also after a failed one, so DevMode, a global, cannot
  // leak into the next. The designer goes before the window it was built on, and both before the
  // database.
  void cleanup() {
    DevMode = false;
    FConf.reset();
    FHost.reset();
    FFix.reset();
  }

  void nothingFocused() {
    // No card is shown yet, so the designer must cope with having no focused wrapper at all.
    Start();
    QCOMPARE(FConf->vt->topLevelItemCount(), 0);
    QVERIFY(!FConf->WinToolBar->GetByBtnType(btSave)->Enabled());
    for (QToolButton* b : ParamButtons()) QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    QVERIFY(!FConf->cbROAdd->isEnabled() && !FConf->cbROEdt->isEnabled());
    // Asking for the menu without a focus must give an empty menu, not a crash.
    QVERIFY(Popup()->isEmpty());
    // A card shown, then none again: empty once more.
    Show(NewCard(QStringLiteral("PROD"), 400));
    QCOMPARE(FConf->vt->topLevelItemCount(), 1);
    QCOMPARE(FConf->vt->topLevelItem(0)->text(0), QStringLiteral("Структура"));
    QVERIFY(FConf->WinToolBar->GetByBtnType(btSave)->Enabled());
    // A null id means no card: the preview is dropped and the controls return to the state checked
    // at the start.
    FConf->SetCardId(Variant());
    QCOMPARE(FConf->vt->topLevelItemCount(), 0);
    QVERIFY(!FConf->WinCard);
    QVERIFY(!FConf->WinToolBar->GetByBtnType(btSave)->Enabled());
    for (QToolButton* b : ParamButtons()) QVERIFY(!b->isEnabled());
    // The arrows are pictures, not captions.
    QVERIFY(!FConf->btLeft->icon().isNull());
    QVERIFY(FConf->btLeft->text().isEmpty());
  }

  void fieldsOnATab() {
    Start();
    Show(NewCard(QStringLiteral("PROD"), 400));
    AddTab();
    TWinCtrlTree* sheet = Focused();
    QCOMPARE(FocusedNode()->CtrlTreeType(), ctTabSheet);
    TCtrlTree* pages = FocusedNode()->Parent;
    QCOMPARE(IntOf(pages->CLeft()), 8);
    QCOMPARE(IntOf(pages->CTop()), 8);
    QCOMPARE(IntOf(pages->CHeight()), 154);
    // The page control keeps 8 free on both sides: 400 - 16 = 384.
    QCOMPARE(IntOf(pages->CWidth()), 400 - 16);
    QCOMPARE(sheet->ParentWinCtrlTree->PageControl->tabText(0), QStringLiteral("Главная"));

    AddFld(QStringLiteral("Название"));
    TCtrlTree* first = FocusedNode();
    // The field belongs to the tab's node, so its coordinates count from the tab and not from the
    // card.
    QCOMPARE(first->Parent, sheet->CtrlTree);
    QCOMPARE(IntOf(first->CLeft()), 96);
    QCOMPARE(IntOf(first->CTop()), 8);
    QCOMPARE(IntOf(first->LLeft()), 8);
    // A label stands 3 lower than its editor: 8 + 3 = 11 here, 30 + 3 = 33 for the second field.
    QCOMPARE(IntOf(first->LTop()), 11);
    // The live control stands where the node says, on the tab.
    QCOMPARE(Focused()->WinControl->parentWidget(), sheet->WinControl);
    QCOMPARE(Focused()->WinControl->pos(), QPoint(96, 8));
    QCOMPARE(Focused()->LabelControl->pos(), QPoint(8, 11));

    // The focus is on the first field now, not on the tab. Adding from a field makes a sibling
    // under the same parent, one row lower.
    AddFld(QStringLiteral("Артикул"));
    TCtrlTree* second = FocusedNode();
    QCOMPARE(second->Parent, sheet->CtrlTree);
    QCOMPARE(IntOf(second->CLeft()), 96);
    QCOMPARE(IntOf(second->CTop()), 30);
    QCOMPARE(IntOf(second->LLeft()), 8);
    QCOMPARE(IntOf(second->LTop()), 33);
    QCOMPARE(IntOf(second->CWidth()), IntOf(first->CWidth()));
    QCOMPARE(Focused()->WinControl->pos(), QPoint(96, 30));
    // The tree shows the nodes in order under the tab.
    QTreeWidgetItem* tabItem = FConf->vt->currentItem()->parent();
    QCOMPARE(tabItem->text(0), QStringLiteral("Главная"));
    QCOMPARE(tabItem->childCount(), 2);
    QCOMPARE(tabItem->child(0)->text(0), QStringLiteral("Название"));
    QCOMPARE(tabItem->child(1)->text(0), QStringLiteral("Артикул"));
    QVERIFY(FConf->Modified());
  }

  void editorWidth_data() {
    // The editor starts at 96 and leaves 8 at the right, so the room is the card's width less 104,
    // held between 80 and 240. A card of 404 has 300 and is cut to 240; one of 144 has 40 and is
    // raised to 80, past the card's edge.
    QTest::addColumn<int>("cardWidth");
    QTest::addColumn<int>("width");
    QTest::newRow("fits: 200 - 96 - 8") << 200 << 96;
    QTest::newRow("wide: at most 240") << 404 << 240;
    QTest::newRow("narrow: at least 80") << 144 << 80;
  }
  void editorWidth() {
    QFETCH(int, cardWidth);
    QFETCH(int, width);
    Start();
    Show(NewCard(QStringLiteral("PROD"), cardWidth));
    // The expected widths are counted from the panel, so it must really have the card's width
    // first.
    QCOMPARE(FConf->WinCard->AtrPanel->width(), cardWidth);
    FocusRoot();
    AddFld(QStringLiteral("Название"));
    QCOMPARE(IntOf(FocusedNode()->CLeft()), 96);
    QCOMPARE(IntOf(FocusedNode()->CWidth()), width);
    QCOMPARE(Focused()->WinControl->width(), width);
    // An editor added beside an editor takes its width.
    AddFld(QStringLiteral("Цена"));
    // The focused neighbour decides here, so both editors of the column end at the same place.
    QCOMPARE(IntOf(FocusedNode()->CWidth()), width);
  }

  void paramButtonsByType() {
    // Set before the menu is used: the item for a check box is offered only in developer mode.
    DevMode = true;
    Start();
    Show(NewCard(QStringLiteral("PROD"), 400));
    AddTab();
    TWinCtrlTree* sheet = Focused();
    RunPrompt(QStringLiteral("Добавить флажок..."), QStringLiteral("Флажок"), QStringLiteral("Добавление флажка"));
    TWinCtrlTree* check = Focused();
    // Back to the tab, so the label is added from the tab's menu and not from that of the check
    // box.
    FConf->FocusWrapper(sheet);
    RunPrompt(QStringLiteral("Добавить метку..."), QStringLiteral("Метка"), QStringLiteral("Добавление метки"));
    TWinCtrlTree* label = Focused();
    FConf->FocusWrapper(sheet);
    AddFld(QStringLiteral("Название"));
    TWinCtrlTree* edit = Focused();
    TWinCtrlTree* pages = sheet->ParentWinCtrlTree;
    // Expected state per control type: Move is the four arrows, Width and Height the resize pairs,
    // Label the two label arrows, Flags both read-only boxes.
    struct TCase {
      const char* Name;
      TWinCtrlTree* W;
      bool Move, Width, Height, Label, Flags;
    };
    // The root and the tab allow nothing. A lone label has its label arrows enabled as well as the
    // move arrows, and the page control, having no label, has them disabled.
    const TCase cases[] = {{"root", FConf->WinCard->WinAtr->RootWinCtrlTree.get(), false, false, false, false, false},
                           {"page control", pages, true, true, true, false, false},
                           {"tab", sheet, false, false, false, false, false},
                           {"check box", check, true, false, false, false, true},
                           {"label", label, true, false, false, true, false},
                           {"editor of a field", edit, true, true, false, true, true}};
    for (const TCase& c : cases) {
      FConf->FocusWrapper(c.W);
      // Makes sure the focus really moved; otherwise the buttons checked below would still show
      // the previous case.
      QCOMPARE(FConf->FocusedData, c.W);
      for (QToolButton* b : {FConf->btLeft, FConf->btRigth, FConf->btTop, FConf->btBottom})
        QVERIFY2(b->isEnabled() == c.Move, c.Name);
      for (QToolButton* b : {FConf->btWidthUp, FConf->btWidthDown}) QVERIFY2(b->isEnabled() == c.Width, c.Name);
      for (QToolButton* b : {FConf->btHeightUp, FConf->btHeightDown}) QVERIFY2(b->isEnabled() == c.Height, c.Name);
      for (QToolButton* b : {FConf->btLabelLeft, FConf->btLabelRigth}) QVERIFY2(b->isEnabled() == c.Label, c.Name);
      QVERIFY2(FConf->cbROAdd->isEnabled() == c.Flags && FConf->cbROEdt->isEnabled() == c.Flags, c.Name);
    }
    // Only the page control grows taller; a click on the check box sets
    // the node's flag.
    FConf->FocusWrapper(pages);
    // Taken before the click, as the check is for one step of 22 in both the node and the widget.
    const int h = IntOf(pages->CtrlTree->CHeight());
    FConf->btHeightUp->click();
    QCOMPARE(IntOf(pages->CtrlTree->CHeight()), h + 22);
    QCOMPARE(pages->WinControl->height(), h + 22);
    FConf->FocusWrapper(check);
    // The flag must be off beforehand, or the click would clear it and prove nothing.
    QVERIFY(!check->CtrlTree->ROEdt());
    FConf->cbROEdt->click();
    QVERIFY(check->CtrlTree->ROEdt());
  }

  void readOnlyFieldKeepsItsFlag() {
    Start();
    // A field read only on edit by its own definition.
    TFld* art = DB->ObjList->GetObjByTable(QStringLiteral("PROD"))->GetFldByField(QStringLiteral("PROD_ART"));
    // Set on the field's shared definition before the card is opened, so the node made from it
    // takes the flag over.
    art->SetRoEdtAcc(true);
    Show(NewCard(QStringLiteral("PROD"), 400));
    FocusRoot();
    AddFld(QStringLiteral("Артикул"));
    QVERIFY(FocusedNode()->ROEdt());
    QVERIFY(FConf->cbROAdd->isEnabled());
    // The field itself forbids editing, so the card cannot lift that: the box is shown checked but
    // disabled, while the flag for adding stays free to choose.
    QVERIFY(!FConf->cbROEdt->isEnabled());
    QVERIFY(FConf->cbROEdt->isChecked());
    art->SetRoEdtAcc(false);
  }

  void popupByMode() {
    Start();
    Show(NewCard(QStringLiteral("PROD"), 400));
    const QStringList rootPlain = {QStringLiteral("Добавить поле объекта"), QStringLiteral("Добавить панель вкладок"),
                                   QStringLiteral("Добавить метку...")};
    FocusRoot();
    // On the root there is nothing to rename or delete, so those groups and their separators are
    // missing.
    QCOMPARE(Captions(Popup()), rootPlain);
    AddTab();
    const QStringList tabPlain = {QStringLiteral("Добавить поле объекта"), QStringLiteral("Добавить панель вкладок"),
                                  QStringLiteral("Добавить метку..."),     QStringLiteral("-"),
                                  QStringLiteral("Переименовать вкладку..."), QStringLiteral("-"),
                                  QStringLiteral("Удалить вкладку")};
    QCOMPARE(Captions(Popup()), tabPlain);
    // Switched with the tab still focused and the card open: the next menu must follow the mode
    // without reopening anything.
    DevMode = true;
    const QStringList tabDev = {QStringLiteral("Добавить поле объекта"),
                                QStringLiteral("Добавить панель вкладок"),
                                QStringLiteral("Добавить метку..."),
                                QStringLiteral("Добавить кнопку..."),
                                QStringLiteral("Добавить флажок..."),
                                QStringLiteral("Добавить поле строки..."),
                                QStringLiteral("-"),
                                QStringLiteral("Переименовать вкладку..."),
                                QStringLiteral("-"),
                                QStringLiteral("Удалить вкладку")};
    QCOMPARE(Captions(Popup()), tabDev);
    TWinCtrlTree* sheet = Focused();
    RunPrompt(QStringLiteral("Добавить кнопку..."), QStringLiteral("Пуск"), QStringLiteral("Добавление кнопки"));
    // With no button focused, a new one starts at 80.
    QCOMPARE(IntOf(FocusedNode()->CWidth()), 80);
    QVERIFY(ActionOf(Popup(), QStringLiteral("Переименовать кнопку...")));
    // A second button takes the width of the focused one.
    FConf->btWidthUp->click();
    // The focused button was widened by one step, 80 + 8 = 88, and the new one takes that width.
    RunPrompt(QStringLiteral("Добавить кнопку..."), QStringLiteral("Стоп"), QStringLiteral("Добавление кнопки"));
    QCOMPARE(IntOf(FocusedNode()->CWidth()), 88);
    FConf->FocusWrapper(sheet);
    RunPrompt(QStringLiteral("Добавить флажок..."), QStringLiteral("Флажок"), QStringLiteral("Добавление флажка"));
    QVERIFY(ActionOf(Popup(), QStringLiteral("Переименовать флажок...")));
    // Outside developer mode buttons and check boxes cannot be renamed.
    DevMode = false;
    // The check box just added has the focus. The group for renaming between the two separators is
    // empty, so two dashes stand together; a page control is not offered beside a check box.
    QCOMPARE(Captions(Popup()), (QStringList{QStringLiteral("Добавить поле объекта"), QStringLiteral("Добавить метку..."),
                                             QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("Удалить флажок")}));
  }

  void addFieldDisabledWhenAllPlaced() {
    Start();
    Show(NewCard(QStringLiteral("CURR"), 400));
    FocusRoot();
    QAction* sub = ActionOf(Popup(), QStringLiteral("Добавить поле объекта"));
    // The submenu lists the fields not yet placed, so on an empty card its length equals this
    // count.
    const int fields = DB->ObjList->GetObjByTable(QStringLiteral("CURR"))->FldList.Count();
    QCOMPARE(sub->menu()->actions().size(), fields);
    for (int i = 0; i < fields; ++i) {
      // Adding moved the focus to the new field, so each round returns to the root and takes the
      // menu again; after i additions, fields - i are left.
      FocusRoot();
      sub = ActionOf(Popup(), QStringLiteral("Добавить поле объекта"));
      QVERIFY(sub->isEnabled());
      QCOMPARE(sub->menu()->actions().size(), fields - i);
      sub->menu()->actions().first()->trigger();
    }
    FocusRoot();
    sub = ActionOf(Popup(), QStringLiteral("Добавить поле объекта"));
    // With every field placed the item stays in the menu but is disabled.
    QVERIFY(!sub->isEnabled());
    // Deleting one brings it back.
    FConf->FocusWrapper(FConf->WinCard->WinAtr->GetWinCtrlTreeByField(QStringLiteral("CURR_CODE")));
    // Deletes the focused field. Both its wrapper and its live widget, which is found by the
    // field's name, must be gone.
    Run(QStringLiteral("Удалить поле"));
    QVERIFY(!FConf->WinCard->WinAtr->GetWinCtrlTreeByField(QStringLiteral("CURR_CODE")));
    QVERIFY(!FConf->WinCard->Form->findChild<QWidget*>(QStringLiteral("CURR_CODE")));
    FocusRoot();
    sub = ActionOf(Popup(), QStringLiteral("Добавить поле объекта"));
    QVERIFY(sub->isEnabled());
    // Exactly the deleted field is free again, no other.
    QCOMPARE(Captions(sub->menu()), QStringList{QStringLiteral("Буквенный код")});
  }

  void keysMoveAndClamp() {
    Start();
    Show(NewCard(QStringLiteral("PROD"), 400));
    FocusRoot();
    AddFld(QStringLiteral("Название"));
    TWinCtrlTree* w = Focused();
    TCtrlTree* n = w->CtrlTree;
    // The designer's keys are handled with the tree focused, so it needs the keyboard focus.
    FConf->vt->setFocus();
    QTest::keyClick(FConf->vt, Qt::Key_Right, Qt::ControlModifier);
    // Ctrl with an arrow moves editor and label together, 8 sideways and 22 down: 96 to 104 and 8
    // to 16, then 8 to 30 and 11 to 33.
    QCOMPARE(IntOf(n->CLeft()), 104);
    QCOMPARE(IntOf(n->LLeft()), 16);
    QTest::keyClick(FConf->vt, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(IntOf(n->CTop()), 30);
    QCOMPARE(IntOf(n->LTop()), 33);
    QCOMPARE(w->WinControl->pos(), QPoint(104, 30));
    QCOMPARE(w->LabelControl->pos(), QPoint(16, 33));
    // Never left of or above the card's edge.
    for (int i = 0; i < 20; ++i) QTest::keyClick(FConf->vt, Qt::Key_Left, Qt::ControlModifier);
    // More steps than needed. From 104, thirteen of 8 reach 0; from 30, one of 22 gives 8 and the
    // next would give -14, held at 0. Editor and label stop separately, so both end at 0 and the
    // distance between them is lost.
    for (int i = 0; i < 5; ++i) QTest::keyClick(FConf->vt, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(IntOf(n->CLeft()), 0);
    QCOMPARE(IntOf(n->LLeft()), 0);
    QCOMPARE(IntOf(n->CTop()), 0);
    QCOMPARE(IntOf(n->LTop()), 0);
    QCOMPARE(w->WinControl->pos(), QPoint(0, 0));
    // Shift with an arrow resizes, never below what the control needs.
    const int width = IntOf(n->CWidth());
    QTest::keyClick(FConf->vt, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(IntOf(n->CWidth()), width + 8);
    // Forty steps of 8 are 320, more than the whole width, so without a lower limit it would turn
    // negative.
    for (int i = 0; i < 40; ++i) QTest::keyClick(FConf->vt, Qt::Key_Left, Qt::ShiftModifier);
    QVERIFY(IntOf(n->CWidth()) >= w->WinControl->minimumSizeHint().width());
    QVERIFY(IntOf(n->CWidth()) > 0);
    QCOMPARE(w->WinControl->width(), IntOf(n->CWidth()));
    // The label buttons move the label only.
    const QPoint at = w->WinControl->pos();
    FConf->btLabelRigth->click();
    // The label was held at 0 above, so one step puts it at 8.
    QCOMPARE(IntOf(n->LLeft()), 8);
    QCOMPARE(w->WinControl->pos(), at);
    // A control moved past the card's edge makes the card grow.
    const int cardWidth = FConf->WinCard->Form->width();
    // Sixty steps of 8 carry the editor from 0 to 480, past the edge of a card 400 wide.
    for (int i = 0; i < 60; ++i) FConf->btRigth->click();
    QVERIFY(FConf->WinCard->Form->width() >= IntOf(n->CLeft()) + IntOf(n->CWidth()));
    QVERIFY(FConf->WinCard->Form->width() > cardWidth);
  }

  void renameAndCancelledPrompt() {
    Start();
    Show(NewCard(QStringLiteral("PROD"), 400));
    AddTab();
    QString title;
    AnswerPrompt(QStringLiteral("Прочее"), &title);
    Run(QStringLiteral("Переименовать вкладку..."));
    QCOMPARE(title, QStringLiteral("Переименование вкладки"));
    QCOMPARE(FocusedNode()->Capt(), QStringLiteral("Прочее"));
    QCOMPARE(FConf->vt->currentItem()->text(0), QStringLiteral("Прочее"));
    // The new caption must reach all three places: the node, the tree's item and the live tab.
    QCOMPARE(Focused()->ParentWinCtrlTree->PageControl->tabText(0), QStringLiteral("Прочее"));
    // A cancelled prompt adds nothing.
    const int before = FocusedNode()->CtrlTreeList.Count();
    // Prepared before the item is run, like an answer; here it presses the cancel button.
    OnModal<QDialog>([](QDialog* d) { d->findChild<TWinBotBtns*>()->GetButton(btCancel)->click(); });
    Run(QStringLiteral("Добавить метку..."));
    QCOMPARE(FocusedNode()->CtrlTreeList.Count(), before);
    // The focus stays on the tab too, as no new control took it.
    QCOMPARE(FocusedNode()->CtrlTreeType(), ctTabSheet);
  }

  // The person's layout: a tab with two fields and a label; stored, it
  // opens the same in a card made afresh.
  void saveStoresTheLayout() {
    Start();
    const int cardId = NewCard(QStringLiteral("PROD"), 400);
    Show(cardId);
    AddTab();
    TWinCtrlTree* sheet = Focused();
    AddFld(QStringLiteral("Название"));
    AddFld(QStringLiteral("Цена"));
    // Widens the second field only, so the two stored widths differ and a mix-up would show below.
    FConf->btWidthUp->click();
    FConf->FocusWrapper(sheet);
    RunPrompt(QStringLiteral("Добавить метку..."), QStringLiteral("Цены в рублях"), QStringLiteral("Добавление метки"));
    // Three steps of 22 make 66: the label, added at 8 + 2 * 22 + 3 = 55, ends at 121.
    for (int i = 0; i < 3; ++i) FConf->btBottom->click();
    FConf->FocusWrapper(sheet->ParentWinCtrlTree);
    FConf->btHeightUp->click();
    QVERIFY(FConf->Modified());
    // Saves through the toolbar's own button, so its wiring is tested along with the save.
    FConf->WinToolBar->GetByBtnType(btSave)->Btn->click();
    QVERIFY(FFix->Errors.isEmpty());
    QVERIFY(!FConf->Modified());
    // The card's size as the preview shows it.
    QCOMPARE(Scalar(QStringLiteral("select CARD_WIDTH from CARD where CARD_ID = %1").arg(cardId)),
             FConf->WinCard->Form->width());
    QCOMPARE(Scalar(QStringLiteral("select CARD_HEIGHTATR from CARD where CARD_ID = %1").arg(cardId)),
             FConf->WinCard->HeightAtr());
    // Six nodes: the root, the page control, the tab, two fields and the label.
    QCOMPARE(Scalar(QStringLiteral("select count(*) from CTRLTREE where CARD_ID = %1").arg(cardId)), 6);

    // A card opened afresh from the database shows the same controls in
    // the same places.
    TWinCard card(FHost.get(), FHost.get());
    // Loaded by id into a separate card, so whatever matches below must have gone through the
    // tables and not through the designer's memory.
    card.InitById(cardId);
    card.Form->show();
    QCoreApplication::processEvents();
    TWinAtr* was = FConf->WinCard->WinAtr.get();
    TWinAtr* now = card.WinAtr.get();
    for (const char* field : {"PROD_CAPT", "PROD_PRICE"}) {
      TWinCtrlTree* a = was->GetWinCtrlTreeByField(QString::fromLatin1(field));
      TWinCtrlTree* b = now->GetWinCtrlTreeByField(QString::fromLatin1(field));
      QVERIFY(b);
      // Compares whole rectangles, so the position and the widened size are both covered.
      QCOMPARE(b->WinControl->geometry(), a->WinControl->geometry());
      QCOMPARE(b->LabelControl->pos(), a->LabelControl->pos());
      QCOMPARE(b->CtrlTree->Parent->CtrlTreeType(), ctTabSheet);
      QCOMPARE(b->CtrlTree->Parent->Capt(), QStringLiteral("Главная"));
    }
    auto* tabs = card.Form->findChild<QTabWidget*>();
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Главная"));
    QCOMPARE(tabs->height(), IntOf(sheet->ParentWinCtrlTree->CtrlTree->CHeight()));
    QLabel* note = nullptr;
    // A free label belongs to no field, so it is looked up by its text.
    for (QLabel* l : card.Form->findChildren<QLabel*>())
      if (l->text() == QStringLiteral("Цены в рублях")) note = l;
    QVERIFY(note);
    // Added below the two fields, then moved three steps down.
    QCOMPARE(note->pos(), QPoint(8, 8 + 2 * 22 + 3 + 3 * 22));
    QCOMPARE(card.Form->width(), FConf->WinCard->Form->width());
  }

  void failedSaveChangesNothing() {
    Start(FailingSave);
    const int cardId = NewCard(QStringLiteral("PROD"), 400);
    Show(cardId);
    FocusRoot();
    AddFld(QStringLiteral("Название"));
    FConf->WinToolBar->GetByBtnType(btSave)->Btn->click();
    const int stored = Scalar(QStringLiteral("select count(*) from CTRLTREE where CARD_ID = %1").arg(cardId));
    // The first save passes the trigger and stores two rows, the root and the field. It is the
    // state that the failed save must leave behind.
    QCOMPARE(stored, 2);
    const int width = Scalar(QStringLiteral("select CARD_WIDTH from CARD where CARD_ID = %1").arg(cardId));
    FocusRoot();
    // This caption makes the trigger raise its exception when the control's row is inserted.
    RunPrompt(QStringLiteral("Добавить метку..."), QStringLiteral("BOOM"), QStringLiteral("Добавление метки"));
    FConf->btRigth->click();
    // Changes the card's width as well, so a save that kept the card's row but lost the controls
    // would be noticed.
    FConf->WinCard->Form->resize(FConf->WinCard->Form->width() + 40, FConf->WinCard->Form->height());
    FConf->WinToolBar->GetByBtnType(btSave)->Btn->click();
    // The failure must reach the user as one message that carries the trigger's text.
    QCOMPARE(FFix->Errors.size(), 1);
    QVERIFY2(FFix->Errors.first().contains(QStringLiteral("Сбой записи контрола")), qPrintable(FFix->Errors.first()));
    // Nothing of the failed save stays: neither the size nor a control.
    QCOMPARE(Scalar(QStringLiteral("select count(*) from CTRLTREE where CARD_ID = %1").arg(cardId)), stored);
    QCOMPARE(Scalar(QStringLiteral("select CARD_WIDTH from CARD where CARD_ID = %1").arg(cardId)), width);
    // The layout on screen stays as edited.
    QVERIFY(FConf->Modified());
    QCOMPARE(FocusedNode()->Capt(), QStringLiteral("BOOM"));
  }
};

QTEST_MAIN(TestCardConf)
#include "tst_cardconf.moc"
