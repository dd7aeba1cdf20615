// Every record and enumeration of the core namespace, as type lists for generic code: the
// type-name codec builds its registry from them.
#pragma once

#include "common/record/type_registry.h"
#include "core/model/aesthetics.h"
#include "core/model/analysis.h"
#include "core/model/application.h"
#include "core/model/application_name_enum.h"
#include "core/model/asset.h"
#include "core/model/asset_formats.h"
#include "core/model/asset_reclassification.h"
#include "core/model/assets.h"
#include "core/model/auth0.h"
#include "core/model/auth0_identity.h"
#include "core/model/auth0_redirects.h"
#include "core/model/auth0_user.h"
#include "core/model/auth0_user_metadata.h"
#include "core/model/byte_descriptor.h"
#include "core/model/challenged_pkce.h"
#include "core/model/challenged_pkce_method_enum.h"
#include "core/model/classification.h"
#include "core/model/classification_generic_enum.h"
#include "core/model/classification_specific_enum.h"
#include "core/model/code_analysis.h"
#include "core/model/didoz_erude_metadata.h"
#include "core/model/ext.h"
#include "core/model/file_format.h"
#include "core/model/file_metadata.h"
#include "core/model/flattened_analysis.h"
#include "core/model/flattened_asset.h"
#include "core/model/flattened_format.h"
#include "core/model/flattened_formats.h"
#include "core/model/flattened_image_analysis.h"
#include "core/model/flattened_ocr_analysis.h"
#include "core/model/flattened_preview.h"
#include "core/model/flattened_share.h"
#include "core/model/flattened_tag.h"
#include "core/model/flattened_tags.h"
#include "core/model/flattened_website.h"
#include "core/model/flattened_websites.h"
#include "core/model/font.h"
#include "core/model/format.h"
#include "core/model/format_metric.h"
#include "core/model/format_reclassification.h"
#include "core/model/formats.h"
#include "core/model/formats_metrics.h"
#include "core/model/fragment_format.h"
#include "core/model/fragment_metadata.h"
#include "core/model/grouped_timestamp.h"
#include "core/model/html_webpage.h"
#include "core/model/image_analysis.h"
#include "core/model/interacted_asset.h"
#include "core/model/interacted_asset_interactions.h"
#include "core/model/interacted_assets.h"
#include "core/model/is_code_returnable.h"
#include "core/model/language_classifier_distribution.h"
#include "core/model/language_classifier_prior_returnable.h"
#include "core/model/language_classifier_returnable.h"
#include "core/model/mechanism_enum.h"
#include "core/model/notification.h"
#include "core/model/oauth.h"
#include "core/model/oauth_account.h"
#include "core/model/oauth_token.h"
#include "core/model/oauth_token_token_type_enum.h"
#include "core/model/ocr_analysis.h"
#include "core/model/ocr_returnable.h"
#include "core/model/ordered_metrics.h"
#include "core/model/pkce.h"
#include "core/model/platform_enum.h"
#include "core/model/preview.h"
#include "core/model/privacy_enum.h"
#include "core/model/referenced_asset.h"
#include "core/model/referenced_format.h"
#include "core/model/referenced_tag.h"
#include "core/model/referenced_website.h"
#include "core/model/resulted_pkce.h"
#include "core/model/returned_user_profile.h"
#include "core/model/revoked_pkce.h"
#include "core/model/role.h"
#include "core/model/searched_asset.h"
#include "core/model/searched_assets.h"
#include "core/model/searched_match_enum.h"
#include "core/model/seed.h"
#include "core/model/seed_type_enum.h"
#include "core/model/seeded_asset.h"
#include "core/model/seeded_asset_metadata.h"
#include "core/model/seeded_asset_tag.h"
#include "core/model/seeded_asset_website.h"
#include "core/model/seeded_assets_recommendation.h"
#include "core/model/seeded_didoz_erude_asset.h"
#include "core/model/seeded_file.h"
#include "core/model/seeded_format.h"
#include "core/model/seeded_fragment.h"
#include "core/model/seeded_macos_asset.h"
#include "core/model/seeded_pkce.h"
#include "core/model/seeded_pkce_additional_parameters.h"
#include "core/model/seeded_pkce_additional_parameters_access_type_enum.h"
#include "core/model/seeded_pkce_additional_parameters_display_enum.h"
#include "core/model/seeded_pkce_code_challenge_method_enum.h"
#include "core/model/seeded_pkce_connection_enum.h"
#include "core/model/seeded_pkce_prompt_enum.h"
#include "core/model/seeded_pkce_response_mode_enum.h"
#include "core/model/seeded_pkce_response_type_enum.h"
#include "core/model/seeded_pkce_scope_enum.h"
#include "core/model/seeded_pkce_screen_hint_enum.h"
#include "core/model/seeded_tag.h"
#include "core/model/seeded_tracked_asset_event.h"
#include "core/model/seeded_tracked_asset_event_metadata.h"
#include "core/model/seeded_tracked_format_event.h"
#include "core/model/seeded_tracked_interaction_event.h"
#include "core/model/seeded_tracked_keyboard_event.h"
#include "core/model/seeded_website.h"
#include "core/model/session.h"
#include "core/model/share.h"
#include "core/model/shares.h"
#include "core/model/tag.h"
#include "core/model/tags.h"
#include "core/model/theme.h"
#include "core/model/tokenized_pkce.h"
#include "core/model/tokenized_pkce_grant_type_enum.h"
#include "core/model/tracked_application.h"
#include "core/model/tracked_application_install.h"
#include "core/model/tracked_application_update.h"
#include "core/model/tracked_asset.h"
#include "core/model/tracked_asset_event.h"
#include "core/model/tracked_asset_event_creation_metadata.h"
#include "core/model/tracked_asset_event_creation_metadata_clipboard.h"
#include "core/model/tracked_asset_event_creation_metadata_file.h"
#include "core/model/tracked_asset_event_format_reclassification_metadata.h"
#include "core/model/tracked_asset_event_identifier_description_pairs.h"
#include "core/model/tracked_asset_event_identifier_description_pairs_asset_created_enum.h"
#include "core/model/tracked_asset_event_identifier_description_pairs_asset_deleted_enum.h"
#include "core/model/tracked_asset_event_identifier_description_pairs_asset_description_updated_enum.h"
#include "core/model/tracked_asset_event_identifier_description_pairs_asset_format_copied_enum.h"
#include "core/model/tracked_asset_event_identifier_description_pairs_asset_format_downloaded_enum.h"
#include "core/model/tracked_asset_event_identifier_description_pairs_asset_format_generic_classification_updated_enum.h"
#include "core/model/tracked_asset_event_identifier_description_pairs_asset_format_specific_classification_updated_enum.h"
#include "core/model/tracked_asset_event_identifier_description_pairs_asset_name_updated_enum.h"
#include "core/model/tracked_asset_event_identifier_description_pairs_asset_viewed_enum.h"
#include "core/model/tracked_format.h"
#include "core/model/tracked_format_event.h"
#include "core/model/tracked_format_event_identifier_description_pairs.h"
#include "core/model/tracked_format_event_identifier_description_pairs_format_copied_enum.h"
#include "core/model/tracked_format_event_identifier_description_pairs_format_created_enum.h"
#include "core/model/tracked_format_event_identifier_description_pairs_format_deleted_enum.h"
#include "core/model/tracked_format_event_identifier_description_pairs_format_downloaded_enum.h"
#include "core/model/tracked_format_event_identifier_description_pairs_format_generic_classification_updated_enum.h"
#include "core/model/tracked_format_event_identifier_description_pairs_format_partially_copied_enum.h"
#include "core/model/tracked_format_event_identifier_description_pairs_format_specific_classification_updated_enum.h"
#include "core/model/tracked_interaction_event.h"
#include "core/model/tracked_keyboard_event.h"
#include "core/model/tracked_user_profile.h"
#include "core/model/tracked_user_profile_granularity_enum.h"
#include "core/model/transferable_bytes.h"
#include "core/model/transferable_string.h"
#include "core/model/user_profile.h"
#include "core/model/users.h"
#include "core/model/version_sync_response.h"
#include "core/model/website.h"
#include "core/model/websites.h"

namespace kalvex::core {

using CoreRecords = record::TypeList<
    Aesthetics, Analysis, Application, Asset, AssetFormats, AssetReclassification, Assets, Auth0,
    Auth0Identity, Auth0Redirects, Auth0User, Auth0UserMetadata, ByteDescriptor, ChallengedPKCE,
    Classification, CodeAnalysis, DidozErudeMetadata, FileFormat, FileMetadata, FlattenedAnalysis,
    FlattenedAsset, FlattenedFormat, FlattenedFormats, FlattenedImageAnalysis, FlattenedOCRAnalysis,
    FlattenedPreview, FlattenedShare, FlattenedTag, FlattenedTags, FlattenedWebsite,
    FlattenedWebsites, Font, Format, FormatMetric, FormatReclassification, Formats, FormatsMetrics,
    FragmentFormat, FragmentMetadata, GroupedTimestamp, HtmlWebpage, ImageAnalysis, InteractedAsset,
    InteractedAssetInteractions, InteractedAssets, IsCodeReturnable, LanguageClassifierDistribution,
    LanguageClassifierPriorReturnable, LanguageClassifierReturnable, Notification, OAuth,
    OAuthAccount, OAuthToken, OCRAnalysis, OCRReturnable, OrderedMetrics, PKCE, Preview,
    ReferencedAsset, ReferencedFormat, ReferencedTag, ReferencedWebsite, ResultedPKCE,
    ReturnedUserProfile, RevokedPKCE, SearchedAsset, SearchedAssets, Seed, SeededAsset,
    SeededAssetMetadata, SeededAssetTag, SeededAssetWebsite, SeededAssetsRecommendation,
    SeededDidozErudeAsset, SeededFile, SeededFormat, SeededFragment, SeededMacOSAsset, SeededPKCE,
    SeededPKCEADDITIONALPARAMETERS, SeededTag, SeededTrackedAssetEvent,
    SeededTrackedAssetEventMetadata, SeededTrackedFormatEvent, SeededTrackedInteractionEvent,
    SeededTrackedKeyboardEvent, SeededWebsite, Session, Share, Shares, Tag, Tags, Theme,
    TokenizedPKCE, TrackedApplication, TrackedApplicationInstall, TrackedApplicationUpdate,
    TrackedAsset, TrackedAssetEvent, TrackedAssetEventCreationMetadata,
    TrackedAssetEventCreationMetadataClipboard, TrackedAssetEventCreationMetadataFile,
    TrackedAssetEventFormatReclassificationMetadata, TrackedAssetEventIdentifierDescriptionPairs,
    TrackedFormat, TrackedFormatEvent, TrackedFormatEventIdentifierDescriptionPairs,
    TrackedInteractionEvent, TrackedKeyboardEvent, TrackedUserProfile, TransferableBytes,
    TransferableString, UserProfile, Users, VersionSyncResponse, Website, Websites>;

// Enumerations the codec reads from any JSON value (anything but a known text gives no member).
using CoreLooseEnums =
    record::TypeList<ApplicationNameEnum, ClassificationGenericEnum, ClassificationSpecificEnum,
                     Ext, MechanismEnum, PlatformEnum, PrivacyEnum, Role, SearchedMatchEnum>;

// Enumerations the codec reads from a JSON string only (anything else is a type error).
using CoreStrictEnums = record::TypeList<
    ChallengedPKCEMethodEnum, OAuthTokenTokenTypeEnum, SeedTypeEnum, SeededPKCEResponseTypeEnum,
    SeededPKCECodeChallengeMethodEnum, SeededPKCEScreenHintEnum, SeededPKCEPromptEnum,
    SeededPKCEScopeEnum, SeededPKCEConnectionEnum, SeededPKCEResponseModeEnum,
    SeededPKCEADDITIONALPARAMETERSAccessTypeEnum, SeededPKCEADDITIONALPARAMETERSDisplayEnum,
    TokenizedPKCEGrantTypeEnum, TrackedAssetEventIdentifierDescriptionPairsAssetCreatedEnum,
    TrackedAssetEventIdentifierDescriptionPairsAssetViewedEnum,
    TrackedAssetEventIdentifierDescriptionPairsAssetFormatCopiedEnum,
    TrackedAssetEventIdentifierDescriptionPairsAssetFormatDownloadedEnum,
    TrackedAssetEventIdentifierDescriptionPairsAssetDeletedEnum,
    TrackedAssetEventIdentifierDescriptionPairsAssetDescriptionUpdatedEnum,
    TrackedAssetEventIdentifierDescriptionPairsAssetNameUpdatedEnum,
    TrackedAssetEventIdentifierDescriptionPairsAssetFormatGenericClassificationUpdatedEnum,
    TrackedAssetEventIdentifierDescriptionPairsAssetFormatSpecificClassificationUpdatedEnum,
    TrackedFormatEventIdentifierDescriptionPairsFormatCreatedEnum,
    TrackedFormatEventIdentifierDescriptionPairsFormatCopiedEnum,
    TrackedFormatEventIdentifierDescriptionPairsFormatPartiallyCopiedEnum,
    TrackedFormatEventIdentifierDescriptionPairsFormatDownloadedEnum,
    TrackedFormatEventIdentifierDescriptionPairsFormatDeletedEnum,
    TrackedFormatEventIdentifierDescriptionPairsFormatGenericClassificationUpdatedEnum,
    TrackedFormatEventIdentifierDescriptionPairsFormatSpecificClassificationUpdatedEnum,
    TrackedUserProfileGranularityEnum>;

}  // namespace kalvex::core
