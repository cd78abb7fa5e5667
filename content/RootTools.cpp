/*
 * Finds the matches of a content root, publishes a root under names that hold each file's digest,
 * and merges several roots into one. Publishing and merging begin alike: the validator must accept
 * the root, its catalog is read, and each file is opened beneath the root and compared with the
 * catalog's size and SHA-256 as it is read. Publishing then adds to the output folder in place and
 * writes the catalog after the files it names, whereas merging builds a whole new folder beside
 * the output and swaps it in. Single files are written under a temporary name and renamed, so a
 * reader of the folder does not meet half a file.
 */
#include "content/RootTools.h"

#include <fcntl.h>
#include <simdjson.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "content/Validate.h"
#include "platform/assets/ContentPath.h"
#include "platform/assets/FileSource.h"
#include "platform/core/FileRead.h"
#include "platform/assets/Sha256.h"

namespace pw {
namespace {

namespace fs = std::filesystem;

// The nginx rule for unchanging files looks for exactly this many hex digits, so the two numbers
// must be changed together.
constexpr std::size_t kDigestInName = 20;
// This name is also written into the nginx rule that refuses to serve the file.
constexpr const char* kStateFile = ".pitchwalk-publish.json";
constexpr const char* kNginxFile = "nginx-pitchwalk.conf";

// Must be called before any other system call can change errno; that is why the functions below
// save the text before they close or unlink.
std::string Errno() { return std::strerror(errno); }

std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (const char ch : s) {
    // Plain char may be signed. Without the cast, the bytes of a non-ASCII letter would be
    // negative, count as below 0x20 and be escaped as control characters; as it is they pass
    // through as UTF-8.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string JsonStringList(const std::vector<std::string>& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + JsonString(list[i]);
  return out + "]";
}

// The catalog's size limit serves for the publisher's own small files too, so an unexpectedly huge
// one is refused instead of loaded.
Result<std::string> ReadSmallFile(const fs::path& path) { return ReadWholeFile(path.string(), kCatalogFileLimit); }

// A content root opened once; its files are opened beneath it, so that no symbolic link leads out of it.
class RootFolder {
 public:
  // A constructor cannot return an error, so a failed open leaves a negative descriptor behind,
  // and each call of Open then fails.
  explicit RootFolder(const fs::path& root) : _root(root), _fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~RootFolder() {
    if (_fd >= 0) ::close(_fd);
  }
  // Not copyable, because two owners would close the same descriptor, and by the second time the
  // number may belong to another file.
  RootFolder(const RootFolder&) = delete;
  RootFolder& operator=(const RootFolder&) = delete;

  // The open file a catalog path names: a regular file within the content file limit, beneath the root.
  Result<int> Open(const std::string& path) const {
    if (_fd < 0) return Result<int>::Fail(_root.string() + ": cannot be opened (" + Errno() + ")");
    if (auto ok = ValidateContentPath(path); !ok) return Result<int>::Fail(path + ": " + ok.error());
    auto fd = assets_detail::OpenBeneath(_fd, path);
    if (!fd) return Result<int>::Fail(path + ": " + fd.error());
    // Checks the open descriptor and not the path, so the file that was checked is the one that
    // gets read. On failure it is closed here, since the caller receives no descriptor to close.
    if (auto ok = CheckRegularFile(*fd, path, kContentFileLimit); !ok) {
      ::close(*fd);
      return Result<int>::Fail(ok.error());
    }
    // The caller owns the descriptor from here on and must close it; PublishContent and
    // MergeContent wrap it in a FileCloser.
    return fd;
  }
  const fs::path& Path() const { return _root; }

 private:
  fs::path _root;
  int _fd;
};

// Closes a descriptor when it goes out of scope.
struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

struct Digest {
  std::uint64_t size = 0;
  std::string sha256;
};

Result<Digest> DigestOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Result<Digest>::Fail(path.string() + ": cannot be read");
  Sha256 sha;
  Digest d;
  std::vector<char> buffer(1 << 16);
  while (in) {
    // The last read usually comes up short and sets the stream's fail state, yet gcount still
    // tells how much arrived. A file of 70000 bytes is hashed as 65536 and then 4464 bytes, after
    // which the loop ends.
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    sha.Update(buffer.data(), got);
    d.size += got;
  }
  // Tests bad and not fail, because reaching the end of the file also sets the fail bit.
  if (in.bad()) return Result<Digest>::Fail(path.string() + ": cannot be read");
  d.sha256 = sha.FinishHex();
  return d;
}

// The temporary name lies in the destination's own folder, because a rename is atomic only within
// one file system. The process id keeps two processes that write the same file apart.
std::string TempName(const fs::path& dest) {
  return dest.string() + ".part-" + std::to_string(::getpid());
}

// Takes over the descriptor: it is closed on every way out, so callers must not close it again. On
// failure the temporary file is removed and the destination keeps what it had.
Result<void> SyncAndRename(int fd, const std::string& temp, const fs::path& dest) {
  // The data must reach the disk before the rename. Otherwise a power cut could leave the final
  // name on an empty or partial file.
  if (::fsync(fd) != 0) {
    std::string why = Errno();
    ::close(fd);
    ::unlink(temp.c_str());
    return Result<void>::Fail(dest.string() + ": cannot be written (" + why + ")");
  }
  ::close(fd);
  if (::rename(temp.c_str(), dest.c_str()) != 0) {
    std::string why = Errno();
    ::unlink(temp.c_str());
    return Result<void>::Fail(dest.string() + ": cannot be written (" + why + ")");
  }
  return {};
}

Result<void> WriteTextAtomically(const fs::path& dest, std::string_view text) {
  const std::string temp = TempName(dest);
  // O_TRUNC clears what an earlier process with the same id may have left behind, and O_NOFOLLOW
  // refuses a symbolic link under the temporary name instead of writing through it.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return Result<void>::Fail(dest.string() + ": cannot be written (" + Errno() + ")");
  // One write may take only part of the text, so the loop goes on from where it stopped; a call
  // interrupted by a signal is simply repeated.
  for (std::size_t done = 0; done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string why = Errno();
      ::close(fd);
      ::unlink(temp.c_str());
      return Result<void>::Fail(dest.string() + ": cannot be written (" + why + ")");
    }
    done += static_cast<std::size_t>(n);
  }
  return SyncAndRename(fd, temp, dest);
}

// Copies the open file `source` (shown as `shown`) to `dest` through a temporary file, hashing on the way: a
// file that no longer has the catalog's size and digest is not put in place.
Result<std::uint64_t> CopyVerified(int source, const std::string& shown, const fs::path& dest, const CatalogFile& expected) {
  // Copying starts at the descriptor's current position, so the source must not have been read
  // before. The source stays open; closing it is up to the caller.
  std::error_code ec;
  fs::create_directories(dest.parent_path(), ec);
  if (ec) return Result<std::uint64_t>::Fail(dest.parent_path().string() + ": cannot be created (" + ec.message() + ")");
  const std::string temp = TempName(dest);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return Result<std::uint64_t>::Fail(dest.string() + ": cannot be written (" + Errno() + ")");
  // Closes and removes the temporary file. The reason is built before the call, as its argument,
  // so errno is read before close or unlink can change it.
  auto fail = [&](const std::string& why) {
    ::close(fd);
    ::unlink(temp.c_str());
    return Result<std::uint64_t>::Fail(why);
  };
  Sha256 sha;
  std::uint64_t size = 0;
  std::vector<char> buffer(1 << 16);
  while (true) {
    ssize_t got = ::read(source, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(shown + ": cannot be read (" + Errno() + ")");
    if (got == 0) break;
    const auto n = static_cast<std::size_t>(got);
    sha.Update(buffer.data(), n);
    size += n;
    // Stops as soon as the file proves too large, so a source that keeps growing cannot fill the
    // disk.
    if (size > expected.size) return fail(shown + ": larger than the catalog says");
    for (std::size_t done = 0; done < n;) {
      ssize_t w = ::write(fd, buffer.data() + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return fail(dest.string() + ": cannot be written (" + Errno() + ")");
      done += static_cast<std::size_t>(w);
    }
  }
  // The digest is of the very bytes written, so a source that changed after validation is caught
  // even when its size stayed the same.
  if (size != expected.size || sha.FinishHex() != expected.sha256)
    return fail(shown + ": changed while it was copied (its size or SHA-256 differs from the catalog)");
  // Does not go through fail: SyncAndRename has already closed the descriptor and removed the
  // temporary file.
  if (auto ok = SyncAndRename(fd, temp, dest); !ok) return Result<std::uint64_t>::Fail(ok.error());
  return size;
}

// The validator's verdict on a root; its lines are the reason when it finds a problem.
Result<void> CheckRoot(const std::string& root) {
  // The validator writes its findings into a string, so that they become part of the error instead
  // of going to the console.
  std::ostringstream lines;
  if (ValidateContent(root, lines) == 0) return {};
  std::string text = lines.str();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return Result<void>::Fail(root + " is not in order:\n" + text);
}

Result<Catalog> ReadCatalogOf(const fs::path& root) {
  auto text = ReadSmallFile(root / kCatalogFileName);
  if (!text) return Result<Catalog>::Fail(text.error());
  auto catalog = Catalog::Parse(*text);
  if (!catalog) return Result<Catalog>::Fail((root / kCatalogFileName).string() + ": " + catalog.error());
  return catalog;
}

// When each published file was last named by a catalog, in seconds since the epoch.
std::map<std::string, double> ReadState(const fs::path& path) {
  // A state file that is missing, too large or not valid gives an empty map and not an error.
  // Files published earlier are then unknown to pruning and stay on disk until a catalog names
  // them again.
  std::map<std::string, double> state;
  auto text = ReadSmallFile(path);
  if (!text) return state;
  simdjson::dom::parser parser;
  simdjson::dom::element doc;
  simdjson::dom::object files;
  if (parser.parse(*text).get(doc) != simdjson::SUCCESS || doc["files"].get_object().get(files) != simdjson::SUCCESS)
    return state;
  for (auto [key, value] : files) {
    double t = 0;
    if (value.get_double().get(t) == simdjson::SUCCESS) state[std::string(key)] = t;
  }
  return state;
}

std::string StateJson(const std::map<std::string, double>& state) {
  std::string out = "{\n  \"files\": {";
  bool first = true;
  for (const auto& [path, t] : state) {
    char when[32];
    // Writes whole seconds, so 1700000000.4 becomes 1700000000.
    std::snprintf(when, sizeof when, "%.0f", t);
    out += std::string(first ? "\n" : ",\n") + "    " + JsonString(path) + ": " + when;
    first = false;
  }
  return out + "\n  }\n}\n";
}

// PublishContent compares this text with the file in the output folder, so a change here reaches a
// published root with its next publish, and hand edits of that file are overwritten.
constexpr const char* kNginxRules =
    R"(# Caching rules for a published pitchwalk content root: include this file in the nginx server block that
# serves the root. Written by "pitchwalk content publish".
#
# The catalog changes with every publish: a cache keeps it but asks again each time (a 304 while unchanged).
location ~ /catalog\.json$ {
    add_header Cache-Control "no-cache" always;
    add_header Access-Control-Allow-Origin "*" always;
    gzip on;
    gzip_types application/json;
}
# Every other file holds its digest in its name and never changes.
location ~ "\.[0-9a-f]{20}(\.[A-Za-z0-9]+)?$" {
    add_header Cache-Control "public, max-age=31536000, immutable" always;
    add_header Access-Control-Allow-Origin "*" always;
    gzip on;
    gzip_types application/json;
}
# The publisher's own record is not content.
location ~ /\.pitchwalk-publish\.json$ {
    deny all;
}
)";

// The lists are compared in order: two entries with the same labels in a different order count as
// different.
bool SameAsset(const CatalogAsset& a, const CatalogAsset& b) {
  return a.key == b.key && a.labels == b.labels && a.type == b.type && a.file == b.file &&
         a.dependencies == b.dependencies;
}

std::vector<std::string> FilesOf(const CatalogAsset& a) {
  std::vector<std::string> files{a.file};
  files.insert(files.end(), a.dependencies.begin(), a.dependencies.end());
  return files;
}

// Record types whose files are JSON that may name other files of the root.
bool IsJsonRecord(std::string_view type) {
  // "Texture" is left out on purpose: its record file is a PNG, which RenameReferences could not
  // parse.
  return type == "ArrowsData" || type == "DistancesData" || type == "FinalCardData" || type == "HotspotData" ||
         type == "PlayerData";
}

// Writes compact JSON with the members in their order. The same input and names give the same
// bytes, so a record that did not change keeps its digest and its published name.
void WriteJson(simdjson::dom::element e, const std::map<std::string, std::string>& names, std::string& out) {
  switch (e.type()) {
    case simdjson::dom::element_type::OBJECT: {
      out += '{';
      bool first = true;
      for (auto [key, value] : simdjson::dom::object(e)) {
        if (!first) out += ',';
        first = false;
        out += JsonString(key) + ':';
        WriteJson(value, names, out);
      }
      out += '}';
      break;
    }
    case simdjson::dom::element_type::ARRAY: {
      out += '[';
      bool first = true;
      for (simdjson::dom::element value : simdjson::dom::array(e)) {
        if (!first) out += ',';
        first = false;
        WriteJson(value, names, out);
      }
      out += ']';
      break;
    }
    case simdjson::dom::element_type::STRING: {
      std::string_view text = std::string_view(e);
      // Only a whole string that equals a path is replaced: "m0/a.png" is, "see m0/a.png" is not.
      // Member names are not looked up at all.
      auto renamed = names.find(std::string(text));
      out += JsonString(renamed == names.end() ? text : std::string_view(renamed->second));
      break;
    }
    default:
      out += simdjson::to_string(e);  // numbers, true, false, null as they were
  }
}

// A record's text with every string that names a file of the root (a sprite's texture, a clip) changed to
// that file's published name; everything else means the same.
Result<std::string> RenameReferences(const std::string& json, const std::map<std::string, std::string>& names) {
  // The document lives inside the parser, so the parser must stay in scope until the text is
  // written.
  simdjson::dom::parser parser;
  simdjson::dom::element doc;
  if (auto error = parser.parse(json).get(doc); error != simdjson::SUCCESS)
    return Result<std::string>::Fail(std::string("not JSON: ") + simdjson::error_message(error));
  std::string out;
  out.reserve(json.size());
  WriteJson(doc, names, out);
  out += '\n';
  return out;
}

}  // namespace

// Lists files and assets in the order given; sorting is the caller's choice. Both lists may be
// empty and still give valid JSON.
std::string CatalogJson(const std::vector<CatalogFile>& files, const std::vector<CatalogAsset>& assets) {
  std::string out = "{\n  \"format\": " + JsonString(kCatalogFormat) + ",\n  \"files\": [";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const CatalogFile& f = files[i];
    out += std::string(i ? ",\n" : "\n") + "    { \"path\": " + JsonString(f.path) +
           ", \"size\": " + std::to_string(f.size) + ", \"sha256\": " + JsonString(f.sha256) + " }";
  }
  out += "\n  ],\n  \"assets\": [";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    const CatalogAsset& a = assets[i];
    out += std::string(i ? ",\n" : "\n") + "    { \"key\": " + JsonString(a.key) +
           ", \"labels\": " + JsonStringList(a.labels) + ", \"type\": " + JsonString(a.type) +
           ", \"file\": " + JsonString(a.file) + ", \"dependencies\": " + JsonStringList(a.dependencies) +
           " }";
  }
  return out + "\n  ]\n}\n";
}

std::string ContentAddressedPath(std::string_view path, std::string_view sha256) {
  // The start of the digest goes between stem and extension: "m0/a.png" becomes "m0/a.", 20 hex
  // digits and ".png". The extension stays last because decoders are chosen by it.
  const std::string tag(sha256.substr(0, std::min(kDigestInName, sha256.size())));
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  // The dot must lie after the first letter of the file's own name. In "v1.2/clip" it belongs to
  // the folder, and in ".hidden" it begins the name, so neither has an extension and the digest
  // goes to the end.
  const bool hasExtension = dot != std::string_view::npos && dot > nameStart;
  std::string stem(path.substr(0, hasExtension ? dot : path.size()));
  std::string extension(hasExtension ? path.substr(dot) : std::string_view{});
  // The length test leaves at least one character before the dot and keeps the subtraction from
  // wrapping below zero.
  if (stem.size() > tag.size() + 1 && stem.compare(stem.size() - tag.size() - 1, std::string::npos, "." + tag) == 0)
    return std::string(path);  // published before: the name holds the digest already
  return stem + "." + tag + extension;
}

// Derives each id from the key of the match's arrow record: "m0arrow" gives "m0", which counts
// only if the asset also carries "m0". The bare key "arrow" would give an empty id and is skipped.
// Ids come in catalog order, each once.
std::vector<std::string> MatchIds(const std::vector<CatalogAsset>& assets) {
  std::vector<std::string> ids;
  for (const CatalogAsset& a : assets) {
    constexpr std::string_view kArrow = "arrow";
    if (a.type != "ArrowsData" || a.key.size() <= kArrow.size() || !a.key.ends_with(kArrow)) continue;
    std::string id = a.key.substr(0, a.key.size() - kArrow.size());
    if (a.Carries(id) && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return ids;
}

// Reads the catalog only and does not run the validator, so it also answers for a root whose files
// have problems.
Result<std::vector<std::string>> MatchIdsOfRoot(const std::string& root) {
  auto catalog = ReadCatalogOf(root);
  if (!catalog) return Result<std::vector<std::string>>::Fail(catalog.error());
  return MatchIds(catalog->Assets());
}

// Can be run again after a failure: files already in place are recognised and not written anew. A
// failure before the catalog is written leaves the previous catalog, and the files it names, as
// they were.
Result<PublishReport> PublishContent(const PublishOptions& options) {
  using R = Result<PublishReport>;
  std::error_code ec;
  const fs::path root = fs::absolute(options.root, ec);
  const fs::path out = fs::absolute(options.out, ec);
  if (!fs::is_directory(root)) return R::Fail(options.root + ": not a content folder");
  // Compares the folders themselves and not their spelling, so a link or a roundabout path to the
  // same folder is noticed as well.
  if (fs::exists(out) && fs::equivalent(root, out, ec))
    return R::Fail(options.out + ": the published root must be another folder than " + options.root);
  if (auto ok = CheckRoot(root.string()); !ok) return R::Fail(ok.error());
  auto catalog = ReadCatalogOf(root);
  if (!catalog) return R::Fail(catalog.error());
  fs::create_directories(out, ec);
  if (ec || !fs::is_directory(out)) return R::Fail(options.out + ": cannot be created (" + ec.message() + ")");
  // A positive `now` from the options replaces the clock, which makes the recorded times and the
  // pruning repeatable.
  const double now = options.now > 0 ? options.now : static_cast<double>(std::time(nullptr));

  const RootFolder rootFolder(root);
  PublishReport report;
  std::map<std::string, double> state = ReadState(out / kStateFile);
  // Pictures and clips first, by their own digests; then the records, whose texts name those files and so
  // are written with the published names (and named by the digest of that text).
  std::set<std::string> records;
  for (const CatalogAsset& a : catalog->Assets())
    if (IsJsonRecord(a.type)) records.insert(a.file);
  std::map<std::string, std::string> renamed;
  std::vector<CatalogFile> files;
  auto inPlace = [&](const fs::path& dest, const CatalogFile& f) {
    // Looks at the entry itself without following a link: a symbolic link does not count as in
    // place, and the rename then replaces it with a real file. The content is hashed as well, so a
    // damaged file under the right name is written again.
    if (!fs::is_regular_file(fs::symlink_status(dest, ec))) return false;
    auto there = DigestOf(dest);
    return there && there->size == f.size && there->sha256 == f.sha256;
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (const CatalogFile& f : catalog->Files()) {
      const bool isRecord = records.count(f.path) > 0;
      // Pass 0 takes what is not a record, pass 1 the records. When a record is rewritten,
      // `renamed` therefore already knows its pictures and clips.
      if (isRecord != (pass == 1)) continue;
      auto source = rootFolder.Open(f.path);
      if (!source) return R::Fail(source.error());
      FileCloser closer{*source};
      CatalogFile published = f;
      std::string text;
      if (isRecord) {
        auto original = ReadWholeFileDescriptor(*source, f.path, kContentFileLimit);
        if (!original) return R::Fail(original.error());
        // Checks the bytes that were read, and those same bytes are then rewritten, so a change to
        // the file in between cannot slip in.
        if (original->size() != f.size || Sha256Hex(*original) != f.sha256)
          return R::Fail(f.path + ": changed while it was published (its size or SHA-256 differs from the catalog)");
        auto rewritten = RenameReferences(*original, renamed);
        if (!rewritten) return R::Fail(f.path + ": " + rewritten.error());
        text = std::move(*rewritten);
        // The new catalog must describe the text as published. Longer file names make it differ
        // from the original in size and digest, so both are computed afresh.
        published.size = text.size();
        published.sha256 = Sha256Hex(text);
      }
      published.path = ContentAddressedPath(f.path, published.sha256);
      const fs::path dest = out / published.path;
      if (inPlace(dest, published)) {
        ++report.unchanged;
      } else if (isRecord) {
        fs::create_directories(dest.parent_path(), ec);
        if (auto ok = WriteTextAtomically(dest, text); !ok) return R::Fail(ok.error());
        ++report.written;
        report.bytesWritten += text.size();
      } else {
        auto copied = CopyVerified(*source, f.path, dest, f);
        if (!copied) return R::Fail(copied.error());
        ++report.written;
        report.bytesWritten += *copied;
      }
      renamed[f.path] = published.path;
      // Files that were in place already get the new time too: age is counted from the last
      // publish that named a file, not from when it was written.
      state[published.path] = now;
      files.push_back(std::move(published));
    }
  }
  // Sorting removes the order of the two passes, so the catalog lists its files by published path.
  std::sort(files.begin(), files.end(), [](const CatalogFile& a, const CatalogFile& b) { return a.path < b.path; });
  report.files = files.size();

  std::vector<CatalogAsset> assets = catalog->Assets();
  for (CatalogAsset& a : assets) {
    // Both passes are done, so `renamed` holds every file the catalog lists.
    a.file = renamed.at(a.file);
    for (std::string& d : a.dependencies) d = renamed.at(d);
  }
  // The catalog goes last: once it is in place, every file it names is too.
  if (auto ok = WriteTextAtomically(out / kCatalogFileName, CatalogJson(files, assets)); !ok) return R::Fail(ok.error());
  auto rules = ReadSmallFile(out / kNginxFile);
  // Written only if it differs, so an unchanged publish leaves the file and its modification time
  // alone.
  if (!rules || *rules != kNginxRules)
    if (auto ok = WriteTextAtomically(out / kNginxFile, kNginxRules); !ok) return R::Fail(ok.error());

  // Runs after the new catalog is in place, so the files removed are ones it does not name. The
  // grace period is for readers that still hold an older catalog.
  if (options.pruneOlderThanSeconds) {
    std::set<std::string> named;
    for (const CatalogFile& f : files) named.insert(f.path);
    for (auto it = state.begin(); it != state.end();) {
      // With a limit of 86400 seconds, a file last named 80000 seconds ago stays and one last
      // named 90000 seconds ago goes. A file the new catalog names stays whatever the limit.
      if (named.count(it->first) || now - it->second <= *options.pruneOlderThanSeconds) {
        ++it;
        continue;
      }
      const fs::path old = out / it->first;
      if (fs::is_regular_file(fs::symlink_status(old, ec))) {
        fs::remove(old, ec);
        if (ec) return R::Fail(old.string() + ": cannot be removed (" + ec.message() + ")");
        ++report.pruned;
      }
      // The entry goes even if its file was missing already; erase returns the next position, so
      // the loop must not advance by itself here.
      it = state.erase(it);
    }
  }
  // Written after pruning, so the record no longer lists the files just removed.
  if (auto ok = WriteTextAtomically(out / kStateFile, StateJson(state)); !ok) return R::Fail(ok.error());
  return report;
}

// Any conflict between the roots is found from their catalogs before a file is copied. The output
// is touched only in the last step, so a failure before it leaves the output as it was.
Result<MergeReport> MergeContent(const MergeOptions& options) {
  using R = Result<MergeReport>;
  if (options.roots.empty()) return R::Fail("no content root to merge");
  if (options.out.empty()) return R::Fail("no output folder given");
  std::error_code ec;
  const fs::path out = fs::absolute(options.out, ec).lexically_normal();
  bool outIsInput = false;

  struct Input {
    fs::path root;
    Catalog catalog;
    // Held by pointer because a RootFolder can be neither copied nor moved, while a vector has to
    // move its elements as it grows.
    std::unique_ptr<RootFolder> folder;
  };
  // Later steps keep pointers to the roots in this vector, so nothing may be added to it after
  // this loop.
  std::vector<Input> inputs;
  for (const std::string& r : options.roots) {
    const fs::path root = fs::absolute(r, ec).lexically_normal();
    if (!fs::is_directory(root)) return R::Fail(r + ": not a content folder");
    // The output may be one of the inputs: it is only read until the merged folder takes its
    // place.
    if (fs::exists(out) && fs::equivalent(root, out, ec)) outIsInput = true;
    if (auto ok = CheckRoot(root.string()); !ok) return R::Fail(ok.error());
    auto catalog = ReadCatalogOf(root);
    if (!catalog) return R::Fail(catalog.error());
    inputs.push_back({root, std::move(*catalog), std::make_unique<RootFolder>(root)});
  }
  // A folder with unrelated content is refused, since the swap at the end would delete it. An
  // empty or absent one is fine.
  if (!outIsInput && fs::exists(out) && !(fs::is_directory(out) && fs::is_empty(out, ec)))
    return R::Fail(options.out + ": exists, is not empty and is not one of the roots being merged");

  MergeReport report;
  struct Source {
    CatalogFile file;
    const fs::path* root;
    const RootFolder* folder;
  };
  std::map<std::string, Source> files;
  std::vector<CatalogAsset> assets;
  std::map<std::string, std::pair<std::size_t, const fs::path*>> keys;  // key -> index in assets, its root
  std::map<std::string, const fs::path*> matchRoot;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Input& in = inputs[i];
    // True for the last root only, the one whose version of replaceMatch is kept. With roots A, B
    // and C and "m1" to replace, the m1 of A and B is dropped and that of C stays.
    const bool later = i + 1 == inputs.size();
    for (const std::string& id : MatchIds(in.catalog.Assets())) {
      if (!options.replaceMatch.empty() && id == options.replaceMatch && !later) continue;
      // emplace leaves an existing entry alone, so on a clash `at` still names the root that
      // brought the match first.
      auto [at, fresh] = matchRoot.emplace(id, &in.root);
      if (!fresh)
        return R::Fail("match " + id + " is in both " + at->second->string() + " and " + in.root.string());
    }
    for (const CatalogAsset& a : in.catalog.Assets()) {
      if (!options.replaceMatch.empty() && !later && a.Carries(options.replaceMatch)) continue;
      // Files come in only through assets that are kept, so a file used by nothing but the
      // replaced match is left behind.
      for (const std::string& path : FilesOf(a)) {
        const CatalogFile* f = in.catalog.FindFile(path);
        if (!f) return R::Fail(in.root.string() + ": " + path + " is not listed under files");
        auto [at, fresh] = files.emplace(path, Source{*f, &in.root, in.folder.get()});
        // Two roots may share a path if size and digest agree, in which case the first root's copy
        // is used; otherwise one file would silently replace the other.
        if (!fresh && (at->second.file.size != f->size || at->second.file.sha256 != f->sha256))
          return R::Fail(path + " is in both " + at->second.root->string() + " and " + in.root.string() +
                         ", and the two files differ");
      }
      auto found = keys.find(a.key);
      if (found != keys.end()) {
        if (SameAsset(assets[found->second.first], a)) continue;  // the same entry twice (a shared picture)
        return R::Fail("asset key \"" + a.key + "\" is in both " + found->second.second->string() + " and " +
                       in.root.string() + ", and the two differ");
      }
      // Must come before the push_back: the current size is the index the asset is about to get.
      keys.emplace(a.key, std::make_pair(assets.size(), &in.root));
      assets.push_back(a);
    }
  }

  // Built beside the output, checked whole, then swapped in at once.
  const fs::path staged = out.parent_path() / ("." + out.filename().string() + ".merge-" + std::to_string(::getpid()));
  // Clears what a broken-off merge under the same process id may have left, as stale files would
  // otherwise end up in the result.
  fs::remove_all(staged, ec);
  fs::create_directories(staged, ec);
  if (ec) return R::Fail(staged.string() + ": cannot be created (" + ec.message() + ")");
  auto abandon = [&](const std::string& why) {
    fs::remove_all(staged, ec);
    return R::Fail(why);
  };
  std::vector<CatalogFile> listed;
  // The map walks the paths in sorted order, so the merged catalog lists its files by path.
  for (const auto& [path, source] : files) {
    auto from = source.folder->Open(path);
    if (!from) return abandon(source.root->string() + ": " + from.error());
    FileCloser closer{*from};
    if (auto copied = CopyVerified(*from, path, staged / path, source.file); !copied) return abandon(copied.error());
    listed.push_back(source.file);
  }
  if (auto ok = WriteTextAtomically(staged / kCatalogFileName, CatalogJson(listed, assets)); !ok)
    return abandon(ok.error());
  // Roots that are in order one by one need not be so together, so the result has to pass the
  // validator as well before it replaces anything.
  if (auto ok = CheckRoot(staged.string()); !ok) return abandon("the merged root is not in order: " + ok.error());

  if (fs::exists(out)) {
    // Exchanges the two names in one step, so there is no moment at which the output is missing.
    // Afterwards `staged` is the name of the old content, which the next line deletes.
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, out.c_str(), RENAME_EXCHANGE) != 0)
      return abandon(options.out + ": cannot be replaced (" + Errno() + ")");
    fs::remove_all(staged, ec);  // what the output held before
  } else if (::rename(staged.c_str(), out.c_str()) != 0) {
    return abandon(options.out + ": cannot be written (" + Errno() + ")");
  }
  // The ids come out sorted as text, so "m10" stands before "m2".
  for (const auto& [id, root] : matchRoot) report.matches.push_back(id);
  report.assets = assets.size();
  report.files = listed.size();
  return report;
}

}  // namespace pw
