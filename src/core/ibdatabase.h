#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "errors.h"

namespace Firebird {
class IResultSet;
class IStatement;
class IAttachment;
class ITransaction;
}  // namespace Firebird

class TIBTransaction;
class TIBSQL;

// For std::atexit: a process that ends while a connection is still open
// (the toolkit calls exit() when it loses the display) ends at once instead
// of running the engine's own clean-up of open connections, which can hang
// holding the locks every other process of the embedded engine waits for.
// Nothing was committed by such an end; the engine rolls it back. With no
// connection open it does nothing.
void EndProcessIfConnected();

// One error code of a failure reported by the client library, with the
// arguments that follow it in the status vector (numbers as text).
struct TIBStatusItem {
  qint64 Code = 0;
  QStringList Args;
};

// A failure reported by the Firebird client library. The message is the
// Russian text for the user (dberrors.h); the library's own text is kept in
// EngineText and, as the inner exception, shown below the message.
class EIBError : public ExceptionPos {
 public:
  EIBError(const QString& Msg, int ASQLCode, qint64 AIBErrorCode);
  int SQLCode;
  qint64 IBErrorCode;  // the first isc_ error code of the status vector
  std::vector<TIBStatusItem> Status;
  QString EngineText;
  // The table and the columns a refused value belongs to, when the failure
  // names them (a key, a check, a required or a linked field).
  QString Table;
  QStringList Fields;

  bool HasCode(qint64 ACode) const;
  // The arguments of the first item with that code; none when it is absent.
  QStringList ArgsOf(qint64 ACode) const;
  // Another transaction holds or has just changed the record.
  bool IsRecordConflict() const;
  // The connection is gone or the database was shut down.
  bool IsConnectionLost() const;
  // The operation was cancelled from another thread (CancelOperation).
  bool IsCancelled() const;
  // A text longer than the column or parameter it was given to.
  bool IsStringTruncation() const;
};

// One connection. The parameters are lines "name=value": user_name,
// password, lc_ctype, sql_role_name, and config: settings of the client
// library for this connection as in its configuration file, e.g.
// "config=WireCompression=true". The interactive login prompt does not
// exist here: credentials come from the parameters only.
class TIBDatabase {
 public:
  TIBDatabase();
  ~TIBDatabase();
  TIBDatabase(const TIBDatabase&) = delete;
  TIBDatabase& operator=(const TIBDatabase&) = delete;

  QString DatabaseName;
  QStringList Params;
  bool LoginPrompt = false;

  void Open();
  // Ends every transaction of the connection with its default action and
  // frees every statement's handles first.
  void Close();
  bool Connected() const { return FAttachment != nullptr; }
  // Creates the database named by DatabaseName (character set UTF8) and
  // leaves it open.
  void CreateDatabase(int APageSize = 8192);
  // Drops the open database.
  void DropDatabase();

  Firebird::IAttachment* Handle() const { return FAttachment; }
  void CheckConnected() const;
  // Asks the engine to stop the operation that another thread runs on this
  // connection now: it ends there with a failure that IsCancelled() tells.
  // Answers false when nothing was running. Safe to call from any thread
  // while the connection is open.
  bool CancelOperation();
  // Drops a cancel request that came when no operation was running any
  // more, so that it does not stop the next one.
  void ClearCancel();
  // Connections of this process open now.
  static int OpenCount();
  // Closes the cursor and frees the handle of every statement of the
  // connection; each keeps its text and parameters and is prepared again
  // when it next runs. The engine refuses to change a table that any
  // prepared statement of the connection names.
  void FreeStatementHandles();

  // Closes the cursor and frees the statement on a thread of the
  // connection's own: closing the cursor of a large sort frees the engine's
  // sort space, which takes a while that nobody need wait for. The engine
  // runs one call of a connection at a time, so later calls wait there for
  // it when they must.
  void ReleaseLater(Firebird::IResultSet* ACursor, Firebird::IStatement* AStatement);
  // Returns when every release handed over has ended. Ending a transaction,
  // closing the connection and a statement that may be cancelled wait for
  // them first. Any thread may wait.
  void WaitReleases();

 private:
  struct TReleaser;
  friend class TIBTransaction;
  friend class TIBSQL;
  std::vector<unsigned char> BuildDpb(bool ACreate, int APageSize) const;
  Firebird::IAttachment* FAttachment = nullptr;
  std::vector<TIBTransaction*> FTransactions;
  std::vector<TIBSQL*> FStatements;
  std::unique_ptr<TReleaser> FReleaser;
};

// One transaction of a connection. Parameters are the words read, write,
// read_committed, rec_version, no_rec_version, concurrency, consistency,
// wait, nowait.
class TIBTransaction {
 public:
  enum class TAction { Rollback, Commit };

  explicit TIBTransaction(TIBDatabase* ADatabase);
  ~TIBTransaction();
  TIBTransaction(const TIBTransaction&) = delete;
  TIBTransaction& operator=(const TIBTransaction&) = delete;

  QStringList Params;
  TAction DefaultAction = TAction::Rollback;

  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const { return FTransaction != nullptr; }
  TIBDatabase* Database() const { return FDatabase; }
  Firebird::ITransaction* Handle() const { return FTransaction; }
  void CheckInTransaction() const;

 private:
  friend class TIBDatabase;
  friend class TIBSQL;
  void End(TAction AAction);
  void CloseCursors();
  TIBDatabase* FDatabase;
  Firebird::ITransaction* FTransaction = nullptr;
};
