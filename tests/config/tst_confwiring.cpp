#include <QListWidget>
#include <QMdiArea>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>

#include "confeditors.h"
#include "mdiconfig.h"
#include "tbltreemodel.h"
#include "tcard.h"
#include "tfld.h"
#include "tobj.h"
#include "wincard.h"
#include "wincardconf.h"
#include "windetchecklist.h"
#include "wintbl.h"
#include "wintblfld.h"
#include "wintblobj.h"
#include "wintoolbar.h"
#include "wintreetbl.h"

using namespace ConfTest;

// The designer, the column trees and the link list inside the
// configurator: they follow the focus of their grids, and a change not
// stored is never dropped without a question.
class TestConfWiring : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TCardFixture> FFix;
  std::unique_ptr<QMdiArea> FArea;
  std::unique_ptr<TMDIList> FList;

  TMDIConfig* Conf() { return static_cast<TMDIConfig*>(MDIList->Show(mtConfig, nullptr)); }
  static void FocusObj(TMDIConfig* AConf, const QString& ATable) {
    AConf->WinTblObj->SetFocusRecId(ObjId(ATable));
    QCoreApplication::processEvents();
  }
  // Adds a field of the card's object on the root of the shown card.
  static void AddSomeField(TWinCardConf* AConf) {
    AConf->vt->setCurrentItem(AConf->vt->topLevelItem(0));
    AConf->CreatePM();
    QAction* sub = ActionOf(AConf->PM, QStringLiteral("Добавить поле объекта"));
    sub->menu()->actions().first()->trigger();
  }
  static int FirstOf(const QString& ATable, const QString& AObjTable) {
    return Scalar(QStringLiteral("select min(%1_ID) from %1 where OBJ_ID = %2").arg(ATable).arg(ObjId(AObjTable)));
  }
  // The person clicks the object, then the first row of each of its grids.
  static void FocusAll(TMDIConfig* AConf, const QString& ATable) {
    FocusObj(AConf, ATable);
    AConf->WinTblCard->SetFocusRecId(FirstOf(QStringLiteral("CARD"), ATable));
    AConf->WinTblTbl->SetFocusRecId(FirstOf(QStringLiteral("TBL"), ATable));
    if (const int book = FirstOf(QStringLiteral("DETBOOK"), ATable)) AConf->WinTblDetBook->SetFocusRecId(book);
  }
  static int Controls(int ACardId) {
    return Scalar(QStringLiteral("select count(*) from CTRLTREE where CARD_ID = %1").arg(ACardId));
  }

 private slots:
  void init() {
    FFix = std::make_unique<TCardFixture>();
    FArea = std::make_unique<QMdiArea>();
    FArea->resize(1400, 900);
    FArea->show();
    FList = std::make_unique<TMDIList>(FArea.get());
    MDIList = FList.get();
    RegisterConfigWindow();
  }
  void cleanup() {
    FList.reset();
    MDIList = nullptr;
    FArea.reset();
    FFix.reset();
  }

  // Opened beside a large data window, the configurator still lies wholly
  // inside the work area.
  void opensInsideTheWorkArea() {
    QVERIFY(MDIList->Show(mtObj, DB->ObjList->GetObjByTable(QStringLiteral("DEAL"))));
    QCoreApplication::processEvents();
    TMDIConfig* c = Conf();
    QCoreApplication::processEvents();
    QVERIFY2(FArea->viewport()->rect().contains(c->Form()->geometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(c->Form()->x())
                            .arg(c->Form()->y())
                            .arg(c->Form()->width())
                            .arg(c->Form()->height())));
  }

  void editorsFollowTheirGrids() {
    const int second = NewCard(QStringLiteral("PROD"), 320);
    TMDIConfig* c = Conf();
    // The window opens on its first object: its fields and cards are
    // listed, the column tree shows its fields unticked, and no card or
    // view is chosen yet.
    QVERIFY(!c->WinTblObj->FocusedRecId().IsNull());
    TObj* first = c->WinTblObj->CurrentObj;
    QVERIFY(first);
    QCOMPARE(c->WinTblFld->Count() > 0, first->FldList.Count() > 0);
    QVERIFY(c->WinTblCard->SelectOpen());
    QVERIFY(c->WinCardConf->CardId().IsNull());
    QCOMPARE(c->WinCardConf->vt->topLevelItemCount(), 0);
    QVERIFY(c->TblTree->TblId().IsNull());
    QCOMPARE(c->TblTree->Model->rowCount(), first->FldList.Count());
    FocusAll(c, QStringLiteral("PROD"));
    QVERIFY(!c->WinCardConf->CardId().IsNull());
    QCOMPARE(c->WinCardConf->CardId(), c->WinTblCard->FocusedRecId());
    QCOMPARE(c->TblTree->TblId(), c->WinTblTbl->FocusedRecId());
    QCOMPARE(c->TblTree->Model->rowCount(), DB->ObjList->GetObjByTable(QStringLiteral("PROD"))->FldList.Count());
    c->WinTblCard->SetFocusRecId(second);
    QCOMPARE(c->WinCardConf->CardId(), Variant(second));
    QCOMPARE(c->WinCardConf->vt->topLevelItem(0)->childCount(), 0);

    // The deal's detail books: the list shows the deal's detail links,
    // ticked as the focused book stores them.
    FocusAll(c, QStringLiteral("DEAL"));
    QCOMPARE(c->WinDetCheckList->Obj(), DB->ObjList->GetObjByTable(QStringLiteral("DEAL")));
    QCOMPARE(c->WinDetCheckList->DetBookId(), c->WinTblDetBook->FocusedRecId());
    QCOMPARE(c->WinDetCheckList->vt->count(), 3);
    QCOMPARE(c->WinDetCheckList->vt->item(0)->checkState(), Qt::Checked);
    QVERIFY(c->WinCardConf->CardId() == c->WinTblCard->FocusedRecId());
  }

  void switchingCardsAsks() {
    const int second = NewCard(QStringLiteral("PROD"), 320);
    TMDIConfig* c = Conf();
    FocusAll(c, QStringLiteral("PROD"));
    const Variant first = c->WinCardConf->CardId();
    const int firstControls = Controls(first.AsInteger());
    AddSomeField(c->WinCardConf.get());
    QVERIFY(c->WinCardConf->Modified());

    // Cancel: the designer stays, and so does the grid's focus.
    QString asked;
    AnswerMsg(QStringLiteral("Отмена"), &asked);
    c->WinTblCard->SetFocusRecId(second);
    QCOMPARE(asked, QStringLiteral("Сохранить изменения?"));
    QCOMPARE(c->WinCardConf->CardId(), first);
    QVERIFY(c->WinCardConf->Modified());
    QTRY_COMPARE(c->WinTblCard->FocusedRecId(), first);

    // No: the other card shows and nothing was stored.
    AnswerMsg(QStringLiteral("&Нет"), nullptr);
    c->WinTblCard->SetFocusRecId(second);
    QCOMPARE(c->WinCardConf->CardId(), Variant(second));
    QVERIFY(!c->WinCardConf->Modified());
    QCOMPARE(Controls(first.AsInteger()), firstControls);

    // Yes: stored, then the other card shows.
    AddSomeField(c->WinCardConf.get());
    AnswerMsg(QStringLiteral("&Да"), nullptr);
    c->WinTblCard->SetFocusRecId(first.AsInteger());
    QCOMPARE(c->WinCardConf->CardId(), first);
    QCOMPARE(Controls(second), 2);
    QVERIFY(FFix->Errors.isEmpty());
  }

  void leavingTheObjectAsks() {
    TMDIConfig* c = Conf();
    FocusAll(c, QStringLiteral("PROD"));
    TWinTreeTbl* tree = c->TblTree.get();
    QVERIFY(!tree->TblId().IsNull());
    // A tick changed in the column tree.
    TFldNode* art = tree->Model->ChildByFld(nullptr, DB->ObjList->GetObjByTable(QStringLiteral("PROD"))->GetFldByField(
                                                        QStringLiteral("PROD_ART")));
    tree->vt->setFocus();
    tree->vt->setCurrentIndex(tree->Model->IndexOf(art));
    QTest::keyClick(tree->vt, Qt::Key_Space);
    QVERIFY(tree->Modified());
    const Variant tblId = tree->TblId();

    QString asked;
    AnswerMsg(QStringLiteral("Отмена"), &asked);
    FocusObj(c, QStringLiteral("CURR"));
    QCOMPARE(asked, QStringLiteral("Сохранить изменения?"));
    QTRY_COMPARE(c->WinTblObj->FocusedRecId(), Variant(ObjId(QStringLiteral("PROD"))));
    QCOMPARE(tree->TblId(), tblId);
    QVERIFY(tree->Modified());
    QVERIFY(!tree->Model->Ticked(art));

    AnswerMsg(QStringLiteral("&Нет"), nullptr);
    FocusObj(c, QStringLiteral("CURR"));
    QVERIFY(!tree->Modified());
    QVERIFY(tree->TblId().IsNull());
    QCOMPARE(tree->Model->rowCount(), DB->ObjList->GetObjByTable(QStringLiteral("CURR"))->FldList.Count());
    c->WinTblTbl->SetFocusRecId(FirstOf(QStringLiteral("TBL"), QStringLiteral("CURR")));
    QCOMPARE(tree->TblId(), c->WinTblTbl->FocusedRecId());
    QVERIFY(!(tree->TblId() == tblId));
    // What was dropped was never stored: the column is still there.
    c->WinTblObj->SetFocusRecId(ObjId(QStringLiteral("PROD")));
    c->WinTblTbl->SetFocusRecId(tblId.AsInteger());
    QCOMPARE(tree->TblId(), tblId);
    QVERIFY(tree->Model->Ticked(tree->Model->ChildByFld(
        nullptr, DB->ObjList->GetObjByTable(QStringLiteral("PROD"))->GetFldByField(QStringLiteral("PROD_ART")))));
  }

  void switchingBooksAsks() {
    const int empty = Scalar(QStringLiteral("select gen_id(DETBOOK_ID, 0) from RDB$DATABASE")) + 1;
    ExecC(QStringLiteral("insert into DETBOOK (DETBOOK_ID, OBJ_ID, DETBOOK_CAPT, DETBOOK_DEFAULT, DETBOOK_DEV) values "
                         "(gen_id(DETBOOK_ID, 1), %1, 'Пустая', 0, 0)")
              .arg(ObjId(QStringLiteral("DEAL"))));
    TMDIConfig* c = Conf();
    FocusAll(c, QStringLiteral("DEAL"));
    TWinDetCheckList* list = c->WinDetCheckList.get();
    const Variant full = list->DetBookId();
    QVERIFY(!full.IsNull());
    list->vt->setFocus();
    list->vt->setCurrentRow(0);
    QTest::keyClick(list->vt, Qt::Key_Space);
    QVERIFY(list->Modified());
    QString asked;
    AnswerMsg(QStringLiteral("&Да"), &asked);
    c->WinTblDetBook->SetFocusRecId(empty);
    QCOMPARE(asked, QStringLiteral("Сохранить изменения?"));
    QCOMPARE(list->DetBookId(), Variant(empty));
    for (int i = 0; i < list->vt->count(); ++i) QCOMPARE(list->vt->item(i)->checkState(), Qt::Unchecked);
    QCOMPARE(Scalar(QStringLiteral("select count(*) from DETDEP where DETBOOK_ID = %1").arg(full.AsInteger())), 2);

    // The deal's card shows the tabs of the stored links.
    TWinCard card(FArea.get(), nullptr);
    card.InitByUser(DB->ObjList->GetObjByTable(QStringLiteral("DEAL")), DB->CurrentUserId);
    auto* tabs = card.DetPanel ? card.DetPanel->findChild<QTabWidget*>() : nullptr;
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 2);
    QVERIFY(FFix->Errors.isEmpty());
  }
};

QTEST_MAIN(TestConfWiring)
#include "tst_confwiring.moc"
