// Extra parameters of an authorization request.
#pragma once

#include "core/model/core_record.h"
#include "core/model/seeded_pkce_additional_parameters_access_type_enum.h"
#include "core/model/seeded_pkce_additional_parameters_display_enum.h"

namespace kalvex::core {

// Both members are optional, so an empty record is valid. Each enum has a single member (offline,
// popup), so a present value can take only that one value.
struct SeededPKCEADDITIONALPARAMETERS {
  std::optional<SeededPKCEADDITIONALPARAMETERSAccessTypeEnum> accessType;
  std::optional<SeededPKCEADDITIONALPARAMETERSDisplayEnum> display;

  static constexpr std::string_view kTypeName = "SeededPKCEADDITIONALPARAMETERS";
  static constexpr auto fields() {
    // Both fields use kStrictEnumString. display needs an empty second string to reach the flag
    // because its key equals the member name, while access_type gives accessType.
    return std::tuple{
        record::field(&SeededPKCEADDITIONALPARAMETERS::accessType, "access_type", "accessType",
                      record::kStrictEnumString),
        record::field(&SeededPKCEADDITIONALPARAMETERS::display, "display", "",
                      record::kStrictEnumString),
    };
  }
};

}  // namespace kalvex::core
