#include <QApplication>
#include <QIcon>

#include "mainform.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tervalon"));
  QApplication::setApplicationDisplayName(QStringLiteral("Платформа Tervalon"));
  QApplication::setDesktopFileName(QStringLiteral("tervalon"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/tervalon.svg")));
  TMainForm form;
  form.show();
  return app.exec();
}
