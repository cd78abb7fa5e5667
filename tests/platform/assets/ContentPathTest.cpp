// Path safety: what a catalog may name, and what happens to an entry that tries to leave its root.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/assets/AssetClient.h"
#include "platform/assets/ContentPath.h"
#include "tests/platform/assets/TestContent.h"

namespace pw::test {
namespace {

using ::testing::HasSubstr;

TEST(ContentPath, AcceptsPlainRelativePathsAndRefusesEverythingElse) {
  struct Case {
    std::string path;
    std::string reason;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"catalog.json", ""},
      {"m0/hotspot-1.png", ""},
      {"m0/sub/dir/file.ogg", ""},
      {"m0/..hidden/file", ""},  // a segment that merely starts with dots is a name
      {"m0/a..b", ""},
      {"m0/50% off.png", ""},  // a percent sign that escapes nothing is a name
      {"", "it is empty"},
      {"/etc/passwd", "it is absolute"},
      {"//server/share", "it is absolute"},
      {"..", "'..' segment"},
      {"../catalog.json", "'..' segment"},
      {"m0/../../etc/passwd", "'..' segment"},
      {"m0/..", "'..' segment"},
      {"./m0/a.png", "'.' segment"},
      {"m0/./a.png", "'.' segment"},
      {"m0//a.png", "empty segment"},
      {"m0/", "empty segment"},
      {"m0\\..\\a.png", "backslash"},
      {"m0\\a.png", "backslash"},
      {std::string("m0/a.png\0.txt", 13), "NUL"},
      {"m0/a\n.png", "control character"},
      {"m0/a\x7f.png", "control character"},
      {"m0/a\xc2\x9b"
       "31m.png",
       "path \"m0/a\\xc2\\x9b31m.png\" is refused: it contains a control character"},  // CSI
      {"m0/a\xc2\x85.png", "control character"},                                       // NEL
      {"m0/\xe2\x80\xae"
       "gnp.exe",
       "path \"m0/\\u202egnp.exe\" is refused: it contains a bidirectional formatting character (U+202E)"},
      {"m0/\xe2\x81\xa6x.png", "bidirectional formatting character (U+2066)"},
      {"m0/\xd8\x9cx.png", "bidirectional formatting character (U+061C)"},
      {"m0/\xc2\xa0\xe2\x80\xa6.png", ""},  // a no-break space and an ellipsis are names
      {"m0/\xe2\x80\x8b.png", ""},          // so is a zero-width space (no reordering)
      {"%2e%2e/etc/passwd", "percent-escape"},
      {"m0/%2E%2E/x", "percent-escape"},
      {"m0%2f..%2fx", "percent-escape"},
      {"m0%5c..", "percent-escape"},
      {"m0/a%00.png", "percent-escape"},
      {"%252e%252e/x", "percent-escape"},
      {"C:/Windows/win.ini", "drive or scheme"},
      {"http://evil.example/x", "drive or scheme"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("path \"" + c.path + "\"");
    auto result = ValidateContentPath(c.path);
    if (c.reason.empty()) {
      EXPECT_TRUE(result.ok()) << result.error();
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_THAT(result.error(), HasSubstr(c.reason));
    }
  }
}

TEST(ContentPath, CredentialsInARootUrlAreNeverShown) {
  struct Case {
    const char* url;
    const char* shown;
  } cases[] = {
      {"https://user:pass@cdn.example.org/pitchwalk", "https://user:***@cdn.example.org/pitchwalk"},
      {"http://token@cdn.example.org/", "http://***@cdn.example.org/"},
      {"https://u:p@q@host:8443/x?y=@z", "https://u:***@host:8443/x?y=@z"},  // the last @ of the host part
      {"https://cdn.example.org/a@b/c", "https://cdn.example.org/a@b/c"},    // an @ in the path is a name
      {"https://cdn.example.org", "https://cdn.example.org"},
      {"/srv/content@2024", "/srv/content@2024"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutCredentials(c.url), c.shown) << c.url;
}

TEST(ContentPath, HostileCatalogEntriesAreRefusedAndTheRestStillLoads) {
  TempDir dir;
  // The root sits one level below the temporary folder, so "../secret.txt" names a file that is
  // really there.
  ContentBuilder content(dir.Path() / "root");
  // A secret beside the root that a hostile catalog tries to reach.
  std::string secret = "secret";
  {
    ContentBuilder outside(dir.Path());
    outside.File("secret.txt", secret);
  }
  content.Note("good", {"m0"}, "fine");
  // Size and digest match the real file, which leaves the path as the only ground for refusal. It
  // follows the good note's file, hence files[1] below.
  content.ListedFile("../secret.txt", secret.size(), Sha(secret));
  content.Asset("escape", {"m0"}, "Note", "../secret.txt");
  // The asset's own file is the good note's, so only the escaped dependency can make this load
  // fail.
  content.Asset("depescape", {"m0"}, "Note", "notes/0.json", {"m0/%2e%2e/%2e%2e/secret.txt"});
  content.Asset("absolute", {"m0"}, "Note", "/etc/passwd");
  content.Asset("unlisted", {"m0"}, "Note", "notes/missing.json");
  content.Write();

  AssetClient client(RootSettings(content.Root().string()));
  RegisterNote(client);
  ASSERT_TRUE(client.OpenCatalog().ok());
  // ASSERT, since the next line indexes element 0.
  ASSERT_EQ(client.GetCatalog()->Problems().size(), 1u);
  EXPECT_THAT(client.GetCatalog()->Problems()[0], HasSubstr("files[1]: path \"../secret.txt\" is refused"));

  struct Case {
    std::string key;
    std::string text;
  };
  for (const Case& c :
       {Case{"escape", "asset \"escape\": file path \"../secret.txt\" is refused: it has a '..' segment"},
        Case{"depescape", "asset \"depescape\": dependency path \"m0/%2e%2e/%2e%2e/secret.txt\" is refused"},
        Case{"absolute", "asset \"absolute\": file path \"/etc/passwd\" is refused: it is absolute"},
        Case{"unlisted", "asset \"unlisted\": file \"notes/missing.json\" is not listed under \"files\""}}) {
    SCOPED_TRACE(c.key);
    auto op = client.LoadAsset("Note", c.key);
    Pump(client, op);
    EXPECT_EQ(op.Status(), AsyncOperationStatus::Failed);
    EXPECT_THAT(op.ExceptionText(), HasSubstr(c.text));
  }

  // The list of the match keeps the good record and fails for the refused ones; the download refuses them
  // too.
  std::vector<std::string> arrived;
  auto list = client.LoadAssets("Note", {"m0"}, [&](const std::shared_ptr<void>& r) {
    arrived.push_back(static_cast<const Note*>(r.get())->text);
  });
  Pump(client, list);
  EXPECT_EQ(list.Status(), AsyncOperationStatus::Failed);
  // One bad record fails the list as a whole, yet the good one is still handed to the callback.
  EXPECT_EQ(arrived, std::vector<std::string>{"fine"});
  auto download = client.DownloadDependenciesAsync("m0");
  Pump(client, download);
  EXPECT_EQ(download.Status(), AsyncOperationStatus::Failed);
  EXPECT_THAT(download.ExceptionText(), HasSubstr("\"../secret.txt\" is refused"));
  // Progress ends at 1 after a failure too.
  EXPECT_EQ(download.Progress(), 1.0f);
}

}  // namespace
}  // namespace pw::test
