#pragma once

#include <QString>

class QObject;
class QWidget;

// A modal one-line text input on the system card "EditStr": true when the
// user confirmed, AValue then holding the new text; on cancel AValue stays.
// AMaxChars (when above 0) is the most characters the edit takes, as the
// column that will hold the text counts them; a non-empty AEmptyMsg makes
// OK refuse a blank text with that message.
bool InputStrCard(const QString& ACaption, QString& AValue, QObject* AOwner, QWidget* AParentPosition,
                  int AMaxChars = 0, const QString& AEmptyMsg = QString());
