/*
 * Brings an older database up to the program's description at log-in and reminds the user of
 * overdue backups. GateDatabaseVersion compares the versions, asks, closes the connection and
 * hands over to the dialog, whose Run starts the tool as a child process and spins a local event
 * loop until it ends. Output arrives by signals in the meantime: standard output goes line by line
 * to the log, standard error is collected for the failure message. FDone marks the end of the run
 * and is what lets the dialog be dismissed. The connection is opened again after the dialog has
 * been closed.
 */
#include "upgradeform.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "dbbackup.h"
#include "dbinfo.h"
#include "dialogs.h"
#include "errors.h"
#include "ibsql.h"
#include "installpaths.h"
#include "tdb.h"

TUpgradeForm::TUpgradeForm(QWidget* AOwner, const QString& ADbName, const QStringList& AParams)
    : QDialog(AOwner), FDbName(ADbName), FParams(AParams) {
  setWindowTitle(QStringLiteral("Обновление базы данных"));
  auto* lay = new QVBoxLayout(this);
  lbStage = new QLabel(QStringLiteral("Обновляется база данных \"%1\" …").arg(ADbName), this);
  lbStage->setWordWrap(true);
  lay->addWidget(lbStage);
  pb = new QProgressBar(this);
  pb->setTextVisible(false);
  // An empty range makes the bar a busy indicator; Run gives it a real range at the end.
  pb->setRange(0, 0);
  lay->addWidget(pb);
  mmLog = new QPlainTextEdit(this);
  mmLog->setReadOnly(true);
  lay->addWidget(mmLog, 1);
  btClose = new QPushButton(QStringLiteral("Закрыть"), this);
  // Enabled by Run together with FDone: the button calls accept, which the guard in reject does
  // not cover.
  btClose->setEnabled(false);
  lay->addWidget(btClose, 0, Qt::AlignRight);
  connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
  resize(640, 420);
}

TUpgradeForm::~TUpgradeForm() {
  // Waits without a time limit, because destroying a QProcess that still runs kills it, here in
  // the middle of an upgrade.
  if (FProcess && FProcess->state() != QProcess::NotRunning) FProcess->waitForFinished(-1);
}

void TUpgradeForm::reject() {
  // An upgrade is never left half-way from here: the dialog waits for it.
  if (FDone) QDialog::reject();
}

void TUpgradeForm::ReadLines() {
  // Takes whole lines; a line that has arrived in part stays in the process's buffer until the
  // rest comes.
  while (FProcess->canReadLine()) {
    const QString line = QString::fromUtf8(FProcess->readLine()).trimmed();
    if (line.isEmpty()) continue;
    mmLog->appendPlainText(line);
    // Lines about single added or changed items go to the log alone; other lines also become the
    // stage shown above the bar.
    if (!line.startsWith(QLatin1String("Добавлено: ")) && !line.startsWith(QLatin1String("Изменено "))) lbStage->setText(line);
  }
}

void TUpgradeForm::Run() {
  const QString tool = InitDbProgram();
  if (tool.isEmpty())
    RaiseErr(QStringLiteral("Не найдена программа tervalon-initdb, которая обновляет базу данных."));
  QString user = QStringLiteral("SYSDBA"), password;
  // The numbers are the prefix lengths: mid(10) of "user_name=ANNA" is "ANNA". A later entry
  // overrides an earlier one; without entries the defaults above stay.
  for (const QString& p : FParams) {
    if (p.startsWith(QLatin1String("user_name="))) user = p.mid(10);
    if (p.startsWith(QLatin1String("password="))) password = p.mid(9);
  }
  show();
  FProcess = new QProcess(this);
  connect(FProcess, &QProcess::readyReadStandardOutput, this, [this] { ReadLines(); });
  connect(FProcess, &QProcess::readyReadStandardError, this,
          [this] { FStderr += QString::fromUtf8(FProcess->readAllStandardError()); });
  QEventLoop loop;
  connect(FProcess, &QProcess::finished, &loop, &QEventLoop::quit);
  connect(FProcess, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError AError) {
    // A process that never started sends no finished signal, so this has to end the loop. Other
    // errors are left alone: after a crash finished still comes.
    if (AError == QProcess::FailedToStart) loop.quit();
  });
  // The server's password goes through standard input, never the command line.
  FProcess->start(tool, {QStringLiteral("--upgrade"), FDbName, QStringLiteral("--user"), user,
                         QStringLiteral("--server-password"), QStringLiteral("-")});
  FProcess->write(password.toUtf8() + '\n');
  // Ends the tool's input once the password line has been written.
  FProcess->closeWriteChannel();
  // A failed start may be reported inside start() itself, when quit() has no running loop to stop;
  // entering the loop then would wait for ever.
  if (FProcess->state() != QProcess::NotRunning || FProcess->error() != QProcess::FailedToStart) loop.exec();
  // Picks up output that was still buffered when the process ended.
  ReadLines();
  FStderr += QString::fromUtf8(FProcess->readAllStandardError());
  // Set before the failure is raised below, so the dialog can be closed in either case.
  FDone = true;
  pb->setRange(0, 1);
  btClose->setEnabled(true);
  // The exit code counts only after a normal exit: a crash is a failure whatever the code.
  FSucceeded = FProcess->exitStatus() == QProcess::NormalExit && FProcess->exitCode() == 0;
  if (!FSucceeded) {
    pb->setValue(0);
    lbStage->setText(QStringLiteral("База данных не обновлена."));
    RaiseErrFmt(QStringLiteral("База данных \"%s\" не обновлена.\n%s"),
                {FDbName, FStderr.trimmed().isEmpty() ? QStringLiteral("Программа обновления завершилась с ошибкой.")
                                                      : FStderr.trimmed()});
  }
  pb->setValue(1);
  lbStage->setText(QStringLiteral("База данных обновлена. Что добавлено и что оставлено как есть — ниже."));
}

// False lets the log-in go on with nothing declined: versions equal, no description found, or the
// upgrade done. Declining gives true for an older database but raises for an interrupted upgrade,
// which may not be left as it is.
bool GateDatabaseVersion(QWidget* AParent) {
  int program = 0;
  try {
    program = DescriptionVersion(DescriptionDir());
  } catch (...) {
    return false;  // no description beside the program: nothing to compare with
  }
  const TDbInfo info = TDbInfo::Read(DB->IBDB(), DB->IBTRS());
  const QString name = DB->IBDB()->DatabaseName;
  CheckNotNewer(info.Version, program, name);
  // Equal versions are not enough: with both at 12, a set Upgrading still leads to the offer.
  if (info.Version == program && !info.Upgrading) return false;

  // Until people and rights exist, whoever logs in is offered the upgrade.
  const QString text =
      info.Upgrading
          ? QStringLiteral("Обновление базы данных \"%1\" было прервано. Его нужно завершить, прежде чем работать с "
                           "базой данных.")
                .arg(name)
          : QStringLiteral("База данных \"%1\" создана предыдущей версией программы (версия описания %2, эта программа "
                           "знает версию %3). Обновление добавит в неё новые системные объекты, поля и карточки; данные "
                           "не изменятся. Перед обновлением будет сделана резервная копия рядом с базой данных.")
                .arg(name)
                .arg(info.Version)
                .arg(program);
  QMessageBox box(QMessageBox::Question, AppTitle(), text, QMessageBox::NoButton, AParent);
  QPushButton* upgrade = box.addButton(QStringLiteral("Обновить базу данных"), QMessageBox::AcceptRole);
  box.addButton(info.Upgrading ? QStringLiteral("Отмена") : QStringLiteral("Не обновлять"), QMessageBox::RejectRole);
  box.setDefaultButton(upgrade);
  box.exec();
  // Closing the box with Esc counts as declining, since anything but the upgrade button does.
  if (box.clickedButton() != upgrade) {
    if (info.Upgrading)
      RaiseErrFmt(QStringLiteral("Обновление базы данных \"%s\" не завершено. Войти можно после того, как оно будет "
                                 "завершено."),
                  {name});
    return true;
  }
  // Copied while still connected; the dialog takes the user and password from it.
  const QStringList params = DB->IBDB()->Params;
  // The tool opens the file itself: the embedded engine lets one process
  // at a time have it.
  DB->Disconnect();
  TUpgradeForm form(AParent, name, params);
  // A failure leaves here as an exception, so exec and Connect follow only when Run returns. exec
  // then keeps the log on screen until the user closes it.
  form.Run();
  form.exec();
  DB->Connect();
  return false;
}

void RemindOfBackup(QWidget* AParent) {
  const TDbInfo info = TDbInfo::Read(DB->IBDB(), DB->IBTRS());
  QDateTime since = info.LastBackup;
  if (!since.isValid()) {
    TIBSQL q(DB->IBDB(), DB->IBTRS());
    q.SetText(QStringLiteral("select cast(MON$CREATION_DATE as varchar(40)) from MON$DATABASE"));
    q.ExecQuery();
    // The first 19 characters are the date (10), a space and the time to the second (8); a
    // fraction or time zone after them would not fit the format.
    since = QDateTime::fromString(q.Field(0).AsString().left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    q.Close();
  }
  // With BackupDays at 7, the seventh day is still silent and the eighth warns. daysTo counts
  // midnights passed, not full 24 hours. A creation time that cannot be read gives no reminder.
  if (!since.isValid() || since.daysTo(QDateTime::currentDateTime()) <= info.BackupDays) return;
  const QString text =
      info.LastBackup.isValid()
          ? QStringLiteral("Последняя резервная копия базы данных сделана %1 — больше %2 дн. назад. Сделайте новую: "
                           "\"Настройки\" → \"Резервная копия…\".")
                .arg(info.LastBackup.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")))
                .arg(info.BackupDays)
          : QStringLiteral("Резервная копия этой базы данных ещё не делалась. Сделайте её: \"Настройки\" → "
                           "\"Резервная копия…\".");
  MsgDlg(text, mtWarning, {mbOK}, AParent);
}
