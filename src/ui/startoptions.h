#pragma once

#include <QString>
#include <QStringList>

// What the command line asks before the toolkit starts: the help, the
// version, or a refusal of what the program does not know (an unknown
// option, an argument, no display to show a window on). Qt's own options
// (-style, -platform, -display, …) pass on to the toolkit.
struct TStartAnswer {
  bool Start = true;  // false: print Out/Err and end with ExitCode
  int ExitCode = 0;
  QString Out;
  QString Err;
};

// AArgs without the program's name; AEnvHasDisplay: the environment names a
// display (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM).
TStartAnswer CheckStartOptions(const QStringList& AArgs, bool AEnvHasDisplay);
bool EnvironmentHasDisplay();
