/*
 * Builds catalogued content folders on disk for tests, and encodes the small PNG and WAV payloads
 * to fill them with. File bytes go to disk at once, while file lines and asset entries collect in
 * memory, so later changes to them reach catalog.json only when WriteCatalog runs. Bytes and
 * catalog lines can be changed separately, which lets a test make the two disagree. A failed
 * encode, catalog parse or folder creation throws std::runtime_error.
 */
#include "tests/support/ContentRoot.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/assets/Sha256.h"
#include "platform/media/AudioClip.h"
#include "platform/media/AudioCodec.h"
#include "platform/media/Png.h"

namespace pw::testing {
namespace fs = std::filesystem;

pid_t DeadPid() {
  const pid_t pid = ::fork();
  // _exit skips the atexit handlers and stdio flushing, so the child cannot repeat output the
  // parent still had buffered.
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  // Without the waitpid above, the ended child would stay a zombie and its id would still count as
  // existing.
  return pid;
}

std::string PngBytes(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> rgba;
  // Four bytes a pixel with alpha 255, so a 2 × 2 picture takes 16 bytes.
  for (int i = 0; i < width * height; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
  auto png = EncodePng(rgba, width, height, RowOrder::BottomUp);
  if (!png) throw std::runtime_error(png.error());
  return std::string(png->begin(), png->end());
}

std::string WavBytes() {
  std::vector<float> samples;
  // A square wave of 24 samples up and 24 down: 48 samples at 48000 Hz make 1 kHz, and 4800
  // samples last 0.1 s.
  for (int i = 0; i < 4800; ++i) samples.push_back((i % 48) < 24 ? 0.1f : -0.1f);
  AudioClip clip("tone", std::move(samples), 1, 48000);
  auto wav = EncodeAudio(clip, AudioFileFormat::Wav);
  if (!wav) throw std::runtime_error(wav.error());
  return std::string(wav->begin(), wav->end());
}

ContentRoot::ContentRoot() {
  std::string pattern = (fs::temp_directory_path() / "pw-content-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable buffer, and pattern then holds the
  // real folder name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  _path = pattern;
}

ContentRoot::~ContentRoot() {
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would end the process.
  std::error_code ec;
  fs::remove_all(_path, ec);
}

void ContentRoot::CopyFrom(const fs::path& from, ContentRoot& into) {
  fs::copy(from, into._path, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::ifstream in(from / "catalog.json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto catalog = Catalog::Parse(text.str());
  if (!catalog) throw std::runtime_error(catalog.error());
  // Both lists are replaced, not merged, so later additions extend the source's catalog.
  into._files = catalog->Files();
  into._assets = catalog->Assets();
}

void ContentRoot::CopyAssets(const fs::path& from, ContentRoot& into,
                             const std::function<bool(const CatalogAsset&)>& keep) {
  auto read = [&](const std::string& path) {
    std::ifstream in(from / path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  auto catalog = Catalog::Parse(read("catalog.json"));
  if (!catalog) throw std::runtime_error(catalog.error());
  for (const CatalogAsset& a : catalog->Assets()) {
    if (!keep(a)) continue;
    // AddFile works out size and digest from the bytes just read, so the new line does not repeat
    // what the source catalog declared.
    into.AddFile(a.file, read(a.file));
    // A dependency shared by two kept assets is written twice but listed once, since AddFile
    // replaces the line of a known path.
    for (const std::string& d : a.dependencies) into.AddFile(d, read(d));
    into.AddAsset(a.key, a.labels, a.type, a.file, a.dependencies);
  }
  into.WriteCatalog();
}

void ContentRoot::OverwriteOnly(const std::string& path, const std::string& bytes) {
  fs::path target = _path / path;
  // Lets a path name subfolders that do not exist yet.
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void ContentRoot::AddFile(const std::string& path, const std::string& bytes) {
  OverwriteOnly(path, bytes);
  CatalogFile line{path, bytes.size(), Sha256Hex(bytes)};
  for (auto& f : _files) {
    if (f.path == path) {
      // Replacing in place keeps one line per path, at its first position.
      f = line;
      return;
    }
  }
  _files.push_back(line);
}

// Keys are not checked for duplicates: adding one twice lists two entries, and RemoveAsset takes
// out both.
void ContentRoot::AddAsset(std::string key, std::vector<std::string> labels, std::string type,
                           std::string file, std::vector<std::string> dependencies) {
  CatalogAsset a;
  a.key = std::move(key);
  a.labels = std::move(labels);
  a.type = std::move(type);
  a.file = std::move(file);
  a.dependencies = std::move(dependencies);
  _assets.push_back(std::move(a));
}

void ContentRoot::RemoveAsset(const std::string& key) {
  std::erase_if(_assets, [&](const CatalogAsset& a) { return a.key == key; });
}

void ContentRoot::Declare(const std::string& path, std::uint64_t size, const std::string& sha256) {
  for (auto& f : _files) {
    if (f.path == path) {
      f.size = size;
      f.sha256 = sha256;
      return;
    }
  }
  // An unlisted path gets a new line, so the catalog can name a file that was never written.
  _files.push_back(CatalogFile{path, size, sha256});
}

// The file's catalog line stays, so the catalog goes on listing a file that is gone.
void ContentRoot::Remove(const std::string& path) {
  fs::remove(_path / path);
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ContentRoot::Read(const std::string& path) const {
  std::ifstream in(_path / path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {
// A JSON string: quotes, backslashes and control characters escaped, everything else as it is.
std::string Q(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}
std::string List(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + Q(items[i]);
  return out + "]";
}
}  // namespace

void ContentRoot::WriteCatalog() const {
  std::string out = "{\n  \"format\": \"pitchwalk-catalog/1\",\n  \"files\": [\n";
  for (size_t i = 0; i < _files.size(); ++i) {
    const auto& f = _files[i];
    // The comma is left off the last entry because JSON allows no trailing one.
    out += "    {\"path\": " + Q(f.path) + ", \"size\": " + std::to_string(f.size) +
           ", \"sha256\": " + Q(f.sha256) + "}" + (i + 1 < _files.size() ? "," : "") + "\n";
  }
  out += "  ],\n  \"assets\": [\n";
  for (size_t i = 0; i < _assets.size(); ++i) {
    const auto& a = _assets[i];
    out += "    {\"key\": " + Q(a.key) + ", \"labels\": " + List(a.labels) + ", \"type\": " + Q(a.type) +
           ", \"file\": " + Q(a.file) + ", \"dependencies\": " + List(a.dependencies) + "}" +
           (i + 1 < _assets.size() ? "," : "") + "\n";
  }
  out += "  ]\n}\n";
  // The temporary stream closes at the end of this statement, so the catalog can be read back as
  // soon as the method returns.
  std::ofstream(_path / "catalog.json", std::ios::binary | std::ios::trunc) << out;
}

}  // namespace pw::testing
