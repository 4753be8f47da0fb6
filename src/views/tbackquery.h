#pragma once

#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "variant.h"

// One value of a named parameter (":NAME", ":0") of a statement.
using TParamValues = std::vector<std::pair<QString, Variant>>;

// What a statement run in the background gave: its rows, or its failure.
struct TBackResult {
  std::vector<std::vector<Variant>> Rows;
  std::exception_ptr Failure;
};

// One statement handed to TBackQuery; dropping or cancelling it means its
// answer never comes.
class TBackTask {
 public:
  // Stops the statement in the engine when it runs; its answer is dropped.
  void Cancel();
  bool Cancelled() const;
  // What the worker keeps of the task (tbackquery.cpp).
  struct TState;

 private:
  friend class TBackQuery;
  std::shared_ptr<TState> FState;
};

// Runs long reading statements (the totals of a grid, the count of an
// export) on a connection of its own to the program's database and on a
// thread of its own, one at a time, so that neither the interface thread
// nor the connection the grids fetch through waits for them. The
// connection opens with the first statement, in a read-committed reading
// transaction ended after each statement, so every answer sees what was
// committed before it began; it closes after a few idle seconds and
// whenever the program's connection closes.
class TBackQuery {
 public:
  // Runs AText with AParams; ADone is called on the thread of AContext with
  // the rows or the failure, unless the task is cancelled first or AContext
  // is gone.
  static TBackTask Start(QObject* AContext, const QString& AText, TParamValues AParams,
                         std::function<void(TBackResult&)> ADone);
  // Cancels every task and closes the connection; returns once it is
  // closed.
  static void Stop();
  // Whether the connection is open now (tests).
  static bool Connected();
  // How long the connection stays open without work, in ms.
  static inline int IdleCloseMs = 5000;
};
