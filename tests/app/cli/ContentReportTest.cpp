// The page a content lead reads before publishing: each match's own section with its map, its walk and its
// findings, outside text escaped, and nothing fetched from anywhere.
#include "app/cli/ContentReport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/session/Options.h"
#include "app/session/Runner.h"
#include "content/CatalogRefresh.h"
#include "tests/support/ContentRoot.h"

namespace pw::app {
namespace {

namespace fs = std::filesystem;
using pw::testing::ContentRoot;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The page's section of a match, from its heading to the next section.
std::string Section(const std::string& page, const std::string& match) {
  const std::size_t from = page.find("<section class=\"match\" id=\"match-" + match + "\">");
  if (from == std::string::npos) return "";
  return page.substr(from, page.find("</section>", from) - from);
}

TEST(ContentReport, EachMatchHasItsMapWalkHotspotsAndFindings) {
  ContentRoot root;
  ContentRoot::CopyFrom(fs::path(PW_DATA_DIR) / "content", root);
  // m0's first title with markup in it, the catalog written again; m12's path cut behind the catalog's back.
  std::string hotspot = root.Read("m0/hotspot-1.json");
  hotspot.replace(hotspot.find("12' Through ball"), 16, "12' <Through> & ball");
  root.OverwriteOnly("m0/hotspot-1.json", hotspot);
  // And a misspelt key in the second hotspot, which the validator warns of with its line and column.
  std::string second = root.Read("m0/hotspot-2.json");
  second.replace(second.find("\"title\""), 0, "\"subtitel\": \"x\",\n  ");
  root.OverwriteOnly("m0/hotspot-2.json", second);
  ASSERT_TRUE(RefreshCatalog({root.Root(), false, {}}));
  root.OverwriteOnly("m12/arrows.json", "{\"arrowDatas\": []}");

  ContentRoot out;
  auto summary = WriteContentReport({root.Root(), (out.Path() / "report").string()});
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(summary->matches, 2u);
  EXPECT_EQ(summary->unfinished, std::vector<std::string>{"m12"});
  const std::string page = ReadText(summary->page);
  const std::string m0 = Section(page, "m0"), m12 = Section(page, "m12");
  ASSERT_FALSE(m0.empty());
  ASSERT_FALSE(m12.empty());
  EXPECT_NE(m0.find("class=\"field-map\""), std::string::npos);
  // The walk's time is the headless run's, to a tenth of a second.
  RunOptions walk;
  walk.link = "pitchwalk://open?scene=kelo&match=m0";
  walk.content = root.Root();
  std::ostringstream log;
  ASSERT_EQ(RunHeadless(walk, log), 0) << log.str();
  const std::string ended = log.str().substr(log.str().rfind("the walk is complete after ") + 27);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f s", std::atof(ended.c_str()));
  EXPECT_NE(m0.find(std::string("The walk takes ") + seconds), std::string::npos) << seconds;
  EXPECT_NE(m0.find("Hotspot 4: its panel open"), std::string::npos);
  EXPECT_NE(m0.find("12&#39; &lt;Through&gt; &amp; ball"), std::string::npos) << "titles are escaped";
  EXPECT_EQ(page.find("<Through>"), std::string::npos);
  EXPECT_NE(m0.find("<td class=\"n\">4.2 s</td>"), std::string::npos) << "the first clip's length";
  EXPECT_EQ(summary->warnings, 1u);
  EXPECT_NE(m0.find("<span class=\"where\">warning: m0/hotspot-2.json, line 3, column 15</span> unknown key "
                    "&#39;subtitel&#39; in m0/hotspot-2.json; did you mean &#39;subtitle&#39;?"),
            std::string::npos)
      << m0.substr(m0.find("Validation"), 600);
  EXPECT_NE(m12.find("error: m12/arrows.json</span> m12/arrows.json: size is"), std::string::npos)
      << "the finding is in its match's section";
  EXPECT_EQ(m0.find("m12/arrows.json"), std::string::npos);
  EXPECT_NE(m12.find("The walk did not reach the final card"), std::string::npos);
  // Nothing is fetched: every picture is in the page.
  std::size_t sources = 0;
  for (const char* attribute : {"src=\"", "href=\""})
    for (std::size_t at = page.find(attribute); at != std::string::npos;
         at = page.find(attribute, at + 1), ++sources)
      EXPECT_EQ(page.compare(at + std::strlen(attribute), 22, "data:image/png;base64,"), 0)
          << page.substr(at, 60);
  EXPECT_GE(sources, 2u * 2u);
}

TEST(ContentReport, RefusesWhatItCannotRead) {
  ContentRoot out;
  auto remote = WriteContentReport({"https://cdn.example.org/pitchwalk/", out.Root()});
  ASSERT_FALSE(remote);
  EXPECT_NE(remote.error().find("the report reads a local root"), std::string::npos) << remote.error();
  auto absent = WriteContentReport({(out.Path() / "absent").string(), out.Root()});
  ASSERT_FALSE(absent);
  EXPECT_NE(absent.error().find("absent"), std::string::npos) << absent.error();
}

}  // namespace
}  // namespace pw::app
