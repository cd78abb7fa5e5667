// The content tools killed (SIGKILL) at random moments: whenever the kill comes, the output is the old root
// or the new one, whole and in order, the author's own files are all still there, and the next run of the
// same tool removes what the killed one left behind. The moments are drawn from the length of a whole run, so
// some land before, some in and some after the writing; the seed is printed for a failure to be replayed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "content/Validate.h"
#include "tests/support/ContentRoot.h"

extern char** environ;

namespace pw {
namespace {

namespace fs = std::filesystem;
using testing::ContentRoot;

const fs::path kSample = fs::path(PW_DATA_DIR) / "content";
const fs::path kFixtures = PW_IMPORT_FIXTURES;
constexpr int kKills = 6;  // per tool

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The program with these arguments, its output into `log`.
pid_t Start(const std::vector<std::string>& args, const fs::path& log) {
  std::vector<std::string> argv{PITCHWALK_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int Finish(pid_t pid) {
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The author's own files, kept by every tool that writes into their root.
void AddAuthorsFiles(const fs::path& root) {
  Write(root / "NOTES.txt", "notes");
  Write(root / ".git" / "HEAD", "ref: refs/heads/main\n");
  Write(root / "drafts" / "goal.txt", "a draft");
}

std::string AuthorsFilesMissing(const fs::path& root) {
  std::string missing;
  if (ReadText(root / "NOTES.txt") != "notes") missing += " NOTES.txt";
  if (ReadText(root / ".git" / "HEAD") != "ref: refs/heads/main\n") missing += " .git/HEAD";
  if (ReadText(root / "drafts" / "goal.txt") != "a draft") missing += " drafts/goal.txt";
  return missing;
}

// What a run left that is no content: temporary files and work folders, beneath the output and beside it.
std::vector<std::string> Debris(const fs::path& out) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".pitchwalk-part-", 0) == 0 || name.find(".part-") != std::string::npos)
      found.push_back(entry.path().string());
  }
  for (const auto& entry : fs::directory_iterator(out.parent_path()))
    if (entry.path().filename().string().rfind("." + out.filename().string() + ".", 0) == 0)
      found.push_back(entry.path().string());
  return found;
}

std::string Problems(const fs::path& root) {
  std::ostringstream lines;
  if (ValidateContent(root.string(), lines) == 0) return {};
  return lines.str();
}

struct Scenario {
  const char* name;
  std::function<void(const fs::path& dir)> prepare;  // the state the run starts from
  std::vector<std::string> (*run)(const fs::path& dir);
  std::vector<std::string> (*again)(const fs::path& dir);  // a run that succeeds whatever the killed one did
  const char* out;
  bool authorsFiles;
  bool catalogBefore;  // the output holds a root before the run
};

std::vector<std::string> PublishArgs(const fs::path& dir) {
  return {
      "content", "publish", (dir / "root").string(), "--out", (dir / "out").string(), "--prune-older-than",
      "0s"};
}
std::vector<std::string> MergeArgs(const fs::path& dir) {
  return {
      "content", "merge", (dir / "out").string(), (dir / "m12").string(), "--out", (dir / "out").string()};
}
std::vector<std::string> MergeAgainArgs(const fs::path& dir) {
  return {"content", "merge", (dir / "out").string(), "--out", (dir / "out").string()};
}
std::vector<std::string> ImportArgs(const fs::path& dir) {
  return {"content",
          "import",
          "statsbomb",
          (kFixtures / "statsbomb-events.json").string(),
          (kFixtures / "statsbomb-lineups.json").string(),
          "--match",
          "m0",
          "--force",
          "--out",
          (dir / "out").string()};
}

const Scenario kScenarios[] = {
    {"publish an edited root again, pruning",
     [](const fs::path& dir) {
       ContentRoot root;
       ContentRoot::CopyFrom(kSample, root);
       fs::copy(root.Path(), dir / "root", fs::copy_options::recursive);
       ASSERT_EQ(
           Finish(Start({"content", "publish", (dir / "root").string(), "--out", (dir / "out").string()},
                        dir / "first.log")),
           0)
           << ReadText(dir / "first.log");
       std::string hotspot = root.Read("m0/hotspot-1.json");
       hotspot.insert(hotspot.find("\"title\": \"") + 10, "Edited: ");
       root.AddFile("m0/hotspot-1.json", hotspot);
       root.WriteCatalog();
       fs::copy(root.Path(), dir / "root",
                fs::copy_options::recursive | fs::copy_options::overwrite_existing);
     },
     PublishArgs, PublishArgs, "out", false, true},
    {"merge a root into another that holds the author's files",
     [](const fs::path& dir) {
       ContentRoot m0, m12;
       ContentRoot::CopyAssets(kSample, m0,
                               [](const CatalogAsset& a) { return a.Carries("m0") || a.key == "field"; });
       ContentRoot::CopyAssets(kSample, m12,
                               [](const CatalogAsset& a) { return a.Carries("m12") || a.key == "field"; });
       fs::copy(m0.Path(), dir / "out", fs::copy_options::recursive);
       fs::copy(m12.Path(), dir / "m12", fs::copy_options::recursive);
       AddAuthorsFiles(dir / "out");
     },
     MergeArgs, MergeAgainArgs, "out", true, true},
    {"import a match over one a root holds (--force)",
     [](const fs::path& dir) {
       fs::copy(kSample, dir / "out", fs::copy_options::recursive);
       AddAuthorsFiles(dir / "out");
     },
     ImportArgs, ImportArgs, "out", true, true},
    {"import into a folder of the author's files (--force)",
     [](const fs::path& dir) { AddAuthorsFiles(dir / "out"); }, ImportArgs, ImportArgs, "out", true, false},
};

TEST(ContentToolsKilled, LeaveTheOldRootOrTheNewOneAndTheNextRunClearsWhatTheyLeft) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  ContentRoot scratch;
  int attempt = 0;
  for (const Scenario& s : kScenarios) {
    SCOPED_TRACE(s.name);
    // The state each run starts from, and how long a whole run takes here: the kills fall within it.
    const fs::path before = scratch.Path() / "before";
    fs::create_directories(before);
    s.prepare(before);
    const fs::path timed = scratch.Path() / "timed";
    fs::copy(before, timed, fs::copy_options::recursive);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Finish(Start(s.run(timed), timed / "run.log")), 0) << ReadText(timed / "run.log");
    const auto whole = std::chrono::steady_clock::now() - start;
    fs::remove_all(timed);

    for (int kill = 0; kill < kKills; ++kill) {
      const fs::path dir = scratch.Path() / std::to_string(++attempt);
      fs::copy(before, dir, fs::copy_options::recursive);
      const fs::path out = dir / s.out;
      const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(whole) *
                         std::uniform_real_distribution<double>(0.0, 1.0)(random);
      SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
      const pid_t pid = Start(s.run(dir), dir / "killed.log");
      ASSERT_GT(pid, 0);
      // The kill's moment is what the test draws; nothing is waited for here.
      std::this_thread::sleep_for(delay);
      ::kill(pid, SIGKILL);
      Finish(pid);

      if (s.catalogBefore || fs::exists(out / "catalog.json")) {
        EXPECT_EQ(Problems(out), "");
      }
      if (s.authorsFiles) {
        EXPECT_EQ(AuthorsFilesMissing(out), "");
      }
      ASSERT_EQ(Finish(Start(s.again(dir), dir / "again.log")), 0) << ReadText(dir / "again.log");
      EXPECT_EQ(Problems(out), "");
      if (s.authorsFiles) {
        EXPECT_EQ(AuthorsFilesMissing(out), "");
      }
      EXPECT_EQ(Debris(out), std::vector<std::string>{});
      fs::remove_all(dir);
    }
    fs::remove_all(before);
  }
}

}  // namespace
}  // namespace pw
