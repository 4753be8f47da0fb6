#pragma once

// Internal to the database layer: the Firebird object API.
#include <firebird/Interface.h>

#include "ibdatabase.h"

namespace fbapi {

Firebird::IMaster* Master();
Firebird::IUtil* Util();

// The status wrapper that every call of the layer passes; one per thread.
Firebird::ThrowStatusWrapper& Status();

// Turns a failed status into EIBError with the library's own message.
[[noreturn]] void Raise(const Firebird::FbException& AExc);

// Runs calls of the object API; a failure leaves as EIBError.
template <class F>
auto Call(F&& AFunc) -> decltype(AFunc()) {
  try {
    return AFunc();
  } catch (const Firebird::FbException& e) {
    Raise(e);
  }
}

}  // namespace fbapi
