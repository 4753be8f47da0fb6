#pragma once

#include <QList>
#include <QString>

#include "variant.h"

using TArgs = QList<Variant>;

// The one formatting routine of every message and statement template:
// "%s" a string, "%d" an integer, "%g" a number in general form,
// "%0:s" (index, colon, letter) the argument with that index, after which a
// plain specifier takes the next argument, and "%%" a percent sign.
// A broken template or a missing argument raises EVariantError.
QString Format(const QString& AFmt, const TArgs& AArgs);
