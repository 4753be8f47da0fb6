#pragma once

// "Резервная копия…" and "Восстановить из копии…" in the "Настройки" menu.
// Until people and rights exist, every person who logs in has them.

#include <functional>

class QMenu;
class QWidget;

// Adds the two items; AReLogin runs after a restore switched client.ini to
// the restored database.
void AddBackupActions(QMenu* ASetup, QWidget* AOwner, const std::function<void()>& AReLogin);
