#include <QApplication>
#include <QMessageBox>

#include "dialogs.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Платформа Tervalon"));
  InstallUiHooks();
  QMessageBox::information(nullptr, QStringLiteral("Платформа Tervalon"),
                           QStringLiteral("Главное окно программы ещё не готово: собраны слой базы данных, "
                                          "сообщения и диалоги."));
  return 0;
}
