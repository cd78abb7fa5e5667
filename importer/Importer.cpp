/*
 * Takes one goal from its source files to a content folder in a fixed order: check the options,
 * read the story, lay it out, build the files in a scratch folder, validate them there, then swap
 * them into the output root. The first step that fails ends the import with its message, and the
 * scratch folder's destructor clears what was staged. The root is checked before the slow work and
 * again just before the swap, because the folder can change while speech is being made. The
 * coordinate file waits under a temporary name beside its target and is renamed only once the root
 * is in place.
 */
#include "importer/Importer.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "content/CatalogRefresh.h"
#include "content/FolderWriting.h"
#include "content/Validate.h"
#include "importer/StatsBomb.h"
#include "platform/core/DataDirectory.h"

namespace pw::importer {
namespace {

namespace fs = std::filesystem;

Result<void> WriteFile(const fs::path& path, const std::string& bytes) {
  std::error_code ec;
  // A folder that already exists leaves ec clear, so only a real failure stops here.
  fs::create_directories(path.parent_path(), ec);
  if (ec) return Result<void>::Fail(path.string() + ": cannot make its folder (" + ec.message() + ")");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing before the test flushes the buffer, so a disk that fills up at the last write is still
  // noticed. A file that could not be opened fails the same test.
  out.close();
  if (!out) return Result<void>::Fail(path.string() + ": cannot be written");
  return {};
}

// A folder removed when it goes out of scope, unless kept.
class ScratchFolder {
 public:
  // The path is empty until Make succeeds, so there is nothing to remove before that. The error
  // code form keeps remove_all from throwing out of a destructor.
  ~ScratchFolder() {
    if (!_path.empty()) {
      std::error_code ec;
      fs::remove_all(_path, ec);
    }
  }
  // ".ROOT.import-PID-XXXXXX": the next import into ROOT removes it if this process is killed.
  Result<void> Make(const fs::path& beside) {
    // mkdtemp overwrites the six X in place, so it needs a writable string that ends with them.
    // _path is set only after it succeeds, so the destructor removes only a folder made here.
    std::string pattern = WorkFolderBeside(beside.string(), "import") + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
      return Result<void>::Fail(beside.string() + ": cannot make a temporary folder beside it");
    _path = pattern;
    return {};
  }
  const fs::path& Path() const { return _path; }

 private:
  fs::path _path;
};

// ROOT may be absent or an empty folder; one holding other files only when replacing, and then only the
// files the import writes are replaced.
Result<void> CheckTarget(const fs::path& root, bool replace) {
  // An absent root passes and a plain file fails whatever replace says; replace matters only for a
  // folder that holds something.
  std::error_code ec;
  if (!fs::exists(root, ec)) return {};
  if (!fs::is_directory(root, ec)) return Result<void>::Fail(root.string() + ": exists and is not a folder");
  if (fs::is_empty(root, ec) || replace) return {};
  return Result<void>::Fail(root.string() +
                            ": exists and is not empty (give --force to import into it: the files the import "
                            "writes are replaced, the others kept)");
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Adds the duration of each Speak call to a total owned by the caller, so several calls sum up. It
// holds references only: the inner narrator and the total must outlive it.
class TimedNarrator final : public Narrator {
 public:
  TimedNarrator(Narrator& inner, double& seconds) : _inner(inner), _seconds(seconds) {}
  std::vector<Result<NarrationClip>> Speak(const std::vector<std::string>& texts) override {
    const auto start = std::chrono::steady_clock::now();
    auto clips = _inner.Speak(texts);
    _seconds += Since(start);
    return clips;
  }

 private:
  Narrator& _inner;
  double& _seconds;
};

}  // namespace

std::string ShippedFieldPicture() {
  return (ShippedDataDirectory() / "content" / "field" / "pitch.png").string();
}

Result<GoalStory> ReadGoal(const ImportOptions& options) {
  using R = Result<GoalStory>;
  // Written as a negated "in range" test so that NaN, which fails every comparison, is refused
  // too. 105 x 68 passes; 60 x 60 fails because the length must exceed the width.
  if (!(options.pitch.length >= 50.0 && options.pitch.length <= 130.0 && options.pitch.width >= 30.0 &&
        options.pitch.width <= 100.0 && options.pitch.length > options.pitch.width))
    return R::Fail("the pitch must be 50 to 130 m long and 30 to 100 m wide, longer than wide");
  std::vector<SourceFile> files;
  for (const std::string& path : options.sources) {
    auto text = ReadWholeFile(path, options.sourceLimit);  // a season's events fit many times over
    if (!text) return R::Fail(text.error());
    files.push_back({path, std::move(*text)});
  }
  if (options.format == SourceFormat::StatsBomb) return ReadStatsBombGoal(files, options.goal, options.pitch);
  if (options.format == SourceFormat::Metrica) {
    if (files.size() != 1)
      return R::Fail("metrica: give one events file, CSV or JSON (got " + std::to_string(files.size()) + ")");
    // The events text is moved out of files, which is not read again on this branch.
    MetricaSources metrica{std::move(files[0]), options.metricaTracking, {}};
    for (const std::string& path : options.trackingSources) {
      auto text = ReadWholeFile(path, options.sourceLimit);
      if (!text) return R::Fail(text.error());
      metrica.tracking.push_back({path, std::move(*text)});
    }
    return ReadMetricaGoal(metrica, options.goal, options.pitch);
  }
  if (files.size() != 1)
    return R::Fail("tracking: give one CSV file (got " + std::to_string(files.size()) + ")");
  return ReadTrackingGoal(files[0], options.goal, options.pitch, options.tracking);
}

Result<ImportReport> ImportMatch(const ImportOptions& options) {
  using R = Result<ImportReport>;
  const auto start = std::chrono::steady_clock::now();
  if (!IsMatchId(options.matchId))
    return R::Fail("match id \"" + options.matchId + "\": use 1 to 64 letters, digits, '-' or '_'");
  // NaN fails both comparisons and so is refused here, as in the pitch check.
  if (!(options.scale > 0.0 && options.scale <= 10.0))
    return R::Fail("--scale " + std::to_string(options.scale) +
                   ": field units per metre must be above 0 and at most 10");
  if (options.outRoot.empty()) return R::Fail("no output folder given");
  std::error_code ec;
  auto resolved = ResolveOutputFolder(options.outRoot);  // a link to a folder: that folder
  if (!resolved) return R::Fail(resolved.error());
  const fs::path root = *resolved;
  // The scratch folder is made beside the root under a name built from it, so the root needs a
  // last name component; "/" has none.
  if (root.filename().empty() || root == root.root_path())
    return R::Fail(options.outRoot + ": not a usable output folder");
  if (auto ok = CheckTarget(root, options.replace); !ok) return R::Fail(ok.error());
  // Found early because renaming a file onto a directory fails, and that rename comes after the
  // root has been swapped in.
  if (!options.coordinatesFile.empty() && fs::is_directory(options.coordinatesFile, ec))
    return R::Fail(options.coordinatesFile +
                   ": is a directory; give the path of the coordinate file to write");

  auto story = ReadGoal(options);
  if (!story) return R::Fail(story.error());
  const StageOptions stage{options.matchId, options.scale, options.pitch};
  auto layout = LayOut(*story, stage);
  if (!layout) return R::Fail(layout.error());

  std::string fieldPicture;
  if (!options.fieldPicture.empty()) {
    auto picture = ReadWholeFile(options.fieldPicture, options.fieldPictureLimit);
    if (!picture) return R::Fail("the field picture: " + picture.error());
    fieldPicture = std::move(*picture);
  }

  // mkdtemp makes only the last folder of its path, so the parent must exist first.
  fs::create_directories(root.parent_path(), ec);
  if (ec) return R::Fail(root.parent_path().string() + ": cannot be made (" + ec.message() + ")");
  // Has to run before this import makes its own scratch folder, which has the same kind of name.
  RemoveDebrisBeside(root.string(), "import");
  ScratchFolder scratch;
  if (auto made = scratch.Make(root); !made) return R::Fail(made.error());
  // The narrator's working files get a folder of their own, so they do not end up among the staged
  // content.
  const fs::path staged = scratch.Path() / "root";
  const fs::path work = scratch.Path() / "work";
  fs::create_directories(work, ec);

  ImportReport report;
  std::unique_ptr<Narrator> narrator =
      options.narrator ? options.narrator(work.string()) : MakeEspeakNarrator(work.string());
  // Writes into report.speechSeconds through a reference, so report must stay in place until the
  // content is built.
  TimedNarrator timed(*narrator, report.speechSeconds);
  auto files = BuildContent(*story, *layout, stage, timed, fieldPicture);
  if (!files) return R::Fail(files.error());
  for (const ContentFile& f : *files)
    if (auto w = WriteFile(staged / f.path, f.bytes); !w) return R::Fail(w.error());

  if (options.validate) {
    std::ostringstream problems;
    if (ValidateContent(staged.string(), problems) != 0)
      return R::Fail("the imported content does not validate, so nothing was written:\n" + problems.str());
  }

  // The coordinate file goes beside its destination first, so that both renames stay on one file system.
  std::string coordinatesTemp;
  if (!options.coordinatesFile.empty()) {
    // Made absolute so that a bare file name also has a parent folder to create and to hold the
    // temporary file.
    const fs::path target = fs::absolute(options.coordinatesFile, ec);
    fs::create_directories(target.parent_path(), ec);
    coordinatesTemp = target.string() + ".import-XXXXXX";
    // mkstemp creates the file and opens it. Only the unique name is wanted, so the descriptor is
    // closed and WriteFile opens the file again, truncating it.
    const int fd = mkstemp(coordinatesTemp.data());
    if (fd < 0) return R::Fail(options.coordinatesFile + ": cannot be written beside");
    close(fd);
    if (auto w = WriteFile(coordinatesTemp, BuildCoordinateFile(*story, *layout, stage)); !w) {
      fs::remove(coordinatesTemp, ec);
      return R::Fail(w.error());
    }
  }
  // Every failure from here on must call this, since the temporary file lies outside the scratch
  // folder and no destructor removes it.
  auto dropCoordinates = [&] {
    if (!coordinatesTemp.empty()) fs::remove(coordinatesTemp, ec);
  };

  // Into place at once; everything else the folder holds stays (with --force, a file where the import writes
  // is replaced).
  if (auto ok = CheckTarget(root, options.replace); !ok) {
    dropCoordinates();
    return R::Fail(ok.error());
  }
  if (auto swapped = SwapInRoot(staged.string(), root.string(), options.replace); !swapped) {
    dropCoordinates();
    return R::Fail(swapped.error());
  }
  // Renamed last, so a failed swap leaves an earlier coordinate file untouched. If this step fails
  // the new root stays, which is why the message says so.
  if (!coordinatesTemp.empty()) {
    fs::rename(coordinatesTemp, fs::absolute(options.coordinatesFile), ec);
    if (ec) {
      dropCoordinates();
      return R::Fail(options.coordinatesFile + ": cannot be written (" + ec.message() +
                     "); the content root is in place");
    }
  }

  report.headline = story->headline;
  report.pathPoints = layout->path.size();
  report.hotspots = layout->hotspots.size();
  report.players = layout->players.size();
  report.labels = layout->labels.size();
  report.notes = layout->notes;
  // Taken before the scratch folder is removed on return, so that cleanup is not counted.
  report.seconds = Since(start);
  return report;
}

}  // namespace pw::importer
