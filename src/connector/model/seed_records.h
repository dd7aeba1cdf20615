// The seeds with which a plug-in hands the service a new asset's content, tags and websites.
// Seeds carry no identifiers of their own and no times.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/record/record.h"
#include "connector/model/content_records.h"
#include "connector/model/enumerations.h"

namespace kalvex::connector {

// A tag to create on an existing asset.
struct SeededTag {
  Required<std::string> text;
  Required<std::string> asset;
  std::optional<MechanismEnum> mechanism;
  std::optional<std::string> format;
  static constexpr std::string_view kTypeName = "SeededTag";
  static constexpr auto fields() {
    return std::tuple{field(&SeededTag::text, "text"), field(&SeededTag::asset, "asset"),
                      field(&SeededTag::mechanism, "mechanism"),
                      field(&SeededTag::format, "format")};
  }
};

// A website to create on an existing asset.
struct SeededWebsite {
  Required<std::string> asset;
  Required<std::string> url;
  Required<std::string> name;
  std::optional<std::string> format;
  std::optional<MechanismEnum> mechanism;
  static constexpr std::string_view kTypeName = "SeededWebsite";
  static constexpr auto fields() {
    return std::tuple{field(&SeededWebsite::asset, "asset"), field(&SeededWebsite::url, "url"),
                      field(&SeededWebsite::name, "name"), field(&SeededWebsite::format, "format"),
                      field(&SeededWebsite::mechanism, "mechanism")};
  }
};

// A tag given together with a new asset.
struct SeededAssetTag {
  Required<std::string> text;
  std::optional<MechanismEnum> mechanism;
  static constexpr std::string_view kTypeName = "SeededAssetTag";
  static constexpr auto fields() {
    return std::tuple{field(&SeededAssetTag::text, "text"),
                      field(&SeededAssetTag::mechanism, "mechanism")};
  }
};

// A website given together with a new asset.
struct SeededAssetWebsite {
  Required<std::string> url;
  Required<std::string> name;
  std::optional<MechanismEnum> mechanism;
  static constexpr std::string_view kTypeName = "SeededAssetWebsite";
  static constexpr auto fields() {
    return std::tuple{field(&SeededAssetWebsite::url, "url"),
                      field(&SeededAssetWebsite::name, "name"),
                      field(&SeededAssetWebsite::mechanism, "mechanism")};
  }
};

// New content given as a file: "bytes" before "string".
struct SeededFile {
  std::optional<TransferableBytes> bytes;
  std::optional<TransferableString> string;
  std::optional<FileMetadata> metadata;
  static constexpr std::string_view kTypeName = "SeededFile";
  static constexpr auto fields() {
    return std::tuple{field(&SeededFile::bytes, "bytes"), field(&SeededFile::string, "string"),
                      field(&SeededFile::metadata, "metadata")};
  }
};

// New content given as a fragment: "string" before "bytes".
struct SeededFragment {
  std::optional<TransferableString> string;
  std::optional<TransferableBytes> bytes;
  std::optional<FragmentMetadata> metadata;
  static constexpr std::string_view kTypeName = "SeededFragment";
  static constexpr auto fields() {
    return std::tuple{field(&SeededFragment::string, "string"),
                      field(&SeededFragment::bytes, "bytes"),
                      field(&SeededFragment::metadata, "metadata")};
  }
};

// A new asset's format. The record takes any combination of file and fragment; the create
// handler decides which combinations it accepts.
struct SeededFormat {
  std::optional<SeededFile> file;
  std::optional<SeededFragment> fragment;
  std::vector<SeededWebsite> websites;
  std::vector<SeededTag> tags;
  static constexpr std::string_view kTypeName = "SeededFormat";
  static constexpr auto fields() {
    return std::tuple{field(&SeededFormat::file, "file"),
                      field(&SeededFormat::fragment, "fragment"),
                      field(&SeededFormat::websites, "websites"),
                      field(&SeededFormat::tags, "tags")};
  }
};

// The optional descriptive part of a new asset: "description" before "name".
struct SeededAssetMetadata {
  std::optional<std::string> description;
  std::optional<std::string> name;
  std::optional<MechanismEnum> mechanism;
  std::vector<SeededAssetTag> tags;
  std::vector<SeededAssetWebsite> websites;
  static constexpr std::string_view kTypeName = "SeededAssetMetadata";
  static constexpr auto fields() {
    return std::tuple{field(&SeededAssetMetadata::description, "description"),
                      field(&SeededAssetMetadata::name, "name"),
                      field(&SeededAssetMetadata::mechanism, "mechanism"),
                      field(&SeededAssetMetadata::tags, "tags"),
                      field(&SeededAssetMetadata::websites, "websites")};
  }
};

}  // namespace kalvex::connector
