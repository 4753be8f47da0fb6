#include "statementwait.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "guardslot.h"
#include "ibdatabase.h"

namespace {

// How long the interface waits for the work before it runs its event loop.
// Most statements end within it: nothing else (a paint, a timer of another
// window) then comes between the click and its rows, and no event loop is
// entered at all. Longer, and the program would stop answering for as long
// (the window must answer within a tenth of a second whatever the work).
constexpr std::chrono::milliseconds QuietWait{40};

// The thread that runs the work of every wait, one piece at a time, kept
// for the program's life: starting a thread (and the engine's state for
// it) for every statement costs more than a quick statement itself. It is
// never destroyed, so the end of the program does not wait for it.
class TWorker {
 public:
  static TWorker& Get() {
    static TWorker* worker = new TWorker;
    return *worker;
  }
  void Start(std::function<void()> AJob) {
    {
      std::lock_guard g(FLock);
      FJob = std::move(AJob);
    }
    FChanged.notify_all();
  }
  // Returns when the job started has returned.
  void Wait() {
    std::unique_lock g(FLock);
    FChanged.wait(g, [this] { return !FJob; });
  }

 private:
  TWorker() { std::thread([this] { Loop(); }).detach(); }
  void Loop() {
    std::unique_lock g(FLock);
    for (;;) {
      FChanged.wait(g, [this] { return bool(FJob); });
      g.unlock();
      FJob();
      g.lock();
      FJob = nullptr;
      FChanged.notify_all();
    }
  }
  std::mutex FLock;
  std::condition_variable FChanged;
  std::function<void()> FJob;
};

struct TWaitState {
  TIBDatabase* Database = nullptr;
  std::atomic<bool> Working{true};
  // The worker has waited for the releases handed over before and runs
  // the work itself: a cancel before that would stop a release instead.
  std::atomic<bool> InWork{false};
  std::mutex EndLock;
  std::condition_variable Ended;
  bool CancelRequested = false;
  QTimer* Retry = nullptr;

  void Cancel() {
    CancelRequested = true;
    TryCancel();
  }
  // Until the worker is inside the engine there is nothing to cancel: the
  // request is repeated until the engine takes it or the work ends.
  void TryCancel() {
    if (!CancelRequested || !Working) return;
    if (!InWork) {
      Retry->start();
      return;
    }
    bool taken = false;
    try {
      taken = Database->CancelOperation();
    } catch (...) {
      // The work ends with the failure of the connection itself.
      return;
    }
    if (!taken) Retry->start();
  }
};

TWaitState* Current = nullptr;

// Lets only the cancel button take the mouse; Esc cancels; every other key,
// click and shortcut is swallowed while the statement runs.
class TWaitFilter : public QObject {
 public:
  QPointer<QWidget> Button;

  bool eventFilter(QObject* AObject, QEvent* AEvent) override {
    switch (AEvent->type()) {
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(AEvent)->key() == Qt::Key_Escape && Current) Current->Cancel();
        return true;
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::Drop:
      case QEvent::DragEnter:
      case QEvent::DragMove:
        return true;
      case QEvent::Close:
        return AObject->isWidgetType() && static_cast<QWidget*>(AObject)->isWindow();
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        return !(Button && AObject == Button.data());
      default:
        return false;
    }
  }
};

// The label and the button, where the window has room for them.
QWidget* MakeCancelBar(QWidget* AWidget, const std::function<void()>& ACancel, QPushButton** AButton) {
  QWidget* window = AWidget ? AWidget->window() : nullptr;
  auto* main = qobject_cast<QMainWindow*>(window);
  if (!main)
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<QMainWindow*>(w); m && m->isVisible() && !window) main = m;
  QWidget* bar = new QWidget(main ? static_cast<QWidget*>(main->statusBar()) : window);
  bar->setObjectName(QStringLiteral("TStatementWaitBar"));
  auto* l = new QHBoxLayout(bar);
  l->setContentsMargins(4, 0, 4, 0);
  l->addWidget(new QLabel(QStringLiteral("Выполняется запрос…"), bar));
  auto* button = new QPushButton(QStringLiteral("Отменить"), bar);
  button->setCursor(Qt::ArrowCursor);
  button->setFocusPolicy(Qt::NoFocus);
  QObject::connect(button, &QPushButton::clicked, bar, ACancel);
  l->addWidget(button);
  *AButton = button;
  if (main) {
    main->statusBar()->addPermanentWidget(bar);
  } else if (window) {
    bar->setAutoFillBackground(true);
    bar->adjustSize();
    bar->move(window->width() - bar->width() - 8, window->height() - bar->height() - 8);
    bar->raise();
  }
  bar->show();
  return bar;
}

}  // namespace

bool TStatementWait::Running() { return Current != nullptr; }

bool TStatementWait::Run(QWidget* AWidget, TIBDatabase* ADatabase, const std::function<void()>& AWork) {
  if (Current) throw ExceptionPos(QStringLiteral("Дождитесь окончания запроса, который уже выполняется."));
  TWaitState state;
  state.Database = ADatabase;
  QEventLoop loop;
  QTimer retry;
  retry.setSingleShot(true);
  retry.setInterval(50);
  QObject::connect(&retry, &QTimer::timeout, &loop, [&] { state.TryCancel(); });
  state.Retry = &retry;

  TWaitFilter filter;
  QPointer<QWidget> bar;
  QTimer show;
  show.setSingleShot(true);
  auto showBar = [&] {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QPushButton* button = nullptr;
    bar = MakeCancelBar(AWidget, [&] { state.Cancel(); }, &button);
    filter.Button = button;
    if (OnShown) Guard([] { OnShown(); });
  };
  QObject::connect(&show, &QTimer::timeout, &loop, showBar);

  Current = &state;
  qApp->installEventFilter(&filter);
  std::exception_ptr failure;
  TWorker::Get().Start([&] {
    try {
      // Closing the cursor of a large sort handed over before may take the
      // engine a while: the worker waits for it, not the interface.
      ADatabase->WaitReleases();
      state.InWork = true;
      AWork();
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard g(state.EndLock);
      state.Working = false;
    }
    state.Ended.notify_all();
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  bool ended = false;
  if (ShowDelay > 0) {
    std::unique_lock g(state.EndLock);
    ended = state.Ended.wait_for(g, std::min(QuietWait, std::chrono::milliseconds(ShowDelay)),
                                 [&] { return !state.Working; });
  }
  if (!ended) {
    if (ShowDelay <= 0)
      showBar();
    else
      show.start(std::max(0, ShowDelay - int(QuietWait.count())));
    loop.exec();
  }
  TWorker::Get().Wait();

  show.stop();
  retry.stop();
  qApp->removeEventFilter(&filter);
  if (bar) {
    QGuiApplication::restoreOverrideCursor();
    delete bar.data();
  }
  Current = nullptr;
  if (state.CancelRequested) {
    // A request the engine took after the statement had ended is dropped.
    try {
      ADatabase->ClearCancel();
    } catch (...) {
    }
    return false;
  }
  if (failure) std::rethrow_exception(failure);
  return true;
}
