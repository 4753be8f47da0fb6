/*
 * Caps the length of a line edit with a validator and explains a refusal in a tooltip.
 */
#include "charlimit.h"

#include <QLineEdit>
#include <QToolTip>

#include "charcount.h"

TCharLimitValidator::TCharLimitValidator(int AMax, QObject* AParent) : QValidator(AParent), Max(AMax) {}

QValidator::State TCharLimitValidator::validate(QString& AInput, int& APos) const {
  (void)APos;
  // Never Intermediate: with Max 5, a sixth character is Invalid and the edit keeps its text.
  return CharCount(AInput) <= Max ? Acceptable : Invalid;
}

void LimitChars(QLineEdit* AEdit, int AMax) {
  // A limit of zero or less means no limit.
  if (!AEdit || AMax <= 0) return;
  // setValidator takes no ownership; the edit as parent deletes it.
  AEdit->setValidator(new TCharLimitValidator(AMax, AEdit));
  QObject::connect(AEdit, &QLineEdit::inputRejected, AEdit, [AEdit, AMax] {
    // Only the length refuses here: say so where the user types.
    QToolTip::showText(AEdit->mapToGlobal(QPoint(0, AEdit->height())),
                       QStringLiteral("Не более %1 символов.").arg(AMax), AEdit);
  });
}
