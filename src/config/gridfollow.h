#pragma once

#include <functional>
#include <memory>

#include "variant.h"

class QObject;
class QVBoxLayout;
class QWidget;
class TWinToolBar;
class TWinTbl;

// The question before an editor with changes not stored is left:
// "Сохранить изменения?" with Да / Нет, and Отмена when the person can stay
// (ACanStay). Да stores them through ASave. Answers false when the person
// chose to stay.
bool AskLeaveUnsaved(bool ACanStay, QWidget* AParent, const std::function<void()>& ASave);

// The panel of an editor under its grid: docked at the bottom of AParent,
// its toolbar with "Сохранить" (calling ASave) on top. Answers the panel's
// layout, to which the editor adds its own widgets.
QVBoxLayout* MakeEditorPanel(QObject* AOwner, QWidget* AParent, const QString& AName, QWidget*& APanel,
                             std::unique_ptr<TWinToolBar>& AToolBar, const std::function<void()>& ASave);

// Keeps an editor on the focused row of a grid. Before the editor leaves
// a row whose changes it has not stored it asks; staying puts the grid's
// focus back on the row shown. A line that changes passes through "no
// line" for a moment: only a grid that stays without one empties the
// editor, and one question is asked a move, never two.
class TGridFollow {
 public:
  TGridFollow(TWinTbl* AGrid, std::function<Variant()> AShown, std::function<bool()> ACanLeave,
              std::function<void(const Variant&)> AShow);

  // The grid's focus changed.
  void Changed() { Follow(false); }
  // Called when the grid reports again the row already shown.
  std::function<void()> OnSame;

 private:
  void Follow(bool ASettled);
  TWinTbl* FGrid;
  std::function<Variant()> FShown;
  std::function<bool()> FCanLeave;
  std::function<void(const Variant&)> FShow;
  // The row the person refused to go to, until the focus is back.
  bool FRefusing = false;
  Variant FRefused;
};
