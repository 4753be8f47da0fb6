#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <string>

#include "format.h"
#include "variant.h"

// The system's own exception: a Russian message, the control near which it
// belongs (none when it belongs to no particular control) and the exception
// that was being handled when it was raised.
class ExceptionPos : public std::exception {
 public:
  explicit ExceptionPos(const QString& Msg, QObject* AParent = nullptr);
  static ExceptionPos CreateFmt(const QString& Msg, const TArgs& Args, QObject* AParent = nullptr);

  const char* what() const noexcept override { return FUtf8.c_str(); }
  QString Message() const { return FMessage; }

  QPointer<QObject> Parent;
  std::exception_ptr Inner;

 private:
  QString FMessage;
  std::string FUtf8;
};

// The standard way to cancel an action without a message.
class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};
[[noreturn]] void Abort();

// Message of one exception, whatever its class.
QString ExceptionMessage(const std::exception_ptr& AExc);
// The exception and its inner ones, one message a line, outermost first.
QString ExceptionText(const std::exception_ptr& AExc);

// Raise ExceptionPos; inside a handler the exception being handled becomes
// its inner one.
[[noreturn]] void RaiseErr(const QString& Msg, QObject* AParent = nullptr);
[[noreturn]] void RaiseErrFmt(const QString& Fmt, const TArgs& Args, QObject* AParent = nullptr);

extern bool DevMode;
extern bool ShowDebMsg;

void DebMsg(const QString& Msg);
void DebFmt(const QString& Fmt, const TArgs& Args);

int VarToIntChecked(const Variant& AValue);
bool VarToBoolChecked(const Variant& AValue);
void CheckVarNotNull(const Variant& AValue);
int CountSubStr(const QString& ASubStr, const QString& AText);

// The ways the non-visual library reaches the user. The user interface
// installs them at start; tests replace them. Unset hooks write to the log.
struct TUiHooks {
  std::function<void(const QString& AText, QObject* AParent)> ShowError;
  std::function<void(const QString& AText)> ShowDebug;
};
TUiHooks& UiHooks();

// The application-wide handler of exceptions that reach an event handler.
void InstallExceptionHandler();
void HandleException(const std::exception_ptr& AExc) noexcept;

// Runs an event handler; what it throws goes to the application-wide
// handler (the silent abort shows nothing) and never further. Returns
// whether the handler ran through.
template <class F>
bool Guard(F&& AHandler) noexcept {
  try {
    AHandler();
    return true;
  } catch (...) {
    HandleException(std::current_exception());
    return false;
  }
}
