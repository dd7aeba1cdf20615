/*
 * Turns full Preview, Analysis and Format records into their flattened forms, for places that
 * embed them. Plain fields are copied as they stand, and each record they point to is cut down to
 * its id string. The Format overload calls the Analysis overload, so a flattened format carries a
 * flattened analysis.
 */
#include "core/model/flattening.h"

namespace kalvex::core {

FlattenedPreview flattened(const Preview& preview) {
  // Reads base and its id without checking them, so a preview must have both set; for example a
  // base whose id is "f1" gives base "f1".
  FlattenedPreview out{.base = *preview.base->id};
  // An empty overlay leaves the flattened overlay empty too.
  if (preview.overlay) out.overlay = *preview.overlay->id;
  return out;
}

FlattenedAnalysis flattened(const Analysis& analysis) {
  FlattenedAnalysis out{.code = analysis.code, .id = *analysis.id, .format = *analysis.format};
  if (analysis.image) {
    // The analysis field points back to the enclosing analysis by its id.
    FlattenedImageAnalysis image{.id = *analysis.image->id, .analysis = *analysis.id};
    if (const auto& ocr = analysis.image->ocr) {
      // raw and hocr are each cut down to a ReferencedFormat that holds only the id; both must be
      // set, because they are dereferenced without a check.
      image.ocr = FlattenedOCRAnalysis{.id = *ocr->id,
                                       .raw = ReferencedFormat{.id = *(*ocr->raw)->id},
                                       .hocr = ReferencedFormat{.id = *(*ocr->hocr)->id},
                                       .version = *ocr->version,
                                       .image = *ocr->image};
    }
    out.image = image;
  }
  return out;
}

FlattenedFormat flattened(const Format& format) {
  FlattenedFormat out{.id = format.id,
                      .creator = format.creator,
                      .classification = format.classification,
                      .icon = format.icon,
                      .role = format.role,
                      .ext = format.ext,
                      .application = format.application,
                      .asset = *format.asset->id,
                      .bytes = format.bytes,
                      .created = format.created,
                      .updated = format.updated,
                      .deleted = format.deleted,
                      .synced = format.synced,
                      .cloud = format.cloud,
                      .fragment = format.fragment,
                      .file = format.file};
  // An absent analysis leaves the flattened one unset.
  if (format.analysis) out.analysis = flattened(*format.analysis);
  return out;
}

}  // namespace kalvex::core
