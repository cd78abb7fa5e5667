/*
 * Turns each selected hotspot record into a speech clip inside the content root and then refreshes
 * the catalog. Records are first all read and checked, so a bad record or a clip claimed twice
 * ends the run before anything is spoken. Stale hotspots are then grouped by voice, each group
 * goes to one narrator in a single call, and the returned bytes are put in place under the clip
 * paths. File access inside the root goes through one open root descriptor. The first failure ends
 * the run, so the catalog refresh at the end is reached only when every step before it succeeded.
 */
#include "importer/Narrate.h"

#include <fcntl.h>
#include <simdjson.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "content/FolderWriting.h"
#include "content/Readers.h"
#include "content/RootTools.h"
#include "platform/core/Utf8.h"
#include "importer/Csv.h"
#include "platform/assets/ContentPath.h"
#include "platform/core/FileRead.h"

namespace pw::importer {
namespace {

namespace fs = std::filesystem;

// A hotspot to speak: its record, its clip and what is said in it.
struct Hotspot {
  std::string record;
  std::string clip;
  std::string text;
  std::string title;
  SpeechVoice voice;
  // Set by ReadHotspot when the clip must be spoken; false counts the hotspot as up to date.
  bool stale = false;
};

// A text member of the record: absent gives "", another kind an error.
Result<std::string> TextMember(simdjson::dom::object top, const char* name, const std::string& where) {
  simdjson::dom::element e;
  if (top[name].get(e) != simdjson::SUCCESS) return std::string();
  std::string_view s;
  if (e.get_string().get(s) != simdjson::SUCCESS)
    return Result<std::string>::Fail(where + ": \"" + name + "\" must be a text");
  // Copied because the view points into memory the parser owns, which is gone once ReadHotspot
  // returns.
  return std::string(s);
}

// Builds a Hotspot from one record: parses the JSON, checks the clip path and the text, picks the
// voice, then compares file times to set stale. Failures found in the record's contents start with
// its path, so the user can tell which file to mend.
Result<Hotspot> ReadHotspot(int rootFd, const CatalogAsset& asset, const NarrateOptions& options) {
  using R = Result<Hotspot>;
  const std::string& where = asset.file;
  auto fd = OpenContentFile(rootFd, asset.file);
  if (!fd) return R::Fail(fd.error());
  // Taken from the descriptor that is read next, so the time compared below belongs to the very
  // file that was parsed.
  struct stat recordStat {};
  if (::fstat(fd->Get(), &recordStat) != 0) return R::Fail(where + ": cannot be read");
  auto bytes = ReadWholeFileDescriptor(fd->Get(), asset.file, kContentFileLimit);
  if (!bytes) return R::Fail(bytes.error());
  // Must outlive top, which is only a reference into the parser's document.
  simdjson::dom::parser parser;
  simdjson::dom::object top;
  if (auto error = parser.parse(*bytes).get_object().get(top); error != simdjson::SUCCESS)
    return R::Fail(where + ": not a JSON object (" + simdjson::error_message(error) + ")");
  Hotspot h;
  h.record = asset.file;
  auto clip = TextMember(top, "audioClip", where);
  auto narration = TextMember(top, "narration", where);
  auto subtitle = TextMember(top, "subtitle", where);
  auto lang = TextMember(top, "lang", where);
  auto title = TextMember(top, "title", where);
  for (const auto* r : {&clip, &narration, &subtitle, &lang, &title})
    if (!*r) return R::Fail(r->error());
  h.clip = *clip;
  h.title = *title;
  // A narration of nothing but whitespace counts as absent, so the subtitle is spoken instead.
  h.text = Trim(*narration).empty() ? Trim(*subtitle) : Trim(*narration);
  if (h.clip.empty()) return R::Fail(where + ": no \"audioClip\" names the clip to speak it into");
  if (auto ok = ValidateContentPath(h.clip); !ok)
    return R::Fail(where + ": \"audioClip\" " + h.clip + ": " + ok.error());
  if (h.text.empty())
    return R::Fail(where + ": nothing to speak (give it a \"subtitle\" or a \"narration\")");
  // The limit is on characters, not bytes, so accented letters do not use it up faster.
  if (const std::size_t count = CountCharacters(h.text); count > kMaxSubtitleCharacters)
    return R::Fail(where + ": the text to speak is " + std::to_string(count) +
                   " characters long; it may hold at most " + std::to_string(kMaxSubtitleCharacters));
  h.voice.language = !lang->empty() ? *lang : !options.lang.empty() ? options.lang : "en-gb";
  h.voice.variant = options.voice;
  // Spoken again when its clip is missing or older than the record.
  auto clipFd = OpenContentFile(rootFd, h.clip);
  struct stat clipStat {};
  if (!clipFd) {
    // An open that failed has two meanings. If something exists at the path, even a dangling link
    // (the link itself is examined, not its target), the open error is reported and nothing is
    // replaced; if nothing is found, the clip simply has yet to be spoken.
    struct stat any {};
    if (::fstatat(rootFd, h.clip.c_str(), &any, AT_SYMLINK_NOFOLLOW) == 0)
      return R::Fail(where + ": \"audioClip\" " + clipFd.error());
    h.stale = true;
  } else if (::fstat(clipFd->Get(), &clipStat) == 0) {
    const auto time = [](const struct stat& st) {
      return std::make_pair(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    };
    // Pairs compare seconds first, then nanoseconds: a clip at (100, 5) is stale against a record
    // at (100, 9). Equal times count as up to date.
    h.stale = time(clipStat) < time(recordStat);
  }
  return h;
}

// A scratch folder of the system's, removed when it goes.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "pitchwalk-narrate-XXXXXX").string();
    // mkdtemp fills in the X's in place, so pattern holds the real name afterwards. On failure
    // _path stays empty, which NarrateContent checks.
    if (mkdtemp(pattern.data())) _path = pattern;
  }
  ~Scratch() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!_path.empty()) fs::remove_all(_path, ec);
  }
  // A copy would remove the folder while the other object still used it.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::string& Path() const { return _path; }

 private:
  std::string _path;
};

}  // namespace

Result<NarrateReport> NarrateContent(const NarrateOptions& options) {
  using R = Result<NarrateReport>;
  auto root = OpenFolderAt(options.root);
  if (!root) return R::Fail(root.error());
  auto entries = CatalogEntriesOnDisk(options.root);
  if (!entries) return R::Fail(entries.error());
  std::vector<Hotspot> hotspots;
  std::map<std::string, std::string> clipOwner;
  for (const CatalogAsset& a : *entries) {
    if (a.type != kHotspotDataType || (!options.match.empty() && !a.Carries(options.match))) continue;
    auto h = ReadHotspot(root->Get(), a, options);
    if (!h) return R::Fail(h.error());
    // emplace leaves an existing entry alone, so owner then names the record that claimed the clip
    // first. Two records sharing a clip would otherwise overwrite each other's speech.
    auto [owner, fresh] = clipOwner.emplace(h->clip, h->record);
    if (!fresh)
      return R::Fail(h->record + ": its \"audioClip\" " + h->clip + " is " + owner->second +
                     "'s too; give each hotspot a clip of its own");
    hotspots.push_back(std::move(*h));
  }
  if (hotspots.empty())
    return R::Fail(options.match.empty()
                       ? options.root + " has no hotspot (no HotspotData record in a match's folder)"
                       : "match " + options.match + " has no hotspot in " + options.root);

  NarrateReport report;
  // Holds pointers into hotspots, which must not grow or be reordered from here on.
  std::map<std::string, std::vector<Hotspot*>> byVoice;
  for (Hotspot& h : hotspots) {
    if (h.stale)
      byVoice[h.voice.Name()].push_back(&h);
    else
      ++report.upToDate;
  }
  // With nothing stale, no scratch folder is made and no narrator is started.
  if (!byVoice.empty()) {
    Scratch scratch;
    if (scratch.Path().empty()) return R::Fail("no scratch folder for the narration can be made");
    auto part = PartFolder::Open(root->Get(), options.root);
    if (!part) return R::Fail(part.error());
    for (const auto& [name, group] : byVoice) {
      // The whole group shares this voice, since the map key is built from language and variant.
      const SpeechVoice& voice = group.front()->voice;
      std::unique_ptr<Narrator> narrator;
      if (options.narrator) {
        narrator = options.narrator(scratch.Path(), voice);
      } else {
        if (auto ok = CheckVoice(voice, scratch.Path()); !ok)
          return R::Fail(group.front()->record + ": " + ok.error());
        narrator = MakeEspeakNarrator(scratch.Path(), voice);
      }
      std::vector<std::string> texts;
      for (const Hotspot* h : group) texts.push_back(h->text);
      std::vector<Result<NarrationClip>> clips = narrator->Speak(texts);
      // Clips are matched to hotspots by index below, so a short answer from a narrator must stop
      // here.
      if (clips.size() != texts.size())
        return R::Fail("the narrator gave " + std::to_string(clips.size()) + " clips for " +
                       std::to_string(texts.size()) + " texts");
      for (std::size_t n = 0; n < group.size(); ++n) {
        const Hotspot& h = *group[n];
        if (!clips[n]) return R::Fail(h.record + ": narration failed: " + clips[n].error());
        // Decoders are picked by extension, so bytes of another format may not go under this name:
        // a narrator returning ".wav" fails a hotspot whose clip ends in ".ogg".
        if (LowerExtension(h.clip) != clips[n]->extension)
          return R::Fail(h.record + ": \"audioClip\" " + h.clip + ": the narration is " +
                         (clips[n]->extension == ".ogg" ? std::string("Ogg Vorbis") : clips[n]->extension) +
                         "; name the clip " + clips[n]->extension);
        const auto [parent, leaf] = SplitParent(h.clip);
        auto dir = MakeFoldersBeneath(root->Get(), parent, options.root);
        if (!dir) return R::Fail(dir.error());
        if (auto ok = part->Replace(dir->Get(), leaf, clips[n]->bytes, options.root + "/" + h.clip); !ok)
          return R::Fail(ok.error());
        report.spoken.push_back(h.clip + " (" + name + "): " + h.title);
      }
    }
  }
  // Runs after all clips are in place, and also when none was spoken, so entries in addToCatalog
  // are still passed on.
  auto catalog = RefreshCatalog({options.root, false, options.addToCatalog});
  if (!catalog) return R::Fail(catalog.error());
  report.catalog = std::move(*catalog);
  return report;
}

}  // namespace pw::importer
