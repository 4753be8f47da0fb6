/*
 * Runs the dialog that picks a database and records the choice in the settings file. OK leads to
 * one of three paths: a named database is checked, a demo file already present is taken as it is,
 * or the creator program is started and the dialog waits for its signals. Each path ends with
 * WriteIni and then accept, in that order, so an accepted dialog means the file was written.
 * FProcess is the shared state: non-null means a creation is running, and EndProcess clears it on
 * failure, on cancel and in the destructor.
 */
#include "firststart.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include "dialogs.h"
#include "errors.h"
#include "guardslot.h"
#include "installpaths.h"

namespace {

// "host:/path" and "host/port:path" name a database on a server; anything
// else is a file of the embedded engine.
bool IsServerName(const QString& AName) {
  // "host:/path" has its colon at 4 and is a server name; "/data/a:b.fdb" starts with a slash and
  // is a file; a colon in first place has no host before it and does not count.
  const qsizetype colon = AName.indexOf(QLatin1Char(':'));
  return colon > 0 && !AName.startsWith(QLatin1Char('/'));
}

}  // namespace

// The leading :: calls the global function, since the member being initialised has the same name.
// The member is public, so the program's path can be replaced before OK is pressed.
TFirstStartForm::TFirstStartForm(QWidget* AOwner, const QString& AIniFile, const QString& ADataDir)
    : QDialog(AOwner), InitDbProgram(::InitDbProgram()), FIniFile(AIniFile), FDataDir(ADataDir) {
  setWindowTitle(QStringLiteral("Первый запуск"));
  auto* lay = new QVBoxLayout(this);
  auto* intro = new QLabel(QStringLiteral("Файл настроек client.ini не найден. Выберите базу данных, с которой "
                                          "будет работать программа."),
                           this);
  intro->setWordWrap(true);
  lay->addWidget(intro);

  // This decides only the caption; btOkClick looks for the file again when OK is pressed.
  const bool demoExists = QFileInfo(DemoPath()).isFile();
  rbDemo = new QRadioButton(demoExists ? QStringLiteral("Использовать созданную ранее демонстрационную базу данных")
                                       : QStringLiteral("Создать демонстрационную базу данных"),
                            this);
  rbDemo->setChecked(true);
  lay->addWidget(rbDemo);
  auto* demoNote = new QLabel(QStringLiteral("%1\nВход: логин telmar, пароль telmar.")
                                  .arg(QDir::toNativeSeparators(DemoPath())),
                              this);
  demoNote->setWordWrap(true);
  demoNote->setContentsMargins(24, 0, 0, 0);
  lay->addWidget(demoNote);

  rbExisting = new QRadioButton(QStringLiteral("Указать существующую базу данных (файл или сервер:/путь)"), this);
  lay->addWidget(rbExisting);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(24, 0, 0, 0);
  leDbName = new QLineEdit(this);
  leDbName->setEnabled(false);
  btBrowse = new QPushButton(QStringLiteral("Обзор…"), this);
  btBrowse->setEnabled(false);
  row->addWidget(leDbName, 1);
  row->addWidget(btBrowse);
  lay->addLayout(row);

  auto* iniNote = new QLabel(
      QStringLiteral("Выбор будет записан в файл настроек\n%1").arg(QDir::toNativeSeparators(FIniFile)), this);
  iniNote->setWordWrap(true);
  lay->addSpacing(6);
  lay->addWidget(iniNote);

  lbStep = new QLabel(this);
  lbStep->setWordWrap(true);
  lbStep->hide();
  lay->addWidget(lbStep);
  pb = new QProgressBar(this);
  pb->setTextVisible(false);
  pb->hide();
  lay->addWidget(pb);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btOk = new QPushButton(QStringLiteral("ОК"), this);
  btOk->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Отмена"), this);
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  lay->addStretch(1);
  lay->addLayout(buttons);
  setMinimumWidth(560);

  // The signal comes both when the button is chosen and when it is left, so the same slot enables
  // and disables the path controls.
  connect(rbExisting, &QRadioButton::toggled, this, GuardSlot([this] {
            leDbName->setEnabled(rbExisting->isChecked());
            btBrowse->setEnabled(rbExisting->isChecked());
            if (rbExisting->isChecked()) leDbName->setFocus();
          }));
  connect(btBrowse, &QPushButton::clicked, this, GuardSlot([this] {
            const QString file = QFileDialog::getOpenFileName(
                this, QStringLiteral("База данных"), QDir::homePath(),
                QStringLiteral("Базы данных Firebird (*.fdb *.FDB);;Все файлы (*)"));
            if (!file.isEmpty()) leDbName->setText(file);
          }));
  connect(btOk, &QPushButton::clicked, this, GuardSlot([this] { btOkClick(); }));
  connect(btCancel, &QPushButton::clicked, this, [this] { reject(); });
}

TFirstStartForm::~TFirstStartForm() { EndProcess(); }

QString TFirstStartForm::DemoPath() const { return QDir(FDataDir).filePath(QStringLiteral("tervalon-demo.fdb")); }

void TFirstStartForm::btOkClick() {
  // A second call while the creator runs would start another process on the same file.
  if (Creating()) return;
  if (rbExisting->isChecked()) {
    UseExisting();
  } else if (QFileInfo(DemoPath()).isFile()) {
    WriteIni(DemoPath());
    accept();
  } else {
    StartDemo();
  }
}

// Checks the typed name and stores it. RaiseErr is relied on not to return: the lines after each
// check assume it has passed. A server name is stored as typed, without trying to connect.
void TFirstStartForm::UseExisting() {
  QString name = leDbName->text().trimmed();
  if (name.isEmpty())
    RaiseErr(QStringLiteral("Укажите базу данных: путь к файлу или сервер:/путь."), leDbName);
  // The name becomes one line of the settings file, so a line break in it would spill over into
  // further lines there.
  if (name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r')))
    RaiseErr(QStringLiteral("Имя базы данных не может содержать перевод строки."), leDbName);
  if (!IsServerName(name)) {
    // The shell's "~/" means nothing to QFileInfo, so it is expanded here: mid(2) drops both
    // characters and the rest is taken from the home folder.
    if (name.startsWith(QStringLiteral("~/"))) name = QDir::home().filePath(name.mid(2));
    const QFileInfo file(name);
    if (!file.isFile()) RaiseErrFmt(QStringLiteral("Файл базы данных \"%s\" не найден."), {name}, leDbName);
    // A relative path holds only for the current folder of this run, so the absolute one is
    // stored.
    name = file.absoluteFilePath();
  }
  WriteIni(name);
  accept();
}

// Returns as soon as the process is launched; the outcome arrives later in DemoFinished, or in
// DemoFailed when the program can't be started. The signals are connected before start() so that
// none is missed.
void TFirstStartForm::StartDemo() {
  if (InitDbProgram.isEmpty())
    RaiseErr(QStringLiteral("Не найдена программа создания базы данных tervalon-initdb. Демонстрационная база "
                            "данных не создана."));
  if (!QDir().mkpath(FDataDir))
    RaiseErrFmt(QStringLiteral("Не удалось создать папку \"%s\". Демонстрационная база данных не создана."),
                {FDataDir});
  // Text left from an earlier failed attempt would otherwise appear in the next error message.
  FStderr.clear();
  FProcess = new QProcess(this);
  connect(FProcess, &QProcess::readyReadStandardOutput, this, GuardSlot([this] { ReadSteps(); }));
  connect(FProcess, &QProcess::readyReadStandardError, this,
          [this] { FStderr += QString::fromUtf8(FProcess->readAllStandardError()); });
  connect(FProcess, &QProcess::finished, this,
          [this](int ACode, QProcess::ExitStatus AStatus) { Guard([&] { DemoFinished(ACode, AStatus); }); });
  connect(FProcess, &QProcess::errorOccurred, this, [this](QProcess::ProcessError AError) {
    // Only a failed start is handled here, because QProcess sends no finished() after it. A crash
    // does send finished() and is dealt with in DemoFinished.
    if (AError == QProcess::FailedToStart)
      Guard([this] {
        DemoFailed(QStringLiteral("Не удалось запустить программу \"%1\".").arg(InitDbProgram));
      });
  });
  // Must come before start(): a failure reported after it switches the controls back through
  // DemoFailed.
  SetBusy(true);
  lbStep->setText(QStringLiteral("Создаётся демонстрационная база данных …"));
  FProcess->start(InitDbProgram, {DemoPath(), QStringLiteral("--demo")});
}

void TFirstStartForm::ReadSteps() {
  // Each line of the creator is one step; the last one is shown.
  while (FProcess && FProcess->canReadLine()) {
    const QString line = QString::fromUtf8(FProcess->readLine()).trimmed();
    if (line.isEmpty()) continue;
    lbStep->setText(line);
    // The bar stops one short of its end, at 16 of 17, however many lines arrive; DemoFinished
    // sets the last step once the file is known to exist.
    pb->setValue(std::min(pb->value() + 1, pb->maximum() - 1));
  }
}

void TFirstStartForm::DemoFinished(int AExitCode, QProcess::ExitStatus AStatus) {
  if (!FProcess) return;
  // Output that came just before the exit may still be unread, so both channels are drained before
  // the result is judged.
  ReadSteps();
  FStderr += QString::fromUtf8(FProcess->readAllStandardError());
  // A zero exit code is not enough: the demo file must also be there.
  if (AStatus != QProcess::NormalExit || AExitCode != 0 || !QFileInfo(DemoPath()).isFile()) {
    DemoFailed(FStderr.trimmed().isEmpty() ? QStringLiteral("Программа создания базы данных завершилась с ошибкой.")
                                           : FStderr.trimmed());
    return;
  }
  // We are inside a signal of this very process, so it is deleted later, from the event loop, and
  // not on the spot.
  FProcess->deleteLater();
  FProcess = nullptr;
  pb->setValue(pb->maximum());
  WriteIni(DemoPath());
  accept();
}

// The raise comes last, since nothing after it would run: by then the process is gone and the
// controls are usable for another try.
void TFirstStartForm::DemoFailed(const QString& AText) {
  EndProcess();
  SetBusy(false);
  RaiseErrFmt(QStringLiteral("Демонстрационная база данных не создана.\n%s"), {AText});
}

void TFirstStartForm::EndProcess() {
  if (!FProcess) return;
  QProcess* p = FProcess;
  // Cleared and disconnected before the kill, because waitForFinished can deliver finished(),
  // which would otherwise report the cancelled run as a failure.
  FProcess = nullptr;
  p->disconnect(this);
  if (p->state() != QProcess::NotRunning) {
    // The creator leaves a half-made file under a working name only, and
    // its next run removes it.
    p->kill();
    // Waits at most five seconds, during which the dialog does not respond.
    p->waitForFinished(5000);
  }
  p->deleteLater();
}

// Locks the choices during creation and shows the progress controls. The path controls come back
// only if the existing database is the one chosen. Each call also resets the bar to zero.
void TFirstStartForm::SetBusy(bool ABusy) {
  rbDemo->setEnabled(!ABusy);
  rbExisting->setEnabled(!ABusy);
  leDbName->setEnabled(!ABusy && rbExisting->isChecked());
  btBrowse->setEnabled(!ABusy && rbExisting->isChecked());
  btOk->setEnabled(!ABusy);
  lbStep->setVisible(ABusy);
  pb->setVisible(ABusy);
  // The creator reports the demo in 17 lines.
  pb->setRange(0, 17);
  pb->setValue(0);
}

// Esc and the window's close button come here as well as Cancel, so the creator is stopped on each
// of these ways out.
void TFirstStartForm::reject() {
  EndProcess();
  QDialog::reject();
}

void TFirstStartForm::WriteIni(const QString& ADbName) {
  const QFileInfo ini(FIniFile);
  if (!QDir().mkpath(ini.path()))
    RaiseErrFmt(QStringLiteral("Не удалось создать папку \"%s\". Файл настроек не записан."), {ini.path()});
  // QSaveFile writes to a temporary file and puts it in place on commit(), so a failure leaves an
  // earlier settings file untouched. A failed write() also makes commit() return false, which is
  // why its result is not checked separately.
  QSaveFile f(FIniFile);
  if (!f.open(QIODevice::WriteOnly))
    RaiseErrFmt(QStringLiteral("Не удалось записать файл настроек \"%s\"."), {FIniFile});
  f.write(QStringLiteral("[DataBase]\nDataBaseName=%1\n").arg(ADbName).toUtf8());
  if (!f.commit()) RaiseErrFmt(QStringLiteral("Не удалось записать файл настроек \"%s\"."), {FIniFile});
}
