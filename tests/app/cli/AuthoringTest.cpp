// The author's road through the program, as docs/content-format.md walks it: a new match, edited, narrated,
// catalogued, validated and published, then walked from the published root; and each tool's errors.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace pw {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text, so a missing log shows up as a failed search
// in it and not as an error here.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file. The parent folder must already exist, since the stream creates none and
// a failed open is not reported.
void Write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A folder of its own for each test, removed with everything in it when the test ends, also when
// an ASSERT returns early.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "pw-authoring-test-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, so it needs the string's own writable
    // buffer.
    _path = mkdtemp(pattern.data());
  }
  ~Scratch() {
    // With an error code remove_all reports a failure instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    fs::remove_all(_path, ec);
  }
  fs::path operator/(const std::string& name) const { return _path / name; }

 private:
  fs::path _path;
};

struct Ran {
  int code = -1;
  std::string output;
};

// The program with these arguments (quoted by the caller), its standard output and error together.
Ran Pitchwalk(const Scratch& scratch, const std::string& args) {
  // Each run overwrites the same log, so its text is read back into the result before the next run
  // starts.
  const fs::path log = scratch / "log.txt";
  const int status = std::system(
      ("'" + std::string(PITCHWALK_BINARY) + "' " + args + " >'" + log.string() + "' 2>&1").c_str());
  // A program ended by a signal the shell does not turn into a status gives -1, which no test
  // expects.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(log)};
}

// Single quotes keep the shell from splitting or expanding the path; the path itself must hold no
// single quote.
std::string Quoted(const fs::path& p) {
  return "'" + p.string() + "'";
}

// Changes the first occurrence only. If `from` is absent the test is marked failed but goes on
// with the text unchanged.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(Authoring, ANewMatchIsEditedNarratedCataloguedPublishedAndWalked) {
  Scratch scratch;
  const fs::path root = scratch / "root";
  const std::string r = Quoted(root);
  Ran ran = Pitchwalk(scratch, "content new " + r + " --match club1");
  ASSERT_EQ(ran.code, 0) << ran.output;
  EXPECT_NE(ran.output.find("spoken: club1/hotspot-1.ogg (en-gb): The first stop"), std::string::npos)
      << ran.output;
  EXPECT_NE(ran.output.find(": in order ("), std::string::npos) << "no warnings: " << ran.output;

  // The author edits the first hotspot's text and adds a second one by copying it.
  const std::string first = ReadText(root / "club1/hotspot-1.json");
  const std::string edited =
      Replaced(first, "Write here what the visitor should know at this spot.", "The ball comes in.");
  Write(root / "club1/hotspot-1.json", edited);
  // Dates the clip five seconds before its text, so it is plainly the older one even where file
  // times are coarse; the narrate run below must speak it again.
  fs::last_write_time(root / "club1/hotspot-1.ogg",
                      fs::last_write_time(root / "club1/hotspot-1.json") - std::chrono::seconds(5));
  std::string second = Replaced(edited, "hotspot-1.ogg", "hotspot-2.ogg");
  second = Replaced(second, "The first stop", "The second stop");
  second = Replaced(second, "\"zTrigger\": 0", "\"zTrigger\": -1.5");
  Write(root / "club1/hotspot-2.json", second);
  // The second hotspot's text is written but its clip is not, so the check has to fail and name
  // both files.
  ran = Pitchwalk(scratch, "content catalog " + r + " --check");
  EXPECT_EQ(ran.code, 1) << ran.output;
  EXPECT_NE(
      ran.output.find("club1/hotspot-2.json names club1/hotspot-2.ogg, which is not in the root (content "
                      "narrate speaks a hotspot's clip)"),
      std::string::npos)
      << ran.output;

  ran = Pitchwalk(scratch, "content narrate " + r);
  ASSERT_EQ(ran.code, 0) << ran.output;
  EXPECT_NE(ran.output.find("spoken: club1/hotspot-1.ogg"), std::string::npos) << ran.output;
  EXPECT_NE(ran.output.find("spoken: club1/hotspot-2.ogg"), std::string::npos) << ran.output;
  // No catalog run comes between narrate and this check, so narrate itself must have left the
  // catalog matching the new clips and texts.
  ran = Pitchwalk(scratch, "content catalog " + r + " --check");
  EXPECT_EQ(ran.code, 0) << ran.output;
  ran = Pitchwalk(scratch, "content validate " + r);
  ASSERT_EQ(ran.code, 0) << ran.output;

  const fs::path site = scratch / "site";
  ran = Pitchwalk(scratch, "content publish " + r + " --out " + Quoted(site));
  ASSERT_EQ(ran.code, 0) << ran.output;
  // The link stands in single quotes because a bare & would end the shell command there.
  ran = Pitchwalk(
      scratch, "run --content " + Quoted(site) + " 'pitchwalk://open?scene=kelo&match=club1' --seconds 300");
  ASSERT_EQ(ran.code, 0) << ran.output;
  EXPECT_NE(ran.output.find("the walk is complete"), std::string::npos) << ran.output;
  std::size_t panels = 0;
  // `at` takes the position of each match, and ++at steps one past it so that the next search
  // cannot find the same one again.
  for (std::size_t at = 0; (at = ran.output.find("OnHotSpotEvent Show True", at)) != std::string::npos; ++at)
    ++panels;
  EXPECT_EQ(panels, 2u) << "both hotspots' panels show on the walk";
}

TEST(Authoring, EachToolSaysWhatIsWrong) {
  Scratch scratch;
  const fs::path root = scratch / "root";
  const std::string r = Quoted(root);
  struct Case {
    std::string args;
    int code;
    const char* says;
  };
  // Nothing has created the root when these run, so narrate has no content to read; status 2 is a
  // usage error, 1 a run that failed.
  const Case cases[] = {
      {"content new " + r, 2, "--match is required"},
      {"content new " + r + " --match club1 --lang zz", 1, "espeak-ng has no language \"zz\""},
      {"content narrate " + r, 1, "content narrate: "},
      {"content catalog " + Quoted(scratch / "absent"), 1, "content catalog: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Ran ran = Pitchwalk(scratch, c.args);
    EXPECT_EQ(ran.code, c.code) << ran.output;
    EXPECT_NE(ran.output.find(c.says), std::string::npos) << ran.output;
  }
  EXPECT_FALSE(fs::exists(root / "club1")) << "a refused new match leaves nothing";
  // The same command succeeds once here, so the refusal that follows can only come from the match
  // already being there.
  ASSERT_EQ(Pitchwalk(scratch, "content new " + r + " --match club1").code, 0);
  const Ran again = Pitchwalk(scratch, "content new " + r + " --match club1");
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.output.find("match club1 is in"), std::string::npos) << again.output;
}

}  // namespace
}  // namespace pw
