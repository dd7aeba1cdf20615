// POST "/assets/create": a seed's one fragment or file becomes a new asset with its formats.
#include <iostream>

#include "common/errors.h"
#include "common/json_byte_lists.h"
#include "common/utf8.h"
#include "database/content_files.h"
#include "database/uuid.h"
#include "facades/content/content_file.h"
#include "facades/facade_error.h"
#include "facades/formats_database_facade.h"
#include "facades/package/lent_fragments.h"
#include "facades/package/package.h"
#include "server/assets/assets_internal_server.h"
#include "server/assets/content_type.h"
#include "server/assets/language_names.h"
#include "server/labels/label_bounds.h"
#include "server/tags/tag_label.h"
#include "server/runtime/text_bounds.h"
#include "server/websites/website_label.h"
#include "core/model/seed.h"

namespace kalvex::server {

namespace {

using ByteList = std::vector<uint8_t>;
using core::Ext;
using Generic = core::ClassificationGenericEnum;
using Specific = core::ClassificationSpecificEnum;

// The raw content of the seed's fragment or file ("fragment" or "file"), taken out of the body
// before the seed is read, so that reading it copies no content: a byte list held compactly (see
// parseJsonWithByteLists) or a string, an empty one left in its place.
std::optional<std::string> takeContent(Json& body, const char* kind) {
  for (const char* form : {"bytes", "string"}) {
    Json* at = &body;
    for (const char* key : {"asset", "format", kind, form, "raw"}) {
      if (!at->is_object()) return std::nullopt;
      auto found = at->find(key);
      if (found == at->end()) {
        at = nullptr;
        break;
      }
      at = &*found;
    }
    if (!at) continue;
    if (at->is_binary()) {
      std::string out;
      {
        ByteList bytes = std::move(static_cast<ByteList&>(at->get_binary()));
        *at = Json::array();
        out.assign(bytes.begin(), bytes.end());
      }
      return out;
    }
    if (at->is_string() && !at->get_ref<const std::string&>().empty()) {
      std::string out = std::move(at->get_ref<std::string&>());
      *at = std::string();
      return out;
    }
  }
  return std::nullopt;
}

// Byte values arrive as JSON integers; anything outside 0..255 is refused rather than wrapped.
std::string toBytes(const std::vector<int64_t>& values) {
  std::string out;
  out.reserve(values.size());
  for (int64_t v : values) {
    if (v < 0 || v > 255) throw std::invalid_argument("A byte value must lie between 0 and 255; got " + std::to_string(v) + ".");
    out.push_back(static_cast<char>(v));
  }
  return out;
}

ByteList byteList(std::string_view content) { return {content.begin(), content.end()}; }

bool present(const std::optional<std::string>& s) { return s && !s->empty(); }

// The content files one creation has written, with their content kept for the read-back (and
// the listings after it); deleted again unless the creation completes.
class WrittenFiles {
 public:
  explicit WrittenFiles(std::string dataDirectory) : dataDirectory_(std::move(dataDirectory)) {}
  ~WrittenFiles() {
    if (kept_) return;
    auto& cache = storage::FormatsDatabaseFacade::cache();
    for (const auto& id : ids_) {
      std::error_code ec;
      std::filesystem::remove(storage::contentFilePath(dataDirectory_, id), ec);
      cache.fragments.erase(id);
      cache.files.erase(id);
    }
  }
  void write(const std::string& formatId, const ByteList& compressed) {
    ids_.push_back(formatId);
    // A new name, written at the store's pace; no row names it until the commit (writeNewFile).
    database::writeNewFile(storage::contentFilePath(dataDirectory_, formatId), compressed);
  }
  void keep() { kept_ = true; }

 private:
  std::string dataDirectory_;
  std::vector<std::string> ids_;
  bool kept_ = false;
};

struct ImageDecision {
  core::Classification classification;
  Ext ext;
};

ImageDecision imageDecision(const std::string& mime, std::string_view what) {
  const std::string refusal =
      "Unsupported image " + std::string(what) + " type(" + mime + "), please only upload supported types.";
  const size_t slash = mime.find('/');
  if (slash == std::string::npos || mime.find('/', slash + 1) != std::string::npos) throw std::invalid_argument(refusal);
  const std::string subtype = mime.substr(slash + 1);
  const auto ext = record::fromWire<Ext>(subtype);
  const auto specific = record::fromWire<Specific>(subtype);
  if (!ext || !specific) throw std::invalid_argument(refusal);
  return {core::Classification{.generic = Generic::IMAGE, .specific = *specific}, *ext};
}

}  // namespace

Extraction AssetsInternalServer::extract(const std::optional<core::TransferableBytes>& bytes,
                                         const std::optional<core::TransferableString>& string,
                                         std::optional<std::string> taken) {
  if (bytes && string) {
    throw std::invalid_argument(
        "Cannot Create a new Asset (file string | byte) if bytes and sting are both defined. Please only pass along "
        "bytes or string in the SeededFile.");
  }
  if (!bytes && !string) {
    throw std::invalid_argument(
        "Cannot Create a new Asset (file string | byte) if bytes and sting are both null. Please pass along bytes or "
        "string in the SeededFile.");
  }
  if (bytes) {
    if (taken || !bytes->raw.empty()) {
      Extraction out{.content = taken ? std::move(*taken) : toBytes(bytes->raw)};
      out.text = isValidUtf8(out.content);
      out.size = static_cast<int64_t>(out.content.size());
      return out;
    }
    if (!bytes->base64.empty()) throw std::invalid_argument("Creation Not implemented for base64 byte");
    if (!bytes->base64Url.empty()) throw std::invalid_argument("Creation Not implemented for base64Url byte");
    if (!bytes->dataUrl.empty()) throw std::invalid_argument("Creation Not implemented for dataUrl byte");
    throw std::invalid_argument(
        "Cannot Create a new Asset (file byte) if all of the byte representations are empty. Please pass a byte "
        "representation in SeededFile.");
  }
  if (taken) return Extraction{.content = std::move(*taken), .text = true, .size = std::nullopt};
  if (present(string->raw)) return Extraction{.content = *string->raw, .text = true, .size = std::nullopt};
  if (present(string->base64)) throw std::invalid_argument("Creation Not implemented for base64 string");
  if (present(string->base64Url)) throw std::invalid_argument("Creation Not implemented for base64Url string");
  if (present(string->dataUrl)) throw std::invalid_argument("Creation Not implemented for dataUrl string");
  throw std::invalid_argument(
      "Cannot Create a new Asset (file string) if all of the byte representations are empty. Please pass along some "
      "sort of string representation in SeededFile.");
}

std::vector<uint8_t> AssetsInternalServer::compressSnippet(std::string_view content) {
  return database::gzipCompress(database::bytesOf(content));
}

Task<Result> AssetsInternalServer::create(Request& request) {
  // The content is taken out of the body before the seed is read, and held once from there on:
  // a byte list read compactly (as JSON values, and then as a record's integers, it would take
  // many times the body's size), a string moved rather than copied. The body's text goes once
  // it is read.
  if (request.body().empty()) throw FormatError("Invalid JSON: the request body is empty");
  Json body = parseJsonWithByteLists(request.takeBody());
  std::optional<std::string> fragmentRaw = takeContent(body, "fragment");
  std::optional<std::string> fileRaw = takeContent(body, "file");
  core::Seed seed = record::fromJson<core::Seed>(body);
  body = Json();
  LoopFuture<core::Asset> creation;
  std::optional<core::SeededAssetMetadata> metadata;
  if (seed.asset) metadata = seed.asset->metadata;
  const std::vector<core::SeededAssetTag> tags = metadata ? metadata->tags : std::vector<core::SeededAssetTag>{};
  const std::vector<core::SeededAssetWebsite> websites =
      metadata ? metadata->websites : std::vector<core::SeededAssetWebsite>{};
  const core::MechanismEnum mechanism =
      metadata && metadata->mechanism ? *metadata->mechanism : core::MechanismEnum::MANUAL;
  labels::requireWithinBounds<TagLabel>(tags);
  labels::requireWithinBounds<WebsiteLabel>(websites);
  if (metadata) requireAssetTextsWithinBounds(metadata->name, metadata->description);
  if (seed.asset && seed.asset->format->file) requireWithinBounds(seed.asset->format->file->metadata);
  co_await database_.waitForOpen();
  if (!seed.asset) throw std::invalid_argument("/assets/create can only take a Seed with an asset property of type SeededAsset");
  const core::SeededAsset& seeded = *seed.asset;
  // Only the application's identifier is stored, naming its registered row; the seed's copy is
  // held to the bounds of a registration, the row's own values passing.
  requireWithinBounds(*seeded.application, keptRow<database::MoorApplication>(database_, *seeded.application->id));

  const std::string assetId = database::randomUuidV4();
  const std::string formatId = database::randomUuidV4();
  std::string name = metadata && metadata->name ? *metadata->name : "";
  std::string description = metadata && metadata->description ? *metadata->description : std::string(kDefaultDescription);
  core::Analysis analysis{.code = std::nullopt, .id = database::randomUuidV4(), .format = formatId};
  core::Classification classification;
  Ext ext = Ext::text;
  // Taken out of the seed, not copied: they may hold the content as a short byte list.
  std::optional<core::SeededFragment> fragment = std::move(seed.asset->format->fragment);
  std::optional<core::SeededFile> file = std::move(seed.asset->format->file);
  if (fragment && file) {
    throw std::invalid_argument(
        "Cannot Create an asset that has the properties fragment and file both defined. Please only define a single "
        "file or fragment.");
  }
  int64_t byteSize = 0;
  co_await awaitBooted();
  if (!fragment && !file) {
    throw std::invalid_argument(
        "Cannot Create an asset that has the properties fragment and file both null. Please define a single file or "
        "fragment.");
  }
  const std::string applicationName(record::wireOf(*seeded.application->name));
  WrittenFiles written(database_.dataDirectory().string());
  bool image = false;

  auto takeClassification = [&](const MLClassificationReturnable& result) {
    classification = result.classification;
    ext = result.ext;
    if (name.empty()) name = result.name;
    if (description.empty() || description == kDefaultDescription) description = result.description;
    analysis.code = result.analysis;
  };
  auto takeImage = [&](const std::string& mime, std::string_view what) {
    const ImageDecision decision = imageDecision(mime, what);
    classification = decision.classification;
    ext = decision.ext;
    if (description == kDefaultDescription) description = "A " + std::string(record::wireOf(ext)) + " image";
    if (name.empty()) name = std::string(record::wireOf(ext)) + " Image";
    image = true;
  };
  auto refuseSvg = [](const std::optional<Ext>& metadataExt) {
    if (metadataExt && *metadataExt == Ext::svg) throw std::invalid_argument("Svgs are not Supported yet.");
  };

  std::optional<PackagedFormat> packaged;
  std::optional<PackagedFormat> preview;
  const core::GroupedTimestamp created{.value = DateTime::now(), .readable = "Just Now..."};
  // The content's one copy: classified, compressed into its file, and then moved into the
  // fragment record that the cache and the answer share.
  auto content = std::make_shared<std::string>();
  if (fragment) {
    Extraction extraction = extract(fragment->bytes, fragment->string, std::move(fragmentRaw));
    *content = std::move(extraction.content);
    byteSize = static_cast<int64_t>(content->size());
    const std::string mime = sniffContentType(database::bytesOf(*content));
    if (mime.find("image") != std::string::npos) {
      takeImage(mime, "fragment");
    } else {
      refuseSvg(fragment->metadata ? fragment->metadata->ext : std::nullopt);
      if (!extraction.text) throw std::invalid_argument("Unable to Create a Fragment because value || bytes are null.");
      const MLClassificationReturnable result = co_await classify(content, applicationName, assetId, analysis);
      takeClassification(result);
    }
  } else {
    Extraction extraction = extract(file->bytes, file->string, std::move(fileRaw));
    *content = std::move(extraction.content);
    byteSize = static_cast<int64_t>(content->size());
    const std::string mime = sniffContentType(database::bytesOf(*content));
    if (mime.find("image") != std::string::npos) {
      takeImage(mime, "file");
    } else {
      refuseSvg(file->metadata ? file->metadata->ext : std::nullopt);
      if (!extraction.text) throw std::invalid_argument("Value was undefined in Creation(AssetsInternalServer).");
      const MLClassificationReturnable result = co_await classify(content, applicationName, assetId, analysis);
      takeClassification(result);
      if (file->metadata) {
        if (file->metadata->name) name = *file->metadata->name;
        if (file->metadata->ext) {
          ext = *file->metadata->ext;
          const std::string language = convertExtToString(ext);
          classification.specific = convertStringToSpecificClassification(language);
          if (file->metadata->name) name = language + " Snippet";
        }
      }
    }
  }

  // From here on nothing waits but the store's write lock: the files, the packaging and the rows
  // go together, and the files go again when the rows are not written.
  try {
    const ByteList compressed = compressSnippet(*content);
    // What the cache keeps of a new format is what its first read would give. A text fragment's
    // record takes the content itself and is lent to the read-back below, so the answer holds
    // the text once however often it repeats it.
    storage::LentFragments lent;
    auto keepFragment = [&](const std::string& id) {
      if (image) {
        storage::Package::keepFragment(classification, id, database::bytesOf(*content));
      } else {
        lent.lend(id, storage::Package::keepTextFragment(id, std::move(*content)));
      }
    };
    written.write(formatId, compressed);
    const core::ByteDescriptor bytes = storage::byteDescriptor(byteSize);
    core::Asset asset;
    // The store takes a format's kind of content from the record; the content is in its file.
    if (fragment) {
      keepFragment(formatId);
      const core::FlattenedAsset flattened = packageFlattenedAsset(description, {formatId}, assetId, mechanism, name,
                                                                   formatId, core::FlattenedPreview{.base = formatId},
                                                                   created);
      packaged = packageFormat(analysis, seeded.application, flattened, bytes, classification, ext, formatId,
                               core::Role::BOTH, created, std::nullopt, core::FragmentFormat{});
      const core::AssetFormats formats{.iterable = {packaged->format}, .asset = flattened};
      asset = packageAsset(description, formats, assetId, mechanism, name, packaged->reference,
                           core::Preview{.base = packaged->reference}, tags, created, websites);
    } else {
      const std::string previewId = database::randomUuidV4();
      written.write(previewId, compressed);
      storage::Package::keepFile(formatId, database::bytesOf(*content));
      keepFragment(previewId);
      const core::FlattenedAsset flattened =
          packageFlattenedAsset(description, {previewId, formatId}, assetId, mechanism, name, formatId,
                                core::FlattenedPreview{.base = previewId}, created);
      core::Analysis previewAnalysis = analysis;
      previewAnalysis.id = database::randomUuidV4();
      previewAnalysis.format = previewId;
      if (analysis.code) {
        Json code = record::toJson(*analysis.code);
        code["id"] = database::randomUuidV4();
        code["analysis"] = *previewAnalysis.id;
        previewAnalysis.code = record::fromJson<core::CodeAnalysis>(code);
      }
      preview = packageFormat(previewAnalysis, seeded.application, flattened, bytes, classification, ext, previewId,
                              core::Role::PREVIEW, created, std::nullopt, core::FragmentFormat{});
      packaged = packageFormat(analysis, seeded.application, flattened, bytes, classification, ext, formatId,
                               core::Role::ORIGINAL, created, core::FileFormat{}, std::nullopt);
      const core::AssetFormats formats{.iterable = {preview->format, packaged->format}, .asset = flattened};
      asset = packageAsset(description, formats, assetId, mechanism, name, packaged->reference,
                           core::Preview{.base = preview->reference}, tags, created, websites);
    }
    if (image) {
      pendingCreations_.emplace(assetId, creation);
      processImage(assetId, byteList(*content), ext);
    }
    // Lent only while the read-back runs, which is within this loop turn.
    const core::Asset stored = co_await database_.write([&] {
      const storage::LentFragments::Scope lending(lent);
      return assetsFacade_.create(asset);
    });
    written.keep();
    creation.setValue(stored);
    storage::LentFragments::Pieces text = lent.json(stored);
    Response answer(200);
    answer.setPieces(std::move(text.pieces), std::move(text.held));
    answer.setHeader("Content-Type", "application/json");
    co_return Result(std::move(answer));
  } catch (const std::exception& e) {
    std::cout << e.what() << std::endl;
    // The OCR of this image learns that its asset was never stored and moves on.
    creation.setError(std::current_exception());
    throw;
  }
}

LoopFuture<bool> AssetsInternalServer::processImage(const std::string& assetId, std::vector<uint8_t> bytes, core::Ext ext) {
  return ocrProcessor_->enqueue(OCRIsolateRequest{.ext = ext, .bytes = std::move(bytes), .asset = assetId});
}

// ---- packaging -----------------------------------------------------------------------------

core::FlattenedAsset AssetsInternalServer::packageFlattenedAsset(const std::optional<std::string>& description,
                                                                 const std::vector<std::string>& formatIds,
                                                                 const std::string& assetId, core::MechanismEnum mechanism,
                                                                 const std::optional<std::string>& name,
                                                                 const std::string& originalId,
                                                                 const core::FlattenedPreview& preview,
                                                                 const core::GroupedTimestamp& created) {
  core::FlattenedFormats formats;
  for (const auto& id : formatIds) formats.iterable->push_back(core::ReferencedFormat{.id = id});
  return core::FlattenedAsset{.id = assetId,
                              .name = name,
                              .description = description,
                              .creator = std::string(kCreator),
                              .created = created,
                              .updated = created,
                              .synced = created,
                              .deleted = created,
                              .formats = formats,
                              .preview = preview,
                              .original = originalId,
                              .mechanism = mechanism};
}

core::FlattenedAnalysis AssetsInternalServer::packageFlattenedAnalysis(const core::Analysis& analysis) {
  core::FlattenedAnalysis out{.code = analysis.code, .id = *analysis.id, .format = *analysis.format};
  if (analysis.image) {
    core::FlattenedImageAnalysis image{.id = *analysis.image->id, .analysis = *analysis.id};
    if (const auto& ocr = analysis.image->ocr) {
      image.ocr = core::FlattenedOCRAnalysis{.id = *ocr->id,
                                             .raw = core::ReferencedFormat{.id = *(*ocr->raw)->id},
                                             .hocr = core::ReferencedFormat{.id = *(*ocr->hocr)->id},
                                             .version = *ocr->version,
                                             .image = *ocr->image};
    }
    out.image = image;
  }
  return out;
}

core::FlattenedFormat AssetsInternalServer::packageFlattenedFormat(const core::Format& f) {
  core::FlattenedFormat out{.id = f.id,
                            .creator = f.creator,
                            .classification = f.classification,
                            .icon = f.icon,
                            .role = f.role,
                            .ext = f.ext,
                            .application = f.application,
                            .asset = *f.asset->id,
                            .bytes = f.bytes,
                            .created = f.created,
                            .updated = f.updated,
                            .deleted = f.deleted,
                            .synced = f.synced,
                            .cloud = f.cloud,
                            .fragment = f.fragment,
                            .file = f.file};
  if (f.analysis) out.analysis = packageFlattenedAnalysis(*f.analysis);
  return out;
}

PackagedFormat AssetsInternalServer::packageFormat(const core::Analysis& analysis, const core::Application& application,
                                                   const core::FlattenedAsset& asset, const core::ByteDescriptor& bytes,
                                                   const core::Classification& classification, core::Ext ext,
                                                   const std::string& id, core::Role role,
                                                   const core::GroupedTimestamp& created,
                                                   std::optional<core::FileFormat> file,
                                                   std::optional<core::FragmentFormat> fragment) {
  core::Format format{.id = id,
                      .creator = std::string(kCreator),
                      .classification = classification,
                      .role = role,
                      .ext = ext,
                      .application = application,
                      .asset = asset,
                      .bytes = bytes,
                      .created = created,
                      .updated = created,
                      .deleted = created,
                      .synced = created,
                      .fragment = std::move(fragment),
                      .file = std::move(file),
                      .analysis = analysis};
  core::FlattenedFormat flattened = packageFlattenedFormat(format);
  core::ReferencedFormat reference{.id = id, .reference = record::Box<core::FlattenedFormat>(std::move(flattened))};
  return PackagedFormat{std::move(format), std::move(reference)};
}

core::Asset AssetsInternalServer::packageAsset(const std::optional<std::string>& description,
                                               const core::AssetFormats& formats, const std::string& assetId,
                                               core::MechanismEnum mechanism, const std::optional<std::string>& name,
                                               const core::ReferencedFormat& original, const core::Preview& preview,
                                               const std::vector<core::SeededAssetTag>& tags,
                                               const core::GroupedTimestamp& created,
                                               const std::vector<core::SeededAssetWebsite>& websites) {
  std::vector<std::string> formatIds;
  for (const auto& f : formats.iterable) formatIds.push_back(*f.id);
  core::FlattenedPreview flatPreview{.base = *preview.base->id};
  if (preview.overlay) flatPreview.overlay = *preview.overlay->id;
  auto flattened = [&] {
    return packageFlattenedAsset(description, formatIds, assetId, mechanism, name, *original.id, flatPreview, created);
  };
  core::Tags packagedTags;
  for (const auto& t : tags) {
    packagedTags.iterable->push_back(core::Tag{.id = database::randomUuidV4(),
                                               .text = t.text,
                                               .mechanism = t.mechanism.value_or(core::MechanismEnum::MANUAL),
                                               .asset = flattened(),
                                               .created = created,
                                               .updated = created});
  }
  core::Websites packagedWebsites;
  for (const auto& w : websites) {
    packagedWebsites.iterable->push_back(core::Website{.id = database::randomUuidV4(),
                                                       .asset = flattened(),
                                                       .url = w.url,
                                                       .name = w.name,
                                                       .created = created,
                                                       .updated = created,
                                                       .mechanism = w.mechanism.value_or(core::MechanismEnum::MANUAL)});
  }
  return core::Asset{.id = assetId,
                     .name = name,
                     .description = description,
                     .creator = std::string(kCreator),
                     .created = created,
                     .updated = created,
                     .synced = created,
                     .deleted = created,
                     .formats = formats,
                     .preview = preview,
                     .original = original,
                     .mechanism = mechanism,
                     .websites = packagedWebsites,
                     .tags = packagedTags};
}

}  // namespace kalvex::server
