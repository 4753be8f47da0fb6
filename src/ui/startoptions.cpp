/*
 * Judges the command line in one pass from left to right and returns an answer, printing nothing
 * itself. The first argument that asks for a text or is not understood ends the pass, so
 * "--version --bogus" gives the version and "--bogus --version" a refusal. The display is looked
 * at only after the loop, which lets the help and the version work without one.
 */
#include "startoptions.h"

#include "buildconfig.h"

namespace {

// Holds UTF-8 bytes, so it has to be read with fromUtf8; a Latin-1 conversion would garble the
// Russian text.
const char* HelpText =
    "Использование: tervalon [ПАРАМЕТРЫ Qt]\n"
    "Платформа Tervalon: клиент базы данных учёта сделок и справочников.\n"
    "\n"
    "  --help       показать эту справку\n"
    "  --version    показать версию программы\n"
    "\n"
    "Параметры Qt: -style СТИЛЬ, -stylesheet ФАЙЛ, -platform ИМЯ, -display ДИСПЛЕЙ,\n"
    "-geometry ГЕОМЕТРИЯ, -reverse и другие (man 7 qt6options).\n"
    "\n"
    "Файл настроек client.ini ищется рядом с программой, затем в\n"
    "~/.config/tervalon/client.ini, затем в /etc/tervalon/client.ini. Если его\n"
    "нет нигде, программа при запуске предлагает создать демонстрационную базу\n"
    "данных или указать существующую и записывает ~/.config/tervalon/client.ini.\n";

// The toolkit's options that take a value (as the next argument or after "=").
const QStringList ValueOptions{"style", "stylesheet", "platform", "platformpluginpath", "platformtheme", "plugin",
                               "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "display", "geometry",
                               "qmljsdebugger", "title", "name", "visual", "fontengine", "dialogs"};
// Its options without a value.
const QStringList FlagOptions{"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

// The code is 2 for a wrong command line and 1 for a missing display.
TStartAnswer Refuse(const QString& AText, int ACode) {
  TStartAnswer a;
  a.Start = false;
  a.ExitCode = ACode;
  a.Err = AText + QLatin1Char('\n');
  return a;
}

}  // namespace

TStartAnswer CheckStartOptions(const QStringList& AArgs, bool AEnvHasDisplay) {
  bool platform = false;
  for (qsizetype i = 0; i < AArgs.size(); ++i) {
    const QString& arg = AArgs[i];
    if (arg == QLatin1String("--version") || arg == QLatin1String("-v")) {
      TStartAnswer a;
      a.Start = false;
      a.Out = QStringLiteral("tervalon %1\n").arg(QLatin1String(TERVALON_VERSION));
      return a;
    }
    if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
      TStartAnswer a;
      a.Start = false;
      a.Out = QString::fromUtf8(HelpText);
      return a;
    }
    // An empty argument is refused here too, as it does not begin with a dash.
    if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-") || arg == QLatin1String("--"))
      return Refuse(QStringLiteral("tervalon: лишний аргумент \"%1\": программа не принимает файлов и других "
                                   "аргументов (базу данных называет client.ini). Справка: tervalon --help")
                        .arg(arg),
                    2);
    // The toolkit takes its options with one dash or two.
    QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    // "--platform=xcb" has lost its dashes by now; the "=" is at 8, and cutting there leaves
    // "platform". A "-style=" with nothing after it still counts as having a value.
    const qsizetype eq = name.indexOf(QLatin1Char('='));
    const bool inlineValue = eq >= 0;
    if (inlineValue) name.truncate(eq);
    if (ValueOptions.contains(name)) {
      if (!inlineValue && i + 1 >= AArgs.size())
        return Refuse(QStringLiteral("tervalon: не указано значение параметра \"%1\". Справка: tervalon --help").arg(arg),
                      2);
      // Steps over the value so that it is not judged as an option: in "-title --help" the second
      // word is a title and no help is shown.
      if (!inlineValue) ++i;
      // A platform named on the command line lifts the need for a display, since some of Qt's
      // platforms draw without one.
      platform = platform || name == QLatin1String("platform");
      continue;
    }
    // A flag given a value, as in "-reverse=1", falls through to the refusal.
    if (FlagOptions.contains(name) && !inlineValue) continue;
    return Refuse(QStringLiteral("tervalon: неизвестный параметр \"%1\". Справка: tervalon --help").arg(arg), 2);
  }
  if (!AEnvHasDisplay && !platform)
    return Refuse(QStringLiteral("tervalon: нет графического дисплея (переменные DISPLAY и WAYLAND_DISPLAY не заданы): "
                                 "запустите программу в графическом сеансе."),
                  1);
  // The default answer: start, with code 0 and no text.
  return {};
}

bool EnvironmentHasDisplay() {
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (!qEnvironmentVariableIsEmpty(v)) return true;
  return false;
}
