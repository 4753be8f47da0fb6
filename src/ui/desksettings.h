#pragma once

#include <QString>

class QMainWindow;
class QMdiArea;
class QWidget;
class QMdiSubWindow;

// Where the person left the windows on this desk: the main window's size,
// position and maximised state and each data window's place, kept in Qt's
// settings in the user's configuration folder (never in client.ini, which
// describes the database, not the desk).
namespace DeskSettings {

// The stored place of the main window; the first time, most of the work
// area of the screen, centred.
void RestoreMainWindow(QMainWindow* AForm);
void SaveMainWindow(const QMainWindow* AForm);

// The stored place of a child window under AKey; false when there is none.
bool RestoreChild(QMdiSubWindow* AForm, const QString& AKey);
void SaveChild(const QMdiSubWindow* AForm, const QString& AKey);

// Moves and, when needed, shrinks a child window so that it lies wholly
// inside the work area of its main window.
void FitChild(QMdiSubWindow* AForm);

// "Мозаикой": the child windows side by side in rows, each wholly inside
// the work area (minimised ones stay minimised).
void TileChildren(QMdiArea* AArea);

// Moves and, when needed, shrinks a top-level window so that its frame lies
// wholly inside the work area of the screen it is on (the nearest one).
void FitToScreen(QWidget* AForm);

}  // namespace DeskSettings
