/*
 * Builds, nests and reports the program's exceptions, with debug output and small checks on
 * variants beside them. RaiseErr hangs the exception being handled on the new one as Inner, and
 * ExceptionText later walks that chain into lines. HandleException sends the text to the UiHooks
 * dialog once InstallExceptionHandler has been called, and to the log before that or when no hook
 * is set.
 */
#include "errors.h"

#include <QDebug>

bool DevMode = false;
bool ShowDebMsg = false;

ExceptionPos::ExceptionPos(const QString& Msg, QObject* AParent)
    : Parent(AParent), FMessage(Msg), FUtf8(Msg.toStdString()) {}

ExceptionPos ExceptionPos::CreateFmt(const QString& Msg, const TArgs& Args, QObject* AParent) {
  return ExceptionPos(Format(Msg, Args), AParent);
}

void Abort() { throw EAbort(); }

QString ExceptionMessage(const std::exception_ptr& AExc) {
  try {
    std::rethrow_exception(AExc);
  } catch (const ExceptionPos& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Неизвестная ошибка.");
  }
}

// Gives null for any class but ExceptionPos, which ends the walk in ExceptionText.
static std::exception_ptr InnerOf(const std::exception_ptr& AExc) {
  try {
    std::rethrow_exception(AExc);
  } catch (const ExceptionPos& e) {
    return e.Inner;
  } catch (...) {
    return nullptr;
  }
}

QString ExceptionText(const std::exception_ptr& AExc) {
  QStringList lines;
  for (std::exception_ptr e = AExc; e; e = InnerOf(e)) lines << ExceptionMessage(e);
  return lines.join(QLatin1Char('\n'));
}

void RaiseErr(const QString& Msg, QObject* AParent) {
  ExceptionPos e(Msg, AParent);
  // Null outside a handler, so the chain then starts here.
  e.Inner = std::current_exception();
  throw e;
}

void RaiseErrFmt(const QString& Fmt, const TArgs& Args, QObject* AParent) {
  // Formatting may fail itself; the caller's exception must still be nested.
  RaiseErr(Format(Fmt, Args), AParent);
}

TUiHooks& UiHooks() {
  static TUiHooks hooks;
  return hooks;
}

void DebMsg(const QString& Msg) {
  if (!ShowDebMsg) return;
  if (UiHooks().ShowDebug)
    UiHooks().ShowDebug(Msg);
  else
    qInfo().noquote() << Msg;
}

void DebFmt(const QString& Fmt, const TArgs& Args) {
  // The flag is tested before formatting, so a broken template cannot raise while debug output is
  // off.
  if (ShowDebMsg) DebMsg(Format(Fmt, Args));
}

void CheckVarNotNull(const Variant& AValue) {
  if (AValue.IsNull()) throw EVariantError(QStringLiteral("Variant is null"));
}

int VarToIntChecked(const Variant& AValue) {
  CheckVarNotNull(AValue);
  return AValue.AsInteger();
}

bool VarToBoolChecked(const Variant& AValue) {
  CheckVarNotNull(AValue);
  return AValue.AsBoolean();
}

int CountSubStr(const QString& ASubStr, const QString& AText) {
  if (ASubStr.isEmpty()) return 0;
  int count = 0;
  // Moving on by one character counts overlapping matches: "aa" occurs twice in "aaa".
  for (qsizetype p = AText.indexOf(ASubStr); p >= 0; p = AText.indexOf(ASubStr, p + 1)) ++count;
  return count;
}

namespace {

bool HandlerInstalled = false;

void ShowException(const std::exception_ptr& AExc) {
  QObject* parent = nullptr;
  try {
    std::rethrow_exception(AExc);
  } catch (const EAbort&) {
    return;
  } catch (const ExceptionPos& e) {
    parent = e.Parent;
  } catch (...) {
  }
  const QString text = ExceptionText(AExc);
  if (HandlerInstalled && UiHooks().ShowError)
    UiHooks().ShowError(text, parent);
  else
    qWarning().noquote() << text;
}

}  // namespace

void InstallExceptionHandler() { HandlerInstalled = true; }

void HandleException(const std::exception_ptr& AExc) noexcept {
  try {
    ShowException(AExc);
  } catch (...) {
    // Failing to show a failure: the log is all that is left.
    qCritical("Ошибка при показе сообщения об ошибке.");
  }
}
