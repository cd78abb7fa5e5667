// The matches written in Arabic, Korean, Thai and Chinese (tests/fixtures/scripts, made with the tools) walked
// headless to their final cards: from their content root, where the system's fonts draw them, and published,
// where they come with their fonts cut to their characters (and the Thai one with its words).
#include <gtest/gtest.h>

#include <filesystem>

#include "app/session/Runner.h"
#include "content/FontSubsets.h"
#include "content/RootTools.h"
#include "tests/support/RunLog.h"

#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // RunOptions' optional link string, as in WalkTest

namespace pw::app {
namespace {

namespace fs = std::filesystem;

const char* const kMatches[] = {"ar1", "ko1", "th1", "zh1"};

testing::RunLog Walk(const std::string& root, const std::string& match, const std::string& pictures = "") {
  RunOptions o;
  o.link = "pitchwalk://open?scene=kelo&match=" + match;
  o.content = root;
  o.seconds = 400;
  o.pictures = pictures;
  return testing::RunAndLog(o);
}

TEST(ScriptMatches, EachIsWalkedToItsFinalCardWithTheSystemsFonts) {
  for (const char* match : kMatches) {
    SCOPED_TRACE(match);
    const testing::RunLog run = Walk(std::string(PW_FIXTURES) + "/root", match);
    EXPECT_EQ(run.code, 0) << run.All();
    EXPECT_GE(run.Find("[app] the walk is complete"), 0);
    EXPECT_EQ(run.Count("[error]"), 0) << run.All();
  }
}

TEST(ScriptMatches, PublishedTheyCarryTheirFontsCutSmallAndDrawWithThem) {
  const fs::path out = fs::path(::testing::TempDir()) / "scripts-published";
  fs::remove_all(out);
  const std::string root = std::string(PW_FIXTURES) + "/root";
  auto subsets = MakeFontSubsets(root);
  ASSERT_TRUE(subsets.ok()) << subsets.error();
  std::size_t total = 0;
  for (const FontSubset& s : *subsets) {
    total += s.bytes.size();
    // The Thai face is small (38 KB) and the Thai texts use most of its glyphs.
    if (s.match == "th1") {
      EXPECT_LT(s.bytes.size(), s.sourceBytes) << DescribeSubset(s);
    } else {
      EXPECT_LT(s.bytes.size() * 5, s.sourceBytes) << DescribeSubset(s);
    }
  }
  // A few tens of kilobytes a match, not megabytes.
  EXPECT_LT(total, 4u * 120u * 1024u);
  // The Thai match carries the words its texts hold, and it alone.
  auto words = MakeWordSubsets(root);
  ASSERT_TRUE(words.ok()) << words.error();
  ASSERT_EQ(words->size(), 1u);
  EXPECT_EQ((*words)[0].match, "th1");
  EXPECT_LT((*words)[0].text.size(), 4096u) << DescribeSubset((*words)[0]);
  auto staged = StageRootWithFonts(root, *subsets, ::testing::TempDir(), *words);
  ASSERT_TRUE(staged.ok()) << staged.error();
  PublishOptions options;
  options.root = *staged;
  options.out = out.string();
  auto published = PublishContent(options);
  fs::remove_all(*staged);
  ASSERT_TRUE(published.ok()) << published.error();
  for (const char* match : kMatches) {
    SCOPED_TRACE(match);
    const fs::path pictures = fs::path(::testing::TempDir()) / (std::string("pictures-") + match);
    const testing::RunLog run = Walk(out.string(), match, pictures.string());
    EXPECT_EQ(run.code, 0) << run.All();
    EXPECT_GE(run.Find("[app] the walk is complete"), 0);
    EXPECT_EQ(run.Count("[error]"), 0) << run.All();
    EXPECT_TRUE(fs::exists(pictures / "07-final-card.png"));
  }
}

}  // namespace
}  // namespace pw::app
