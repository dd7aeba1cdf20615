// POST "/assets/create": a seed's one fragment or file becomes a new asset with its formats.
#include "common/console_line.h"
#include "common/errors.h"
#include "common/json_byte_lists.h"
#include "common/utf8.h"
#include "core/model/flattening.h"
#include "database/content_files.h"
#include "database/uuid.h"
#include "facades/content/content_file.h"
#include "facades/facade_error.h"
#include "facades/formats_database_facade.h"
#include "facades/package/lent_fragments.h"
#include "facades/package/package.h"
#include "server/assets/asset_packaging.h"
#include "server/assets/assets_internal_server.h"
#include "server/assets/content_type.h"
#include "server/assets/language_names.h"
#include "server/assets/written_files.h"
#include "server/http/freed_memory.h"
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

// A seed read and checked: what a creation makes its asset from.
struct NewAsset {
  core::Application application;
  // Exactly one of the two, taken out of the seed, not copied: they may hold the content as a
  // short byte list.
  std::optional<core::SeededFragment> fragment;
  std::optional<core::SeededFile> file;
  // The content, when it was taken out of the body before the seed was read (see takeContent).
  std::optional<std::string> raw;
  std::vector<core::SeededAssetTag> tags;
  std::vector<core::SeededAssetWebsite> websites;
  core::MechanismEnum mechanism = core::MechanismEnum::MANUAL;
  std::optional<std::string> name;
  std::optional<std::string> description;
};

// The content of the fragment or file, held once, and what kind of asset it makes.
struct NewContent {
  // Classified, compressed into its file, and then moved into the fragment record that the cache
  // and the answer share.
  std::shared_ptr<std::string> text;
  int64_t size = 0;
  std::optional<ImageDecision> image;  // nothing: text, to be classified
};

// What the asset and its formats are called and classified as.
struct Decision {
  core::Classification classification;
  Ext ext = Ext::text;
  std::string name;
  std::string description;
  std::optional<core::CodeAnalysis> code;
};

// Read seed: the content is taken out of the body before the seed is read, and held once from
// there on: a byte list read compactly (as JSON values, and then as a record's integers, it
// would take many times the body's size), a string moved rather than copied. The body's text
// goes once it is read.
NewAsset readSeed(std::string text) {
  if (text.empty()) throw FormatError("Invalid JSON: the request body is empty");
  Json body = parseJsonWithByteLists(text);
  std::string().swap(text);
  std::optional<std::string> fragmentRaw = takeContent(body, "fragment");
  std::optional<std::string> fileRaw = takeContent(body, "file");
  core::Seed seed = record::fromJson<core::Seed>(body);
  body = Json();
  if (!seed.asset) throw std::invalid_argument("/assets/create can only take a Seed with an asset property of type SeededAsset");
  core::SeededAsset& seeded = *seed.asset;
  const bool fragment = seeded.format->fragment.has_value();
  NewAsset out{.application = *seeded.application,
               .fragment = std::move(seeded.format->fragment),
               .file = std::move(seeded.format->file),
               .raw = fragment ? std::move(fragmentRaw) : std::move(fileRaw)};
  if (const auto& metadata = seeded.metadata) {
    out.tags = metadata->tags;
    out.websites = metadata->websites;
    if (metadata->mechanism) out.mechanism = *metadata->mechanism;
    out.name = metadata->name;
    out.description = metadata->description;
  }
  return out;
}

// Validate: every refusal that needs nothing but the seed.
void validate(const NewAsset& seed) {
  labels::requireWithinBounds<TagLabel>(seed.tags);
  labels::requireWithinBounds<WebsiteLabel>(seed.websites);
  requireAssetTextsWithinBounds(seed.name, seed.description);
  if (seed.file) requireWithinBounds(seed.file->metadata);
  if (seed.fragment && seed.file) {
    throw std::invalid_argument(
        "Cannot Create an asset that has the properties fragment and file both defined. Please only define a single "
        "file or fragment.");
  }
  if (!seed.fragment && !seed.file) {
    throw std::invalid_argument(
        "Cannot Create an asset that has the properties fragment and file both null. Please define a single file or "
        "fragment.");
  }
}

// Extract, sniff and tell the kind: the same path for a fragment and a file; an image's type and
// a text's being text are refused here.
NewContent extractContent(NewAsset& seed) {
  const bool fragment = seed.fragment.has_value();
  Extraction extraction = fragment ? AssetsInternalServer::extract(seed.fragment->bytes, seed.fragment->string, std::move(seed.raw))
                                   : AssetsInternalServer::extract(seed.file->bytes, seed.file->string, std::move(seed.raw));
  NewContent out{.text = std::make_shared<std::string>(std::move(extraction.content))};
  out.size = static_cast<int64_t>(out.text->size());
  const std::string mime = sniffContentType(database::bytesOf(*out.text));
  if (mime.find("image") != std::string::npos) {
    out.image = imageDecision(mime, fragment ? "fragment" : "file");
    return out;
  }
  const auto& metadata = fragment ? (seed.fragment->metadata ? seed.fragment->metadata->ext : std::nullopt)
                                  : (seed.file->metadata ? seed.file->metadata->ext : std::nullopt);
  if (metadata && *metadata == Ext::svg) throw std::invalid_argument("Svgs are not Supported yet.");
  if (!extraction.text) {
    throw std::invalid_argument(fragment ? "Unable to Create a Fragment because value || bytes are null."
                                         : "Value was undefined in Creation(AssetsInternalServer).");
  }
  return out;
}

// A seed read, checked and its content taken out: the steps that need nothing but the body.
struct Prepared {
  NewAsset seed;
  NewContent content;
};

Prepared prepare(std::string body) {
  NewAsset seed = readSeed(std::move(body));
  validate(seed);
  NewContent content = extractContent(seed);
  return Prepared{std::move(seed), std::move(content)};
}

// The name and description the seed gives, or the defaults that a classification may replace.
Decision seededNames(const NewAsset& seed) {
  return Decision{.name = seed.name.value_or(""),
                  .description = seed.description.value_or(std::string(AssetsInternalServer::kDefaultDescription))};
}

// Decide, for an image: its type, and names made from it where the seed gave none.
Decision imageDecided(const NewAsset& seed, const ImageDecision& image) {
  Decision out = seededNames(seed);
  out.classification = image.classification;
  out.ext = image.ext;
  const std::string ext(record::wireOf(image.ext));
  if (out.description == AssetsInternalServer::kDefaultDescription) out.description = "A " + ext + " image";
  if (out.name.empty()) out.name = ext + " Image";
  return out;
}

// Decide, for a text: the classification, whose name and description fill what the seed left
// empty; a file's metadata names and types it over the classification.
Decision textDecided(const NewAsset& seed, const MLClassificationReturnable& result) {
  Decision out = seededNames(seed);
  out.classification = result.classification;
  out.ext = result.ext;
  if (out.name.empty()) out.name = result.name;
  if (out.description.empty() || out.description == AssetsInternalServer::kDefaultDescription) {
    out.description = result.description;
  }
  out.code = result.analysis;
  if (seed.file && seed.file->metadata) {
    const core::FileMetadata& metadata = *seed.file->metadata;
    if (metadata.name) out.name = *metadata.name;
    if (metadata.ext) {
      out.ext = *metadata.ext;
      const std::string language = convertExtToString(out.ext);
      out.classification.specific = convertStringToSpecificClassification(language);
      if (metadata.name) out.name = language + " Snippet";
    }
  }
  return out;
}

// The identifiers and time of a new asset's records.
struct NewIds {
  std::string asset = database::randomUuidV4();
  std::string format = database::randomUuidV4();
  std::string analysis = database::randomUuidV4();
  core::GroupedTimestamp created{.value = DateTime::now(), .readable = "Just Now..."};
};

// A file's preview format: a fragment with the same content, its analysis (and code analysis)
// under new identifiers.
core::Analysis previewAnalysisOf(const core::Analysis& analysis, const std::string& previewId) {
  core::Analysis out = analysis;
  out.id = database::randomUuidV4();
  out.format = previewId;
  if (analysis.code) {
    Json code = record::toJson(*analysis.code);
    code["id"] = database::randomUuidV4();
    code["analysis"] = *out.id;
    out.code = record::fromJson<core::CodeAnalysis>(code);
  }
  return out;
}


// Decide: an image's type, or a text's classification.
Task<Decision> decide(AssetsInternalServer& server, const NewAsset& seed, const NewContent& content, const NewIds& ids) {
  if (content.image) co_return imageDecided(seed, *content.image);
  // Named, not temporaries of the co_await expression: GCC 12 destroys those twice.
  std::string applicationName(record::wireOf(*seed.application.name));
  core::Analysis analysis{.code = std::nullopt, .id = ids.analysis, .format = ids.format};
  const MLClassificationReturnable result =
      co_await server.classify(content.text, std::move(applicationName), ids.asset, std::move(analysis));
  co_return textDecided(seed, result);
}

// The content files of the new formats, deleted again unless the creation completes, and what
// the format cache keeps of them: what their first read would give. A text fragment's record
// takes the content itself and is lent to the read-back, so that the answer holds the text once
// however often it repeats it.
void keepContent(NewContent& content, const ByteList& compressed, const Decision& decision, const std::string& formatId,
                 const std::optional<std::string>& previewId, WrittenFiles& written, storage::LentFragments& lent) {
  written.write(formatId, compressed, false);
  if (previewId) {
    written.write(*previewId, compressed, false);
    storage::Package::keepFile(formatId, database::bytesOf(*content.text));
  }
  const std::string& fragmentId = previewId ? *previewId : formatId;
  if (content.image) {
    storage::Package::keepFragment(decision.classification, fragmentId, database::bytesOf(*content.text));
  } else {
    lent.lend(fragmentId, storage::Package::keepTextFragment(fragmentId, std::move(*content.text)));
  }
}

// Package: the new asset with its formats, as the store takes them (the content is in its files).
class NewAssetPackage {
 public:
  NewAssetPackage(const NewAsset& seed, const Decision& decision, const NewIds& ids, int64_t size)
      : seed_(seed), decision_(decision), ids_(ids), bytes_(storage::byteDescriptor(size)),
        analysis_{.code = decision.code, .id = ids.analysis, .format = ids.format} {}

  // A fragment: one format, the asset's original and its preview.
  core::Asset fragment() const {
    const core::FlattenedAsset flat = flattened({ids_.format}, ids_.format);
    const PackagedFormat packaged = format(analysis_, flat, ids_.format, core::Role::BOTH, std::nullopt, core::FragmentFormat{});
    return asset(core::AssetFormats{.iterable = {packaged.format}, .asset = flat}, packaged.reference, packaged.reference);
  }

  // A file: the file as the original, and a fragment of the same content as the preview.
  core::Asset file(const std::string& previewId) const {
    const core::FlattenedAsset flat = flattened({previewId, ids_.format}, previewId);
    const PackagedFormat preview = format(previewAnalysisOf(analysis_, previewId), flat, previewId, core::Role::PREVIEW,
                                          std::nullopt, core::FragmentFormat{});
    const PackagedFormat original = format(analysis_, flat, ids_.format, core::Role::ORIGINAL, core::FileFormat{}, std::nullopt);
    return asset(core::AssetFormats{.iterable = {preview.format, original.format}, .asset = flat}, original.reference,
                 preview.reference);
  }

 private:
  core::FlattenedAsset flattened(const std::vector<std::string>& formatIds, const std::string& previewId) const {
    return packageFlattenedAsset(decision_.description, formatIds, ids_.asset, seed_.mechanism,
                                                       decision_.name, ids_.format,
                                                       core::FlattenedPreview{.base = previewId}, ids_.created);
  }
  PackagedFormat format(const core::Analysis& analysis, const core::FlattenedAsset& flat, const std::string& id,
                        core::Role role, std::optional<core::FileFormat> file,
                        std::optional<core::FragmentFormat> fragment) const {
    return packageFormat(analysis, seed_.application, flat, bytes_, decision_.classification,
                                               decision_.ext, id, role, ids_.created, std::move(file), std::move(fragment));
  }
  core::Asset asset(const core::AssetFormats& formats, const core::ReferencedFormat& original,
                    const core::ReferencedFormat& preview) const {
    return packageAsset(decision_.description, formats, ids_.asset, seed_.mechanism, decision_.name,
                                              original, core::Preview{.base = preview}, seed_.tags, ids_.created,
                                              seed_.websites);
  }

  const NewAsset& seed_;
  const Decision& decision_;
  const NewIds& ids_;
  const core::ByteDescriptor bytes_;
  const core::Analysis analysis_;
};

// The answer: the stored asset's text, the lent fragments' texts written from their one copy.
Response answerOf(const storage::LentFragments& lent, const core::Asset& stored) {
  storage::LentFragments::Pieces text = lent.json(stored);
  Response answer(200);
  answer.setPieces(std::move(text.pieces), std::move(text.held));
  answer.setHeader("Content-Type", "application/json");
  return answer;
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
  // A large body is read, and its content compressed and answered, on the creations' worker: each
  // of those steps takes a large text's time, which the loop owes to every other request.
  std::string body = request.takeBody();
  const bool large = body.size() >= kLargeCreationBytes;
  std::optional<Prepared> prepared;
  if (large) {
    LoopFuture<Prepared> read = largeCreations_.run([text = std::move(body)]() mutable { return prepare(std::move(text)); });
    prepared.emplace(co_await read.take());
  } else {
    prepared.emplace(prepare(std::move(body)));
  }
  NewAsset& seed = prepared->seed;
  NewContent& content = prepared->content;
  co_await database_.waitForOpen();
  // Only the application's identifier is stored, naming its registered row; the seed's copy is
  // held to the bounds of a registration, the row's own values passing.
  requireWithinBounds(seed.application, keptRow<database::MoorApplication>(database_, *seed.application.id));
  co_await awaitBooted();
  const NewIds ids;
  const Decision decision = co_await decide(*this, seed, content, ids);

  // Store: from here on nothing waits but the store's write lock; the files, the packaging and
  // the rows go together, and the files go again when the rows are not written.
  LoopFuture<core::Asset> creation;  // an image's text recognition waits for it
  try {
    ByteList compressed;
    if (large) {
      LoopFuture<ByteList> packed = largeCreations_.run([text = content.text] { return compressSnippet(*text); });
      compressed = co_await packed.take();
    } else {
      compressed = compressSnippet(*content.text);
    }
    WrittenFiles written(database_.dataDirectory().string());
    storage::LentFragments lent;
    const std::optional<std::string> previewId = seed.file ? std::optional(database::randomUuidV4()) : std::nullopt;
    keepContent(content, compressed, decision, ids.format, previewId, written, lent);
    if (large) {
      freeBesideLoop(std::make_shared<ByteList>(std::move(compressed)));
    } else {
      ByteList().swap(compressed);
    }
    const NewAssetPackage package(seed, decision, ids, content.size);
    const core::Asset asset = previewId ? package.file(*previewId) : package.fragment();
    if (content.image) {
      pendingCreations_.emplace(ids.asset, creation);
      processImage(ids.asset, byteList(*content.text), decision.ext);
    }
    // Lent only while the read-back runs, which is within this loop turn.
    const core::Asset stored = co_await database_.write([&] {
      const storage::LentFragments::Scope lending(lent);
      return assetsFacade_.create(asset);
    });
    written.keep();
    creation.setValue(stored);
    if (!large) co_return Result(answerOf(lent, stored));
    LoopFuture<Response> answer =
        largeCreations_.run([lent = std::move(lent), stored] { return answerOf(lent, stored); });
    co_return Result(co_await answer.take());
  } catch (const std::exception& e) {
    printLine(e.what());
    // The text recognition of this image learns that its asset was never stored and moves on.
    creation.setError(std::current_exception());
    throw;
  }
}

LoopFuture<bool> AssetsInternalServer::processImage(const std::string& assetId, std::vector<uint8_t> bytes, core::Ext ext) {
  return ocrProcessor_->enqueue(OCRIsolateRequest{.ext = ext, .bytes = std::move(bytes), .asset = assetId});
}

}  // namespace kalvex::server
