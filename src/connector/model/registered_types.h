// The types that the connector serializer knows by name, as type lists.
#pragma once

#include "common/api_vocabulary.h"
#include "common/record/type_registry.h"
#include "connector/model/records.h"

namespace kalvex::connector {

// The records, read by their names without namespace.
using RegisteredRecords = record::TypeList<
    Aesthetics,
    Analysis,
    Application,
    Asset,
    AssetFormats,
    Assets,
    ByteDescriptor,
    Classification,
    CodeAnalysis,
    ConnectorSnapshot,
    Context,
    FileFormat,
    FileMetadata,
    FlattenedAnalysis,
    FlattenedAsset,
    FlattenedFormat,
    FlattenedFormats,
    FlattenedImageAnalysis,
    FlattenedOCRAnalysis,
    FlattenedPreview,
    FlattenedShare,
    FlattenedTag,
    FlattenedTags,
    FlattenedWebsite,
    FlattenedWebsites,
    Font,
    Format,
    FragmentFormat,
    FragmentMetadata,
    GroupedTimestamp,
    Health,
    ImageAnalysis,
    OCRAnalysis,
    OSHealth,
    Preview,
    Reaction,
    ReferencedAsset,
    ReferencedFormat,
    ReferencedTag,
    ReferencedWebsite,
    ReuseReaction,
    ReuseSuggestion,
    SaveSuggestion,
    SeededAssetMetadata,
    SeededAssetTag,
    SeededAssetWebsite,
    SeededConnectorAsset,
    SeededConnectorConnection,
    SeededConnectorCreation,
    SeededConnectorTracking,
    SeededFile,
    SeededFormat,
    SeededFragment,
    SeededTag,
    SeededTrackedApplication,
    SeededTrackedAssetEvent,
    SeededTrackedAssetEventMetadata,
    SeededTrackedAssetsEvent,
    SeededTrackedAssetsEventMetadata,
    SeededTrackedFormatEvent,
    SeededTrackedInteractionEvent,
    SeededTrackedKeyboardEvent,
    SeededTrackedSessionEvent,
    SeededWebsite,
    Share,
    Suggestion,
    SuggestionTarget,
    Tag,
    Tags,
    Theme,
    TrackedAssetEventCreationMetadata,
    TrackedAssetEventCreationMetadataClipboard,
    TrackedAssetEventCreationMetadataFile,
    TrackedAssetEventFormatReclassificationMetadata,
    TrackedAssetEventIdentifierDescriptionPairs,
    TrackedAssetsEventIdentifierDescriptionPairs,
    TrackedAssetsEventSearchMetadata,
    TrackedAssetsEventSearchMetadataResults,
    TrackedFormatEventIdentifierDescriptionPairs,
    TrackedSessionEventIdentifierDescriptionPairs,
    TransferableBytes,
    TransferableString,
    UserProfile,
    Website,
    Websites>;

// The enumerations, read from any JSON value.
using RegisteredEnumerations =
    record::TypeList<ApplicationNameEnum, PlatformEnum, MechanismEnum, PrivacyEnum, Ext,
                     ClassificationGenericEnum, ClassificationSpecificEnum, Role>;

// The event-name enumerations, read only from a JSON string.
using RegisteredEventNameEnumerations = record::ConcatTypeLists<
    KALVEX_PAIR_ENUM_TYPES(KALVEX_FORMAT_EVENT_PAIRS), KALVEX_PAIR_ENUM_TYPES(KALVEX_ASSET_EVENT_PAIRS),
    KALVEX_PAIR_ENUM_TYPES(KALVEX_SESSION_EVENT_PAIRS),
    KALVEX_PAIR_ENUM_TYPES(KALVEX_ASSETS_EVENT_PAIRS)>::type;

}  // namespace kalvex::connector
