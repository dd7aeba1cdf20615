/*
 * Builds the JSON rows reported for classification decisions and user corrections and picks a
 * model's table by its id prefix. It also formats the timestamp column and wraps one row in an
 * insert request body. codeClassificationRow takes a table name, as given by monitoringTableFor,
 * to decide whether "distribution" is written.
 */
#include "ml/monitoring/monitoring_rows.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <utility>

#include "common/errors.h"

namespace ml {
namespace {

constexpr std::array<std::pair<const char*, const char*>, 2> kModelTables{{
    {"t01", "languageClassification"},
    {"t02", "codeVsText"},
}};

}  // namespace

std::string monitoringTableFor(const std::string& modelId) {
  for (const auto& [prefix, table] : kModelTables) {
    // The size check keeps ids shorter than three characters, such as "t0", from matching; "t01x"
    // maps to "languageClassification".
    if (modelId.size() >= 3 && modelId.compare(0, 3, prefix) == 0) return table;
  }
  throw kalvex::Exception("No monitoring table for model id '" + modelId + "'");
}

std::string monitoringDateTime(std::chrono::system_clock::time_point at) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
  int64_t seconds = micros / 1000000;
  int64_t fraction = micros % 1000000;
  // Division truncates toward zero, so times before the epoch are shifted: -1500 µs gives seconds
  // -1 and fraction 998500, printed as ".998500".
  if (fraction < 0) {
    fraction += 1000000;
    --seconds;
  }
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  // The process's local time zone applies; the text carries no zone.
  localtime_r(&time, &local);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(fraction / 1000));
  std::string result = text;
  // For example, fraction 234567 prints ".234" then "567", while 234000 prints only ".234".
  if (fraction % 1000 != 0) {
    std::snprintf(text, sizeof text, "%03d", static_cast<int>(fraction % 1000));
    result += text;
  }
  return result;
}

kalvex::Json codeClassificationRow(const CodeClassificationDecision& decision, const std::string& table,
                                   std::chrono::system_clock::time_point at) {
  kalvex::Json row = {{"asset_id", decision.assetId},
                      {"model_id", decision.modelId},
                      {"datetime", monitoringDateTime(at)},
                      {"classification", decision.classification},
                      {"probability", decision.probability},
                      {"context", decision.context}};
  if (decision.distribution && table != "codeVsText") row["distribution"] = *decision.distribution;
  return row;
}

kalvex::Json reclassificationRow(const ReclassificationDecision& decision, std::chrono::system_clock::time_point at) {
  return {{"asset_id", decision.assetId},
          {"model_id", decision.modelId},
          {"datetime", monitoringDateTime(at)},
          {"reclassification", decision.reclassification},
          {"previous_classification", decision.previousClassification}};
}

kalvex::Json monitoringInsertRequest(kalvex::Json row) {
  // The empty insertId and traceId are sent just as they are.
  kalvex::Json entry = {{"insertId", ""}, {"json", std::move(row)}};
  return {{"ignoreUnknownValues", true}, {"rows", kalvex::Json::array({std::move(entry)})}, {"traceId", ""}};
}

}  // namespace ml
