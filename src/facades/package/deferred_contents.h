// Deferred contents: large texts that packaging leaves out of a record, to be written later.
//
// Packaging an asset whose fragment holds tens of megabytes of text copied that text into each
// of the five places its record repeats it, and its JSON text then held it five times over,
// escaped, and that once more compressed for keeping. While a Scope is open on this thread,
// Package::fragment answers a text fragment of at least kFromBytes with a stand-in record whose
// text is a marker, without reading its file; a JSON writer that meets the marker leaves a hole
// for the content instead (see EncodedAssetCache). The content is read, checked and escaped
// once, where the text is written, and pointed at from each hole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/classification.h"
#include "core/model/fragment_format.h"

namespace kalvex::storage {

class DeferredContents {
 public:
  // Text fragments from this many bytes on are deferred: packaging such a text on the loop took
  // longer than the loop may be kept from other requests.
  static constexpr int64_t kFromBytes = 256 * 1024;

  // A content left out: which format's, and where its file is.
  struct Content {
    std::string formatId;
    std::string path;
    int64_t bytes = 0;  // its size as its row tells it
  };

  // Defers large text fragments on this thread while it lives.
  class Scope {
   public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    DeferredContents* outer_;
  };

  // The stand-in of a fragment's content when a scope is open on this thread and the content is
  // a text of at least kFromBytes, else nothing.
  static std::shared_ptr<const core::FragmentFormat> standIn(const core::Classification& classification,
                                                             const std::string& formatId, const std::string& path,
                                                             int64_t bytes);
  // The content whose stand-in's text is `text`, when it is one of this thread's open scope.
  static const Content* find(std::string_view text);

  // Each content's JSON text (escaped, in its quotes), by format identifier.
  struct Written {
    std::unordered_map<std::string, std::string> texts;
    bool ascii = true;  // every text is plain ASCII
  };
  // Reads, checks and escapes a content as its read would give it (raising FacadeError as that
  // read does); touches nothing of the loop's.
  static void write(const Content& content, Written& into);

 private:
  std::string marker_;  // a control character and a random identifier: no text a caller sends
  std::vector<Content> contents_;
};

}  // namespace kalvex::storage
