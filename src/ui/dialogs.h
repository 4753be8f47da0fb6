#pragma once

#include <QString>
#include <initializer_list>

class QWidget;
class QObject;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel };
enum TModalResult { mrNone, mrOk, mrCancel, mrYes, mrNo };

// The program's name: the main window's title and that of its own boxes.
QString AppTitle();

// A modal message dialog with Russian captions ("&Да", "&Нет"; titles
// "Ошибка" and "Подтверждение"), placed over AControl; returns the button
// pressed (closing it otherwise answers No, Cancel or OK, never Yes).
// ADetails, when given, is behind the box's "Show Details" button.
TModalResult MsgDlg(const QString& Msg, TMsgDlgType AType, std::initializer_list<TMsgDlgBtn> AButtons,
                    QWidget* AControl = nullptr, const QString& ADetails = QString());

// Centres AForm over AControl and keeps it inside the screen's work area;
// with no control, centres it over its parent window or the main window.
void PlaceFormOver(QWidget* AControl, QWidget* AForm);

// Installs the hooks by which the non-visual library shows errors and
// debug messages.
void InstallUiHooks();
