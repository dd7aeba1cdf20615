// The types that the analytics serializer knows by name, as type lists.
#pragma once

#include "common/api_vocabulary.h"
#include "common/record/type_registry.h"
#include "analytics/model/records.h"

namespace kalvex::analytics {

using RegisteredRecords = record::TypeList<
    Classification, GroupedTimestamp, IdentifiedSegmentProfile, IdentifiedSegmentProfileContext,
    IdentifiedSegmentProfileContextApp, IdentifiedSegmentProfileContextOs,
    IdentifiedSegmentProfileIntegrations, IdentifiedSegmentProfileTraits, SegmentResponse,
    TrackedApplication, TrackedAsset, TrackedAssetEvent, TrackedAssetEventCreationMetadata,
    TrackedAssetEventCreationMetadataClipboard, TrackedAssetEventCreationMetadataFile,
    TrackedAssetEventFormatReclassificationMetadata, TrackedAssetEventIdentifierDescriptionPairs,
    TrackedAssetEventMetadata, TrackedAssetsEvent, TrackedAssetsEventIdentifierDescriptionPairs,
    TrackedAssetsEventMetadata, TrackedAssetsEventSearchMetadata,
    TrackedAssetsEventSearchMetadataResults, TrackedFormat, TrackedFormatEvent,
    TrackedFormatEventIdentifierDescriptionPairs, TrackedInteractionEvent, TrackedKeyboardEvent,
    TrackedSegmentEvent, TrackedSegmentEventProperties, TrackedSessionEvent,
    TrackedSessionEventIdentifierDescriptionPairs, TrackedUserProfile>;

// The enumerations shared in name with the other namespaces, read from any JSON value.
using RegisteredSharedEnumerations =
    record::TypeList<ApplicationNameEnum, ClassificationGenericEnum, ClassificationSpecificEnum,
                     Ext, PlatformEnum, Role>;

// The analytics-only enumerations, read only from a JSON string.
using RegisteredStringEnumerations = record::ConcatTypeLists<
    KALVEX_PAIR_ENUM_TYPES(KALVEX_ASSET_EVENT_PAIRS),
    KALVEX_PAIR_ENUM_TYPES(KALVEX_ASSETS_EVENT_PAIRS),
    KALVEX_PAIR_ENUM_TYPES(KALVEX_FORMAT_EVENT_PAIRS),
    KALVEX_PAIR_ENUM_TYPES(KALVEX_SESSION_EVENT_PAIRS),
    record::TypeList<TrackedUserProfileGranularityEnum>>::type;

}  // namespace kalvex::analytics
