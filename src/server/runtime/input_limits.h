// Bounds on what one request may bring or add to the store. Each is a setting; the defaults lie
// far above real use and only stop input that would make every later answer huge. The texts
// bounded here are copied into other records: an asset's name and description, every tag and
// every website are listed again inside each of its formats, tags and websites (so an asset's
// listing grows with the square of its label count), and an application's identifier and
// version inside every format it created.
//
// Plain process-wide values, set once at start-up before the listener serves, read afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kalvex::server {

struct InputLimits {
  uint64_t maxBodyBytes = 64ull * 1024 * 1024;
  size_t maxTagsPerAsset = 32;
  size_t maxWebsitesPerAsset = 16;
  size_t maxTagLength = 128;                 // characters of a tag's text
  size_t maxWebsiteNameLength = 256;         // characters
  size_t maxWebsiteUrlLength = 2048;         // characters
  size_t maxShareFieldLength = 2048;         // characters of a share's link, user and asset identifier
  size_t maxAssetNameLength = 1024;          // characters of an asset's name (and of a file's, which becomes it)
  size_t maxAssetDescriptionLength = 8192;   // characters
  size_t maxApplicationFieldLength = 256;    // characters of an application's identifier and version
  size_t maxFormatFieldLength = 2048;        // characters of a format's icon and cloud texts
  // A stream client that has not taken a message within this many seconds is disconnected; so is
  // the reader of an answer that takes none of it (or, for an answer written while it is made,
  // no piece of it) for that long.
  size_t streamStallSeconds = 30;
  // A stream client (a websocket) silent for this many seconds is pinged; one silent as long
  // again after the ping is disconnected (Beast's suggested server settings).
  size_t streamPingSeconds = 150;
  // Time limits of a connection (in seconds), so that idle or stalled clients cannot hold the
  // service's connections (and open files) for ever: a request's head must come whole within
  // requestHeaderSeconds (from the connection's start for its first request, from the first
  // byte for later ones), a connection may wait keepAliveSeconds between requests, and a body
  // may bring no byte for bodyStallSeconds. Past any of them the connection is closed. An open
  // websocket stream is exempt while its client reads it.
  size_t requestHeaderSeconds = 10;
  size_t keepAliveSeconds = 60;
  size_t bodyStallSeconds = 10;
  // Memory kept between requests: decompressed format content (bytes of each kind) and the
  // encoded texts of the listed assets (compressed; past the bound an asset is packaged for
  // every listing and every stream message). The texts' bound holds a collection of tens of
  // thousands of assets (about 6 KB each): a smaller one makes every change of a larger
  // collection package most of it again.
  size_t contentCacheBytes = 16u * 1024 * 1024;
  size_t assetsCacheBytes = 512u * 1024 * 1024;

  // The longest of the times above (about 31 years): a timer's expiry is counted in nanoseconds,
  // and a longer time would wrap round to one already past, ending every connection at once.
  static constexpr size_t kMostSeconds = 1'000'000'000;

  static const InputLimits& current();
  static void configure(const InputLimits& limits);
};

// Raise RequestRefused (400) with a message naming the bound when it is passed.
// `items` names what an asset holds: "tags".
void requireCountAtMost(std::string_view items, size_t count, size_t bound);
// `what` names the text: "A tag's text".
void requireLengthAtMost(std::string_view what, std::string_view text, size_t bound);
// The same, except that a text equal to `kept` (the one stored already) passes: values stored
// before a bound existed, or while it was higher, come back unchanged from the clients that read
// them.
void requireLengthAtMost(std::string_view what, std::string_view text, size_t bound,
                         std::optional<std::string_view> kept);

// Characters of UTF-8 text (bytes that do not continue a character).
size_t characterCount(std::string_view text);

}  // namespace kalvex::server
