#pragma once

#include <QString>

class QMainWindow;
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

}  // namespace DeskSettings
