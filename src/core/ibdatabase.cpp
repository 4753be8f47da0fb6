/*
 * Wraps the Firebird client's object interface: it opens, creates and drops databases, starts and
 * ends transactions, and turns the library's failures into EIBError. A connection keeps plain
 * pointers to its transactions and statements, which it does not own, so that it can close their
 * handles before its own. Slow releases of cursors and statements go to one background thread per
 * connection, and starting or ending a transaction and closing the connection wait for that thread
 * first. Option lines and words are translated into the byte blocks the engine expects.
 */
#include "ibdatabase.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <memory>

#include "dberrors.h"
#include "fbapi.h"
#include "fblockdir.h"
#include "ibsql.h"

using namespace Firebird;

EIBError::EIBError(const QString& Msg, int ASQLCode, qint64 AIBErrorCode)
    : ExceptionPos(Msg), SQLCode(ASQLCode), IBErrorCode(AIBErrorCode) {}

// Looks through the whole vector, since the code asked for may follow a more general one held in
// IBErrorCode.
bool EIBError::HasCode(qint64 ACode) const {
  for (const TIBStatusItem& i : Status)
    if (i.Code == ACode) return true;
  return false;
}

// Only the first item with the code counts. An empty list may also mean that the item is there but
// has no arguments.
QStringList EIBError::ArgsOf(qint64 ACode) const {
  for (const TIBStatusItem& i : Status)
    if (i.Code == ACode) return i.Args;
  return {};
}

namespace fbapi {

IMaster* Master() {
  // Before the engine first reads where its lock files go.
  UseOwnEmbeddedLockDir();
  return fb_get_master_interface();
}

IUtil* Util() { return Master()->getUtilInterface(); }

// Each thread has one status object, and every call clears it and returns the same one. What an
// earlier call left in it is lost, so a failure must be read before Status() is called again.
ThrowStatusWrapper& Status() {
  struct Holder {
    IStatus* raw = Master()->getStatus();
    ThrowStatusWrapper wrapper{raw};
    ~Holder() { raw->dispose(); }
  };
  thread_local Holder holder;
  holder.wrapper.init();
  return holder.wrapper;
}

namespace {

// The vector is a run of tags, each followed by its value, up to isc_arg_end. Arguments join the
// code before them: code A, string "T", number 5, code B gives A with "T" and "5", then B with
// none. Arguments ahead of any code are dropped.
std::vector<TIBStatusItem> ParseStatus(const intptr_t* AErrors) {
  std::vector<TIBStatusItem> items;
  for (const intptr_t* v = AErrors; v && *v != isc_arg_end;) {
    const intptr_t tag = *v++;
    switch (tag) {
      case isc_arg_gds: items.push_back({qint64(*v++), {}}); break;
      case isc_arg_string:
      case isc_arg_interpreted: {
        const char* text = reinterpret_cast<const char*>(*v++);
        if (!items.empty()) items.back().Args << QString::fromUtf8(text ? text : "");
        break;
      }
      // This tag alone takes two values, the length and the pointer; reading one would throw every
      // later tag out of step.
      case isc_arg_cstring: {
        const int length = int(*v++);
        const char* text = reinterpret_cast<const char*>(*v++);
        if (!items.empty()) items.back().Args << QString::fromUtf8(text ? text : "", text ? length : 0);
        break;
      }
      case isc_arg_number:
        if (!items.empty()) items.back().Args << QString::number(qint64(*v));
        ++v;
        break;
      default: ++v; break;  // SQLSTATE, the operating system's error number
    }
  }
  return items;
}

}  // namespace

void Raise(const FbException& AExc) {
  IStatus* st = AExc.getStatus();
  // The buffer is zeroed and its last byte held back from formatStatus, so the text ends in a zero
  // even when it is cut short.
  char buf[2048] = {};
  Util()->formatStatus(buf, sizeof buf - 1, st);
  const intptr_t* errors = st->getErrors();
  qint64 code = (errors && errors[0] == isc_arg_gds) ? qint64(errors[1]) : 0;
  int sqlcode = errors ? int(isc_sqlcode(errors)) : 0;
  const QString engineText = QString::fromUtf8(buf).trimmed();
  // The error is built twice because the user's message is worked out from the codes and arguments
  // of the first one. Nothing here sets its Table and Fields, so they are copied only after
  // IBErrorMessage has run.
  EIBError raw(engineText, sqlcode, code);
  raw.Status = ParseStatus(errors);
  raw.EngineText = engineText;
  EIBError e(IBErrorMessage(raw), sqlcode, code);
  e.Status = std::move(raw.Status);
  e.Table = raw.Table;
  e.Fields = raw.Fields;
  e.EngineText = engineText;
  e.Inner = std::make_exception_ptr(ExceptionPos(IBEngineDetail(engineText)));
  throw e;
}

}  // namespace fbapi

namespace {
std::atomic<int> OpenConnections{0};
}  // namespace

// The wait at the end matters: a handle still queued for release would keep its table in use after
// this returns.
void TIBDatabase::FreeStatementHandles() {
  for (TIBSQL* s : FStatements) s->FreeHandle();
  WaitReleases();
}

int TIBDatabase::OpenCount() { return OpenConnections.load(); }

// _exit skips the remaining exit handlers and static destructors, which exit() would go on to run.
void EndProcessIfConnected() {
  if (OpenConnections.load() > 0) _exit(EXIT_FAILURE);
}

namespace {

// An XPB builder freed on every path.
struct Xpb {
  IXpbBuilder* b;
  explicit Xpb(unsigned AKind) : b(fbapi::Util()->getXpbBuilder(&fbapi::Status(), AKind, nullptr, 0)) {}
  ~Xpb() { b->dispose(); }
  // The bytes are copied because the buffer belongs to the builder and goes with it.
  std::vector<unsigned char> Bytes() {
    auto& st = fbapi::Status();
    const unsigned char* p = b->getBuffer(&st);
    return std::vector<unsigned char>(p, p + b->getBufferLength(&st));
  }
};

}  // namespace

// One thread that closes cursors and frees statements handed over, in the
// order they came.
struct TIBDatabase::TReleaser {
  struct TItem {
    IResultSet* Cursor;
    IStatement* Statement;
  };
  std::mutex Lock;
  std::condition_variable Changed;
  std::deque<TItem> Queue;
  // True while an item has left the queue but is still being released; without it Wait could
  // return too early.
  bool Busy = false;
  bool Stop = false;
  // Declared last on purpose: the thread starts at once and uses the members above, which must
  // already be constructed.
  std::thread Thread{[this] { Run(); }};

  // Stop does not discard the queue: Run ends only when it is empty, so items still waiting are
  // released before the join returns.
  ~TReleaser() {
    {
      std::lock_guard g(Lock);
      Stop = true;
    }
    Changed.notify_all();
    Thread.join();
  }

  void Add(TItem AItem) {
    {
      std::lock_guard g(Lock);
      Queue.push_back(AItem);
    }
    // The worker and the threads in Wait share one condition, so waking a single thread could wake
    // the wrong one.
    Changed.notify_all();
  }

  void Wait() {
    std::unique_lock g(Lock);
    Changed.wait(g, [this] { return Queue.empty() && !Busy; });
  }

  static void Release(const TItem& AItem) {
    // A cursor or statement of a transaction or connection already ended
    // may refuse: its handle is dropped all the same.
    if (AItem.Cursor) {
      // A failure must not leave this function: an exception escaping the thread would end the
      // process.
      try {
        AItem.Cursor->close(&fbapi::Status());
      } catch (...) {
        AItem.Cursor->release();
      }
    }
    if (AItem.Statement) {
      try {
        AItem.Statement->free(&fbapi::Status());
      } catch (...) {
        AItem.Statement->release();
      }
    }
  }

  void Run() {
    std::unique_lock g(Lock);
    for (;;) {
      Changed.wait(g, [this] { return Stop || !Queue.empty(); });
      // Woken with nothing queued, the thread can only have been told to stop.
      if (Queue.empty()) return;
      const TItem item = Queue.front();
      Queue.pop_front();
      Busy = true;
      // The lock is open during the release, so Add does not wait for a slow close. Busy covers
      // the gap for Wait.
      g.unlock();
      Release(item);
      g.lock();
      Busy = false;
      Changed.notify_all();
    }
  }
};

TIBDatabase::TIBDatabase() = default;

namespace {

// Guards the making of a connection's releaser: a worker thread may wait
// for the releases while the interface thread hands over the first one.
std::mutex ReleaserMaking;

}  // namespace

// The caller gives up both handles and must not use them again; either may be null. The thread is
// made at the first release and lives until the connection object is destroyed, so the pointer
// stays good outside the lock.
void TIBDatabase::ReleaseLater(IResultSet* ACursor, IStatement* AStatement) {
  if (!ACursor && !AStatement) return;
  TReleaser* releaser = nullptr;
  {
    std::lock_guard g(ReleaserMaking);
    if (!FReleaser) FReleaser = std::make_unique<TReleaser>();
    releaser = FReleaser.get();
  }
  releaser->Add({ACursor, AStatement});
}

// Waiting happens outside ReleaserMaking, or ReleaseLater would be held up for as long as the
// releases take. With no releaser made there is nothing to wait for.
void TIBDatabase::WaitReleases() {
  TReleaser* releaser = nullptr;
  {
    std::lock_guard g(ReleaserMaking);
    releaser = FReleaser.get();
  }
  if (releaser) releaser->Wait();
}

TIBDatabase::~TIBDatabase() {
  try {
    Close();
  } catch (...) {
    // A connection that fails to close is dropped with the process.
  }
  // Joins the thread after its last items. Transactions that outlive the connection then lose
  // their pointer to it, so their destructors do not reach into a list that is gone.
  FReleaser.reset();
  for (TIBTransaction* t : FTransactions) t->FDatabase = nullptr;
}

void TIBDatabase::CheckConnected() const {
  if (!FAttachment) RaiseErr(QStringLiteral("TIBDatabase: Нет соединения с базой данных."));
}

std::vector<unsigned char> TIBDatabase::BuildDpb(bool ACreate, int APageSize) const {
  return fbapi::Call([&] {
    Xpb dpb(IXpbBuilder::DPB);
    auto& st = fbapi::Status();
    for (const QString& line : Params) {
      // Only the first "=" splits the line, so "config=WireCompression=true" gives the name
      // "config" and the value "WireCompression=true". Names are taken in any case, and a line
      // without "=" has an empty value.
      const qsizetype eq = line.indexOf('=');
      const QString name = (eq < 0 ? line : line.left(eq)).trimmed().toLower();
      const QByteArray value = eq < 0 ? QByteArray() : line.mid(eq + 1).toUtf8();
      unsigned char tag;
      if (name == QLatin1String("user_name"))
        tag = isc_dpb_user_name;
      else if (name == QLatin1String("password"))
        tag = isc_dpb_password;
      else if (name == QLatin1String("lc_ctype"))
        tag = isc_dpb_lc_ctype;
      else if (name == QLatin1String("sql_role_name"))
        tag = isc_dpb_sql_role_name;
      else if (name == QLatin1String("config"))
        tag = isc_dpb_config;  // settings of the client library for this connection
      else if (name.isEmpty())
        continue;
      else
        RaiseErrFmt(QStringLiteral("TIBDatabase: Неизвестный параметр соединения \"%s\"."), {name});
      dpb.b->insertString(&st, tag, value.constData());
    }
    // These settle how a new database is made and are left out when an existing one is opened.
    if (ACreate) {
      dpb.b->insertInt(&st, isc_dpb_page_size, APageSize);
      dpb.b->insertString(&st, isc_dpb_set_db_charset, "UTF8");
      dpb.b->insertInt(&st, isc_dpb_sql_dialect, 3);
    }
    return dpb.Bytes();
  });
}

void TIBDatabase::Open() {
  if (FAttachment) return;
  std::vector<unsigned char> dpb = BuildDpb(false, 0);
  const QByteArray name = DatabaseName.toUtf8();
  fbapi::Call([&] {
    IProvider* prov = fbapi::Master()->getDispatcher();
    try {
      // The count goes up only when attaching succeeded, as a failure skips the next line. The
      // provider is released on both paths.
      FAttachment = prov->attachDatabase(&fbapi::Status(), name.constData(), unsigned(dpb.size()), dpb.data());
      ++OpenConnections;
    } catch (...) {
      prov->release();
      throw;
    }
    prov->release();
  });
}

void TIBDatabase::CreateDatabase(int APageSize) {
  // Unlike Open, which quietly keeps an open connection, this refuses: the new handle would
  // overwrite the old one.
  if (FAttachment) RaiseErr(QStringLiteral("TIBDatabase.CreateDatabase: Соединение уже открыто."));
  std::vector<unsigned char> dpb = BuildDpb(true, APageSize);
  const QByteArray name = DatabaseName.toUtf8();
  fbapi::Call([&] {
    IProvider* prov = fbapi::Master()->getDispatcher();
    try {
      FAttachment = prov->createDatabase(&fbapi::Status(), name.constData(), unsigned(dpb.size()), dpb.data());
      ++OpenConnections;
    } catch (...) {
      prov->release();
      throw;
    }
    prov->release();
  });
}

// The order is fixed: statements let go of their handles, then transactions end, then the
// connection detaches. A second call finds no attachment and does nothing.
void TIBDatabase::Close() {
  WaitReleases();
  if (!FAttachment) return;
  for (TIBSQL* q : FStatements) q->FreeHandle();
  for (TIBTransaction* t : FTransactions) {
    if (t->InTransaction()) {
      try {
        t->End(t->DefaultAction);
      } catch (...) {
        // The detach below ends what could not be ended here.
      }
    }
  }
  // The connection counts as closed before the detach is tried, so even when that fails the object
  // can be opened again; the handle is then released by hand and the failure passed on.
  IAttachment* att = FAttachment;
  FAttachment = nullptr;
  --OpenConnections;
  fbapi::Call([&] {
    try {
      att->detach(&fbapi::Status());
    } catch (...) {
      att->release();
      throw;
    }
  });
}

bool TIBDatabase::CancelOperation() {
  CheckConnected();
  try {
    fbapi::Call([&] { FAttachment->cancelOperation(&fbapi::Status(), fb_cancel_raise); });
  } catch (const EIBError& e) {
    // Finding nothing to cancel is an ordinary outcome, as the operation may end just before the
    // request arrives.
    if (e.HasCode(isc_nothing_to_cancel)) return false;
    throw;
  }
  return true;
}

void TIBDatabase::ClearCancel() {
  CheckConnected();
  // Switching cancelling off and on again forgets a request not yet seen.
  fbapi::Call([&] {
    FAttachment->cancelOperation(&fbapi::Status(), fb_cancel_disable);
    FAttachment->cancelOperation(&fbapi::Status(), fb_cancel_enable);
  });
}

// Transactions are rolled back whatever their DefaultAction, since their data goes with the
// database. A failure here, unlike in Close, is passed on and leaves the connection open.
void TIBDatabase::DropDatabase() {
  CheckConnected();
  for (TIBSQL* q : FStatements) q->FreeHandle();
  for (TIBTransaction* t : FTransactions)
    if (t->InTransaction()) t->End(TIBTransaction::TAction::Rollback);
  IAttachment* att = FAttachment;
  FAttachment = nullptr;
  --OpenConnections;
  fbapi::Call([&] {
    try {
      att->dropDatabase(&fbapi::Status());
    } catch (...) {
      att->release();
      throw;
    }
  });
}

// ADatabase must not be null: the transaction enters itself in its list at once.
TIBTransaction::TIBTransaction(TIBDatabase* ADatabase) : FDatabase(ADatabase) {
  FDatabase->FTransactions.push_back(this);
}

// An open transaction ends with its default action, and a failure is swallowed because a
// destructor must not throw. FDatabase is null when the connection was destroyed first.
TIBTransaction::~TIBTransaction() {
  if (InTransaction()) {
    try {
      End(DefaultAction);
    } catch (...) {
    }
  }
  if (FDatabase) std::erase(FDatabase->FTransactions, this);
}

void TIBTransaction::CheckInTransaction() const {
  if (!FTransaction) RaiseErr(QStringLiteral("TIBTransaction: Транзакция не активна."));
}

void TIBTransaction::StartTransaction() {
  if (!FDatabase) RaiseErr(QStringLiteral("TIBTransaction: Соединение не задано."));
  FDatabase->CheckConnected();
  if (FTransaction) RaiseErr(QStringLiteral("TIBTransaction: Транзакция уже активна."));
  // A change of structure must not find a statement being freed still
  // holding its table.
  FDatabase->WaitReleases();
  static const std::pair<const char*, unsigned char> words[] = {
      {"read", isc_tpb_read},
      {"write", isc_tpb_write},
      {"read_committed", isc_tpb_read_committed},
      {"rec_version", isc_tpb_rec_version},
      {"no_rec_version", isc_tpb_no_rec_version},
      {"concurrency", isc_tpb_concurrency},
      {"consistency", isc_tpb_consistency},
      {"wait", isc_tpb_wait},
      {"nowait", isc_tpb_nowait},
  };
  std::vector<unsigned char> tpb = fbapi::Call([&] {
    Xpb b(IXpbBuilder::TPB);
    for (const QString& p : Params) {
      const QByteArray w = p.trimmed().toLower().toLatin1();
      // Words are compared whole after trimming and lowering: " NoWait" matches "nowait". An
      // unknown one raises before the engine is asked for anything.
      auto it = std::find_if(std::begin(words), std::end(words), [&](const auto& e) { return w == e.first; });
      if (it == std::end(words))
        RaiseErrFmt(QStringLiteral("TIBTransaction: Неизвестный параметр транзакции \"%s\"."), {p});
      b.b->insertTag(&fbapi::Status(), it->second);
    }
    return b.Bytes();
  });
  fbapi::Call([&] {
    FTransaction = FDatabase->FAttachment->startTransaction(&fbapi::Status(), unsigned(tpb.size()), tpb.data());
  });
}

// Only this transaction's statements are closed; cursors of others on the same connection stay
// open.
void TIBTransaction::CloseCursors() {
  if (!FDatabase) return;
  for (TIBSQL* q : FDatabase->FStatements)
    if (q->Transaction() == this) q->Close();
}

void TIBTransaction::End(TAction AAction) {
  CheckInTransaction();
  if (FDatabase) FDatabase->WaitReleases();
  CloseCursors();
  // If the commit fails, the handle is kept and InTransaction() stays true, so the caller can
  // still roll back.
  fbapi::Call([&] {
    if (AAction == TAction::Commit)
      FTransaction->commit(&fbapi::Status());
    else
      FTransaction->rollback(&fbapi::Status());
  });
  // The handle is released by commit/rollback on success only.
  FTransaction = nullptr;
}

void TIBTransaction::Commit() { End(TAction::Commit); }

void TIBTransaction::Rollback() { End(TAction::Rollback); }
