/*
 * Publishes a content root under digest-bearing names, merges several roots into one, and answers
 * smaller questions about a root: its match ids, a file's digest, the files a record names.
 * Publishing and merging both validate their input first, then stream each file through
 * CopyVerified or rewrite it as a record, so bytes that no longer fit the catalog stop the run.
 * Publishing writes straight into the output folder, with pictures and clips before records and
 * the catalog after both. Merging builds a complete root beside the output and swaps it in.
 * PlaceOf alone decides which record fields are file names, so listing and renaming agree.
 */
#include "content/RootTools.h"

#include <fcntl.h>
#include <simdjson.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "content/FolderWriting.h"
#include "content/Validate.h"
#include "platform/assets/ContentPath.h"
#include "platform/assets/FileSource.h"
#include "platform/assets/Sha256.h"
#include "platform/core/FileRead.h"

namespace pw {
namespace {

namespace fs = std::filesystem;

// Hex characters of the SHA-256 that go into a published name. The last pattern in kNginxRules
// counts the same 20, and Prune recognises files by it, so a change here must reach the rules too,
// and files published under the old length would be kept instead of pruned.
constexpr std::size_t kDigestInName = 20;
// The name begins with ".pitchwalk-", which the nginx rules below refuse to serve.
constexpr const char* kStateFile = ".pitchwalk-publish.json";
constexpr const char* kNginxFile = "nginx-pitchwalk.conf";
// What publish wrote before it had a folder of temporary files: "FILE.part-PID" beside FILE.
constexpr std::string_view kOldTempInfix = ".part-";

// Reads the errno of the moment, so call it straight after the failing call, before another one
// can overwrite it.
std::string Errno() {
  return std::strerror(errno);
}

// Escapes what JSON demands and passes every other byte through, so UTF-8 text comes out byte for
// byte as it went in.
std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (const char ch : s) {
    // Plain char may be signed: the byte 0xC3 would then be negative, count as below 0x20 and be
    // escaped as a control character.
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

Result<std::string> ReadSmallFile(const fs::path& path) {
  return ReadWholeFile(path.string(), kCatalogFileLimit);
}

// A content root opened once; its files are opened beneath it, so that no symbolic link leads out of it.
class RootFolder {
 public:
  // A failed open is not reported here; Open checks the descriptor and fails for each file asked
  // for.
  explicit RootFolder(const fs::path& root)
      : _root(root), _fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~RootFolder() {
    if (_fd >= 0) ::close(_fd);
  }
  // The destructor closes the descriptor, so a copy would close it a second time.
  RootFolder(const RootFolder&) = delete;
  RootFolder& operator=(const RootFolder&) = delete;

  // The open file a catalog path names: a regular file within the content file limit, beneath the root.
  Result<int> Open(const std::string& path) const {
    if (_fd < 0) return Result<int>::Fail(_root.string() + ": cannot be opened (" + Errno() + ")");
    auto fd = OpenContentFile(_fd, path);
    if (!fd) return Result<int>::Fail(fd.error());
    // The Fd in the result closes its descriptor when this method returns. The caller gets a
    // duplicate, which it owns and has to close; both callers wrap it in an Fd at once.
    const int open = ::fcntl(fd->Get(), F_DUPFD_CLOEXEC, 0);
    if (open < 0) return Result<int>::Fail(path + ": cannot be opened (" + Errno() + ")");
    return open;
  }
  const fs::path& Path() const { return _root; }

 private:
  fs::path _root;
  int _fd;
};

// What a file was found to hold. sha256 stays empty when reading broke off before the end.
struct Digest {
  std::uint64_t size = 0;
  std::string sha256;
};

// Hashes from the descriptor's current position to the end. A failure is reported only through
// problem, which success leaves untouched, so pass in one that holds no error and test it before
// using the digest.
Digest DigestOfOpen(int fd, const std::string& shown, Result<void>& problem) {
  Sha256 sha;
  Digest d;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    // A signal interrupted the read before any byte arrived; nothing was lost, so it is tried
    // again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      problem = Result<void>::Fail(shown + ": cannot be read (" + Errno() + ")");
      return d;
    }
    if (got == 0) break;
    sha.Update(buffer.data(), static_cast<std::size_t>(got));
    d.size += static_cast<std::uint64_t>(got);
  }
  d.sha256 = sha.FinishHex();
  return d;
}

// Copies the open file `source` (shown as `shown`) into the open file `dest`, hashing on the way: a file that
// no longer has the catalog's size and digest fails, and is then not put in place.
Result<void> CopyVerified(int source, const std::string& shown, int dest, const std::string& destShown,
                          const CatalogFile& expected) {
  Sha256 sha;
  std::uint64_t size = 0;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::read(source, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Result<void>::Fail(shown + ": cannot be read (" + Errno() + ")");
    if (got == 0) break;
    const auto n = static_cast<std::size_t>(got);
    sha.Update(buffer.data(), n);
    size += n;
    // Checked before the chunk is written, so a source that keeps growing cannot fill the disk: at
    // most expected.size bytes reach the destination.
    if (size > expected.size) return Result<void>::Fail(shown + ": larger than the catalog says");
    if (auto written = WriteAll(dest, std::string_view(buffer.data(), n), destShown); !written)
      return written;
  }
  // The size catches a file that got shorter; the digest catches one changed at the same length.
  // By now the destination holds all the bytes, so the caller must treat the failure as a reason
  // to discard it.
  if (size != expected.size || sha.FinishHex() != expected.sha256)
    return Result<void>::Fail(shown +
                              ": changed while it was copied (its size or SHA-256 differs from the catalog)");
  return {};
}

// The published folder: opened once (an --out that is a link to a folder is followed), and every path beneath
// it opened beneath it, so that no link inside it leads a write or a removal elsewhere. Each file is written
// whole into this run's folder of temporary files and renamed into place.
class PublishFolder {
 public:
  // Opens the output folder, then this run's folder of temporary files inside it, then sweeps out
  // old leftovers. Failing at either of the first two stops the publish, while the sweep reports
  // nothing and may leave files behind.
  static Result<std::unique_ptr<PublishFolder>> Open(const std::string& out) {
    using R = Result<std::unique_ptr<PublishFolder>>;
    auto fd = OpenFolderAt(out);
    if (!fd) return R::Fail(fd.error());
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<PublishFolder> folder(new PublishFolder(out, std::move(*fd)));
    // This run's temporary files, inside the published folder so that each is renamed into place on its file
    // system; the documented upload leaves every ".pitchwalk-*" name out.
    auto temp = PartFolder::Open(folder->_out.Get(), out);
    if (!temp) return R::Fail(temp.error());
    folder->_temp.emplace(std::move(*temp));
    RemoveOldTemporaries(folder->_out.Get(), out, 0);
    return folder;
  }
  PublishFolder(const PublishFolder&) = delete;
  PublishFolder& operator=(const PublishFolder&) = delete;

  const std::string& Shown() const { return _shown; }
  std::string Shown(const std::string& relative) const { return _shown + "/" + relative; }

  // The size and digest of the regular file at `relative`, when there is one.
  std::optional<Digest> Existing(const std::string& relative) const {
    // Every failure here, from a missing file to a read error, counts as no file. The caller then
    // writes the file anew, so a wrong "absent" costs a copy but never leaves a bad file accepted.
    auto fd = assets_detail::OpenBeneath(_out.Get(), relative);
    if (!fd) return std::nullopt;
    const Fd file(*fd);
    if (!CheckRegularFile(file.Get(), relative, kContentFileLimit)) return std::nullopt;
    Result<void> problem;
    Digest d = DigestOfOpen(file.Get(), relative, problem);
    if (!problem) return std::nullopt;
    return d;
  }

  // A small file of publish's own (the record, the nginx rules); nullopt when absent.
  Result<std::optional<std::string>> ReadOwn(const std::string& name) const {
    using R = Result<std::optional<std::string>>;
    struct stat st {};
    // Only ENOENT means absent. Other errors go on to the open below, which reports them. The link
    // itself is looked at, so a dangling link is not mistaken for a missing file.
    if (::fstatat(_out.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
      return std::optional<std::string>();
    auto fd = assets_detail::OpenBeneath(_out.Get(), name);
    if (!fd) return R::Fail(Shown(name) + ": " + fd.error());
    const Fd file(*fd);
    auto text = ReadWholeFileDescriptor(file.Get(), Shown(name), kCatalogFileLimit);
    if (!text) return R::Fail(text.error());
    return std::optional<std::string>(std::move(*text));
  }

  // Creates the missing parent folders beneath the output, then has fill put the bytes into a
  // descriptor it is handed. When fill fails, the failure is returned to the caller.
  Result<void> Write(const std::string& relative, const std::function<Result<void>(int)>& fill) {
    const auto [parent, leaf] = SplitParent(relative);
    auto dir = MakeFoldersBeneath(_out.Get(), parent, _shown);
    if (!dir) return Result<void>::Fail(dir.error());
    return WriteNewFile(dir->Get(), leaf, _temp->Get(), Shown(relative), fill);
  }
  Result<void> WriteText(const std::string& relative, std::string_view text) {
    return Write(relative, [&](int fd) { return WriteAll(fd, text, Shown(relative)); });
  }

  // Removes the file the record names at `relative` when it is one publish wrote: a regular file whose name
  // holds the digest of what it holds. Otherwise it stays, and the note says why.
  Result<bool> Prune(const std::string& relative, std::vector<std::string>& notes) {
    const auto [parent, leaf] = SplitParent(relative);
    // Keeping a file is no error: the result is false and the publish goes on. PublishContent
    // drops the entry from its record either way, which is why the note says the file is no longer
    // tracked.
    auto keep = [&](const std::string& why) {
      notes.push_back(Shown(relative) + " is kept and no longer tracked: " + why);
      return false;
    };
    auto dir = OpenFolderBeneath(_out.Get(), parent, _shown);
    if (!dir) return keep(dir.error());
    struct stat st {};
    if (::fstatat(dir->Get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return errno == ENOENT ? false : keep(Errno());
    if (!S_ISREG(st.st_mode)) return keep("it is not a regular file");
    // The name may have changed since the check above: O_NOFOLLOW refuses a link put there, and
    // O_NONBLOCK keeps the open from waiting on a FIFO.
    const int fd = ::openat(dir->Get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return keep(Errno());
    const Fd file(fd);
    Result<void> problem;
    const Digest d = DigestOfOpen(file.Get(), Shown(relative), problem);
    if (!problem) return keep(problem.error());
    // ContentAddressedPath returns a path unchanged only when its stem already ends in a dot and
    // the first 20 characters of the digest. Equality therefore shows that the name fits the bytes
    // just read; an edited file or one with an ordinary name is kept.
    if (ContentAddressedPath(relative, d.sha256) != relative)
      return keep("its name does not hold the digest of what it holds, so publish did not write it");
    struct stat opened {};
    struct stat now {};
    // unlinkat removes by name, while the digest was taken from an open file. Equal device and
    // inode numbers show that the name still leads to the file that was hashed.
    if (::fstat(file.Get(), &opened) != 0 ||
        ::fstatat(dir->Get(), leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || opened.st_ino != now.st_ino ||
        opened.st_dev != now.st_dev)
      return keep("it changed while it was checked");
    // Unlike the cases above, a refused removal is a real error and ends the publish.
    if (::unlinkat(dir->Get(), leaf.c_str(), 0) != 0)
      return Result<bool>::Fail(Shown(relative) + ": cannot be removed (" + Errno() + ")");
    return true;
  }

 private:
  PublishFolder(std::string shown, Fd out) : _shown(std::move(shown)), _out(std::move(out)) {}

  // What publishes before the folders of temporary files left: "FILE.part-PID" beside each file, of
  // processes that are gone.
  static void RemoveOldTemporaries(int dirFd, const std::string& shown, int depth) {
    // Bounds the recursion: the output folder is depth 0, folders down to depth 32 are swept, and
    // deeper ones are left alone.
    constexpr int kDeepest = 32;
    auto names = ListFolder(dirFd, shown);
    if (!names || depth > kDeepest) return;
    for (const std::string& name : *names) {
      struct stat st {};
      if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        // These folders hold the temporary files of publishes, this run's own among them, and are
        // not this sweep's to clear.
        if (name.starts_with(kPartFolderPrefix)) continue;
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        const Fd sub(fd);
        RemoveOldTemporaries(sub.Get(), shown + "/" + name, depth + 1);
        continue;
      }
      // The last infix counts, and something must stand before it. For "a.png.part-123", at is 5
      // and the tail is ".part-123".
      const std::size_t at = name.rfind(kOldTempInfix);
      if (!S_ISREG(st.st_mode) || at == std::string::npos || at == 0) continue;
      const std::string_view tail = std::string_view(name).substr(at);
      const pid_t pid = DebrisPid(tail, kOldTempInfix);
      // Removes only what has the exact old form and no live owner: a process id was read, no
      // second dash follows it (".part-12-3" stays), and that process is not running.
      if (pid != 0 && tail.find('-', kOldTempInfix.size()) == std::string_view::npos && !ProcessRunning(pid))
        ::unlinkat(dirFd, name.c_str(), 0);
    }
  }

  std::string _shown;
  Fd _out;
  std::optional<PartFolder> _temp;  // goes before _out
};

// The validator's verdict on a root; its lines are the reason when it finds a problem.
Result<void> CheckRoot(const std::string& root) {
  // The validator writes its findings to the stream, and they are used only when it returns
  // something other than 0.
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

// When each published file was last named by a catalog, in seconds since the epoch. The record lies in a
// folder others may write to, so it is outside input: every path in it must be one a catalog may name.
Result<std::map<std::string, double>> ReadState(const PublishFolder& folder) {
  using R = Result<std::map<std::string, double>>;
  std::map<std::string, double> state;
  auto text = folder.ReadOwn(kStateFile);
  if (!text) return R::Fail(text.error());
  // No record yet, as on the first publish into a folder: nothing is tracked, so nothing can be
  // pruned but what this run adds.
  if (!*text) return state;
  const std::string where = folder.Shown(kStateFile);
  const std::string remedy = " (nothing was published; publish writes this record itself: mend or remove it)";
  // The parsed elements and strings point into the parser's memory, so it has to outlive the loop,
  // and each key is copied into the map.
  simdjson::dom::parser parser;
  simdjson::dom::element doc;
  simdjson::dom::object files;
  if (auto error = parser.parse(**text).get(doc); error != simdjson::SUCCESS)
    return R::Fail(where + ": not JSON (" + simdjson::error_message(error) + ")" + remedy);
  if (doc["files"].get_object().get(files) != simdjson::SUCCESS)
    return R::Fail(where + ": has no \"files\" object" + remedy);
  for (auto [key, value] : files) {
    if (auto ok = ValidateContentPath(key); !ok) return R::Fail(where + ": " + ok.error() + remedy);
    double t = 0;
    // get_double also takes JSON integers, which is the form StateJson writes.
    if (value.get_double().get(t) != simdjson::SUCCESS || !std::isfinite(t))
      return R::Fail(where + ": " + JsonString(key) + " has no time in seconds" + remedy);
    state[std::string(key)] = t;
  }
  return state;
}

// Times are rounded to whole seconds. The map keeps the paths sorted, so equal states give equal
// text.
std::string StateJson(const std::map<std::string, double>& state) {
  std::string out = "{\n  \"files\": {";
  bool first = true;
  for (const auto& [path, t] : state) {
    char when[32];
    std::snprintf(when, sizeof when, "%.0f", t);
    out += std::string(first ? "\n" : ",\n") + "    " + JsonString(path) + ": " + when;
    first = false;
  }
  return out + "\n  }\n}\n";
}

// PublishContent compares this text with the file in the output and rewrites it on any difference,
// so edits made there do not survive a publish. nginx takes the first regular expression that
// matches, so the refusal of publisher files must stay on top. The digest pattern is quoted
// because it contains braces.
constexpr const char* kNginxRules =
    R"(# Caching rules for a published pitchwalk content root: include this file in the nginx server block that
# serves the root. Written by "pitchwalk content publish".
#
# The publisher's own record and the temporary files of a publish under way are not content.
location ~ /\.pitchwalk- {
    deny all;
}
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
)";

// Labels and dependencies are compared in order, so two entries listing the same names in a
// different order count as different.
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
  // Files of the other types (pictures, fonts, word lists) are published byte for byte. A new JSON
  // type whose fields name files must be added here, or its records would go on naming the
  // unpublished paths.
  return type == "ArrowsData" || type == "DistancesData" || type == "FinalCardData" ||
         type == "HotspotData" || type == "PlayerData";
}

// The fields by which a record names another file of the root, as the record readers take them: a hotspot's
// clip, and the texture of a card's, a hotspot's or a player's sprite. No other text is a file's name,
// however much it looks like one (a subtitle may well read "m0/finalcard.png").
constexpr std::string_view kClipField = "audioClip";
// A new sprite field belongs in this list; otherwise its texture would be neither listed by
// FilesNamedByRecord nor renamed on publishing.
constexpr std::array<std::string_view, 3> kSpriteFields = {"finalCardSprite", "hotspotSprite", "playerImage"};
constexpr std::string_view kTextureField = "texture";

// Where a value sits in a record, for the rewriting.
enum class Place { Inside, Record, Sprite, FileName };

// Takes the place of an object and one of its keys and gives the place of the value. From Record,
// "playerImage" leads to Sprite, and from there "texture" leads to FileName; "title" leads to
// Inside. Nothing leads out of Inside, so a "texture" key nested anywhere else is left alone.
Place PlaceOf(Place object, std::string_view key) {
  if (object == Place::Record) {
    if (key == kClipField) return Place::FileName;
    if (std::find(kSpriteFields.begin(), kSpriteFields.end(), key) != kSpriteFields.end())
      return Place::Sprite;
  }
  if (object == Place::Sprite && key == kTextureField) return Place::FileName;
  return Place::Inside;
}

// Appends the value to out without whitespace, members in the order they were parsed, carrying the
// place down so that each string knows whether it is a file name. The same record and names thus
// give the same text, and so the same digest and published path.
void WriteJson(simdjson::dom::element e, const std::map<std::string, std::string>& names, Place place,
               std::string& out) {
  switch (e.type()) {
    case simdjson::dom::element_type::OBJECT: {
      out += '{';
      bool first = true;
      for (auto [key, value] : simdjson::dom::object(e)) {
        if (!first) out += ',';
        first = false;
        out += JsonString(key) + ':';
        WriteJson(value, names, PlaceOf(place, key), out);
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
        // List elements never count as file names or sprites, whatever field the list stands in.
        WriteJson(value, names, Place::Inside, out);
      }
      out += ']';
      break;
    }
    case simdjson::dom::element_type::STRING: {
      const std::string_view text = std::string_view(e);
      // A file name missing from the map is written unchanged, as is any text in another place.
      const auto renamed = place == Place::FileName ? names.find(std::string(text)) : names.end();
      out += JsonString(renamed == names.end() ? text : std::string_view(renamed->second));
      break;
    }
    default: out += simdjson::to_string(e);  // numbers, true, false, null as they were
  }
}

// A record's text with each field that names a file of the root changed to that file's published name;
// everything else means the same.
Result<std::string> RenameReferences(const std::string& json,
                                     const std::map<std::string, std::string>& names) {
  simdjson::dom::parser parser;
  simdjson::dom::element doc;
  if (auto error = parser.parse(json).get(doc); error != simdjson::SUCCESS)
    return Result<std::string>::Fail(std::string("not JSON: ") + simdjson::error_message(error));
  std::string out;
  out.reserve(json.size());
  // The document itself is the record, so the search for clip and sprite fields starts at its top
  // level.
  WriteJson(doc, names, Place::Record, out);
  // The newline is part of the returned text, so the published size and digest include it.
  out += '\n';
  return out;
}

}  // namespace

// Checks the path's form before touching the file system, then opens it beneath the root, then
// checks that it is a regular file within the limit. Each step's error comes back to the caller,
// and an invalid path is never opened.
Result<Fd> OpenContentFile(int rootFd, const std::string& path) {
  if (auto ok = ValidateContentPath(path); !ok) return Result<Fd>::Fail(path + ": " + ok.error());
  auto fd = assets_detail::OpenBeneath(rootFd, path);
  if (!fd) return Result<Fd>::Fail(path + ": " + fd.error());
  // Owned from here on, so the descriptor is closed when the check below fails.
  Fd file(*fd);
  if (auto ok = CheckRegularFile(file.Get(), path, kContentFileLimit); !ok)
    return Result<Fd>::Fail(ok.error());
  return file;
}

Result<FileDigest> DigestOfContentFile(int rootFd, const std::string& path) {
  auto fd = OpenContentFile(rootFd, path);
  if (!fd) return Result<FileDigest>::Fail(fd.error());
  Result<void> problem;
  const Digest d = DigestOfOpen(fd->Get(), path, problem);
  if (!problem) return Result<FileDigest>::Fail(problem.error());
  return FileDigest{d.size, d.sha256};
}

// Walks the record by the same PlaceOf rules as WriteJson, so what it lists are the strings a
// publish would look up for renaming. Names come in order of first mention, each once; a record
// that names no file gives an empty list. Lists are not entered, since nothing inside one can be a
// file name.
Result<std::vector<std::string>> FilesNamedByRecord(std::string_view json) {
  using R = Result<std::vector<std::string>>;
  simdjson::dom::parser parser;
  simdjson::dom::element doc;
  if (auto error = parser.parse(json.data(), json.size()).get(doc); error != simdjson::SUCCESS)
    return R::Fail(std::string("not valid JSON (") + simdjson::error_message(error) + ")");
  std::vector<std::string> named;
  // A std::function, because the lambda has to call itself by name.
  std::function<void(simdjson::dom::element, Place)> collect = [&](simdjson::dom::element e, Place place) {
    if (e.type() == simdjson::dom::element_type::OBJECT) {
      for (auto [key, value] : simdjson::dom::object(e)) collect(value, PlaceOf(place, key));
    } else if (e.type() == simdjson::dom::element_type::STRING && place == Place::FileName) {
      // Copied, since the parser that holds the text is gone once the function returns.
      const std::string name{std::string_view(e)};
      if (std::find(named.begin(), named.end(), name) == named.end()) named.push_back(name);
    }
  };
  collect(doc, Place::Record);
  return named;
}

// Writes entries in the order given. Both callers pass files sorted by path, which keeps the text
// steady from run to run.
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

// Puts the digest's first characters between stem and extension: "m0/a.png" with a digest
// beginning 0123456789abcdef0123 becomes "m0/a.0123456789abcdef0123.png". Without an extension the
// tag goes at the end.
std::string ContentAddressedPath(std::string_view path, std::string_view sha256) {
  const std::string tag(sha256.substr(0, std::min(kDigestInName, sha256.size())));
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  // The dot must stand inside the file name and not begin it: neither "m.0/clip" nor "m0/.clip"
  // has an extension.
  const bool hasExtension = dot != std::string_view::npos && dot > nameStart;
  std::string stem(path.substr(0, hasExtension ? dot : path.size()));
  std::string extension(hasExtension ? path.substr(dot) : std::string_view{});
  // With a tag of 20 characters the stem must be longer than 21, so that something is left in
  // front of the dot and tag.
  if (stem.size() > tag.size() + 1 &&
      stem.compare(stem.size() - tag.size() - 1, std::string::npos, "." + tag) == 0)
    return std::string(path);  // published before: the name holds the digest already
  return stem + "." + tag + extension;
}

// A match is known by its arrow path: an ArrowsData asset with key "m0arrow" gives the id "m0",
// provided the asset also carries the label "m0". The bare key "arrow" would give an empty id and
// is passed over. Ids come in catalog order, each once.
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

// Reads the catalog alone; the files it lists are neither opened nor validated.
Result<std::vector<std::string>> MatchIdsOfRoot(const std::string& root) {
  auto catalog = ReadCatalogOf(root);
  if (!catalog) return Result<std::vector<std::string>>::Fail(catalog.error());
  return MatchIds(catalog->Assets());
}

// Validates the source, reads the record of earlier publishes, writes files in two passes, then
// the catalog and nginx rules, prunes if asked, and saves the record. A failure returns at once
// and leaves the files already written where they are; until the new catalog is in place, the old
// one still stands.
Result<PublishReport> PublishContent(const PublishOptions& options) {
  using R = Result<PublishReport>;
  std::error_code ec;
  const fs::path root = fs::absolute(options.root, ec);
  const fs::path out = fs::absolute(options.out, ec);
  if (!fs::is_directory(root)) return R::Fail(options.root + ": not a content folder");
  // equivalent compares the folders themselves, so the source reached through a link or another
  // spelling is caught too. It needs both to exist, hence the test before it.
  if (fs::exists(out) && fs::equivalent(root, out, ec))
    return R::Fail(options.out + ": the published root must be another folder than " + options.root);
  // Comes before the output folder is created, so a source that is not in order leaves the output
  // untouched.
  if (auto ok = CheckRoot(root.string()); !ok) return R::Fail(ok.error());
  auto catalog = ReadCatalogOf(root);
  if (!catalog) return R::Fail(catalog.error());
  fs::create_directories(out, ec);
  if (ec || !fs::is_directory(out))
    return R::Fail(options.out + ": cannot be created (" + ec.message() + ")");
  // One time for the whole run, so every file named by this catalog gets the same stamp.
  const double now = options.now > 0 ? options.now : static_cast<double>(std::time(nullptr));

  auto opened = PublishFolder::Open(out.string());
  if (!opened) return R::Fail(opened.error());
  PublishFolder& folder = **opened;
  // Read before any content is written: a damaged record stops the publish while the old catalog
  // and its files are still as they were.
  auto read = ReadState(folder);
  if (!read) return R::Fail(read.error());
  std::map<std::string, double> state = std::move(*read);

  const RootFolder rootFolder(root);
  PublishReport report;
  // Pictures and clips first, by their own digests; then the records, whose texts name those files and so
  // are written with the published names (and named by the digest of that text).
  std::set<std::string> records;
  for (const CatalogAsset& a : catalog->Assets())
    if (IsJsonRecord(a.type)) records.insert(a.file);
  // Source path to published path. The first pass fills in the pictures and clips, so the second
  // finds all of them when it rewrites the records.
  std::map<std::string, std::string> renamed;
  std::vector<CatalogFile> files;
  // Hashes the file already there instead of trusting its name, so one damaged under the right
  // name is written again.
  auto inPlace = [&](const CatalogFile& f) {
    auto there = folder.Existing(f.path);
    return there && there->size == f.size && there->sha256 == f.sha256;
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (const CatalogFile& f : catalog->Files()) {
      const bool isRecord = records.count(f.path) > 0;
      // Pass 0 takes the files that are no records, pass 1 the records, so each file is handled
      // once.
      if (isRecord != (pass == 1)) continue;
      auto source = rootFolder.Open(f.path);
      if (!source) return R::Fail(source.error());
      const Fd sourceFd(*source);
      CatalogFile published = f;
      std::string text;
      if (isRecord) {
        auto original = ReadWholeFileDescriptor(sourceFd.Get(), f.path, kContentFileLimit);
        if (!original) return R::Fail(original.error());
        // Checks the very bytes in memory that are rewritten next. CopyVerified does the same for
        // the other files while it copies them.
        if (original->size() != f.size || Sha256Hex(*original) != f.sha256)
          return R::Fail(f.path +
                         ": changed while it was published (its size or SHA-256 differs from the catalog)");
        auto rewritten = RenameReferences(*original, renamed);
        if (!rewritten) return R::Fail(f.path + ": " + rewritten.error());
        text = std::move(*rewritten);
        // The rewritten text differs from the source, so the new catalog must carry its size and
        // digest, not those of the source entry.
        published.size = text.size();
        published.sha256 = Sha256Hex(text);
      }
      published.path = ContentAddressedPath(f.path, published.sha256);
      if (inPlace(published)) {
        ++report.unchanged;
      } else {
        const std::string shown = folder.Shown(published.path);
        // Checked against the source entry f, whose size and digest still hold because these bytes
        // are not rewritten.
        auto copy = [&](int fd) { return CopyVerified(sourceFd.Get(), f.path, fd, shown, f); };
        auto written = isRecord ? folder.WriteText(published.path, text) : folder.Write(published.path, copy);
        if (!written) return R::Fail(written.error());
        ++report.written;
        report.bytesWritten += published.size;
      }
      renamed[f.path] = published.path;
      // Unchanged files are stamped as well: the age that pruning measures runs from the last
      // catalog that named a file, not from when it was written.
      state[published.path] = now;
      files.push_back(std::move(published));
    }
  }
  // The two passes put records behind pictures; sorting by published path gives the catalog one
  // fixed order.
  std::sort(files.begin(), files.end(),
            [](const CatalogFile& a, const CatalogFile& b) { return a.path < b.path; });
  report.files = files.size();

  std::vector<CatalogAsset> assets = catalog->Assets();
  for (CatalogAsset& a : assets) {
    // at() throws for a path that was not published, where operator[] would quietly put an empty
    // one into the catalog.
    a.file = renamed.at(a.file);
    for (std::string& d : a.dependencies) d = renamed.at(d);
  }
  // The catalog goes last: once it is in place, every file it names is too.
  if (auto ok = folder.WriteText(std::string(kCatalogFileName), CatalogJson(files, assets)); !ok)
    return R::Fail(ok.error());
  auto rules = folder.ReadOwn(kNginxFile);
  // Missing, unreadable or different rules are written anew; equal ones are not touched.
  if (!rules || !*rules || **rules != kNginxRules)
    if (auto ok = folder.WriteText(kNginxFile, kNginxRules); !ok) return R::Fail(ok.error());

  // Runs after the new catalog is in place, so the catalog readers now get names none of the files
  // removed here.
  if (options.pruneOlderThanSeconds) {
    std::set<std::string> named;
    for (const CatalogFile& f : files) named.insert(f.path);
    for (auto it = state.begin(); it != state.end();) {
      // A file the new catalog names stays whatever its age, and so does one exactly at the limit.
      // With a limit of 3600, a file last named 3601 seconds ago goes.
      if (named.count(it->first) || now - it->second <= *options.pruneOlderThanSeconds) {
        ++it;
        continue;
      }
      auto removed = folder.Prune(it->first, report.notes);
      if (!removed) return R::Fail(removed.error());
      if (*removed) ++report.pruned;
      // The entry goes even when the file was kept, so later publishes do not try it again; the
      // note tells of it once.
      it = state.erase(it);
    }
  }
  // Saved after pruning, so that the entries dropped above are gone from it.
  if (auto ok = folder.WriteText(kStateFile, StateJson(state)); !ok) return R::Fail(ok.error());
  return report;
}

// Reads and validates all roots, gathers their assets and files in memory while refusing
// conflicts, copies everything into a staged folder, validates that as a whole and swaps it in.
// The output is not changed before the swap, so an earlier failure leaves it as it was.
Result<MergeReport> MergeContent(const MergeOptions& options) {
  using R = Result<MergeReport>;
  if (options.roots.empty()) return R::Fail("no content root to merge");
  auto resolved = ResolveOutputFolder(options.out);
  if (!resolved) return R::Fail(resolved.error());
  const fs::path out = *resolved;
  std::error_code ec;
  bool outIsInput = false;

  struct Input {
    fs::path root;
    Catalog catalog;
    // Held by pointer because a RootFolder can be neither copied nor moved, while the vector moves
    // its elements as it grows.
    std::unique_ptr<RootFolder> folder;
  };
  std::vector<Input> inputs;
  for (const std::string& r : options.roots) {
    const fs::path root = fs::absolute(r, ec).lexically_normal();
    if (!fs::is_directory(root)) return R::Fail(r + ": not a content folder");
    // The output may itself be one of the roots, which allows adding a match to an existing root.
    // Its files can still be read during the merge because the result is built elsewhere.
    if (fs::exists(out) && fs::equivalent(root, out, ec)) outIsInput = true;
    if (auto ok = CheckRoot(root.string()); !ok) return R::Fail(ok.error());
    auto catalog = ReadCatalogOf(root);
    if (!catalog) return R::Fail(catalog.error());
    inputs.push_back({root, std::move(*catalog), std::make_unique<RootFolder>(root)});
  }
  // A folder with other content is refused, so a mistyped output path does not replace it.
  if (!outIsInput && fs::exists(out) && !(fs::is_directory(out) && fs::is_empty(out, ec)))
    return R::Fail(options.out + ": exists, is not empty and is not one of the roots being merged");

  MergeReport report;
  // The pointers lead into inputs, which is complete by now and must not grow again while they are
  // in use.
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
    // Only the last root may supply the match being replaced. With roots A and B and replaceMatch
    // "m0", the m0 of A is skipped and that of B taken.
    const bool later = i + 1 == inputs.size();
    for (const std::string& id : MatchIds(in.catalog.Assets())) {
      if (!options.replaceMatch.empty() && id == options.replaceMatch && !later) continue;
      // emplace leaves an existing entry alone, so when the id is not fresh, at still names the
      // root that had it first and the error can tell both.
      auto [at, fresh] = matchRoot.emplace(id, &in.root);
      if (!fresh)
        return R::Fail("match " + id + " is in both " + at->second->string() + " and " + in.root.string());
    }
    for (const CatalogAsset& a : in.catalog.Assets()) {
      // Skipped before its files are collected, so a file that only skipped assets use is not
      // copied.
      if (!options.replaceMatch.empty() && !later && a.Carries(options.replaceMatch)) continue;
      for (const std::string& path : FilesOf(a)) {
        const CatalogFile* f = in.catalog.FindFile(path);
        if (!f) return R::Fail(in.root.string() + ": " + path + " is not listed under files");
        // The same path with the same size and digest in two roots is one file, copied from the
        // first root that has it.
        auto [at, fresh] = files.emplace(path, Source{*f, &in.root, in.folder.get()});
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
      // An index rather than a pointer, since assets moves its elements as it grows.
      keys.emplace(a.key, std::make_pair(assets.size(), &in.root));
      assets.push_back(a);
    }
  }

  // Built beside the output, checked whole, then swapped in at once with what the output holds besides
  // content. What a killed merge left there goes first.
  RemoveDebrisBeside(out.string(), "merge");
  const std::string staged = WorkFolderBeside(out.string(), "merge");
  // mkdir fails on a name already taken, so the merge never builds on top of leftovers.
  if (::mkdir(staged.c_str(), 0755) != 0) return R::Fail(staged + ": cannot be created (" + Errno() + ")");
  // From here on each failing return goes through this, so the staged folder does not stay behind.
  auto abandon = [&](const std::string& why) {
    fs::remove_all(staged, ec);
    return R::Fail(why);
  };
  auto stagedFd = OpenFolderAt(staged);
  if (!stagedFd) return abandon(stagedFd.error());
  auto write = [&](const std::string& path, const std::function<Result<void>(int)>& fill) {
    const auto [parent, leaf] = SplitParent(path);
    auto dir = MakeFoldersBeneath(stagedFd->Get(), parent, staged);
    if (!dir) return Result<void>::Fail(dir.error());
    return WriteNewFile(dir->Get(), leaf, -1, staged + "/" + path, fill);
  };
  std::vector<CatalogFile> listed;
  // The map runs in path order, which is also the order of the files in the new catalog.
  for (const auto& entry : files) {
    const std::string& path = entry.first;
    const Source& source = entry.second;
    auto from = source.folder->Open(path);
    if (!from) return abandon(source.root->string() + ": " + from.error());
    const Fd fromFd(*from);
    const std::string shown = staged + "/" + path;
    if (auto copied =
            write(path, [&](int fd) { return CopyVerified(fromFd.Get(), path, fd, shown, source.file); });
        !copied)
      return abandon(copied.error());
    // Merging neither renames nor rewrites a file, so its source entry serves unchanged in the new
    // catalog.
    listed.push_back(source.file);
  }
  const std::string catalogText = CatalogJson(listed, assets);
  if (auto ok =
          write(std::string(kCatalogFileName), [&](int fd) { return WriteAll(fd, catalogText, staged); });
      !ok)
    return abandon(ok.error());
  // Each root passed on its own; this checks the combination, and the files as they were actually
  // written.
  if (auto ok = CheckRoot(staged); !ok) return abandon("the merged root is not in order: " + ok.error());
  // An import with --force replaces whatever lies where it writes; a plain merge replaces nothing no catalog
  // names.
  if (auto ok = SwapInRoot(staged, out.string(), !options.replaceMatch.empty()); !ok)
    return abandon(ok.error());
  // The map holds each id once, so the report lists the matches sorted and without repeats.
  for (const auto& [id, root] : matchRoot) report.matches.push_back(id);
  report.assets = assets.size();
  report.files = listed.size();
  return report;
}

}  // namespace pw
