// A disk that refuses writes the way a full disk or a spent quota refuses them, under every SQLite
// connection this process opens while one lives: an SQLite file system (VFS) over the default one,
// made the default, that passes everything through until refuse() is called. From then on each
// write to a store file (the store, its log, its journal) fails as SQLite's own Unix file system
// reports that failure: no space left (ENOSPC) as SQLITE_FULL, a spent quota (EDQUOT) as an I/O
// error with the system error EDQUOT. Reads go on. The store must be closed before it goes.
//
//   FailingDisk disk;                        // before the store opens
//   disk.refuse(FailingDisk::Refusal::kQuota);
//   ... writes fail ...
//   disk.refuse(FailingDisk::Refusal::kNone);  // space again
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kalvex::testing {

class FailingDisk {
 public:
  enum class Refusal { kNone, kNoSpace, kQuota };

  FailingDisk() {
    if (active()) throw std::logic_error("one FailingDisk at a time");
    real() = sqlite3_vfs_find(nullptr);
    vfs_ = *real();
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real()->szOsFile;
    vfs_.zName = "kalvex-failing-disk";
    vfs_.pNext = nullptr;
    vfs_.xOpen = &open;
    active() = true;
    refusal().store(Refusal::kNone);
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~FailingDisk() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(real(), 1);
    active() = false;
  }
  FailingDisk(const FailingDisk&) = delete;
  FailingDisk& operator=(const FailingDisk&) = delete;

  void refuse(Refusal refusal) { FailingDisk::refusal().store(refusal); }

 private:
  // Our file, followed in the same allocation by the real file system's.
  struct File {
    sqlite3_file base;
    sqlite3_file* inner() { return reinterpret_cast<sqlite3_file*>(this + 1); }
  };
  static sqlite3_file* in(sqlite3_file* f) { return reinterpret_cast<File*>(f)->inner(); }

  static sqlite3_vfs*& real() {
    static sqlite3_vfs* vfs = nullptr;
    return vfs;
  }
  static bool& active() {
    static bool on = false;
    return on;
  }
  static std::atomic<Refusal>& refusal() {
    static std::atomic<Refusal> r{Refusal::kNone};
    return r;
  }

  static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* ours = reinterpret_cast<File*>(file);
    ours->base.pMethods = nullptr;
    const int rc = real()->xOpen(real(), name, ours->inner(), flags, outFlags);
    if (ours->inner()->pMethods) ours->base.pMethods = &methods();
    return rc;
  }

  static int write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    switch (refusal().load()) {
      case Refusal::kNoSpace:
        return SQLITE_FULL;
      case Refusal::kQuota:
        errno = EDQUOT;  // what SQLite's Unix file system reads back as the system error
        return SQLITE_IOERR_WRITE;
      case Refusal::kNone:
        break;
    }
    return in(f)->pMethods->xWrite(in(f), data, amount, offset);
  }

  static const sqlite3_io_methods& methods() {
    static const sqlite3_io_methods m = {
        3,
        [](sqlite3_file* f) {
          const int rc = in(f)->pMethods->xClose(in(f));
          f->pMethods = nullptr;
          return rc;
        },
        [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
          return in(f)->pMethods->xRead(in(f), data, amount, offset);
        },
        &write,
        [](sqlite3_file* f, sqlite3_int64 size) { return in(f)->pMethods->xTruncate(in(f), size); },
        [](sqlite3_file* f, int flags) { return in(f)->pMethods->xSync(in(f), flags); },
        [](sqlite3_file* f, sqlite3_int64* size) { return in(f)->pMethods->xFileSize(in(f), size); },
        [](sqlite3_file* f, int lock) { return in(f)->pMethods->xLock(in(f), lock); },
        [](sqlite3_file* f, int lock) { return in(f)->pMethods->xUnlock(in(f), lock); },
        [](sqlite3_file* f, int* out) { return in(f)->pMethods->xCheckReservedLock(in(f), out); },
        [](sqlite3_file* f, int op, void* arg) { return in(f)->pMethods->xFileControl(in(f), op, arg); },
        [](sqlite3_file* f) { return in(f)->pMethods->xSectorSize(in(f)); },
        [](sqlite3_file* f) { return in(f)->pMethods->xDeviceCharacteristics(in(f)); },
        [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
          return in(f)->pMethods->xShmMap(in(f), page, size, extend, out);
        },
        [](sqlite3_file* f, int offset, int n, int flags) { return in(f)->pMethods->xShmLock(in(f), offset, n, flags); },
        [](sqlite3_file* f) { in(f)->pMethods->xShmBarrier(in(f)); },
        [](sqlite3_file* f, int deleteFlag) { return in(f)->pMethods->xShmUnmap(in(f), deleteFlag); },
        [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
          return in(f)->pMethods->xFetch(in(f), offset, amount, out);
        },
        [](sqlite3_file* f, sqlite3_int64 offset, void* p) { return in(f)->pMethods->xUnfetch(in(f), offset, p); },
    };
    return m;
  }

  sqlite3_vfs vfs_{};
};

}  // namespace kalvex::testing
