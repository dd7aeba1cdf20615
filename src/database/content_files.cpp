#include "database/content_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <cstdio>
#include <iterator>
#include <system_error>

#include "database/disk_full_error.h"
#include "database/private_files.h"
#include "database/written_paths.h"

namespace kalvex::database {

bool isSafeFileSegment(std::string_view s) {
  if (s.empty() || s.size() > 255 || s == "." || s == "..") return false;
  for (unsigned char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '+' || c == '.' || c == ' ';
    if (!ok) return false;
  }
  return true;
}

std::string_view safeFileSegment(std::string_view segment, std::string_view what) {
  if (!isSafeFileSegment(segment)) {
    throw FileNameError("Refusing " + std::string(what) + " \"" + std::string(segment) +
                        "\": it is not a plain file name");
  }
  return segment;
}

namespace {

// One compressor per thread and size class, reset for each content: setting one up allocates
// and clears a few hundred KiB, more than compressing a snippet takes. A reset stream writes the
// same bytes as a fresh one.
class Compressor {
 public:
  explicit Compressor(int memLevel) {
    // 15 + 16 selects the gzip wrapper.
    ready_ = deflateInit2(&z_, 6, Z_DEFLATED, 15 + 16, memLevel, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Compressor() {
    if (ready_) deflateEnd(&z_);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  Bytes compress(std::span<const uint8_t> raw) {
    if (!ready_ || deflateReset(&z_) != Z_OK) throw std::runtime_error("deflateInit2 failed");
    Bytes out(deflateBound(&z_, raw.size()) + 32);
    z_.next_in = const_cast<Bytef*>(raw.data());
    z_.avail_in = static_cast<uInt>(raw.size());
    z_.next_out = out.data();
    z_.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z_, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("gzip compression failed");
    out.resize(z_.total_out);
    return out;
  }

 private:
  z_stream z_{};
  bool ready_ = false;
};

// A reset clears the stream's hash table, 64 KiB at zlib's default memory level 8: for a snippet
// that was half of the whole compression. Content that fills at most half of a smaller level's
// block (1 << (level + 6) symbols) goes to a stream of that level, whose table is as many times
// smaller; it is the same gzip, and a snippet's matches are found alike.
int memLevelFor(size_t size) {
  int level = 1;
  while (level < 8 && (size_t{1} << (level + 5)) < size) ++level;
  return level;
}

}  // namespace

Bytes gzipCompress(std::span<const uint8_t> raw) {
  thread_local std::array<std::unique_ptr<Compressor>, 8> compressors;
  const int level = memLevelFor(raw.size());
  auto& compressor = compressors[static_cast<size_t>(level - 1)];
  if (!compressor) compressor = std::make_unique<Compressor>(level);
  return compressor->compress(raw);
}

namespace {

// One inflate state per thread, reset for each content: a listing after a start unpacks every
// content file, and a fresh state allocates and frees its window each time.
class Decompressor {
 public:
  Decompressor() { ready_ = inflateInit2(&z_, 15 + 16) == Z_OK; }
  ~Decompressor() {
    if (ready_) inflateEnd(&z_);
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  z_stream& reset() {
    if (!ready_ || inflateReset(&z_) != Z_OK) throw std::runtime_error("inflateInit2 failed");
    return z_;
  }

 private:
  z_stream z_{};
  bool ready_ = false;
};

}  // namespace

Bytes gzipDecompress(std::span<const uint8_t> compressed) {
  thread_local Decompressor decompressor;
  z_stream& z = decompressor.reset();
  z.next_in = const_cast<Bytef*>(compressed.data());
  z.avail_in = static_cast<uInt>(compressed.size());
  Bytes out;
  uint8_t buf[16384];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      throw std::runtime_error("Invalid gzip content: " + std::string(z.msg ? z.msg : "not a gzip stream"));
    }
    out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
      throw std::runtime_error("Invalid gzip content: the stream is cut short");
    }
  }
  return out;
}

Bytes readWholeFile(const std::filesystem::path& path) {
  // Read at its size in one go: a listing after a start reads every content file, and a stream
  // iterator took a call per byte.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot open " + path.string());
  Bytes out;
  struct stat info {};
  // A byte past its size, so that the end is seen without growing the buffer; a file that grows
  // meanwhile is still read to its end.
  if (::fstat(fd, &info) == 0 && info.st_size > 0) out.reserve(static_cast<size_t>(info.st_size) + 1);
  int error = 0;
  for (;;) {
    if (out.size() == out.capacity()) out.reserve(std::max<size_t>(4096, out.capacity() * 2));
    const size_t at = out.size();
    out.resize(out.capacity());
    const ssize_t n = ::read(fd, out.data() + at, out.size() - at);
    if (n <= 0) {
      out.resize(at);
      if (n == 0) break;
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    out.resize(at + static_cast<size_t>(n));
  }
  ::close(fd);
  if (error != 0) throw std::system_error(error, std::generic_category(), "Cannot read " + path.string());
  return out;
}

namespace {

// A failed write or create: DiskFullError when the disk (or the user's quota) is full.
[[noreturn]] void writeFailed(int error, const std::string& what) {
  if (isErrnoDiskFull(error)) throw DiskFullError(what + ": " + std::generic_category().message(error));
  throw std::system_error(error, std::generic_category(), what);
}

// Writes all of `content` to the new file `fd`, syncs it when asked and closes it; on failure
// removes `path` (where it was opened) and throws.
void writeAllAndClose(int fd, const std::filesystem::path& path, std::span<const uint8_t> content, bool synced) {
  const uint8_t* data = content.data();
  size_t left = content.size();
  int error = 0;
  while (left > 0 && error == 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  if (error == 0 && synced && ::fdatasync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(path.c_str());
    writeFailed(error, "Cannot write " + path.string());
  }
}

}  // namespace

void writeWholeFile(const std::filesystem::path& path, std::span<const uint8_t> content, bool synced) {
  std::filesystem::path temp = path;
  temp += ".partial";
  WrittenPaths::note(path);
  WrittenPaths::note(temp);
  // 0600 from the start; when synced, the data is on disk before the rename makes it visible.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode);
  if (fd < 0) writeFailed(errno, "Cannot create " + temp.string());
  writeAllAndClose(fd, temp, content, synced);
  // A refused rename (the name taken by a folder, the disk full) leaves the old file as it was
  // and no temporary beside it.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    writeFailed(error, "Cannot replace " + path.string());
  }
}

void writeNewFile(const std::filesystem::path& path, std::span<const uint8_t> content) {
  WrittenPaths::note(path);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode);
  if (fd < 0) writeFailed(errno, "Cannot create " + path.string());
  writeAllAndClose(fd, path, content, false);
}

}  // namespace kalvex::database
