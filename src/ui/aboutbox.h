#pragma once

#include <QString>

class QWidget;

// "О программе": the program's version, where its database lies and what
// version that database is.
QString AboutText();
void ShowAbout(QWidget* AParent);
