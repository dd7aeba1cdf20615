// The rows reported to the warehouse dataset "CodeModelMonitoring" and the insert request that
// carries one of them.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "common/json.h"

namespace ml {

inline constexpr const char* kMonitoringDataset = "CodeModelMonitoring";
inline constexpr const char* kUserCorrectionsTable = "userCorrections";

// "t01" -> "languageClassification", "t02" -> "codeVsText", by the model id's first three
// characters. Throws kalvex::Exception for any other model id.
std::string monitoringTableFor(const std::string& modelId);

// Local time as "YYYY-MM-DD HH:MM:SS.mmm", followed by three digits of microseconds unless
// they are 0; no time zone.
std::string monitoringDateTime(std::chrono::system_clock::time_point at);

struct CodeClassificationDecision {
  std::string assetId;
  std::string modelId;
  std::string classification;
  double probability = 0;
  std::string context;
  std::optional<std::string> distribution;
};

struct ReclassificationDecision {
  std::string assetId;
  std::string modelId;
  std::string reclassification;
  std::string previousClassification;
};

// "distribution" is written only when given and the table is not "codeVsText".
kalvex::Json codeClassificationRow(const CodeClassificationDecision& decision, const std::string& table,
                                   std::chrono::system_clock::time_point at);
kalvex::Json reclassificationRow(const ReclassificationDecision& decision, std::chrono::system_clock::time_point at);

// {"ignoreUnknownValues": true, "rows": [{"insertId": "", "json": row}], "traceId": ""}
kalvex::Json monitoringInsertRequest(kalvex::Json row);

}  // namespace ml
