/*
 * Runs a backup of the open database from a dialog. The constructor notes the database's name and
 * parameters and counts its tables; Start checks the file name, stores the reminder days and hands
 * a job to RunJob, whose callbacks feed the stage label, the log and the progress bar. When the
 * job ends, its result is copied into Result, and Finished turns that or the failure into the text
 * the user sees.
 */
#include "backupform.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include "dbinfo.h"
#include "dialogs.h"
#include "errors.h"
#include "guardslot.h"
#include "ibsql.h"
#include "tdb.h"

namespace {

QString LastText(const QDateTime& ALast) {
  return ALast.isValid() ? ALast.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"))
                         : QStringLiteral("ещё не делалась");
}

int CountTables() {
  TIBSQL q(DB->IBDB(), DB->IBTRS());
  // The flag can be null for user tables, hence the coalesce; views are left out because they have
  // a RDB$VIEW_BLR.
  q.SetText(QStringLiteral("select count(*) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null"));
  q.ExecQuery();
  const int n = q.Field(0).AsInteger();
  q.Close();
  return n;
}

}  // namespace

TBackupForm::TBackupForm(QWidget* AOwner)
    : TJobForm(AOwner, QStringLiteral("Резервная копия"), QStringLiteral("Сделать копию")) {
  FDb = TDbTarget{DB->IBDB()->DatabaseName, DB->IBDB()->Params};
  const TDbInfo info = TDbInfo::Read(DB->IBDB(), DB->IBTRS());
  // Used only to size the progress bar in Start.
  FTables = CountTables();

  lbLast = new QLabel(LastText(info.LastBackup), this);
  flOptions->addRow(QStringLiteral("Последняя резервная копия:"), lbLast);
  auto* fileRow = new QWidget(this);
  auto* fileLay = new QHBoxLayout(fileRow);
  fileLay->setContentsMargins(0, 0, 0, 0);
  leFile = new QLineEdit(DefaultBackupName(FDb.Name, QDateTime::currentDateTime()), fileRow);
  leFile->setMinimumWidth(380);
  btBrowse = new QToolButton(fileRow);
  btBrowse->setText(QStringLiteral("…"));
  // The file dialog browses this computer, which is no help when the path is one on the server.
  btBrowse->setVisible(!FDb.OnServer());
  fileLay->addWidget(leFile, 1);
  fileLay->addWidget(btBrowse);
  flOptions->addRow(FDb.OnServer() ? QStringLiteral("Файл копии (на сервере):") : QStringLiteral("Файл копии:"), fileRow);
  cbVerify = new QCheckBox(QStringLiteral("Проверить копию: восстановить во временный файл и сравнить число строк"), this);
  cbVerify->setChecked(true);
  flOptions->addRow(QString(), cbVerify);
  seDays = new QSpinBox(this);
  seDays->setRange(1, 365);
  seDays->setValue(info.BackupDays);
  flOptions->addRow(QStringLiteral("Напоминать, если копии нет дольше, дней:"), seDays);
  lbStage->setText(FDb.OnServer() ? QStringLiteral("Копию пишет сервер базы данных, путь к файлу — на сервере.")
                                   : QString());

  connect(btBrowse, &QToolButton::clicked, this, GuardSlot([this] {
            const QString f = QFileDialog::getSaveFileName(this, QStringLiteral("Файл резервной копии"), leFile->text(),
                                                           QStringLiteral("Резервная копия Firebird (*.fbk)"));
            // A cancelled dialog returns an empty name, and the one already typed stays.
            if (!f.isEmpty()) leFile->setText(f);
          }));
  // The days are stored as soon as the editing ends, so they can be changed without making a
  // backup.
  connect(seDays, &QSpinBox::editingFinished, this, GuardSlot([this] { SaveDays(); }));
}

void TBackupForm::SaveDays() {
  // A short transaction of its own: a failed write is rolled back before the error goes on, so
  // none stays open.
  DB->StartTransaction();
  try {
    WriteDbInfo(DB->IBDB(), DB->IBTRC(), QLatin1String(DbInfoKey::BackupDays), QString::number(seDays->value()));
    DB->CommitTransaction();
  } catch (...) {
    DB->RollbackTransaction();
    throw;
  }
}

void TBackupForm::Start() {
  const QString file = leFile->text().trimmed();
  // Both checks come before SaveDays, so a refused file name leaves the database unchanged.
  if (file.isEmpty()) RaiseErr(QStringLiteral("Укажите файл резервной копии."), leFile);
  if (file.contains(QLatin1Char('\n'))) RaiseErr(QStringLiteral("Имя файла не может содержать перевод строки."), leFile);
  // Committed before the job starts, so the copy itself already contains the days shown in the
  // dialog.
  SaveDays();
  // Clears the outcome of an earlier run, which would otherwise pass for this one's if the job
  // fails.
  Succeeded = false;
  Result = TBackupResult();
  // One step a table for the backup, one more for the restore when verifying, and a last one that
  // Finished fills by setting the maximum: 40 tables give 81 with the check and 41 without.
  SetSteps(cbVerify->isChecked() ? 2 * FTables + 1 : FTables + 1);
  TBackupJob job;
  job.Db = FDb;
  job.File = file;
  job.Verify = cbVerify->isChecked();
  // The job points into this form, and its callbacks capture it, so the form has to outlive the
  // job.
  job.Cancel = &FCancel;
  job.Stage = [this](const QString& s) { SetStage(s); };
  job.Lines = [this](const QString& s) {
    AddLine(s);
    // The progress rests on the wording of the engine's lines, one for each table started; other
    // lines only go to the log.
    if (s.contains(QLatin1String("writing data for table")) || s.contains(QLatin1String("restoring data for table")))
      Step();
  };
  // Shared by both closures, so it exists until the last of them is gone: the job writes it, the
  // completion reads it.
  auto result = std::make_shared<TBackupResult>();
  RunJob([job, result] { *result = BackupDatabase(job); },
         [this, result](std::exception_ptr AFailure) {
           // Has to come before Finished, which builds its text from Result.
           Result = *result;
           Finished(AFailure);
         });
}

void TBackupForm::Finished(std::exception_ptr AFailure) {
  if (AFailure) {
    pb->setValue(0);
    try {
      // Rethrown to tell the cases apart by type: a cancellation ends here with a message, any
      // other failure sets the label and goes on to the caller.
      std::rethrow_exception(AFailure);
    } catch (const EAbort&) {
      lbStage->setText(QStringLiteral("Копирование отменено. Файл копии не сохранён."));
      return;
    } catch (...) {
      lbStage->setText(QStringLiteral("Резервная копия не сделана."));
      throw;
    }
  }
  Succeeded = true;
  pb->setValue(pb->maximum());
  QString text = QStringLiteral("Резервная копия сохранена в \"%1\".").arg(Result.File);
  if (Result.VerifyRun) text += QLatin1Char('\n') + Result.Report.join(QLatin1Char('\n'));
  else text += QStringLiteral("\nКопия не проверялась.");
  lbStage->setText(text);
  for (const QString& line : Result.Report) mmLog->appendPlainText(line);
  // The shown date is read again unless the copy failed its check; then the label stays as it was.
  if (!Result.VerifyRun || Result.Verified) {
    const TDbInfo info = TDbInfo::Read(DB->IBDB(), DB->IBTRS());
    lbLast->setText(LastText(info.LastBackup));
  }
  // The result stays in the dialog, in bold when the copy failed its check.
  QFont f = lbStage->font();
  // Set on every successful run, so a good copy also takes away the bold left by an earlier failed
  // check.
  f.setBold(Result.VerifyRun && !Result.Verified);
  lbStage->setFont(f);
}
