#pragma once

#include <QString>

class QObject;
class QWidget;

// A modal one-line text input on the system card "EditStr": true when the
// user confirmed, AValue then holding the new text; on cancel AValue stays.
bool InputStrCard(const QString& ACaption, QString& AValue, QObject* AOwner, QWidget* AParentPosition);
