// The answer of a list that grows with the store (all tags, all websites, all shares, the format
// metrics), made off the loop and written in pieces: the facade takes a view of the store on the
// loop (snapshotView, a unique_ptr to whatever it needs), its records' texts are made on `worker`
// (snapshotTexts), and the body joins them in the list's frame, piece by piece (joined_texts.h).
// The same text as the list's record written whole; the head says 200 before the first piece.
// Lists whose records the assets' texts hold (tags, websites, shares) are written from those
// texts instead (listedFromAssets), so that they never hold all their records' texts at once.
//
// A view holds a few connections to the store until its tables are read, and the worker makes
// one list at a time: a view taken for each of many requests at once would only wait in the
// worker's queue, holding its connections (and the file handles SQLite keeps for the process
// until its last connection closes). So a view is taken only with a pass of `views`, one place
// per worker, held until its texts are made.
#pragma once

#include <memory>
#include <optional>

#include "common/loop/loop_gate.h"
#include "common/loop/serial_worker.h"
#include "facades/package/packaged_texts.h"
#include "facades/assets_database_facade.h"
#include "facades/package/held_records.h"
#include "server/assets/collection_body.h"
#include "server/assets/collection_parts.h"
#include "server/assets/held_record_pieces.h"
#include "server/assets/joined_texts.h"
#include "server/http/response.h"

namespace kalvex::server {

namespace off_loop_list {

// Not a coroutine: GCC 12 mishandles a capturing closure built inside one and handed on.
template <class Facade, class View>
LoopFuture<storage::PackagedTexts> textsOnWorker(SerialWorker& worker, Facade& facade, std::unique_ptr<View> view) {
  auto held = std::make_shared<std::unique_ptr<View>>(std::move(view));
  return worker.run([&facade, held] { return facade.snapshotTexts(std::move(*held)); });
}

// The records read on `view` by the worker, and their assets.
struct HeldOnWorker {
  std::optional<std::vector<storage::HeldRecord>> records;
  std::vector<std::string> assets;
};
inline LoopFuture<HeldOnWorker> heldOnWorker(SerialWorker& worker, storage::HeldRecords held,
                                             std::unique_ptr<database::SideReaders::View> view) {
  auto taken = std::make_shared<std::unique_ptr<database::SideReaders::View>>(std::move(view));
  return worker.run([held, taken] {
    HeldOnWorker out{.records = held.read(**taken), .assets = {}};
    taken->reset();  // the read transaction ends
    if (out.records) out.assets = storage::assetsOf(*out.records);
    return out;
  });
}

}  // namespace off_loop_list

// The list's answer; nothing when the loop must make the list itself (no view of the store could
// be had). A failure to make it raises, before anything is answered.
template <class Facade>
Task<std::optional<Response>> listedOffLoop(SerialWorker& worker, LoopGate& views, Facade& facade) {
  storage::PackagedTexts made;
  {
    const LoopGate::Pass turn = co_await views.enter();
    auto view = facade.snapshotView();
    if (!view) co_return std::nullopt;
    LoopFuture<storage::PackagedTexts> making = off_loop_list::textsOnWorker(worker, facade, std::move(view));
    made = co_await making.take();
  }
  auto pieces = std::make_shared<const JoinedTexts>(std::move(made.texts));
  co_return Response::textStream(200, std::make_shared<CollectionBody>(worker, std::move(pieces)), "application/json",
                                 made.ascii);
}

// The same list written from the collection's kept texts (held_record_pieces.h), which already
// hold every record whole: the records' identifiers are read off the loop, the texts of their
// assets then taken as a listing takes them, and each record cut out of its asset's text as its
// piece is made (one deleted meanwhile is left out). When a record is in no asset's text, or the
// texts of most of the collection would have to be made first (the first list of every tag after
// a start), the list is packaged as listedOffLoop does.
template <class Facade>
Task<std::optional<Response>> listedFromAssets(SerialWorker& worker, LoopGate& views, Facade& facade,
                                               storage::AssetsDatabaseFacade& assets) {
  const storage::HeldRecords held = facade.held();
  {
    const LoopGate::Pass turn = co_await views.enter();
    auto view = held.view();
    if (!view) co_return std::nullopt;
    LoopFuture<off_loop_list::HeldOnWorker> reading = off_loop_list::heldOnWorker(worker, held, std::move(view));
    off_loop_list::HeldOnWorker records = co_await reading.take();
    if (records.records && assets.listsFromTexts(records.assets)) {
      storage::AssetsDatabaseFacade::SnapshotParts parts =
          co_await listingParts(assets, worker, std::move(records.assets));
      const size_t pieceBytes = HeldRecordPieces::pieceBytesFor(parts.bytes);
      auto pieces = std::make_shared<const HeldRecordPieces>(std::move(parts), std::move(*records.records), held.in(),
                                                             pieceBytes);
      const bool ascii = pieces->ascii();
      co_return Response::textStream(200, std::make_shared<CollectionBody>(worker, std::move(pieces)),
                                     "application/json", ascii);
    }
  }
  std::optional<Response> packaged = co_await listedOffLoop(worker, views, facade);
  co_return packaged;
}

}  // namespace kalvex::server
