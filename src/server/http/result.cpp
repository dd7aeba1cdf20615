/*
 * Resolves a handler's Result into a Response by looping over the variant. Terminal kinds return
 * an answer at once, and a Handler is awaited with the same request so that its result takes the
 * next pass. Anything else throws, and the loop cap stops handlers that keep returning handlers.
 */
#include "server/http/result.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kalvex::server {

namespace {

// Only Handler results use more than one pass.
constexpr int kMaxConversions = 20;

std::string describe(const Result::Value& v) {
  if (std::holds_alternative<std::monostate>(v)) return "null";
  if (const auto* j = std::get_if<Json>(&v)) return dumpJson(*j);
  return "unknown";
}

}  // namespace

std::string contentTypeForFile(const std::filesystem::path& path) {
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},        {".htm", "text/html"},        {".css", "text/css"},
      {".js", "text/javascript"},    {".json", "application/json"}, {".txt", "text/plain"},
      {".png", "image/png"},         {".jpg", "image/jpeg"},       {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},         {".svg", "image/svg+xml"},    {".webp", "image/webp"},
      {".ico", "image/x-icon"},      {".pdf", "application/pdf"},
  };
  // extension() keeps the dot and is lower-cased here, so "A.PNG" gives ".png" and "image/png". A
  // name with no extension matches nothing.
  auto ext = path.extension().string();
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [e, type] : kTypes) {
    if (ext == e) return std::string(type);
  }
  return "application/octet-stream";
}

Task<Response> toResponse(Result result, Request& request) {
  for (int pass = 0; pass < kMaxConversions; ++pass) {
    auto& v = result.value();
    if (auto* r = std::get_if<Response>(&v)) co_return std::move(*r);
    if (auto* text = std::get_if<std::string>(&v)) co_return Response::text(200, std::move(*text));
    if (auto* b = std::get_if<Bytes>(&v)) co_return Response::bytes(std::move(b->data));
    if (auto* j = std::get_if<Json>(&v); j && (j->is_object() || j->is_array())) {
      co_return Response::json(200, *j);
    }
    if (auto* h = std::get_if<Handler>(&v)) {
      Handler handler = std::move(*h);
      result = Result(co_await handler(request));
      continue;
    }
    if (auto* f = std::get_if<File>(&v)) {
      std::error_code ec;
      // A missing path, a directory or a failed status check each give 404 with an empty body and
      // no content type; passing the error code keeps is_regular_file from throwing.
      if (!std::filesystem::is_regular_file(f->path, ec)) co_return Response::text(404, "", "");
      std::ifstream in(f->path, std::ios::binary);
      std::ostringstream data;
      data << in.rdbuf();
      co_return Response::bytes(data.str(), contentTypeForFile(f->path));
    }
    throw std::runtime_error("No response handler found to handle response type: " + describe(v));
  }
  throw std::runtime_error("Can not resolve response.");
}

}  // namespace kalvex::server
