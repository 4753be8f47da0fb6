/*
 * Adds the backup and restore items to a menu, each opening its modal dialog when triggered. The
 * restore handler keeps its own copy of AReLogin, since it runs long after AddBackupActions has
 * returned.
 */
#include "backupmenu.h"

#include <QMenu>

#include "backupform.h"
#include "dialogs.h"
#include "guardslot.h"
#include "restoreform.h"

void AddBackupActions(QMenu* ASetup, QWidget* AOwner, const std::function<void()>& AReLogin) {
  QAction* backup = ASetup->addAction(QStringLiteral("Резервная копия…"));
  QAction* restore = ASetup->addAction(QStringLiteral("Восстановить из копии…"));
  // With AOwner as the context object the connection ends when that window is destroyed, so the
  // captured pointer is not used after it.
  QObject::connect(backup, &QAction::triggered, AOwner, GuardSlot([AOwner] {
                     TBackupForm form(AOwner);
                     form.show();
                     PlaceFormOver(AOwner, &form);
                     form.exec();
                   }));
  QObject::connect(restore, &QAction::triggered, AOwner, GuardSlot([AOwner, AReLogin] {
                     bool switched = false;
                     {
                       TRestoreForm form(AOwner);
                       form.show();
                       PlaceFormOver(AOwner, &form);
                       form.exec();
                       // Copied out because the form is destroyed at the end of this block, before
                       // AReLogin runs.
                       switched = form.Switched;
                     }
                     if (switched && AReLogin) AReLogin();
                   }));
}
