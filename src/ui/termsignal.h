#pragma once

#include <functional>

// SIGTERM and SIGINT (a desktop session that ends, Ctrl+C in a terminal)
// reach the program as a call of AOnSignal in its event loop. The database
// client library installs its own handlers when it attaches, so
// TakeTermSignals is called again after every log-in to take them back.
void WatchTermSignals(std::function<void()> AOnSignal);
void TakeTermSignals();
