#pragma once

class TWinTbl;

// Hides and locks the buttons of a table window that the role of the person
// logged in may not use on its object ("Добавить", "Удалить"; "Изменить",
// which opens the card, when the role may neither read nor change it),
// as the engine would refuse them anyway (DB->Rights, read at log-in).
void LockByRights(TWinTbl& ATbl);
