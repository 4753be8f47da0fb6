#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "buildconfig.h"

#include "dealmeta.h"
#include "ibdatabase.h"
#include "mainform.h"
#include "mdiconfig.h"
#include "termsignal.h"

namespace {

const char* HelpText =
    "Использование: tervalon [ПАРАМЕТРЫ Qt]\n"
    "Платформа Tervalon: клиент базы данных учёта сделок и справочников.\n"
    "\n"
    "  --help       показать эту справку\n"
    "  --version    показать версию программы\n"
    "\n"
    "Файл настроек client.ini ищется рядом с программой, затем в\n"
    "~/.config/tervalon/client.ini, затем в /etc/tervalon/client.ini. Если его\n"
    "нет нигде, программа при запуске предлагает создать демонстрационную базу\n"
    "данных или указать существующую и записывает ~/.config/tervalon/client.ini.\n";

// Answers --help and --version without a display; returns false when the
// program is to start as usual.
bool AnsweredWithoutDisplay(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("tervalon %s\n", TERVALON_VERSION);
      return true;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(HelpText, stdout);
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnsweredWithoutDisplay(argc, argv)) return 0;
  // Runs before the libraries' own clean-up, also when the display is lost
  // and the toolkit ends the process with exit().
  std::atexit(EndProcessIfConnected);
  QApplication app(argc, argv);
  // Texts are Russian: without a configured locale (C, POSIX), numbers and
  // dates follow Russian conventions too.
  if (QLocale::system().language() == QLocale::C) QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  QApplication::setApplicationName(QStringLiteral("tervalon"));
  QApplication::setDesktopFileName(QStringLiteral("tervalon"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/tervalon.svg")));
  // The deal's products, payments and shipments get their own windows.
  RegisterDealWindows();
  RegisterConfigWindow();
  TMainForm form;
  WatchTermSignals([&form] { form.Terminate(); });
  form.show();
  return app.exec();
}
