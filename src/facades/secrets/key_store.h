// Where the key that seals secrets at rest is kept.
//
// The service asks the operating system's credential store (the Secret Service, through
// libsecret) first; when none answers it keeps the key in a file readable only by the user.
// Tests hand in a MemoryKeyStore. There is no built-in key.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/errors.h"

namespace kalvex::storage {

class KeyStoreError : public Exception {
 public:
  using Exception::Exception;
};

class KeyStore {
 public:
  virtual ~KeyStore() = default;
  // For the log line that says where the key lives.
  virtual std::string name() const = 0;
  // The stored key text, or nothing when no key was stored yet. Raises KeyStoreError when the
  // store cannot be asked.
  virtual std::optional<std::string> load() = 0;
  virtual void save(const std::string& key) = 0;
};

// The Secret Service on the session bus (GNOME Keyring, KWallet, KeePassXC, ...).
class SecretServiceKeyStore : public KeyStore {
 public:
  std::string name() const override { return "the Secret Service"; }
  std::optional<std::string> load() override;
  void save(const std::string& key) override;
};

// A key file created with mode 0600; a file that others can read is tightened before use.
class FileKeyStore : public KeyStore {
 public:
  explicit FileKeyStore(std::string path) : path_(std::move(path)) {}
  std::string name() const override { return "the key file " + path_; }
  std::optional<std::string> load() override;
  void save(const std::string& key) override;

 private:
  std::string path_;
};

class MemoryKeyStore : public KeyStore {
 public:
  std::string name() const override { return "memory"; }
  std::optional<std::string> load() override { return key_; }
  void save(const std::string& key) override { key_ = key; }

 private:
  std::optional<std::string> key_;
};

}  // namespace kalvex::storage
