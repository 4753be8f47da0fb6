#pragma once

#include <QString>

class TWinTbl;
class TWinToolBar;

// Hides and locks the buttons of a table window that the role of the person
// logged in may not use on its object ("Добавить", "Удалить"; "Изменить",
// which opens the card, when the role may neither read nor change it),
// as the engine would refuse them anyway (DB->Rights, read at log-in).
void LockByRights(TWinTbl& ATbl);

// The same for the buttons of any tool bar acting on ATable: "Добавить"
// follows adding, "Изменить" changing (or reading, when AEditReads: the
// card it opens can be read), "Удалить" deleting.
void LockToolBarByRights(TWinToolBar& ABar, const QString& ATable, bool AEditReads);
