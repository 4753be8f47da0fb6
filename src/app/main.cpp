#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <cstdio>
#include <cstdlib>

#include "dealmeta.h"
#include "ibdatabase.h"
#include "mainform.h"
#include "mdiconfig.h"
#include "qttranslations.h"
#include "startoptions.h"
#include "termsignal.h"

int main(int argc, char** argv) {
  // Answered or refused before the toolkit starts, which needs a display.
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  const TStartAnswer answer = CheckStartOptions(args, EnvironmentHasDisplay());
  if (!answer.Start) {
    std::fputs(answer.Out.toUtf8().constData(), stdout);
    std::fputs(answer.Err.toUtf8().constData(), stderr);
    return answer.ExitCode;
  }
  // Runs before the libraries' own clean-up, also when the display is lost
  // and the toolkit ends the process with exit().
  std::atexit(EndProcessIfConnected);
  QApplication app(argc, argv);
  // Texts are Russian: without a configured locale (C, POSIX), numbers and
  // dates follow Russian conventions too.
  if (QLocale::system().language() == QLocale::C) QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  InstallQtTranslations(&app);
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
