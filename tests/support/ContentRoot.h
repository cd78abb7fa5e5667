#pragma once
// A content root written into a temporary folder for one test: files with their catalog lines (size and
// SHA-256 filled in), assets, and catalog.json. Also copies of a shipped root, to break on purpose.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/assets/Catalog.h"

namespace pw::testing {

// An 8-bit RGBA PNG of w × h pixels, every pixel the given bytes.
std::string PngBytes(int width, int height, std::uint8_t r = 200, std::uint8_t g = 40, std::uint8_t b = 40);
// A short 16-bit WAV clip (0.1 s of a quiet tone).
std::string WavBytes();

// A process id that is certainly not running: a child that has ended and been reaped.
pid_t DeadPid();

class ContentRoot {
 public:
  ContentRoot();
  ~ContentRoot();
  ContentRoot(const ContentRoot&) = delete;
  ContentRoot& operator=(const ContentRoot&) = delete;

  // A copy of an existing root (files and catalog as they are).
  static void CopyFrom(const std::filesystem::path& from, ContentRoot& into);
  // The assets of an existing root that `keep` accepts, with the files they use, and the catalog.
  static void CopyAssets(const std::filesystem::path& from, ContentRoot& into,
                         const std::function<bool(const CatalogAsset&)>& keep);

  const std::filesystem::path& Path() const { return _path; }
  std::string Root() const { return _path.string(); }

  // Writes the file and lists it (replacing an earlier line for the same path).
  void AddFile(const std::string& path, const std::string& bytes);
  void AddAsset(std::string key, std::vector<std::string> labels, std::string type, std::string file,
                std::vector<std::string> dependencies = {});
  // Takes the asset of this key out of the catalog (its files stay).
  void RemoveAsset(const std::string& key);
  // Writes the file's bytes without touching its catalog line (a damaged or edited file).
  void OverwriteOnly(const std::string& path, const std::string& bytes);
  void Remove(const std::string& path);
  // Changes a file's catalog line only: the size and digest the catalog declares for it.
  void Declare(const std::string& path, std::uint64_t size, const std::string& sha256);
  std::string Read(const std::string& path) const;
  // Writes catalog.json from the files and assets listed so far.
  void WriteCatalog() const;

 private:
  std::filesystem::path _path;
  std::vector<CatalogFile> _files;
  std::vector<CatalogAsset> _assets;
};

}  // namespace pw::testing
