#pragma once

class QCoreApplication;

// Qt's own texts (standard buttons, file dialogs, "Show Details…") in
// Russian, from Qt's translations installed with the toolkit (Debian's
// qt6-translations-l10n). Returns false when they are not installed: the
// program then shows Qt's English texts.
bool InstallQtTranslations(QCoreApplication* AApp);
