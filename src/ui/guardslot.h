#pragma once

#include <functional>
#include <utility>

#include "errors.h"

// Wraps an event handler for connect(): whatever it throws goes to the
// application-wide error dialog, never into Qt's event loop.
template <class F>
auto GuardSlot(F AHandler) {
  return [h = std::move(AHandler)](auto&&...) { Guard(h); };
}
