/*
 * Builds a small starter match in memory, writes it beneath a content root and has it narrated.
 * NewMatch first turns down a bad id, an unusable root or an id already taken, then gathers every
 * record and picture in one list before it writes the first of them. The writes and NarrateContent
 * share one undo step, while a guard object looks after a root folder that had to be created. The
 * order matters: narration runs on files already on disk, and the catalog entry for the pitch
 * picture is handed to it rather than written here.
 */
#include "importer/NewMatch.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "content/CatalogRefresh.h"
#include "content/FolderWriting.h"
#include "content/MatchKeys.h"
#include "content/RootTools.h"
#include "importer/Drawing.h"
#include "importer/Staging.h"
#include "platform/assets/Catalog.h"
#include "platform/core/FileRead.h"

namespace pw::importer {
namespace {

namespace fs = std::filesystem;

// Relative to the root. The same path serves the existence check, the write, the catalog entry and
// the undo, so these cannot drift apart.
constexpr const char* kFieldPicture = "field/pitch.png";

// The starting records, M standing for the match id. The path runs straight up the middle of the field, 13
// points half a unit apart; the hotspot's trigger stands beside its middle point, far from the start and the
// final mark, its marker to the right of the path turned to face it; the portrait and the label stand off
// the path on its left.
std::string Arrows() {
  std::string s = "{\"arrowDatas\": [\n";
  // z runs from -3.0 at k = 0 through 0.0 at k = 6 to 3.0 at k = 12. The last point goes without a
  // comma, since JSON allows none before the closing bracket.
  for (int k = 0; k <= 12; ++k) {
    char point[80];
    std::snprintf(point, sizeof point, "  {\"x\": 0, \"y\": 0.05, \"z\": %.1f}%s\n", -3.0 + 0.5 * k,
                  k < 12 ? "," : "");
    s += point;
  }
  return s + "]}\n";
}

// The id goes into the JSON unescaped, so NewMatch has to check it before calling this. The clip
// named under audioClip is not among the files NewMatch writes itself; it is left to the narration
// step.
std::string Hotspot(const std::string& m, const std::string& lang) {
  return "{\n"
         "  \"hotspotSprite\": {\"texture\": \"" +
         m +
         "/hotspot-1.png\"},\n"
         "  \"title\": \"The first stop\",\n"
         "  \"subtitle\": \"Write here what the visitor should know at this spot. The panel shows this text, "
         "and content narrate speaks it.\",\n"
         "  \"lang\": \"" +
         lang +
         "\",\n"
         "  \"x\": 0.8, \"z\": 0,\n"
         "  \"xTrigger\": 0.1, \"zTrigger\": 0,\n"
         "  \"yRotation\": 90,\n"
         "  \"audioClip\": \"" +
         m +
         "/hotspot-1.ogg\"\n"
         "}\n";
}

std::string Player(const std::string& m) {
  return "{\"playerName\": \"Your Player\", \"playerImage\": {\"texture\": \"" + m +
         "/player-1.png\"}, \"x\": -1.2, \"z\": -1}\n";
}

std::string Distances() {
  return "{\"distanceDatas\": [\n  {\"distance\": 16.5, \"x\": -0.9, \"y\": 0, \"z\": 1.5, \"yRotation\": "
         "180}\n]}\n";
}

std::string FinalCard(const std::string& m) {
  return "{\n"
         "  \"finalCardSprite\": {\"texture\": \"" +
         m +
         "/finalcard.png\"},\n"
         "  \"title\": \"Full time\",\n"
         "  \"content\": \"Write the result and the story of the match here.\"\n"
         "}\n";
}

// The error comes back without a file name; the caller puts the path in front.
Result<std::string> Png(const Canvas& canvas) {
  auto png = canvas.EncodePng();
  if (!png) return Result<std::string>::Fail(png.error());
  return std::string(png->begin(), png->end());
}

// A symbolic link counts as present even when its target is gone, because the link itself is
// looked at and not followed.
bool Exists(int dirFd, const std::string& relative) {
  struct stat st {};
  return ::fstatat(dirFd, relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

Result<NewMatchReport> NewMatch(const NewMatchOptions& options) {
  using R = Result<NewMatchReport>;
  const std::string& m = options.matchId;
  // An empty refusal means no objection. Both id checks stand ahead of everything else because the
  // id becomes a folder name and part of the JSON text.
  if (std::string refusal = MatchIdRefusal(m); !refusal.empty()) return R::Fail(refusal);
  if (!IsMatchId(m)) return R::Fail("match id \"" + m + "\": use 1 to 64 letters, digits, '-' or '_'");
  if (options.root.empty()) return R::Fail("no content root given");
  std::error_code ec;
  // Has to be read before create_directories, after which the folder would exist either way and
  // the guard below could not tell a new root from an old one.
  const bool made = !fs::exists(options.root, ec);
  fs::create_directories(options.root, ec);
  // The outcome is judged here, not by the error code of the call above, so a root that was
  // already a folder passes as well.
  if (!fs::is_directory(options.root, ec))
    return R::Fail(options.root + ": not a folder, and cannot be made one");
  // A root made here goes again when the match cannot be laid out.
  struct MadeRoot {
    const std::string& path;
    bool made;
    bool keep = false;
    ~MadeRoot() {
      std::error_code e;
      // Removes only an empty folder: is_empty gives false on an error, so a root that cannot be
      // read stays too.
      if (made && !keep && fs::is_empty(path, e)) fs::remove(path, e);
    }
  } madeRoot{options.root, made};
  auto root = OpenFolderAt(options.root);
  if (!root) return R::Fail(root.error());
  const int rootFd = root->Get();

  bool hasField = false;
  // A root without a catalog is accepted; hasField then stays false.
  if (Exists(rootFd, std::string(kCatalogFileName))) {
    auto fd = OpenContentFile(rootFd, std::string(kCatalogFileName));
    if (!fd) return R::Fail(fd.error());
    auto text = ReadWholeFileDescriptor(fd->Get(), std::string(kCatalogFileName), kCatalogFileLimit);
    if (!text) return R::Fail(text.error());
    auto catalog = Catalog::Parse(*text);
    if (!catalog) return R::Fail(options.root + "/catalog.json: " + catalog.error());
    for (const CatalogAsset& a : catalog->Assets()) {
      if (a.Carries(m))
        return R::Fail("match " + m + " is in " + options.root + " already (asset \"" + a.key + "\")");
      hasField = hasField || a.key == kFieldKey;
    }
  }
  // Catches a folder the catalog does not mention. It also protects undo, which removes the whole
  // tree under this name and so must find only what this run wrote there.
  if (Exists(rootFd, m)) return R::Fail(options.root + "/" + m + ": exists already; give another match id");

  // The match's files, then the pitch picture when the root lacks one.
  const std::string lang = options.lang.empty() ? "en-gb" : options.lang;
  std::vector<ContentFile> files = {{m + "/arrows.json", Arrows()},
                                    {m + "/distances.json", Distances()},
                                    {m + "/hotspot-1.json", Hotspot(m, lang)},
                                    {m + "/player-1.json", Player(m)},
                                    {m + "/finalcard.json", FinalCard(m)}};
  const Rgb club{196, 40, 52};
  // Pictures are encoded before anything is written, so a failure here can return without undo.
  for (auto [path, canvas] :
       {std::pair{m + "/hotspot-1.png", DrawHotspotCard({38, 98, 178}, "1'", "FIRST STOP")},
        std::pair{m + "/player-1.png", DrawPortrait("Your Player", 10, club, {236, 230, 214})},
        std::pair{m + "/finalcard.png", DrawFinalCard(club, "FULL TIME", "1-0", "HOME - AWAY")}}) {
    auto png = Png(canvas);
    if (!png) return R::Fail(path + ": " + png.error());
    files.push_back({path, std::move(*png)});
  }
  std::vector<CatalogAsset> add;
  bool writesField = false;
  // With a "field" asset in the catalog, or no picture given, nothing is added. With
  // field/pitch.png on disk but not in the catalog, only the entry is added and the file is left
  // as it is. Otherwise both the file and the entry are new.
  if (!hasField && !options.fieldPicture.empty()) {
    if (!Exists(rootFd, kFieldPicture)) {
      auto picture = ReadWholeFile(options.fieldPicture, kImportPictureLimit);
      if (!picture) return R::Fail("the field picture: " + picture.error());
      files.push_back({kFieldPicture, std::move(*picture)});
      writesField = true;
    }
    CatalogAsset field;
    field.key = std::string(kFieldKey);
    field.type = "Texture";
    field.file = kFieldPicture;
    add.push_back(std::move(field));
  }

  // Whatever fails from here on takes the new files away again.
  auto undo = [&] {
    (void)RemoveTree(rootFd, m, options.root);
    // A pitch picture that was there before this run is not deleted.
    if (writesField) ::unlinkat(rootFd, kFieldPicture, 0);
  };
  NewMatchReport report;
  for (const ContentFile& f : files) {
    const auto [parent, leaf] = SplitParent(f.path);
    auto dir = MakeFoldersBeneath(rootFd, parent, options.root);
    // A folder that cannot be made is turned into the same kind of failure as a failed write, so
    // one branch below undoes both.
    auto written = dir ? WriteNewFile(dir->Get(), leaf, -1, options.root + "/" + f.path,
                                      [&](int fd) { return WriteAll(fd, f.bytes, f.path); })
                       : Result<void>::Fail(dir.error());
    if (!written) {
      undo();
      return R::Fail(written.error());
    }
    report.written.push_back(f.path);
  }
  NarrateOptions narrate;
  narrate.root = options.root;
  narrate.match = m;
  // The same value that went into the hotspot's record, with the default already filled in.
  narrate.lang = lang;
  narrate.voice = options.voice;
  narrate.addToCatalog = std::move(add);
  narrate.narrator = options.narrator;
  auto narration = NarrateContent(narrate);
  if (!narration) {
    undo();
    return R::Fail(narration.error());
  }
  report.narration = std::move(*narration);
  // Set only once nothing can fail any more; each earlier return leaves it false, and the guard
  // then removes a newly made root if it is empty.
  madeRoot.keep = true;
  return report;
}

}  // namespace pw::importer
