/*
 * Moves an editor along with its grid's focused row, putting the question about unsaved changes in
 * between. Changed enters Follow, which compares the focused id with the one shown, asks
 * FCanLeave, then either calls FShow or queues the focus's return. Asking is shared by the
 * followers of every grid, so while one asks, none of them moves.
 */
#include "gridfollow.h"

#include <QScopeGuard>
#include <QVBoxLayout>
#include <QTimer>

#include "dialogs.h"
#include "errors.h"
#include "wintbl.h"
#include "wintblmodel.h"
#include "wintoolbar.h"

namespace {

// A question is open: the moves it causes wait for its answer.
bool Asking = false;

}  // namespace

TGridFollow::TGridFollow(TWinTbl* AGrid, std::function<Variant()> AShown, std::function<bool()> ACanLeave,
                         std::function<void(const Variant&)> AShow)
    : FGrid(AGrid), FShown(std::move(AShown)), FCanLeave(std::move(ACanLeave)), FShow(std::move(AShow)) {}

void TGridFollow::Follow(bool ASettled) {
  if (Asking) return;
  const Variant id = FGrid->FocusedRecId();
  if (id == FShown()) {
    if (OnSame && !id.IsNull() && !FRefusing) OnSame();
    return;
  }
  // The refused row may be reported again before the queued return runs; it must not bring a
  // second question.
  if (FRefusing && id == FRefused) return;
  if (id.IsNull() && !ASettled) {
    // Follow(true) reads the focus afresh, so a row focused by then is handled as an ordinary
    // move.
    QTimer::singleShot(0, FGrid->Grid(), [this] { Guard([this] { Follow(true); }); });
    return;
  }
  bool leave = false;
  {
    Asking = true;
    auto done = qScopeGuard([] { Asking = false; });
    leave = FCanLeave();
  }
  if (!leave) {
    FRefusing = true;
    FRefused = id;
    // The refusal is cleared before the focus is set, so the move back is not taken for a refused
    // one.
    QTimer::singleShot(0, FGrid->Grid(), [this, shown = FShown()] {
      FRefusing = false;
      FRefused = Variant();
      if (!shown.IsNull()) Guard([&] { FGrid->SetFocusRecId(shown.AsInteger()); });
    });
    return;
  }
  FShow(id);
}

bool AskLeaveUnsaved(bool ACanStay, QWidget* AParent, const std::function<void()>& ASave) {
  switch (ACanStay ? MsgDlg(QStringLiteral("Сохранить изменения?"), mtConfirmation, {mbYes, mbNo, mbCancel}, AParent)
                   : MsgDlg(QStringLiteral("Сохранить изменения?"), mtConfirmation, {mbYes, mbNo}, AParent)) {
    case mrYes: ASave(); return true;
    case mrNo: return true;
    // Without ACanStay any other answer still leaves the editor, and ASave is not called.
    default: return !ACanStay;
  }
}

QVBoxLayout* MakeEditorPanel(QObject* AOwner, QWidget* AParent, const QString& AName, QWidget*& APanel,
                             std::unique_ptr<TWinToolBar>& AToolBar, const std::function<void()>& ASave) {
  APanel = new QWidget(AParent);
  APanel->setObjectName(AName);
  if (AParent) DockBottom(AParent, APanel);
  auto* layout = new QVBoxLayout(APanel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  AToolBar = std::make_unique<TWinToolBar>(AOwner, APanel);
  AToolBar->AddBtn(btSave, QStringLiteral("Сохранить"), ASave);
  return layout;
}
