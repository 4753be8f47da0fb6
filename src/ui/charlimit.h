#pragma once

#include <QValidator>

class QLineEdit;

// Takes a text only while it has at most Max characters as the database
// engine counts them (code points): a key or a paste that would go beyond
// is refused whole, so nothing is cut, and never inside a surrogate pair.
class TCharLimitValidator : public QValidator {
  Q_OBJECT
 public:
  TCharLimitValidator(int AMax, QObject* AParent);
  State validate(QString& AInput, int& APos) const override;
  int Max = 0;
};

// Limits the edit to AMax characters; a refused key or paste shows why
// beside the edit.
void LimitChars(QLineEdit* AEdit, int AMax);
