#pragma once
// Helpers for the asset client's tests: a temporary folder, a content root written file by file with its
// catalog, a small record type ("Note") with its reader, and a pump that drives the client without sleeping.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/assets/AssetClient.h"

namespace pw::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return _path; }

 private:
  std::filesystem::path _path;
};

// Writes a content root: files (listed with their size and SHA-256) and assets, then catalog.json.
class ContentBuilder {
 public:
  explicit ContentBuilder(std::filesystem::path root) : _root(std::move(root)) {}

  // Writes the file and lists it.
  ContentBuilder& File(const std::string& path, const std::string& bytes);
  // Lists a file under a path and digest of the caller's choosing, writing nothing (hostile catalogs).
  ContentBuilder& ListedFile(const std::string& path, uint64_t size, const std::string& sha256);
  ContentBuilder& Asset(const std::string& key, const std::vector<std::string>& labels,
                        const std::string& type, const std::string& file,
                        const std::vector<std::string>& dependencies = {});
  // A Note record file plus its asset: {"text": text, "picture": picture} (picture omitted when empty).
  ContentBuilder& Note(const std::string& key, const std::vector<std::string>& labels,
                       const std::string& text, const std::string& picture = {});
  void Write() const;
  // Overwrites a file's bytes on disk, leaving the catalog as it was.
  void Tamper(const std::string& path, const std::string& bytes) const;
  const std::filesystem::path& Root() const { return _root; }

 private:
  std::filesystem::path _root;
  std::vector<std::string> _files;   // JSON objects
  std::vector<std::string> _assets;  // JSON objects
};

// Settings for a content root, everything else at its default.
inline AssetSettings RootSettings(const std::string& root) {
  AssetSettings settings;
  settings.root = root;
  return settings;
}

// The record type of these tests.
struct Note {
  std::string text;
  std::shared_ptr<RawFile> picture;  // null when the record names none
};

// Registers the "Note" reader: a JSON object with "text" and an optional "picture" dependency path.
void RegisterNote(AssetClient& client);

// Drains the client, waiting for worker results between drains, until the operation has ended or the limit
// has passed. Calls onFrame after every drain. Returns the number of drains.
int Pump(AssetClient& client, const AssetOperation& operation, const std::function<void()>& onFrame = {},
         std::chrono::seconds limit = std::chrono::seconds(20));

std::string Sha(const std::string& bytes);
std::string Bytes(size_t size, char seed);

// Every file under dir, relative to it, sorted.
std::vector<std::string> ListFiles(const std::filesystem::path& dir);

}  // namespace pw::test
