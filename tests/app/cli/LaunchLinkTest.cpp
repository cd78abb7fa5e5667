// The page's addresses and the match their links route to, as the program reads them: the same table the
// browser tests open the page with (page-links.tsv), so the page and the program read every address alike.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "entry/LaunchLink.h"
#include "app/session/Runner.h"
#include "tests/support/RunLog.h"

// GCC 12 warns that the optional link string of a RunOptions "may be used uninitialized" once the options
// hold a std::function; it is a known false positive of its inliner.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace pw::app {
namespace {

struct Row {
  std::string query, match;  // match "-": the link names no experience
};

std::vector<Row> Table() {
  std::ifstream in(PW_PAGE_LINKS);
  std::vector<Row> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) rows.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return rows;
}

TEST(LaunchLink, EveryPageAddressRoutesAsThePageReadsIt) {
  const std::vector<Row> rows = Table();
  ASSERT_GE(rows.size(), 8u) << PW_PAGE_LINKS;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.query);
    const std::string address = "https://example.org/play/index.html" + row.query;
    EXPECT_TRUE(NamesALink(address));
    RunOptions o;
    o.link = address;
    o.seconds = 0.05;
    testing::RunLog run = testing::RunAndLog(o);
    const int routed = run.Find("[info] scene ");
    if (row.match == "-") {
      EXPECT_LT(routed, 0) << run.All();
    } else {
      ASSERT_GE(routed, 0) << run.All();
      const std::string& line = run.lines[static_cast<std::size_t>(routed)];
      EXPECT_EQ(line.substr(line.find(" match ") + 7), row.match) << line;
    }
  }
}

// Beside the table: the rule's edges, on the link text alone.
TEST(LaunchLink, TheLinkParameterAndNothingElseIsUnwrapped) {
  struct Case {
    const char* address;
    const char* link;
  };
  const Case cases[] = {
      {"pitchwalk://open?scene=kelo&match=m12", "pitchwalk://open?scene=kelo&match=m12"},
      {"", ""},
      // Only a parameter named exactly "link", in the query.
      {"https://h/?mylink=x&scene=kelo", "https://h/?mylink=x&scene=kelo"},
      {"https://h/link=x?scene=kelo", "https://h/link=x?scene=kelo"},
      {"https://h/?scene=kelo#link=x", "https://h/?scene=kelo#link=x"},
      // Encoded, it is one parameter: the page's own parameters after it stay the page's; a broken escape stays.
      {"https://h/?link=a%3Fmatch%3Dm1&visitor=1", "a?match=m1"},
      {"https://h/?link=a%3Fmatch%3Dm%2&x", "a?match=m%2"},
      // Written out, it runs to the end.
      {"https://h/?content=c&link=p://o?scene=kelo&match=m1&visitor=1",
       "p://o?scene=kelo&match=m1&visitor=1"},
  };
  for (const Case& c : cases) EXPECT_EQ(LaunchLinkOf(c.address), c.link) << c.address;
  EXPECT_FALSE(NamesALink("https://h/index.html"));
  EXPECT_FALSE(NamesALink("https://h/index.html?visitor=1&content=c"));
  EXPECT_FALSE(NamesALink("https://h/index.html?SCENE=kelo"));
  EXPECT_TRUE(NamesALink("https://h/index.html?visitor=1&scene=kelo"));
}

}  // namespace
}  // namespace pw::app
