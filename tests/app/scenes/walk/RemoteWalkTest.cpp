// The sample match walked from a content server on loopback: the catalog and every file fetched over HTTP
// into the download cache while the asset workers and the frame run side by side.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/session/Runner.h"
#include "tests/support/RunLog.h"

#pragma GCC diagnostic ignored \
    "-Wmaybe-uninitialized"  // as in WalkTest.cpp: a known false positive of GCC 12

namespace pw::app {
namespace {

namespace fs = std::filesystem;

TEST(RemoteWalk, TheSampleMatchFromALoopbackServerIsWalkedToItsFinalCard) {
  const fs::path cache =
      fs::path(::testing::TempDir()) / ("pitchwalk-remote-walk-" + std::to_string(getpid()));
  fs::remove_all(cache);
  ASSERT_EQ(::setenv("XDG_CACHE_HOME", cache.c_str(), 1), 0);

  httplib::Server server;
  ASSERT_TRUE(server.set_mount_point("/", PW_DATA_DIR "/content"));
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listen_after_bind(); });

  RunOptions o;
  o.link = "pitchwalk://open?scene=kelo&match=m0";
  o.content = "http://127.0.0.1:" + std::to_string(port) + "/";
  o.seconds = 300;
  testing::RunLog run = testing::RunAndLog(o);
  server.stop();
  serving.join();
  fs::remove_all(cache);
  ::unsetenv("XDG_CACHE_HOME");

  ASSERT_EQ(run.code, 0) << run.All();
  testing::ExpectInOrder(
      run, {"[app] scene loaded: Kelo", "LoadArrowsNew download status Succeeded", "[info] OnModelAnchored",
            "[info] HandleFinalCardVisibility True", "[app] the walk is complete"});
  EXPECT_GE(run.Find("HotspotAssetsManager: OnLoadingCompleted status List<HotspotData>(4)"), 0) << run.All();
  EXPECT_EQ(run.Count("[error]"), 0) << run.All();
}

}  // namespace
}  // namespace pw::app
