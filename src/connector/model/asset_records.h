// The full records of saved items that the service sends to plug-ins: an asset with all its
// formats, each format with its analysis, tags and websites, and the lists that carry them. A
// full record holds its children in full and names its parent by a flattened record. The OCR
// analysis holds formats in full, so it boxes them to close that cycle of types.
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
#include "connector/model/flattened_records.h"

namespace kalvex::connector {

// Declared ahead so OCRAnalysis can name it before its definition; Box holds a Format that is
// still incomplete at that point.
struct Format;

// The recognised text of an image and its hOCR form, each stored as a format.
struct OCRAnalysis {
  Required<std::string> id;
  // raw and hocr are each a whole Format that may carry its own analysis, so the nesting can
  // continue through Box.
  Required<Box<Format>> raw;
  Required<Box<Format>> hocr;
  Required<std::string> version;
  Required<std::string> image;  // the image analysis's identifier
  static constexpr std::string_view kTypeName = "OCRAnalysis";
  static constexpr auto fields() {
    return std::tuple{field(&OCRAnalysis::id, "id"), field(&OCRAnalysis::raw, "raw"),
                      field(&OCRAnalysis::hocr, "hocr"), field(&OCRAnalysis::version, "version"),
                      field(&OCRAnalysis::image, "image")};
  }
};

// "ocr" last.
struct ImageAnalysis {
  Required<std::string> id;
  Required<std::string> analysis;  // the analysis's identifier
  std::optional<OCRAnalysis> ocr;
  static constexpr std::string_view kTypeName = "ImageAnalysis";
  static constexpr auto fields() {
    return std::tuple{field(&ImageAnalysis::id, "id"),
                      field(&ImageAnalysis::analysis, "analysis"),
                      field(&ImageAnalysis::ocr, "ocr")};
  }
};

// "code" is written first, before "id".
struct Analysis {
  // Both code and image are optional, so an analysis may carry either one, both or neither.
  std::optional<CodeAnalysis> code;
  Required<std::string> id;
  Required<std::string> format;  // the format's identifier
  std::optional<ImageAnalysis> image;
  static constexpr std::string_view kTypeName = "Analysis";
  static constexpr auto fields() {
    return std::tuple{field(&Analysis::code, "code"), field(&Analysis::id, "id"),
                      field(&Analysis::format, "format"), field(&Analysis::image, "image")};
  }
};

struct Tag {
  Required<std::string> id;
  Required<std::string> text;
  Required<MechanismEnum> mechanism;
  Required<FlattenedAsset> asset;
  // created and updated are required, yet {} satisfies them, since every field of GroupedTimestamp
  // is optional.
  Required<GroupedTimestamp> created;
  Required<GroupedTimestamp> updated;
  std::optional<FlattenedFormat> format;
  // A deleted value of {} still counts as present; only nullopt leaves it unset.
  std::optional<GroupedTimestamp> deleted;
  static constexpr std::string_view kTypeName = "Tag";
  static constexpr auto fields() {
    return std::tuple{field(&Tag::id, "id"),           field(&Tag::text, "text"),
                      field(&Tag::mechanism, "mechanism"), field(&Tag::asset, "asset"),
                      field(&Tag::created, "created"), field(&Tag::updated, "updated"),
                      field(&Tag::format, "format"),   field(&Tag::deleted, "deleted")};
  }
};

struct Tags {
  // The list starts empty instead of unset, so a default Tags already has its required field.
  Required<std::vector<Tag>> iterable = std::vector<Tag>{};
  static constexpr std::string_view kTypeName = "Tags";
  static constexpr auto fields() { return std::tuple{field(&Tags::iterable, "iterable")}; }
};

// "url" before "name"; "mechanism" last.
struct Website {
  Required<std::string> id;
  Required<FlattenedAsset> asset;
  Required<std::string> url;
  Required<std::string> name;
  std::optional<FlattenedFormat> format;
  // As on Tag, these required timestamps may hold {}.
  Required<GroupedTimestamp> created;
  Required<GroupedTimestamp> updated;
  std::optional<GroupedTimestamp> deleted;
  Required<MechanismEnum> mechanism;
  static constexpr std::string_view kTypeName = "Website";
  static constexpr auto fields() {
    return std::tuple{field(&Website::id, "id"),           field(&Website::asset, "asset"),
                      field(&Website::url, "url"),         field(&Website::name, "name"),
                      field(&Website::format, "format"),   field(&Website::created, "created"),
                      field(&Website::updated, "updated"), field(&Website::deleted, "deleted"),
                      field(&Website::mechanism, "mechanism")};
  }
};

struct Websites {
  // Starts empty, as Tags::iterable does.
  Required<std::vector<Website>> iterable = std::vector<Website>{};
  static constexpr std::string_view kTypeName = "Websites";
  static constexpr auto fields() { return std::tuple{field(&Websites::iterable, "iterable")}; }
};

// "user" before "asset".
struct Share {
  Required<std::string> id;
  // user is a plain string, while asset is a flattened record.
  Required<std::string> user;
  Required<FlattenedAsset> asset;
  Required<std::string> link;
  static constexpr std::string_view kTypeName = "Share";
  static constexpr auto fields() {
    return std::tuple{field(&Share::id, "id"), field(&Share::user, "user"),
                      field(&Share::asset, "asset"), field(&Share::link, "link")};
  }
};

struct Preview {
  // The preview names its formats by ReferencedFormat, not by full Format records.
  Required<ReferencedFormat> base;
  std::optional<ReferencedFormat> overlay;
  static constexpr std::string_view kTypeName = "Preview";
  static constexpr auto fields() {
    return std::tuple{field(&Preview::base, "base"), field(&Preview::overlay, "overlay")};
  }
};

// "deleted" before "synced", the opposite of the asset records.
struct Format {
  Required<std::string> id;
  Required<std::string> creator;
  Required<Classification> classification;
  std::optional<std::string> icon;
  // Role and Ext are required on every format; FragmentMetadata and FileMetadata carry their own
  // optional ext.
  Required<Role> role;
  Required<Ext> ext;
  // The full Application record, while the asset is only flattened.
  Required<Application> application;
  Required<FlattenedAsset> asset;
  // Both value and readable are required in ByteDescriptor, so every format carries its size in
  // both forms.
  Required<ByteDescriptor> bytes;
  Required<GroupedTimestamp> created;
  Required<GroupedTimestamp> updated;
  std::optional<GroupedTimestamp> deleted;
  std::optional<GroupedTimestamp> synced;
  std::optional<std::string> cloud;
  // fragment and file are both optional, and the record itself does not require either of them to
  // be set.
  std::optional<FragmentFormat> fragment;
  std::optional<FileFormat> file;
  std::optional<Analysis> analysis;
  // These are the plural wrappers of full records, each naming its asset, and optionally this
  // format, by flattened record.
  std::optional<Websites> websites;
  std::optional<Tags> tags;
  static constexpr std::string_view kTypeName = "Format";
  static constexpr auto fields() {
    // The tuple order is the order the keys are written, as the notes above each record show. A
    // new field goes where its key must appear.
    return std::tuple{field(&Format::id, "id"),
                      field(&Format::creator, "creator"),
                      field(&Format::classification, "classification"),
                      field(&Format::icon, "icon"),
                      field(&Format::role, "role"),
                      field(&Format::ext, "ext"),
                      field(&Format::application, "application"),
                      field(&Format::asset, "asset"),
                      field(&Format::bytes, "bytes"),
                      field(&Format::created, "created"),
                      field(&Format::updated, "updated"),
                      field(&Format::deleted, "deleted"),
                      field(&Format::synced, "synced"),
                      field(&Format::cloud, "cloud"),
                      field(&Format::fragment, "fragment"),
                      field(&Format::file, "file"),
                      field(&Format::analysis, "analysis"),
                      field(&Format::websites, "websites"),
                      field(&Format::tags, "tags")};
  }
};

// Unlike the other plural wrappers, "iterable" may be absent and is left out when empty.
struct AssetFormats {
  // A plain vector, not Required: a missing list and an empty one hold the same value.
  std::vector<Format> iterable;
  // The same flattened form of the asset that each Format inside also carries.
  Required<FlattenedAsset> asset;
  static constexpr std::string_view kTypeName = "AssetFormats";
  static constexpr auto fields() {
    return std::tuple{field(&AssetFormats::iterable, "iterable"),
                      field(&AssetFormats::asset, "asset")};
  }
};

// "original" and the preview are referenced formats here; "synced" before "deleted".
struct Asset {
  Required<std::string> id;
  // Only id, creator, created, updated, formats, preview, original and mechanism are required, so
  // an asset may lack a name or description.
  std::optional<std::string> name;
  std::optional<std::string> description;
  Required<std::string> creator;
  Required<GroupedTimestamp> created;
  Required<GroupedTimestamp> updated;
  std::optional<GroupedTimestamp> synced;
  std::optional<GroupedTimestamp> deleted;
  // The formats are full records wrapped with the asset flattened, while preview and original only
  // reference formats.
  Required<AssetFormats> formats;
  Required<Preview> preview;
  Required<ReferencedFormat> original;
  // At most one share per asset, held in full, with its own flattened asset.
  std::optional<Share> share;
  Required<MechanismEnum> mechanism;
  // The asset and each of its formats carry separate optional websites and tags lists.
  std::optional<Websites> websites;
  std::optional<GroupedTimestamp> interacted;
  std::optional<Tags> tags;
  static constexpr std::string_view kTypeName = "Asset";
  static constexpr auto fields() {
    return std::tuple{field(&Asset::id, "id"),
                      field(&Asset::name, "name"),
                      field(&Asset::description, "description"),
                      field(&Asset::creator, "creator"),
                      field(&Asset::created, "created"),
                      field(&Asset::updated, "updated"),
                      field(&Asset::synced, "synced"),
                      field(&Asset::deleted, "deleted"),
                      field(&Asset::formats, "formats"),
                      field(&Asset::preview, "preview"),
                      field(&Asset::original, "original"),
                      field(&Asset::share, "share"),
                      field(&Asset::mechanism, "mechanism"),
                      field(&Asset::websites, "websites"),
                      field(&Asset::interacted, "interacted"),
                      field(&Asset::tags, "tags")};
  }
};

struct Assets {
  // Starts empty, like the other plural wrappers.
  Required<std::vector<Asset>> iterable = std::vector<Asset>{};
  static constexpr std::string_view kTypeName = "Assets";
  static constexpr auto fields() { return std::tuple{field(&Assets::iterable, "iterable")}; }
};

}  // namespace kalvex::connector
