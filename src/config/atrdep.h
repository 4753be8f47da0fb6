#pragma once

#include "tatr.h"

// The values of one DEP row in the configurator. A new link under a parent
// object starts with the cascade rule, ticked as a detail and main link,
// the parent's caption for its field and, for a developer, the parent's
// key name for its column. A stored link shows its child object, column,
// caption and not-null flag from the model's link.
class TAtrDep : public TAtr {
 public:
  void SetDefaultValues(TObjLink* AObjLink, const Variant& AParentId) override;
  void WriteRecId(const Variant& Value) override;

  void Set(const QString& AField, const Variant& AValue);
  Variant Get(const QString& AField) const;
};
