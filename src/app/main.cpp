#include <QApplication>
#include <QIcon>
#include <cstdlib>

#include "ibdatabase.h"
#include "mainform.h"

int main(int argc, char** argv) {
  // Runs before the libraries' own clean-up, also when the display is lost
  // and the toolkit ends the process with exit().
  std::atexit(ShutdownClientLibrary);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tervalon"));
  QApplication::setApplicationDisplayName(QStringLiteral("Платформа Tervalon"));
  QApplication::setDesktopFileName(QStringLiteral("tervalon"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/tervalon.svg")));
  TMainForm form;
  form.show();
  return app.exec();
}
