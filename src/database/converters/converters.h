// The column converters of the store, one name per stored kind.
#pragma once

#include "core/model/aesthetics.h"
#include "core/model/auth0_identity.h"
#include "core/model/auth0_user_metadata.h"
#include "core/model/classification.h"
#include "core/model/classification_generic_enum.h"
#include "core/model/flattened_preview.h"
#include "core/model/mechanism_enum.h"
#include "core/model/privacy_enum.h"
#include "database/converters/enum_converter.h"
#include "database/converters/flattened_preview_converter.h"
#include "database/converters/list_converters.h"
#include "database/converters/record_converter.h"

namespace kalvex::database {

using MechanismConverter = EnumConverter<core::MechanismEnum>;
using PrivacyConverter = EnumConverter<core::PrivacyEnum>;
using ClassificationGenericConverter = EnumConverter<core::ClassificationGenericEnum>;
using ClassificationConverter = RecordConverter<core::Classification>;
using FlattenedPreviewConverter = PreviewConverter<core::FlattenedPreview>;
using AestheticsConverter = RecordConverter<core::Aesthetics>;
using UserMetadataConverter = RecordConverter<core::Auth0UserMetadata>;
using Auth0IdentitiesConverter = RecordListConverter<core::Auth0Identity>;
// StringArrayConverter, IntArrayConverter and StringNumMapConverter: list_converters.h

}  // namespace kalvex::database
