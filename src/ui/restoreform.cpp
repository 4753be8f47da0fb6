/*
 * Takes a backup file and a name for the new database, checks both, and has RunJob carry out
 * RestoreDatabase; Finished then gets the failure, or null on success. Whether the open database
 * names a host is settled once in the constructor, and decides if files can be browsed for, how
 * the target is written and whether it is compared with the open file. After a success the person
 * may switch client.ini, and only that choice closes the form from here.
 */
#include "restoreform.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>

#include "dbbackup.h"
#include "dbinfo.h"
#include "dialogs.h"
#include "errors.h"
#include "guardslot.h"
#include "installpaths.h"
#include "tdb.h"

namespace {

// AEdit and AButton are set here for the caller; both widgets belong to the returned row and go
// with it.
QWidget* FileRow(QWidget* AParent, QLineEdit*& AEdit, QToolButton*& AButton) {
  auto* row = new QWidget(AParent);
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(0, 0, 0, 0);
  AEdit = new QLineEdit(row);
  AEdit->setMinimumWidth(380);
  AButton = new QToolButton(row);
  AButton->setText(QStringLiteral("…"));
  lay->addWidget(AEdit, 1);
  lay->addWidget(AButton);
  return row;
}

}  // namespace

TRestoreForm::TRestoreForm(QWidget* AOwner)
    : TJobForm(AOwner, QStringLiteral("Восстановление из копии"), QStringLiteral("Восстановить")) {
  QString path;
  SplitDatabaseName(DB->IBDB()->DatabaseName, FHost, path);
  FOnServer = !FHost.isEmpty();
  flOptions->addRow(FOnServer ? QStringLiteral("Файл копии (на сервере):") : QStringLiteral("Файл копии:"),
                    FileRow(this, leFile, btFile));
  flOptions->addRow(FOnServer ? QStringLiteral("Новая база данных (на сервере):") : QStringLiteral("Новая база данных:"),
                    FileRow(this, leTarget, btTarget));
  // A file dialog shows the disks of this desk, not the server's, so with a host the paths can
  // only be typed.
  btFile->setVisible(!FOnServer);
  btTarget->setVisible(!FOnServer);
  lbStage->setText(QStringLiteral("База данных восстанавливается в новый файл; открытая база данных не меняется."));
  connect(btFile, &QToolButton::clicked, this, GuardSlot([this] {
            const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("Файл резервной копии"),
                                                           QFileInfo(leFile->text()).path(),
                                                           QStringLiteral("Резервная копия Firebird (*.fbk);;Все файлы (*)"));
            if (f.isEmpty()) return;
            leFile->setText(f);
            // A target already typed is kept. Only the last suffix is dropped: "/b/deals.old.fbk"
            // suggests "/b/deals.old.fdb".
            if (leTarget->text().trimmed().isEmpty()) {
              const QFileInfo fi(f);
              leTarget->setText(fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".fdb"));
            }
          }));
  connect(btTarget, &QToolButton::clicked, this, GuardSlot([this] {
            const QString f = QFileDialog::getSaveFileName(this, QStringLiteral("Новая база данных"), leTarget->text(),
                                                           QStringLiteral("База данных Firebird (*.fdb)"));
            if (!f.isEmpty()) leTarget->setText(f);
          }));
}

void TRestoreForm::Start() {
  const QString file = leFile->text().trimmed();
  QString target = leTarget->text().trimmed();
  if (file.isEmpty()) RaiseErr(QStringLiteral("Укажите файл резервной копии."), leFile);
  if (target.isEmpty()) RaiseErr(QStringLiteral("Укажите файл новой базы данных."), leTarget);
  if (target.contains(QLatin1Char('\n')) || file.contains(QLatin1Char('\n')))
    RaiseErr(QStringLiteral("Имя файла не может содержать перевод строки."), leTarget);
  // A local name is made absolute, so the check below, the messages and client.ini all get the
  // full path. A server path is left as typed, since this desk's current folder means nothing
  // there.
  if (!FOnServer) target = QFileInfo(target).absoluteFilePath();
  QString liveHost, livePath;
  SplitDatabaseName(DB->IBDB()->DatabaseName, liveHost, livePath);
  // Compared as files and not as text, so "/d/x/../a.fdb" is still recognised as an open
  // "/d/a.fdb".
  if (!FOnServer && QFileInfo(target) == QFileInfo(livePath))
    RaiseErr(QStringLiteral("Это открытая база данных. Восстановление делается только в новый файл."), leTarget);
  // Cleared for each run, so a second try does not show the outcome of the first.
  Succeeded = Switched = false;
  TRestoreJob job;
  job.File = file;
  // With the host "srv", the path "/d/new.fdb" becomes "srv:/d/new.fdb". The log-in parameters are
  // those of the open connection.
  job.Target = TDbTarget{FOnServer ? FHost + QLatin1Char(':') + target : target, DB->IBDB()->Params};
  // A program description whose version cannot be read does not stop the restore; the job then
  // carries 0.
  try {
    job.ProgramVersion = DescriptionVersion(DescriptionDir());
  } catch (...) {
    job.ProgramVersion = 0;
  }
  // The job points at the form's own flag, so the form must outlive the work.
  job.Cancel = &FCancel;
  job.Stage = [this](const QString& s) { SetStage(s); };
  job.Lines = [this](const QString& s) {
    AddLine(s);
    // Progress is counted from the engine's own lines, one step for each table whose data it
    // begins to restore.
    if (s.contains(QLatin1String("restoring data for table"))) Step();
  };
  SetSteps(40);
  const QString name = job.Target.Name;
  // The work holds its own copy of the job, and the callback its own copy of the name, so neither
  // depends on the locals of Start.
  RunJob([job] { RestoreDatabase(job); }, [this, name](std::exception_ptr AFailure) { Finished(AFailure, name); });
}

void TRestoreForm::Finished(std::exception_ptr AFailure, const QString& ATarget) {
  if (AFailure) {
    pb->setValue(0);
    // Rethrown only to tell the kinds apart: a cancel ends quietly here, while any other failure
    // goes on to the caller once the label is set.
    try {
      std::rethrow_exception(AFailure);
    } catch (const EAbort&) {
      lbStage->setText(QStringLiteral("Восстановление отменено. Новая база данных не создана."));
      return;
    } catch (...) {
      lbStage->setText(QStringLiteral("База данных не восстановлена."));
      throw;
    }
  }
  Succeeded = true;
  // Filled to the end whatever number of tables was counted on the way.
  pb->setValue(pb->maximum());
  lbStage->setText(QStringLiteral("База данных восстановлена в \"%1\".").arg(ATarget));
  // Both names go in with one arg() call, so a "%2" inside the database's path is not taken for
  // the second placeholder.
  const QString ask = QStringLiteral("База данных восстановлена в \"%1\".\n\nПереключить это рабочее место на неё? "
                                     "Файл настроек \"%2\" будет указывать на новую базу данных, и программа "
                                     "попросит войти заново.")
                          .arg(ATarget, DB->IniFileName);
  const bool yes = AskSwitch ? AskSwitch(ask) : MsgDlg(ask, mtConfirmation, {mbYes, mbNo}, this) == mrYes;
  if (!yes) return;
  // When this raises, the form stays open with Succeeded set and Switched still false: the new
  // database exists, but the switch is not reported.
  SwitchClientIni(DB->IniFileName, ATarget);
  Switched = true;
  accept();
}
