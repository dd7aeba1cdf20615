/*
 * Applies the InputLimits bounds to the texts of applications, assets, files and formats, reading
 * the current limits on each call. For each field, keptText supplies the same field of the stored
 * row as the kept text. An unchanged stored value therefore passes even when it is longer than
 * today's bound.
 */
#include "server/runtime/text_bounds.h"

#include "server/runtime/input_limits.h"

namespace kalvex::server {

namespace {

void requireOptional(std::string_view what, const std::optional<std::string>& text, size_t bound,
                     std::optional<std::string_view> kept = std::nullopt) {
  // An absent optional text is not checked at all: a request that leaves a field out passes
  // whatever the bound is.
  if (text) requireLengthAtMost(what, *text, bound, kept);
}

}  // namespace

void requireWithinBounds(const core::Application& application, const std::optional<database::MoorApplication>& kept) {
  const size_t bound = InputLimits::current().maxApplicationFieldLength;
  // The identifier and version are dereferenced without a check, so the application passed in must
  // carry both.
  requireLengthAtMost("An application's identifier", *application.id, bound, keptText(kept, &database::MoorApplication::id));
  requireLengthAtMost("An application's version", *application.version, bound,
                      keptText(kept, &database::MoorApplication::version));
}

void requireAssetTextsWithinBounds(const std::optional<std::string>& name, const std::optional<std::string>& description,
                                   const std::optional<database::MoorAsset>& kept) {
  const InputLimits& limits = InputLimits::current();
  requireOptional("An asset's name", name, limits.maxAssetNameLength, keptText(kept, &database::MoorAsset::name));
  requireOptional("An asset's description", description, limits.maxAssetDescriptionLength,
                  keptText(kept, &database::MoorAsset::description));
}

void requireWithinBounds(const std::optional<core::FileMetadata>& file) {
  // A file's name has no kept value: it becomes a new asset's name, so there is no stored text to
  // let pass.
  if (file) requireOptional("A file's name", file->name, InputLimits::current().maxAssetNameLength);
}

void requireWithinBounds(const core::Format& format, const std::optional<database::MoorFormat>& kept) {
  const size_t bound = InputLimits::current().maxFormatFieldLength;
  requireOptional("A format's icon", format.icon, bound, keptText(kept, &database::MoorFormat::icon));
  requireOptional("A format's cloud text", format.cloud, bound, keptText(kept, &database::MoorFormat::cloud));
}

}  // namespace kalvex::server
