#pragma once

// Helpers of the tests of the card designer, the column trees and the
// detail book links: rows made in the database the way the program makes
// them, and the menu and prompts driven as a person does.
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "../ui/cardtest.h"
#include "ibsql.h"
#include "tdb.h"
#include "winbotbtns.h"

namespace ConfTest {

inline void ExecC(const QString& ASQL) {
  DB->StartTransaction();
  try {
    auto q = DB->CreateIBSQLC();
    q->SetText(ASQL);
    q->ExecQuery();
    DB->CommitTransaction();
  } catch (...) {
    DB->RollbackTransaction();
    throw;
  }
}

inline int Scalar(const QString& ASQL) {
  auto q = DB->CreateIBSQLS();
  q->SetText(ASQL);
  q->ExecQuery();
  const int v = q->Eof() || q->Field(0).IsNull() ? 0 : q->Field(0).AsInteger();
  q->Close();
  return v;
}

inline int ObjId(const QString& ATable) { return DB->ObjList->GetObjByTable(ATable)->Id(); }

// A card of the object with only its root control, as a new card starts.
inline int NewCard(const QString& ATable, int AWidth, bool ADefault = false) {
  ExecC(QStringLiteral("insert into CARD (CARD_ID, OBJ_ID, CARD_CAPT, CARD_DEFAULT, CARD_DEV, CARD_WIDTH, "
                       "CARD_HEIGHTATR, CARD_HEIGHTDET) values (gen_id(CARD_ID, 1), %1, 'Проба', %2, 0, %3, 200, 200)")
            .arg(ObjId(ATable))
            .arg(ADefault ? 1 : 0)
            .arg(AWidth));
  const int id = Scalar(QStringLiteral("select max(CARD_ID) from CARD"));
  ExecC(QStringLiteral("insert into CTRLTREE (CTRLTREE_ID, CARD_ID, CTRLTREE_LFT, CTRLTREE_RGT, CTRLTRTP_ID, "
                       "CTRLTREE_ROADD, CTRLTREE_ROEDT) values (gen_id(CTRLTREE_ID, 1), %1, 1, 2, (select CTRLTRTP_ID "
                       "from CTRLTRTP where CTRLTRTP_SID = 'Root'), 0, 0)")
            .arg(id));
  return id;
}

// A view of the object with only its root (the key), as a new view starts.
inline int NewTbl(const QString& ATable) {
  ExecC(QStringLiteral("insert into TBL (TBL_ID, OBJ_ID, TBL_CAPT, TBL_DEFAULT, TBL_DEV) values (gen_id(TBL_ID, 1), %1, "
                       "'Проба', 0, 0)")
            .arg(ObjId(ATable)));
  const int id = Scalar(QStringLiteral("select max(TBL_ID) from TBL"));
  TObj* obj = DB->ObjList->GetObjByTable(ATable);
  ExecC(QStringLiteral("insert into TBLTREE (TBLTREE_ID, TBL_ID, TBLTREE_LFT, TBLTREE_RGT, FLD_ID) values "
                       "(gen_id(TBLTREE_ID, 1), %1, 1, 2, %2)")
            .arg(id)
            .arg(obj->PKFld->Id()));
  return id;
}

// The action of that caption in the menu, none when there is none.
inline QAction* ActionOf(QMenu* AMenu, const QString& ACapt) {
  for (QAction* a : AMenu->actions())
    if (a->text() == ACapt) return a;
  return nullptr;
}

inline QStringList Captions(QMenu* AMenu) {
  QStringList out;
  for (QAction* a : AMenu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return out;
}

// Answers the next string prompt with AText (OK) and tells its title.
inline void AnswerPrompt(const QString& AText, QString* ATitle = nullptr) {
  OnModal<QDialog>([AText, ATitle](QDialog* dlg) {
    if (ATitle) *ATitle = dlg->windowTitle();
    auto* edit = dlg->findChild<QLineEdit*>();
    edit->setText(AText);
    dlg->findChild<TWinBotBtns*>()->GetButton(btOk)->click();
  });
}

}  // namespace ConfTest
