/*
 * Runs a long job on its own thread while the dialog goes on handling events. A derived form calls
 * RunJob from Start; the work reports through queued calls, so the widgets are touched on the
 * dialog's thread only. Running means that FThread is joinable, which lasts until the queued
 * ending of the job has joined it. Cancelling only raises FCancel: the work has to notice it and
 * return.
 */
#include "jobform.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "guardslot.h"

TJobForm::TJobForm(QWidget* AOwner, const QString& ATitle, const QString& AStartCaption) : QDialog(AOwner) {
  setWindowTitle(ATitle);
  auto* lay = new QVBoxLayout(this);
  FOptions = new QWidget(this);
  flOptions = new QFormLayout(FOptions);
  flOptions->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(FOptions);
  lbStage = new QLabel(this);
  lbStage->setWordWrap(true);
  lay->addWidget(lbStage);
  pb = new QProgressBar(this);
  pb->setTextVisible(false);
  // An empty bar: a range of 0 to 0 would show Qt's moving busy indicator instead.
  pb->setRange(0, 1);
  pb->setValue(0);
  lay->addWidget(pb);
  mmLog = new QPlainTextEdit(this);
  mmLog->setReadOnly(true);
  // Beyond 5000 lines the oldest ones are dropped, which bounds the memory of a talkative job.
  mmLog->setMaximumBlockCount(5000);
  mmLog->setMinimumHeight(180);
  lay->addWidget(mmLog, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btStart = new QPushButton(AStartCaption, this);
  btStart->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Закрыть"), this);
  buttons->addWidget(btStart);
  buttons->addWidget(btCancel);
  lay->addLayout(buttons);
  resize(640, 460);
  connect(btStart, &QPushButton::clicked, this, GuardSlot([this] {
            if (!Running()) Start();
          }));
  connect(btCancel, &QPushButton::clicked, this, [this] { reject(); });
}

TJobForm::~TJobForm() {
  // Destroying a joinable std::thread ends the process, so the job is asked to stop and then
  // waited for.
  FCancel = true;
  WaitJob();
}

void TJobForm::WaitJob() {
  // After the join Running() is false and a further call does nothing.
  if (FThread.joinable()) FThread.join();
}

void TJobForm::RunJob(std::function<void()> AWork, std::function<void(std::exception_ptr)> ADone) {
  // Lowered before the thread starts, or a cancel of the previous job would stop this one too.
  FCancel = false;
  mmLog->clear();
  SetFieldsEnabled(false);
  btStart->setEnabled(false);
  btCancel->setText(QStringLiteral("Отмена"));
  pb->setValue(0);
  QPointer<TJobForm> self(this);
  // FThread must not be joinable here, since assigning over such a thread ends the process.
  FThread = std::thread([this, self, work = std::move(AWork), done = std::move(ADone)] {
    std::exception_ptr failure;
    try {
      work();
    } catch (...) {
      // An exception that left the thread's function would end the process, so it is carried over
      // to ADone.
      failure = std::current_exception();
    }
    QMetaObject::invokeMethod(
        this,
        [this, failure, done] {
          // The work is over by now, so the join is short. It comes first so that ADone finds
          // Running() false and can close the dialog or start another job.
          WaitJob();
          SetFieldsEnabled(true);
          btStart->setEnabled(true);
          btCancel->setText(QStringLiteral("Закрыть"));
          Guard([&] { done(failure); });
        },
        Qt::QueuedConnection);
  });
}

void TJobForm::AddLine(const QString& ALine) {
  QMetaObject::invokeMethod(this, [this, ALine] { mmLog->appendPlainText(ALine); }, Qt::QueuedConnection);
}

void TJobForm::SetStage(const QString& AStage) {
  QMetaObject::invokeMethod(this, [this, AStage] { lbStage->setText(AStage); }, Qt::QueuedConnection);
}

void TJobForm::Step() {
  // Stops one short of the end: after SetSteps(10) the value goes no higher than 9, and after
  // SetSteps(0) it stays at 0.
  QMetaObject::invokeMethod(
      this, [this] { pb->setValue(std::min(pb->value() + 1, pb->maximum() - 1)); }, Qt::QueuedConnection);
}

void TJobForm::SetSteps(int AMax) {
  QMetaObject::invokeMethod(
      this,
      [this, AMax] {
        pb->setRange(0, std::max(AMax, 1));
        pb->setValue(0);
      },
      Qt::QueuedConnection);
}

void TJobForm::SetFieldsEnabled(bool AEnabled) { FOptions->setEnabled(AEnabled); }

void TJobForm::reject() {
  if (Running()) {
    // The engine ends the job; the dialog stays until it has.
    FCancel = true;
    lbStage->setText(QStringLiteral("Отмена …"));
    return;
  }
  QDialog::reject();
}

void TJobForm::closeEvent(QCloseEvent* AEvent) {
  if (Running()) {
    // The window's close button thus asks for a cancel just as "Отмена" does, and the window stays
    // open.
    reject();
    AEvent->ignore();
    return;
  }
  QDialog::closeEvent(AEvent);
}
