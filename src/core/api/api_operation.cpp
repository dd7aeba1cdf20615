/*
 * Builds and checks calls for operations described as ApiOperation data. The addQuery overloads
 * and formBody turn optional arguments into query pairs or a form body, and expandPath fills the
 * braced placeholders of the path. sendOperation puts the headers and body together and passes
 * them to ApiTransport::send. acceptAnswer applies the operation's status list and result rule to
 * the answer. callOperation chains those two steps, and decodeText checks a body for UTF-8 before
 * it is decoded.
 */
#include "core/api/api_operation.h"

#include <algorithm>

#include "common/console_line.h"
#include "common/errors.h"
#include "common/utf8.h"
#include "core/api/url_encoding.h"

namespace kalvex::core {

void addQuery(QueryPairs& query, std::string_view name, const std::optional<std::string>& value) {
  if (name.empty() || !value) return;
  query.emplace_back(std::string(name), *value);
}

void addQuery(QueryPairs& query, std::string_view name, const std::optional<std::vector<std::string>>& values,
              std::string_view collectionFormat) {
  if (name.empty() || !values) return;
  // The separator starts as ",", so "csv", an empty format and any unknown format all keep it; for
  // example {"a","b"} with "pipes" joins to "a|b".
  std::string_view separator = ",";
  if (collectionFormat == "ssv") separator = " ";
  if (collectionFormat == "tsv") separator = "\t";
  if (collectionFormat == "pipes") separator = "|";
  std::string joined;
  for (size_t i = 0; i < values->size(); ++i) {
    if (i) joined += separator;
    joined += (*values)[i];
  }
  query.emplace_back(std::string(name), std::move(joined));
}

std::string expandPath(std::string_view pathTemplate, const std::vector<std::pair<std::string, PathValue>>& values) {
  std::string path(pathTemplate);
  for (const auto& [name, value] : values) {
    const std::string placeholder = "{" + name + "}";
    // A value marked encoded is inserted exactly as given, and any other value goes through
    // encodePathSegment first.
    const std::string text = value.encoded ? value.text : encodePathSegment(value.text);
    // The next search starts just past the inserted text, so a value that itself contains the
    // placeholder is not expanded again and the loop always ends.
    for (size_t pos = path.find(placeholder); pos != std::string::npos;
         pos = path.find(placeholder, pos + text.size())) {
      path.replace(pos, placeholder.size(), text);
    }
  }
  return path;
}

std::string formBody(const std::vector<FormField>& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!value) continue;
    if (!out.empty()) out += '&';
    out += name + "=" + encodeComponent(*value);
  }
  return out;
}

Task<ApiAnswer> sendOperation(ApiTransport& transport, const ApiOperation& operation, ApiCall call) {
  std::string path = expandPath(operation.path, call.path);
  HeaderMap headers;
  headers["Accept"] = std::string(operation.accept);
  // The first listed media type becomes Content-Type, and an empty contentTypes list leaves the
  // header unset.
  if (!operation.contentTypes.empty() && !headers.count("Content-Type")) {
    headers["Content-Type"] = std::string(operation.contentTypes.front());
  }
  ApiBody body;
  // A JSON body wins over a form; with neither one, body stays monostate and the transport sends
  // an empty body for POST.
  if (call.json) {
    body = std::move(*call.json);
  } else if (call.form) {
    body = formBody(*call.form);
    // A form falls back to the urlencoded type only when the operation named no content type of
    // its own.
    if (!headers.count("Content-Type")) headers["Content-Type"] = "application/x-www-form-urlencoded";
  }
  // Headers with empty values are dropped, so an operation whose accept is "" sends no Accept
  // header.
  std::erase_if(headers, [](const auto& h) { return h.second.empty(); });
  ApiAnswer answer = co_await transport.send(std::move(path), std::move(call.query), std::move(body),
                                             operation.authNames, std::string(operation.method), std::move(headers));
  co_return answer;
}

Task<std::optional<std::string>> callOperation(ApiTransport& transport, const ApiOperation& operation,
                                               ApiCall call) {
  ApiAnswer answer = co_await sendOperation(transport, operation, std::move(call));
  std::optional<std::string> body = acceptAnswer(operation, std::move(answer));
  co_return body;
}

std::optional<std::string> acceptAnswer(const ApiOperation& operation, ApiAnswer answer) {
  const auto& accepted = operation.accepted;
  // The status list is checked first, so even a 2xx that is not listed fails; with accepted {200},
  // a 201 raises ApiError 500 "Invalid response code 201 returned from API".
  if (std::find(accepted.begin(), accepted.end(), answer.status) == accepted.end()) {
    throw ApiError(500, "Invalid response code " + std::to_string(answer.status) + " returned from API");
  }
  // This check comes before the error check, so an operation without a result returns nothing even
  // for a listed status of 400 or above.
  if (!operation.hasResult) return std::nullopt;
  if (answer.status >= 400) {
    std::string message;
    if (answer.body) {
      // An error body that is not valid UTF-8 is logged and left out, and the ApiError still
      // carries the answer's status with an empty message.
      if (isValidUtf8(*answer.body)) {
        message = *answer.body;
      } else {
        printLine("FormatException: the answer body is not valid UTF-8");
      }
    }
    throw ApiError(answer.status, message);
  }
  if (!answer.body) throw ApiError(500, "Received an empty body (not in a 204)");
  return std::move(answer.body);  // an answer may be the whole collection: moved on, never copied
}

std::string decodeText(const std::string& body) {
  // The bytes are only validated and come back unchanged.
  if (!isValidUtf8(body)) throw FormatError("The answer body is not valid UTF-8");
  return body;
}

}  // namespace kalvex::core
