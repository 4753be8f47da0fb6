/*
 * Loads Qt's Russian "qtbase" texts and installs them; the translator belongs to the application,
 * since it must live as long as its texts are used.
 */
#include "qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallQtTranslations(QCoreApplication* AApp) {
  auto* tr = new QTranslator(AApp);
  if (!tr->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete tr;
    return false;
  }
  return QCoreApplication::installTranslator(tr);
}
