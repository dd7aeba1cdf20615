// The nested layer of the asset graph: flattened records name their links by identifier or by a
// referenced record (an identifier with, optionally, the flattened record itself), so that no
// record nests one that points back. The referenced records hold their flattened record in a
// box because the flattened forms reach each other in cycles of types.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/record/box.h"
#include "common/record/record.h"
#include "connector/model/application.h"
#include "connector/model/classification.h"
#include "connector/model/code_analysis.h"
#include "connector/model/content_records.h"
#include "connector/model/enumerations.h"

namespace kalvex::connector {

using record::Box;

// Declared ahead because the Referenced records below box these types before they are defined. The
// flattened types form cycles. For example, FlattenedAsset holds FlattenedTags, whose
// ReferencedTag boxes a FlattenedTag, whose ReferencedAsset boxes a FlattenedAsset again. Without
// the Box indirection, a record in such a cycle would have to contain itself.
struct FlattenedAsset;
struct FlattenedFormat;
struct FlattenedTag;
struct FlattenedWebsite;

// Link to an asset. The identifier is always required, and the flattened asset is attached only
// when the sender includes it. With no reference, the link is by identifier alone.
struct ReferencedAsset {
  Required<std::string> id;
  // Optional and boxed. The Box lets this field name FlattenedAsset while that type is only
  // declared, so ReferencedAsset is complete before FlattenedAsset is.
  std::optional<Box<FlattenedAsset>> reference;
  static constexpr std::string_view kTypeName = "ReferencedAsset";
  static constexpr auto fields() {
    return std::tuple{field(&ReferencedAsset::id, "id"),
                      field(&ReferencedAsset::reference, "reference")};
  }
};

// Same shape as ReferencedAsset, for formats. Tags, websites, OCR analyses (raw and hocr) and
// FlattenedFormats all link formats this way.
struct ReferencedFormat {
  Required<std::string> id;
  std::optional<Box<FlattenedFormat>> reference;
  static constexpr std::string_view kTypeName = "ReferencedFormat";
  static constexpr auto fields() {
    return std::tuple{field(&ReferencedFormat::id, "id"),
                      field(&ReferencedFormat::reference, "reference")};
  }
};

// Same shape again, for tags; FlattenedTags is the only holder of this record in this file.
struct ReferencedTag {
  Required<std::string> id;
  std::optional<Box<FlattenedTag>> reference;
  static constexpr std::string_view kTypeName = "ReferencedTag";
  static constexpr auto fields() {
    return std::tuple{field(&ReferencedTag::id, "id"),
                      field(&ReferencedTag::reference, "reference")};
  }
};

// Same shape again, for websites; FlattenedWebsites is the only holder of this record in this
// file.
struct ReferencedWebsite {
  Required<std::string> id;
  std::optional<Box<FlattenedWebsite>> reference;
  static constexpr std::string_view kTypeName = "ReferencedWebsite";
  static constexpr auto fields() {
    return std::tuple{field(&ReferencedWebsite::id, "id"),
                      field(&ReferencedWebsite::reference, "reference")};
  }
};

// A tag links its asset by reference and may link a format the same way. A fully filled tag could
// embed its asset, whose tag list embeds this tag again, so the depth of a payload depends on how
// many references the sender fills.
struct FlattenedTag {
  Required<std::string> id;
  Required<std::string> text;
  Required<MechanismEnum> mechanism;
  // Required, so every tag names its asset at least by identifier.
  Required<ReferencedAsset> asset;
  Required<GroupedTimestamp> created;
  Required<GroupedTimestamp> updated;
  // Optional, so a tag need not be tied to one of the asset's formats.
  std::optional<ReferencedFormat> format;
  std::optional<GroupedTimestamp> deleted;
  static constexpr std::string_view kTypeName = "FlattenedTag";
  static constexpr auto fields() {
    return std::tuple{field(&FlattenedTag::id, "id"),
                      field(&FlattenedTag::text, "text"),
                      field(&FlattenedTag::mechanism, "mechanism"),
                      field(&FlattenedTag::asset, "asset"),
                      field(&FlattenedTag::created, "created"),
                      field(&FlattenedTag::updated, "updated"),
                      field(&FlattenedTag::format, "format"),
                      field(&FlattenedTag::deleted, "deleted")};
  }
};

// List wrapper: the items sit under an "iterable" key rather than forming a bare array. Each item
// is a reference, so a tag may appear as an identifier only.
struct FlattenedTags {
  // Starts as an empty vector, so a default-built FlattenedTags holds an empty list rather than a
  // missing one.
  Required<std::vector<ReferencedTag>> iterable = std::vector<ReferencedTag>{};
  static constexpr std::string_view kTypeName = "FlattenedTags";
  static constexpr auto fields() { return std::tuple{field(&FlattenedTags::iterable, "iterable")}; }
};

// "name" before "url", the opposite of the full Website.
struct FlattenedWebsite {
  Required<std::string> id;
  // Like a tag, a website links its asset by reference and its format optionally by reference.
  // Since fields() sets the written order, mechanism comes last here.
  Required<ReferencedAsset> asset;
  Required<std::string> name;
  Required<std::string> url;
  std::optional<ReferencedFormat> format;
  Required<GroupedTimestamp> created;
  Required<GroupedTimestamp> updated;
  std::optional<GroupedTimestamp> deleted;
  Required<MechanismEnum> mechanism;
  static constexpr std::string_view kTypeName = "FlattenedWebsite";
  static constexpr auto fields() {
    return std::tuple{field(&FlattenedWebsite::id, "id"),
                      field(&FlattenedWebsite::asset, "asset"),
                      field(&FlattenedWebsite::name, "name"),
                      field(&FlattenedWebsite::url, "url"),
                      field(&FlattenedWebsite::format, "format"),
                      field(&FlattenedWebsite::created, "created"),
                      field(&FlattenedWebsite::updated, "updated"),
                      field(&FlattenedWebsite::deleted, "deleted"),
                      field(&FlattenedWebsite::mechanism, "mechanism")};
  }
};

// Same wrapper as FlattenedTags, for website references, and likewise empty by default.
struct FlattenedWebsites {
  Required<std::vector<ReferencedWebsite>> iterable = std::vector<ReferencedWebsite>{};
  static constexpr std::string_view kTypeName = "FlattenedWebsites";
  static constexpr auto fields() {
    return std::tuple{field(&FlattenedWebsites::iterable, "iterable")};
  }
};

// OCR result of an image analysis. raw and hocr are two required format references. The owning
// image analysis is named only by identifier, so an image analysis that embeds this record is not
// embedded back.
struct FlattenedOCRAnalysis {
  Required<std::string> id;
  Required<ReferencedFormat> raw;
  Required<ReferencedFormat> hocr;
  Required<std::string> version;
  Required<std::string> image;  // the image analysis's identifier
  static constexpr std::string_view kTypeName = "FlattenedOCRAnalysis";
  static constexpr auto fields() {
    return std::tuple{field(&FlattenedOCRAnalysis::id, "id"),
                      field(&FlattenedOCRAnalysis::raw, "raw"),
                      field(&FlattenedOCRAnalysis::hocr, "hocr"),
                      field(&FlattenedOCRAnalysis::version, "version"),
                      field(&FlattenedOCRAnalysis::image, "image")};
  }
};

// "ocr" between "id" and "analysis", unlike the full ImageAnalysis.
struct FlattenedImageAnalysis {
  Required<std::string> id;
  // Held directly, not boxed or referenced. FlattenedOCRAnalysis names its image analysis only by
  // identifier, so there is no type cycle to break here.
  std::optional<FlattenedOCRAnalysis> ocr;
  Required<std::string> analysis;  // the analysis's identifier
  static constexpr std::string_view kTypeName = "FlattenedImageAnalysis";
  static constexpr auto fields() {
    return std::tuple{field(&FlattenedImageAnalysis::id, "id"),
                      field(&FlattenedImageAnalysis::ocr, "ocr"),
                      field(&FlattenedImageAnalysis::analysis, "analysis")};
  }
};

// "code" is written first, before "id".
struct FlattenedAnalysis {
  // The full CodeAnalysis record, not a flattened form. Like image, it is optional, so an analysis
  // may carry code, image, both or neither.
  std::optional<CodeAnalysis> code;
  Required<std::string> id;
  Required<std::string> format;  // the format's identifier
  // Held directly for the same reason as ocr above: FlattenedImageAnalysis points back to this
  // analysis only by identifier.
  std::optional<FlattenedImageAnalysis> image;
  static constexpr std::string_view kTypeName = "FlattenedAnalysis";
  static constexpr auto fields() {
    return std::tuple{field(&FlattenedAnalysis::code, "code"),
                      field(&FlattenedAnalysis::id, "id"),
                      field(&FlattenedAnalysis::format, "format"),
                      field(&FlattenedAnalysis::image, "image")};
  }
};

// "asset" before "user", unlike the full Share.
struct FlattenedShare {
  // All four links of a share are plain identifiers, so a share embeds nothing and FlattenedAsset
  // can hold it without a reference or box.
  Required<std::string> id;
  Required<std::string> asset;
  Required<std::string> user;
  Required<std::string> link;
  static constexpr std::string_view kTypeName = "FlattenedShare";
  static constexpr auto fields() {
    return std::tuple{field(&FlattenedShare::id, "id"), field(&FlattenedShare::asset, "asset"),
                      field(&FlattenedShare::user, "user"), field(&FlattenedShare::link, "link")};
  }
};

// Format identifiers.
struct FlattenedPreview {
  Required<std::string> base;
  std::optional<std::string> overlay;
  static constexpr std::string_view kTypeName = "FlattenedPreview";
  static constexpr auto fields() {
    return std::tuple{field(&FlattenedPreview::base, "base"),
                      field(&FlattenedPreview::overlay, "overlay")};
  }
};

// Same wrapper as FlattenedTags, for format references. FlattenedAsset.formats is its only holder
// in this file.
struct FlattenedFormats {
  Required<std::vector<ReferencedFormat>> iterable = std::vector<ReferencedFormat>{};
  static constexpr std::string_view kTypeName = "FlattenedFormats";
  static constexpr auto fields() {
    return std::tuple{field(&FlattenedFormats::iterable, "iterable")};
  }
};

// Names its asset by identifier; "deleted" before "synced".
struct FlattenedFormat {
  Required<std::string> id;
  Required<std::string> creator;
  Required<Classification> classification;
  std::optional<std::string> icon;
  // role and ext are connector enumerations. enumerations.h notes that the connector servers map
  // them by position, so their member order matters to the wire.
  Required<Role> role;
  Required<Ext> ext;
  Required<Application> application;
  // A plain identifier rather than a ReferencedAsset, so a format never embeds its asset. This
  // keeps an asset's formats list from nesting the asset again.
  Required<std::string> asset;
  Required<ByteDescriptor> bytes;
  Required<GroupedTimestamp> created;
  Required<GroupedTimestamp> updated;
  std::optional<GroupedTimestamp> deleted;
  std::optional<GroupedTimestamp> synced;
  std::optional<std::string> cloud;
  std::optional<FragmentFormat> fragment;
  std::optional<FileFormat> file;
  // Embedded directly. FlattenedAnalysis names its format only by identifier, so a format's
  // analysis does not loop back to the format.
  std::optional<FlattenedAnalysis> analysis;
  // websites and tags use the same wrappers as FlattenedAsset. They reach FlattenedWebsite and
  // FlattenedTag only through boxed references, which is where the cycles are cut.
  std::optional<FlattenedWebsites> websites;
  std::optional<FlattenedTags> tags;
  static constexpr std::string_view kTypeName = "FlattenedFormat";
  static constexpr auto fields() {
    return std::tuple{field(&FlattenedFormat::id, "id"),
                      field(&FlattenedFormat::creator, "creator"),
                      field(&FlattenedFormat::classification, "classification"),
                      field(&FlattenedFormat::icon, "icon"),
                      field(&FlattenedFormat::role, "role"),
                      field(&FlattenedFormat::ext, "ext"),
                      field(&FlattenedFormat::application, "application"),
                      field(&FlattenedFormat::asset, "asset"),
                      field(&FlattenedFormat::bytes, "bytes"),
                      field(&FlattenedFormat::created, "created"),
                      field(&FlattenedFormat::updated, "updated"),
                      field(&FlattenedFormat::deleted, "deleted"),
                      field(&FlattenedFormat::synced, "synced"),
                      field(&FlattenedFormat::cloud, "cloud"),
                      field(&FlattenedFormat::fragment, "fragment"),
                      field(&FlattenedFormat::file, "file"),
                      field(&FlattenedFormat::analysis, "analysis"),
                      field(&FlattenedFormat::websites, "websites"),
                      field(&FlattenedFormat::tags, "tags")};
  }
};

// "original" and the preview are format identifiers here; "synced" before "deleted".
struct FlattenedAsset {
  Required<std::string> id;
  std::optional<std::string> name;
  std::optional<std::string> description;
  Required<std::string> creator;
  Required<GroupedTimestamp> created;
  Required<GroupedTimestamp> updated;
  std::optional<GroupedTimestamp> synced;
  std::optional<GroupedTimestamp> deleted;
  // Required list of format references. Each format is embedded only as far as its
  // ReferencedFormat's box is filled; otherwise only its identifier is present.
  Required<FlattenedFormats> formats;
  Required<FlattenedPreview> preview;
  // A plain format identifier, like the preview's entries, rather than a ReferencedFormat.
  Required<std::string> original;
  // Held directly, since FlattenedShare links everything by identifier.
  std::optional<FlattenedShare> share;
  Required<MechanismEnum> mechanism;
  std::optional<FlattenedWebsites> websites;
  std::optional<GroupedTimestamp> interacted;
  // Same tag wrapper as FlattenedFormat.tags, so an asset's tags may arrive as identifiers or with
  // their flattened tags boxed inside.
  std::optional<FlattenedTags> tags;
  static constexpr std::string_view kTypeName = "FlattenedAsset";
  static constexpr auto fields() {
    return std::tuple{field(&FlattenedAsset::id, "id"),
                      field(&FlattenedAsset::name, "name"),
                      field(&FlattenedAsset::description, "description"),
                      field(&FlattenedAsset::creator, "creator"),
                      field(&FlattenedAsset::created, "created"),
                      field(&FlattenedAsset::updated, "updated"),
                      field(&FlattenedAsset::synced, "synced"),
                      field(&FlattenedAsset::deleted, "deleted"),
                      field(&FlattenedAsset::formats, "formats"),
                      field(&FlattenedAsset::preview, "preview"),
                      field(&FlattenedAsset::original, "original"),
                      field(&FlattenedAsset::share, "share"),
                      field(&FlattenedAsset::mechanism, "mechanism"),
                      field(&FlattenedAsset::websites, "websites"),
                      field(&FlattenedAsset::interacted, "interacted"),
                      field(&FlattenedAsset::tags, "tags")};
  }
};

}  // namespace kalvex::connector
