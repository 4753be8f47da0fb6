/*
 * Composes the about text line by line and shows it in a modal message box. AboutText needs no
 * window and stops after the program's version when no database is connected, because the
 * remaining lines all read from DB.
 */
#include "aboutbox.h"

#include <QMessageBox>

#include "buildconfig.h"
#include "dialogs.h"
#include "errors.h"
#include "ibdatabase.h"
#include "ibsql.h"
#include "tdb.h"

namespace {

// The engine's version and the on-disk structure of the open database.
QString DatabaseVersion() {
  auto q = DB->CreateIBSQLS();
  // MON$DATABASE has a single row, for the connected database, so the fields are read without an
  // Eof check.
  q->Add(QStringLiteral("select rdb$get_context('SYSTEM', 'ENGINE_VERSION'), MON$ODS_MAJOR, MON$ODS_MINOR"));
  q->Add(QStringLiteral("from MON$DATABASE"));
  try {
    q->ExecQuery();
    const QString text = QStringLiteral("Firebird %1, структура ODS %2.%3")
                             .arg(q->Field(0).AsString(), q->Field(1).AsString(), q->Field(2).AsString());
    q->Close();
    return text;
  } catch (...) {
    // Closed on failure as well; the exception goes on to AboutText, which puts its text in place
    // of the version.
    q->Close();
    throw;
  }
}

}  // namespace

QString AboutText() {
  QStringList lines;
  lines << AppTitle() << QStringLiteral("Версия программы: %1").arg(QStringLiteral(TERVALON_VERSION));
  // DB is tested first, so Connected is not read through a null pointer.
  if (!DB || !DB->Connected) {
    lines << QStringLiteral("База данных: не подключена");
    return lines.join(QLatin1Char('\n'));
  }
  lines << QStringLiteral("База данных: %1").arg(DB->IBDB()->DatabaseName);
  QString version;
  // The box still opens when the version cannot be read; it says why.
  try {
    version = DatabaseVersion();
  } catch (...) {
    version = QStringLiteral("не удалось прочитать (%1)").arg(ExceptionText(std::current_exception()));
  }
  lines << QStringLiteral("Версия базы данных: %1").arg(version);
  if (!DB->IniFileName.isEmpty()) lines << QStringLiteral("Файл настроек: %1").arg(DB->IniFileName);
  return lines.join(QLatin1Char('\n'));
}

void ShowAbout(QWidget* AParent) {
  QMessageBox box(AParent);
  box.setWindowTitle(QStringLiteral("О программе"));
  box.setIcon(QMessageBox::Information);
  box.setText(AboutText());
  // Lets the user select the text with the mouse and copy it, for instance to report a version.
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  box.addButton(QMessageBox::Ok);
  box.show();
  PlaceFormOver(AParent, &box);
  // Runs the event loop on the box already shown and placed, and returns when it is closed.
  box.exec();
}
