/*
 * Implements the two persistent key stores. The Secret Service store keeps one password under a
 * schema whose single attribute is purpose, so load and save address the same item. Its failures
 * go through failWith, which frees the GError and throws KeyStoreError. The file store keeps the
 * key text as one line, checks the file's type and mode before reading, and never opens an
 * existing file for writing.
 */
#include "facades/secrets/key_store.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <spdlog/spdlog.h>

namespace kalvex::storage {
namespace {

const SecretSchema* sealingKeySchema() {
  static const SecretSchema schema = {
      "com.kalvex.os.SealingKey",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

constexpr const char* kPurpose = "secrets-at-rest";

[[noreturn]] void failWith(GError* error, const char* what) {
  // Both calls can fail without a GError, in which case the message ends with "no answer".
  std::string message = std::string(what) + ": " + (error && error->message ? error->message : "no answer");
  if (error) g_error_free(error);
  throw KeyStoreError(message);
}

}  // namespace

std::optional<std::string> SecretServiceKeyStore::load() {
  GError* error = nullptr;
  gchar* value = secret_password_lookup_sync(sealingKeySchema(), nullptr, &error, "purpose", kPurpose, nullptr);
  if (error) failWith(error, "The Secret Service did not answer");
  // No error and no value means no key was stored yet.
  if (!value) return std::nullopt;
  std::string key(value);
  secret_password_free(value);
  return key;
}

void SecretServiceKeyStore::save(const std::string& key) {
  GError* error = nullptr;
  const gboolean ok = secret_password_store_sync(sealingKeySchema(), SECRET_COLLECTION_DEFAULT,
                                                 "Kalvex OS sealing key", key.c_str(), nullptr, &error,
                                                 "purpose", kPurpose, nullptr);
  if (error || !ok) failWith(error, "The Secret Service did not store the key");
}

std::optional<std::string> FileKeyStore::load() {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link at the path fails the regular-file check
  // below.
  if (lstat(path_.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throw KeyStoreError("Cannot read the key file " + path_ + ": " + std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) throw KeyStoreError("The key file " + path_ + " is not a regular file.");
  // Any group or other permission bit causes a chmod to 0600 before the key is read.
  if ((st.st_mode & 077) != 0 && chmod(path_.c_str(), 0600) != 0) {
    throw KeyStoreError("Cannot restrict the key file " + path_ + " to its owner.");
  }
  const int fd = open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw KeyStoreError("Cannot read the key file " + path_ + ": " + std::strerror(errno));
  std::string key;
  char buf[256];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) key.append(buf, static_cast<size_t>(n));
  close(fd);
  if (n < 0) throw KeyStoreError("Cannot read the key file " + path_);
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
  return key;
}

void FileKeyStore::save(const std::string& key) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
  // O_EXCL makes the call fail when a key file already exists, so a stored key is never
  // overwritten.
  const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw KeyStoreError("Cannot create the key file " + path_ + ": " + std::strerror(errno));
  const std::string line = key + "\n";
  const bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && fsync(fd) == 0;
  close(fd);
  // A short write or a failed fsync removes the file, so load never finds a partial key.
  if (!ok) {
    unlink(path_.c_str());
    throw KeyStoreError("Cannot write the key file " + path_);
  }
}

}  // namespace kalvex::storage
