/*
 * Runs queued statements one after another on a detached thread and posts each answer to the
 * thread of its context object. Start copies everything the worker needs into a shared TState, so
 * the worker never reads the program's own connection. Cancelling sets the state's flag and, if
 * that task is running, also interrupts the engine; the flag is checked before the run, after
 * connecting, after the run and at delivery. One mutex and one condition variable link the worker
 * with its callers.
 */
#include "tbackquery.h"

#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "ibdatabase.h"
#include "ibsql.h"
#include "tdb.h"

struct TBackTask::TState {
  QString Text;
  TParamValues Params;
  QString DatabaseName;
  QStringList ConnectParams;
  QPointer<QObject> Context;
  std::function<void(TBackResult&)> Done;
  // Atomic because Cancel sets it and the worker reads it without holding FLock.
  std::atomic<bool> Cancelled{false};
};

namespace {

// The thread and its connection, kept for the program's life and never
// destroyed, so that the end of the program does not wait for them.
class TBackWorker {
 public:
  static TBackWorker& Get() {
    static TBackWorker* worker = new TBackWorker;
    return *worker;
  }

  void Add(std::shared_ptr<TBackTask::TState> ATask) {
    {
      std::lock_guard g(FLock);
      FQueue.push_back(std::move(ATask));
    }
    FChanged.notify_all();
  }

  void Cancel(const std::shared_ptr<TBackTask::TState>& ATask) {
    // Set before the lock is taken, so even a task that is still queued or just connecting will
    // find it.
    ATask->Cancelled = true;
    std::lock_guard g(FLock);
    if (FRunning == ATask) CancelRunning();
  }

  void Stop() {
    std::unique_lock g(FLock);
    for (auto& t : FQueue) t->Cancelled = true;
    FQueue.clear();
    if (FRunning) {
      FRunning->Cancelled = true;
      CancelRunning();
    }
    FStop = true;
    FChanged.notify_all();
    // Only the worker closes the connection, so Stop waits for it to drop its task and do so.
    // FStop is lowered afterwards, and a later Start can connect again.
    FChanged.wait(g, [this] { return !FRunning && !FConnected; });
    FStop = false;
  }

  bool Connected() {
    std::lock_guard g(FLock);
    return FConnected;
  }

 private:
  TBackWorker() { std::thread([this] { Loop(); }).detach(); }

  // Under FLock. A request that comes before the engine runs the statement
  // is seen by the worker through the task's flag.
  void CancelRunning() {
    if (!FDb || !FDb->Connected()) return;
    try {
      FDb->CancelOperation();
    } catch (...) {
    }
  }

  void Loop() {
    std::unique_lock g(FLock);
    for (;;) {
      const bool woken = FChanged.wait_for(g, std::chrono::milliseconds(TBackQuery::IdleCloseMs),
                                           [this] { return !FQueue.empty() || (FStop && FConnected); });
      // A wait that ran out means an idle connection; both that and a stop close it here.
      if (!woken || FStop) {
        CloseLocked(g);
        continue;
      }
      std::shared_ptr<TBackTask::TState> task = std::move(FQueue.front());
      FQueue.pop_front();
      if (task->Cancelled) continue;
      FRunning = task;
      g.unlock();
      TBackResult result;
      try {
        Run(*task, result);
      } catch (...) {
        result.Failure = std::current_exception();
      }
      g.lock();
      // Reset under FLock before the clearing below, so no further cancel for this task can reach
      // the connection and hit the next one.
      FRunning.reset();
      FChanged.notify_all();
      if (task->Cancelled) {
        if (FDb && FDb->Connected()) {
          try {
            FDb->ClearCancel();
          } catch (...) {
          }
        }
        continue;
      }
      if (result.Failure) {
        // A lost connection is opened anew by the next task.
        try {
          std::rethrow_exception(result.Failure);
        } catch (const EIBError& e) {
          if (e.IsConnectionLost()) CloseLocked(g);
        } catch (...) {
        }
      }
      QObject* context = task->Context.data();
      if (!context) continue;
      auto shared = std::make_shared<TBackResult>(std::move(result));
      QMetaObject::invokeMethod(
          context,
          [task, shared] {
            // Checked again because the task may be cancelled after the answer was posted but
            // before it is delivered.
            if (!task->Cancelled && task->Context) task->Done(*shared);
          },
          Qt::QueuedConnection);
    }
  }

  // Runs outside FLock; opening and closing take it.
  void Run(TBackTask::TState& ATask, TBackResult& AResult) {
    {
      std::unique_lock g(FLock);
      if (FDb && (FDb->DatabaseName != ATask.DatabaseName || FDbParams != ATask.ConnectParams)) CloseLocked(g);
      if (!FDb) {
        auto db = std::make_unique<TIBDatabase>();
        db->DatabaseName = ATask.DatabaseName;
        db->Params = ATask.ConnectParams;
        // Opening may take long, so FLock is released and Add, Cancel and Connected don't wait for
        // it. The new connection stays local until it is open; if Open throws, FDb remains null.
        g.unlock();
        db->Open();
        g.lock();
        FDb = std::move(db);
        FDbParams = ATask.ConnectParams;
        FTrs = std::make_unique<TIBTransaction>(FDb.get());
        FTrs->Params = {QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version")};
        FConnected = true;
      }
      // A cancel during opening found no FDb to interrupt and left only the flag.
      if (ATask.Cancelled) return;
    }
    TIBSQL q(FDb.get(), FTrs.get());
    q.SetText(ATask.Text);
    for (const auto& [name, value] : ATask.Params) q.ParamByName(name) = value;
    FTrs->StartTransaction();
    try {
      for (q.ExecQuery(); !q.Eof(); q.Next()) {
        std::vector<Variant> row;
        row.reserve(size_t(q.FieldCount()));
        for (int i = 0; i < q.FieldCount(); ++i) row.push_back(q.Field(i));
        AResult.Rows.push_back(std::move(row));
      }
      q.Close();
      FTrs->Commit();
    } catch (...) {
      q.Close();
      // A failing rollback is swallowed so that the statement's own error is the one rethrown.
      try {
        if (FTrs->InTransaction()) FTrs->Rollback();
      } catch (...) {
      }
      throw;
    }
  }

  // Under FLock, with nothing running.
  void CloseLocked(std::unique_lock<std::mutex>&) {
    if (FDb) {
      try {
        if (FTrs && FTrs->InTransaction()) FTrs->Rollback();
      } catch (...) {
      }
      try {
        if (FDb->Connected()) FDb->Close();
      } catch (...) {
      }
    }
    // The transaction was built on FDb and goes first.
    FTrs.reset();
    FDb.reset();
    FConnected = false;
    FChanged.notify_all();
  }

  // Only the worker thread replaces FDb and FTrs, which lets Run use them without the lock; other
  // threads reach FDb only while holding it.
  std::mutex FLock;
  // Wakes the worker for new work and Stop for a closed connection, hence notify_all.
  std::condition_variable FChanged;
  std::deque<std::shared_ptr<TBackTask::TState>> FQueue;
  std::shared_ptr<TBackTask::TState> FRunning;
  std::unique_ptr<TIBDatabase> FDb;
  std::unique_ptr<TIBTransaction> FTrs;
  QStringList FDbParams;
  bool FConnected = false;
  bool FStop = false;
};

}  // namespace

void TBackTask::Cancel() {
  if (FState) TBackWorker::Get().Cancel(FState);
}

// A task that was never started counts as cancelled.
bool TBackTask::Cancelled() const { return !FState || FState->Cancelled; }

TBackTask TBackQuery::Start(QObject* AContext, const QString& AText, TParamValues AParams,
                            std::function<void(TBackResult&)> ADone) {
  DB->IBDB()->CheckConnected();
  // Set with the first statement, and only if no other hook is there.
  if (!TDB::BeforeClose) TDB::BeforeClose = [] { TBackQuery::Stop(); };
  auto state = std::make_shared<TBackTask::TState>();
  state->Text = AText;
  state->Params = std::move(AParams);
  state->DatabaseName = DB->IBDB()->DatabaseName;
  state->ConnectParams = DB->IBDB()->Params;
  state->Context = AContext;
  state->Done = std::move(ADone);
  TBackWorker::Get().Add(state);
  TBackTask task;
  task.FState = std::move(state);
  return task;
}

void TBackQuery::Stop() { TBackWorker::Get().Stop(); }

bool TBackQuery::Connected() { return TBackWorker::Get().Connected(); }
