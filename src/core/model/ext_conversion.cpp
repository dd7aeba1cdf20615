#include "core/model/ext_conversion.h"

#include "common/record/enum_table.h"

namespace kalvex::core {

ClassificationSpecificEnum toClassificationSpecific(Ext ext) {
  // Total: every Ext text is also a specific classification text (checked by the tests).
  return *record::convertByWire<ClassificationSpecificEnum>(ext);
}

std::optional<Ext> toExt(ClassificationSpecificEnum specific) {
  return record::convertByWire<Ext>(specific);
}

}  // namespace kalvex::core
