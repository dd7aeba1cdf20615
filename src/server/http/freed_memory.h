// Giving freed heap memory back to the system after a large transient.
//
// glibc keeps the pages of freed small blocks inside its heap: after one request that built
// many megabytes of short-lived objects (a listing that packages the whole collection, a large
// creation, a stream message) the process would stay that large for the rest of its life. A
// trim returns every whole free page. It starts a second after a large transient, on a thread
// of its own (the loop goes on serving), one at a time and at most once a second, so a burst of
// large answers pays for one. Smaller transients add up to a large one: many answers of a few
// megabytes at once leave as much behind as one of their sum. What comes while a trim runs is
// followed by another, as what it freed may come after the trim's look at the heap.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "server/http/asio.h"

namespace kalvex::server {

// Bodies (request or answer) at least this large count as a large transient: building or
// reading them made several times their size in short-lived objects.
inline constexpr size_t kLargeTransientBytes = 4u * 1024 * 1024;
inline constexpr std::chrono::milliseconds kFreedMemoryDelay{1000};

// Adds `bytes` to the transients since the last trim began; schedules a trim (timed on
// `executor`) when they make a large transient and none is pending.
void releaseFreedMemoryLater(const asio::any_io_executor& executor, size_t bytes);

// Lets go of `held` on the trim thread instead of the caller's: freeing a buffer of many
// megabytes unmaps its pages, milliseconds that the loop owes to other requests.
void freeBesideLoop(std::shared_ptr<const void> held);

// Trims at once; the bytes the process's resident memory shrank by (0 when it did not).
size_t releaseFreedMemoryNow();

// How many trims have run in this process.
size_t freedMemoryReleases();

}  // namespace kalvex::server
