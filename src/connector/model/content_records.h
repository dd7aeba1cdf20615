// A format's content (fragment or file), its payloads in their four encodings, their metadata,
// and the size and time descriptors that the connector records carry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/date_time.h"
#include "common/record/record.h"
#include "connector/model/enumerations.h"

namespace kalvex::connector {

using record::field;
using record::Required;
using record::operator==;

// A point in time and a form of it for display; {} is a valid timestamp.
struct GroupedTimestamp {
  std::optional<DateTime> value;
  std::optional<std::string> readable;
  static constexpr std::string_view kTypeName = "GroupedTimestamp";
  static constexpr auto fields() {
    return std::tuple{field(&GroupedTimestamp::value, "value"),
                      field(&GroupedTimestamp::readable, "readable")};
  }
};

// Text content, raw or encoded. The record neither encodes nor checks the encodings.
struct TransferableString {
  std::optional<std::string> raw;
  std::optional<std::string> base64;
  std::optional<std::string> base64Url;
  std::optional<std::string> dataUrl;
  static constexpr std::string_view kTypeName = "TransferableString";
  static constexpr auto fields() {
    return std::tuple{field(&TransferableString::raw, "raw"),
                      field(&TransferableString::base64, "base64"),
                      field(&TransferableString::base64Url, "base64_url", "base64Url"),
                      field(&TransferableString::dataUrl, "data_url", "dataUrl")};
  }
};

// Byte content, raw or encoded, one integer per byte (the range is not checked).
struct TransferableBytes {
  std::vector<int64_t> raw;
  std::vector<int64_t> base64;
  std::vector<int64_t> base64Url;
  std::vector<int64_t> dataUrl;
  static constexpr std::string_view kTypeName = "TransferableBytes";
  static constexpr auto fields() {
    return std::tuple{field(&TransferableBytes::raw, "raw"),
                      field(&TransferableBytes::base64, "base64"),
                      field(&TransferableBytes::base64Url, "base64_url", "base64Url"),
                      field(&TransferableBytes::dataUrl, "data_url", "dataUrl")};
  }
};

struct FragmentMetadata {
  std::optional<Ext> ext;
  static constexpr std::string_view kTypeName = "FragmentMetadata";
  static constexpr auto fields() { return std::tuple{field(&FragmentMetadata::ext, "ext")}; }
};

struct FileMetadata {
  std::optional<std::string> name;
  std::optional<Ext> ext;
  std::optional<int64_t> size;
  static constexpr std::string_view kTypeName = "FileMetadata";
  static constexpr auto fields() {
    return std::tuple{field(&FileMetadata::name, "name"), field(&FileMetadata::ext, "ext"),
                      field(&FileMetadata::size, "size")};
  }
};

// A stored format's content held as a fragment: "string" before "bytes".
struct FragmentFormat {
  std::optional<TransferableString> string;
  std::optional<TransferableBytes> bytes;
  std::optional<FragmentMetadata> metadata;
  static constexpr std::string_view kTypeName = "FragmentFormat";
  static constexpr auto fields() {
    return std::tuple{field(&FragmentFormat::string, "string"),
                      field(&FragmentFormat::bytes, "bytes"),
                      field(&FragmentFormat::metadata, "metadata")};
  }
};

// A stored format's content held as a file: "bytes" before "string", no metadata.
struct FileFormat {
  std::optional<TransferableBytes> bytes;
  std::optional<TransferableString> string;
  static constexpr std::string_view kTypeName = "FileFormat";
  static constexpr auto fields() {
    return std::tuple{field(&FileFormat::bytes, "bytes"), field(&FileFormat::string, "string")};
  }
};

// The size of a format's content, as a number and as display text.
struct ByteDescriptor {
  Required<int64_t> value;
  Required<std::string> readable;
  static constexpr std::string_view kTypeName = "ByteDescriptor";
  static constexpr auto fields() {
    return std::tuple{field(&ByteDescriptor::value, "value"),
                      field(&ByteDescriptor::readable, "readable")};
  }
};

}  // namespace kalvex::connector
