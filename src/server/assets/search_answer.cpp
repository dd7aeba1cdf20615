#include "server/assets/search_answer.h"

#include <memory>

#include "common/record/json_text.h"
#include "common/spread_work.h"
#include "facades/package/package.h"
#include "server/assets/collection_body.h"
#include "server/assets/collection_parts.h"
#include "server/assets/fuzzy_search.h"

namespace kalvex::server {

namespace {

using storage::AssetsDatabaseFacade;

struct Found {
  AssetsDatabaseFacade::SnapshotParts hits;  // the hits' texts, in the answer's order
  CollectionFrame frame;
  std::vector<size_t> failed;  // places among the parts whose content could not be read
};

// What follows a hit's asset in its record.
std::string hitTail(const SearchHit& hit) {
  std::string out = hit.exact ? ",\"exact\":true,\"score\":" : ",\"exact\":false,\"score\":";
  record::appendJsonNumber(hit.score, out);
  out.append(",\"match\":");
  record::appendJsonString(record::wireOf(hit.match), out);
  out.push_back('}');
  return out;
}

// Touches nothing but the parts and the content files, so it runs on the listing thread.
Found find(const AssetsDatabaseFacade::SnapshotParts& parts, const std::string& query) {
  const size_t count = parts.texts.size();
  std::vector<storage::SearchFields> fields(count);
  std::vector<char> unread(count, 0);
  spreadWork(count, sideHelpers(), [&](size_t i) {
    try {
      fields[i] = storage::SearchFields::unpack(parts.texts[i]->search);
      // A large content left out of the kept text is matched on as it is stored.
      if (const auto& deferred = fields[i].deferred()) {
        fields[i].putContent(storage::Package::text(deferred->formatId, deferred->path));
      }
    } catch (...) {
      unread[i] = 1;
    }
  });
  Found out;
  for (size_t i = 0; i < count; ++i) {
    if (unread[i]) out.failed.push_back(i);
  }
  if (!out.failed.empty()) return out;

  const SearchHits found = matchFields(fields, query);
  std::vector<storage::SearchFields>().swap(fields);
  out.hits.nowMillis = parts.nowMillis;
  out.hits.texts.reserve(found.hits.size());
  auto ids = std::make_shared<std::vector<std::string>>();
  ids->reserve(found.hits.size());
  for (const SearchHit& hit : found.hits) {
    out.hits.texts.push_back(parts.texts[hit.index]);
    ids->push_back((*parts.ids)[hit.index]);
    out.frame.before.emplace_back("{\"asset\":");
    out.frame.after.push_back(hitTail(hit));
  }
  out.hits.ids = std::move(ids);
  out.frame.close = "],\"suggested\":";
  record::appendJsonNumber(found.suggested, out.frame.close);
  out.frame.close.append(",\"exact\":");
  record::appendJsonNumber(found.exact, out.frame.close);
  out.frame.close.push_back('}');
  if (AssetsDatabaseFacade::hasContents(out.hits)) {
    for (size_t at : AssetsDatabaseFacade::writeContents(out.hits))
      out.failed.push_back(found.hits[at].index);
  } else {
    AssetsDatabaseFacade::measure(out.hits);
  }
  return out;
}

// Not a coroutine: GCC 12 mishandles a capturing closure built inside one and handed on.
LoopFuture<Found> findOnWorker(SerialWorker& worker,
                               std::shared_ptr<const AssetsDatabaseFacade::SnapshotParts> parts,
                               const std::string& query) {
  return worker.run([parts, query] { return find(*parts, query); });
}

}  // namespace

Task<Response> searchAnswer(AssetsDatabaseFacade& facade, SerialWorker& worker, std::string query) {
  auto parts = std::make_shared<AssetsDatabaseFacade::SnapshotParts>(
      co_await collectionParts(facade, worker));
  for (;;) {
    LoopFuture<Found> finding = findOnWorker(worker, parts, query);
    Found found = co_await finding.take();
    if (found.failed.empty()) {
      const bool ascii = found.hits.ascii;
      co_return Response::textStream(
          200,
          std::make_shared<CollectionBody>(worker, std::move(found.hits), std::move(found.frame)),
          "application/json", ascii);
    }
    // An asset whose content could not be read is packaged again as any asset is, which tells
    // why: a damaged content file leaves it out, anything else fails the search. Then the
    // collection is searched again.
    facade.packageAgain(*parts, found.failed);
  }
}

}  // namespace kalvex::server
