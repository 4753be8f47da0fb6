// The configurator keeps the engine's rights whole: a new object gets the
// rights ticked for the roles with its table, its group tree those of the
// object, and deleting the object leaves no grant and no described right.
#include <QCheckBox>
#include <QMdiArea>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "../ui/cardtest.h"
#include "grants.h"
#include "ibsql.h"
#include "mdiconfig.h"
#include "newobjrights.h"
#include "tdb.h"
#include "tobj.h"
#include "tobjlink.h"
#include "winatr.h"
#include "winbotbtns.h"
#include "wincard.h"
#include "winctrltree.h"
#include "wintblobj.h"

// Each run gets its own database fixture, MDI area and window list: init builds them and cleanup
// takes them down. The helpers read the rights from two sides, Engine from what the engine itself
// grants and Described from the OBJRIGHT rows, and the test holds both against the ticks.
class TestConfRights : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TCardFixture> FFix;
  std::unique_ptr<QMdiArea> FArea;
  std::unique_ptr<TMDIList> FList;
  TMDIConfig* FConf = nullptr;

  // A missing control aborts the whole run through qFatal, so callers can chain on the result
  // without a null check.
  TWinCtrlTree* W(TWinCard& ACard, const QString& AField) const {
    TWinCtrlTree* w = ACard.WinAtr->GetWinCtrlTreeByField(AField);
    if (!w) qFatal("no control for %s", qPrintable(AField));
    return w;
  }
  // A null result counts as 0, so Described takes a null flag for a right not given.
  int Int(const QString& ASQL) const {
    const Variant v = FFix->Scalar(ASQL);
    return v.IsNull() ? 0 : v.AsInteger();
  }
  // Commits whatever is pending and starts a new transaction before reading, so the answer
  // reflects stored grants. A caller must not count on rolling back afterwards.
  TObjRight Engine(const QString& ARole, const QString& ATable) {
    DB->IBTRS()->Commit();
    DB->IBTRS()->StartTransaction();
    auto q = DB->CreateIBSQLS();
    return EngineRightsOf(*q, ARole, ATable);
  }
  // Runs one query for each right: "SEL" makes the column OBJRIGHT_SEL, and only a stored 1 counts
  // as given.
  TObjRight Described(const QString& ARole, int AObjId) const {
    const QString sql = QStringLiteral("select x.OBJRIGHT_%1 from OBJRIGHT x join USRROLE r on r.USRROLE_ID = "
                                       "x.USRROLE_ID where r.USRROLE_NAME = '%2' and x.OBJ_ID = %3");
    auto one = [&](const char* AWhat) { return Int(sql.arg(QLatin1String(AWhat), ARole).arg(AObjId)) == 1; };
    return TObjRight{one("SEL"), one("INS"), one("UPD"), one("DEL")};
  }

 private slots:
  void init() {
    FFix = std::make_unique<TCardFixture>();
    FArea = std::make_unique<QMdiArea>();
    FArea->resize(1200, 800);
    FArea->show();
    FList = std::make_unique<TMDIList>(FArea.get());
    // Show below goes through this global, so it is set first, and the window kind is registered
    // before it is asked for.
    MDIList = FList.get();
    RegisterConfigWindow();
    FConf = static_cast<TMDIConfig*>(MDIList->Show(mtConfig, nullptr));
  }
  // Reverse order of init: the list was built on the area and goes before it, and the fixture goes
  // last.
  void cleanup() {
    FConf = nullptr;
    FList.reset();
    MDIList = nullptr;
    FArea.reset();
    FFix.reset();
  }

  void newObjectTakesTheTickedRights() {
    std::unique_ptr<TWinCard> card(FConf->WinTblObj->CreateWinCard(true));
    card->InitDefaultValues(nullptr, Variant());
    // The card is created here by hand, so its change callback is wired by hand too; it tells the
    // object grid which record was stored and whether it is new.
    card->OnCardChange = [this](int AId, bool ANew) { FConf->WinTblObj->CardChange(AId, ANew); };
    W(*card, QStringLiteral("OBJ_CAPT"))->SetValue(QStringLiteral("Договор"));
    W(*card, QStringLiteral("OBJ_CAPT2"))->SetValue(QStringLiteral("Договоры"));
    QLineEdit* table = W(*card, QStringLiteral("OBJ_TABLE"))->Edit;
    table->setFocus();
    // Typed in small letters; the object is looked up below as DOGOVOR.
    QTest::keyClicks(table, QStringLiteral("dogovor"));
    W(*card, QStringLiteral("OBJ_REF"))->CheckBox->click();
    W(*card, QStringLiteral("OBJ_HASTREE"))->CheckBox->click();
    auto* btn = card->Form->findChild<QToolButton*>(QStringLiteral("NewObjRights"));
    QVERIFY(btn);
    card->Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(card->Form));
    QVERIFY(btn->isVisible());
    // The manager's "Добавление" ticked by the keyboard brings reading with it.
    bool ticked = false;
    // Set up before the click, because the modal dialog holds the click until it closes. A check
    // failing inside leaves only the handler, so ticked stays false and the test fails after the
    // click.
    OnModal<TNewObjRightsDlg>([&](TNewObjRightsDlg* dlg) {
      QStringList roles;
      for (int r = 0; r < dlg->tvRights->rowCount(); ++r) roles << dlg->tvRights->item(r, 0)->text();
      QCOMPARE(roles, QStringList({QStringLiteral("Менеджер"), QStringLiteral("Бухгалтер")}));
      dlg->tvRights->setFocus();
      // Row 0 is the manager and column 2 is adding; column 1, reading, is never touched by the
      // test itself.
      dlg->tvRights->setCurrentCell(0, 2);
      QTest::keyClick(dlg->tvRights, Qt::Key_Space);
      ticked = dlg->tvRights->item(0, 1)->checkState() == Qt::Checked;
      dlg->accept();
    });
    QTest::mouseClick(btn, Qt::LeftButton);
    QVERIFY(ticked);
    card->WinBotBtns->GetButton(btOk)->click();
    QVERIFY2(FFix->Errors.isEmpty(), qPrintable(FFix->Errors.join('\n')));
    TObj* book = nullptr;
    for (TObj* o : *DB->ObjList)
      if (o->Table() == QStringLiteral("DOGOVOR")) book = o;
    QVERIFY(book && book->HasTree());
    TObj* groups = book->GetObjTreeLink()->ParentObj();
    // The order is read, add, change, delete, as in Described.
    const TObjRight addRead{true, true, false, false};
    QCOMPARE(Described(QStringLiteral("TRV_MANAGER"), book->Id()), addRead);
    QCOMPARE(Engine(QStringLiteral("TRV_MANAGER"), QStringLiteral("DOGOVOR")), addRead);
    QCOMPARE(Engine(QStringLiteral("TRV_MANAGER"), groups->Table()), addRead);
    QCOMPARE(Engine(QStringLiteral("TRV_ACCOUNTANT"), QStringLiteral("DOGOVOR")), TObjRight{});
    // No row at all may exist for the accountant; a row of zeros would pass a check of the flags
    // alone.
    QCOMPARE(Int(QStringLiteral("select count(*) from OBJRIGHT x join USRROLE r on r.USRROLE_ID = x.USRROLE_ID "
                                "where r.USRROLE_NAME = 'TRV_ACCOUNTANT' and x.OBJ_ID = %1")
                     .arg(book->Id())),
             0);

    // Deleting the object takes its grants and described rights with it.
    const int bookId = book->Id(), groupsId = groups->Id();
    const QString groupTable = groups->Table();
    FConf->WinTblObj->SetFocusRecId(bookId);
    AnswerMsg(QStringLiteral("&Да"), nullptr);
    FConf->WinTblObj->DeleteClick();
    QVERIFY2(FFix->Errors.isEmpty(), qPrintable(FFix->Errors.join('\n')));
    for (TObj* o : *DB->ObjList) QVERIFY(o->Table() != QStringLiteral("DOGOVOR"));
    // Counts the grants of all users and roles on both tables, not just the manager's.
    QCOMPARE(Int(QStringLiteral("select count(*) from RDB$USER_PRIVILEGES where RDB$RELATION_NAME in ('DOGOVOR', "
                                "'%1')")
                     .arg(groupTable)),
             0);
    QCOMPARE(Int(QStringLiteral("select count(*) from OBJRIGHT where OBJ_ID in (%1, %2)").arg(bookId).arg(groupsId)), 0);
  }
};

QTEST_MAIN(TestConfRights)
#include "tst_confrights.moc"
