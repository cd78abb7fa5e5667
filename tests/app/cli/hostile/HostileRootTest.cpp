// Hostile content roots against the program itself: each one ends with a clear error or a bounded run. The
// program runs as a child process, so that its peak memory (getrusage of the child) and its time are its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/assets/Sha256.h"
#include "tests/support/ContentRoot.h"

namespace pw::testing {
namespace {

namespace fs = std::filesystem;

struct ChildRun {
  int code = -1;
  bool timedOut = false;
  std::string output;  // standard output and error together
  long peakKiB = 0;    // the child's peak resident memory
  double seconds = 0.0;
};

// Runs the program with args; a run past the time limit is killed and says so.
ChildRun RunProgram(const std::vector<std::string>& args, std::chrono::seconds limit) {
  ChildRun run;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return run;
  // PW_PROGRAM_UNDER_TEST measures another build of the program against the same roots (an older one, for a
  // before-and-after table); its address space is then capped at 8 GiB, since an older build may not stop.
  const char* other = std::getenv("PW_PROGRAM_UNDER_TEST");
  std::vector<std::string> all{other != nullptr && *other != 0 ? other : PITCHWALK_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (other != nullptr && *other != 0) {
      rlimit cap{8ull << 30, 8ull << 30};
      ::setrlimit(RLIMIT_AS, &cap);
    }
    ::dup2(pipeFds[1], 1);
    ::dup2(pipeFds[1], 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  const auto deadline = start + limit;
  char buffer[16384];
  for (;;) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd p{pipeFds[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    if (run.output.size() < (1u << 20)) run.output.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKiB = usage.ru_maxrss;
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

void PutU32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutU32(out, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  PutU32(out, static_cast<uint32_t>(
                  crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A grey PNG of side x side black pixels, compressed row by row so that making it never holds the picture: a
// few hundred kilobytes that decode to side * side * 4 bytes.
std::string PngBomb(uint32_t side) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  PutU32(header, side);
  PutU32(header, side);
  header += std::string("\x08\x00\x00\x00\x00", 5);  // 8 bits, grey, deflate, no filter, not interlaced
  PutChunk(out, "IHDR", header);
  z_stream z{};
  deflateInit(&z, 9);
  std::vector<unsigned char> row(side + 1, 0);  // filter byte 0, then the pixels
  std::string compressed;
  unsigned char buffer[65536];
  for (uint32_t y = 0; y <= side; ++y) {
    const bool last = y == side;
    z.next_in = last ? nullptr : row.data();
    z.avail_in = last ? 0 : static_cast<uInt>(row.size());
    do {
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      compressed.append(reinterpret_cast<char*>(buffer), sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  PutChunk(out, "IDAT", compressed);
  PutChunk(out, "IEND", "");
  return out;
}

std::string Sha(const std::string& bytes) {
  return Sha256Hex(bytes);
}

enum class Command { Validate, Run };

struct Case {
  const char* name;
  Command command;
  // Breaks the copy of the sample root; outside is a folder beside it, outside the root.
  std::function<void(ContentRoot&, const fs::path& outside)> spoil;
  int code;
  std::string message;     // a line of the output holds it
  std::string notShown{};  // and nothing in the output holds this
};

std::vector<std::string> ArgsFor(Command command, const std::string& root) {
  if (command == Command::Validate) return {"content", "validate", root};
  return {"run", "--seconds", "3", "--content", root};
}

// A run leaves the refused hotspot out and places the other three (the operation's text, which content
// validate prints, says why; the run's log has no error line for a hotspot). A list of more records than a
// match may hold is refused whole.
const std::string kThreeHotspots = "HotspotAssetsManager: OnLoadingCompleted status List<HotspotData>(3)";

// What a hostile root may add to a clean root's peak; decoded, the PNG bomb alone would add 358 MiB.
constexpr long kHeadroomKiB = 96 * 1024;

TEST(HostileRoots, EachEndsWithAClearErrorOrABoundedRun) {
  const fs::path sample = fs::path(PW_DATA_DIR) / "content";
  const std::string secret = std::string(12'345, 's');  // a file outside the root
  const std::string hotspotJson = "m0/hotspot-1.json";

  const std::string kOversized =
      "download of \"m0\": m0/hotspot-1.ogg: the catalog declares 2147483648 bytes, more than the "
      "single-file limit "
      "(64 MiB)";
  const std::string kTooMany =
      "download of \"m0\": 1004 assets carry the key, more than the limit of 1000 records per key";
  // Players enough that the match holds 1,004 records while its list of players stays within 1,000.
  auto addPlayers = [&](int count) {
    return [count](ContentRoot& r, const fs::path&) {
      for (int i = 0; i < count; ++i)
        r.AddAsset("m0/player/extra-" + std::to_string(i), {"player", "m0"}, "PlayerData", "m0/player-1.json",
                   {"m0/players.png"});
      r.WriteCatalog();
    };
  };
  // The first hotspot's title a megabyte long.
  auto megabyteTitle = [&](ContentRoot& r, const fs::path&) {
    std::string json = r.Read(hotspotJson);
    const std::string title = "\"title\": \"12' Through ball\"";
    ASSERT_NE(json.find(title), std::string::npos);
    json.replace(json.find(title), title.size(), "\"title\": \"" + std::string(1u << 20, 'T') + "\"");
    r.AddFile(hotspotJson, json);
    r.WriteCatalog();
  };
  // 20,000 more hotspots for m0.
  auto manyHotspots = [&](ContentRoot& r, const fs::path&) {
    for (int i = 0; i < 20'000; ++i)
      r.AddAsset("m0/hotspot/extra-" + std::to_string(i), {"hotspot", "m0"}, "HotspotData", hotspotJson,
                 {"m0/hotspot-1.png", "m0/hotspot-1.ogg"});
    r.WriteCatalog();
  };
  constexpr std::uint64_t kBigFile = 64ull << 20;
  // Hashed a piece at a time: every child forked after this holds the test's pages in its peak.
  const std::string bigSha = [&] {
    Sha256 sha;
    const std::string zeros(1 << 16, '\0');
    for (std::uint64_t done = 0; done < kBigFile; done += zeros.size())
      sha.Update(zeros.data(), zeros.size());
    return sha.FinishHex();
  }();
  const std::vector<Case> cases = {
      {"symlink file", Command::Validate,
       [&](ContentRoot& r, const fs::path& outside) {
         std::ofstream(outside / "secret.txt") << secret;
         r.Remove("m0/hotspot-1.png");
         fs::create_symlink(outside / "secret.txt", r.Path() / "m0/hotspot-1.png");
         r.Declare("m0/hotspot-1.png", secret.size(), Sha(secret));
         r.WriteCatalog();
       },
       1, "m0/hotspot-1.png: leaves the content root", Sha(secret)},
      {"symlink folder", Command::Validate,
       [&](ContentRoot& r, const fs::path& outside) {
         fs::rename(r.Path() / "m0", outside / "m0");
         fs::create_directory_symlink(outside / "m0", r.Path() / "m0");
       },
       1, "m0/arrows.json: leaves the content root"},
      {"symlink catalog", Command::Validate,
       [&](ContentRoot& r, const fs::path&) {
         r.Remove("catalog.json");
         fs::create_symlink("/dev/zero", r.Path() / "catalog.json");
       },
       1, "catalog.json: leaves the content root"},
      {"FIFO catalog", Command::Validate,
       [&](ContentRoot& r, const fs::path&) {
         r.Remove("catalog.json");
         ASSERT_EQ(::mkfifo((r.Path() / "catalog.json").c_str(), 0600), 0);
       },
       1, "catalog.json: is a FIFO, not a regular file"},
      {"PNG bomb", Command::Validate,
       [&](ContentRoot& r, const fs::path&) {
         r.AddFile("m0/hotspot-1.png", PngBomb(8192));
         r.WriteCatalog();
       },
       1, "the image is 8192x8192 pixels, more than the 4096x4096 limit"},
      {"PNG bomb", Command::Run,
       [&](ContentRoot& r, const fs::path&) {
         r.AddFile("m0/hotspot-1.png", PngBomb(8192));
         r.WriteCatalog();
       },
       1, kThreeHotspots},
      {"pitch picture bomb", Command::Validate,
       [&](ContentRoot& r, const fs::path&) {
         r.AddFile("field/pitch.png", PngBomb(8192));
         r.WriteCatalog();
       },
       1,
       "asset \"field\" (field/pitch.png): picture 'field/pitch.png': the image is 8192x8192 pixels, more "
       "than "
       "the 4096x4096 limit"},
      // Refused by its download's budget, in the same words by the validator and by the run's loads.
      {"oversized declared file", Command::Validate,
       [&](ContentRoot& r, const fs::path&) {
         r.Declare("m0/hotspot-1.ogg", 2ull << 30, std::string(64, 'a'));
         r.WriteCatalog();
       },
       1, kOversized},
      {"oversized declared file", Command::Run,
       [&](ContentRoot& r, const fs::path&) {
         r.Declare("m0/hotspot-1.ogg", 2ull << 30, std::string(64, 'a'));
         r.WriteCatalog();
       },
       1, "did not load: " + kOversized},
      {"1,004 records", Command::Validate, addPlayers(985), 1, kTooMany},
      {"1,004 records", Command::Run, addPlayers(985), 1,
       "[error] the match m0 cannot start: its players (keys "
       "[player, m0]) did not load: " +
           kTooMany},
      // Checked one at a time with the digest streamed: none is ever held whole.
      {"seven 64 MiB files", Command::Validate,
       [&](ContentRoot& r, const fs::path&) {
         for (int i = 0; i < 7; ++i) {
           const std::string path = "extra/big-" + std::to_string(i) + ".bin";
           fs::create_directories(r.Path() / "extra");
           std::ofstream(r.Path() / path).close();
           fs::resize_file(r.Path() / path, kBigFile);  // sparse: zeros that take no disk
           r.Declare(path, kBigFile, bigSha);
         }
         r.WriteCatalog();
       },
       0, "in order (38 assets, 65 files)"},
      {"1 MB text", Command::Validate, megabyteTitle, 1,
       "\"title\" is 1048576 characters long; it may hold at most 120"},
      {"1 MB text", Command::Run, megabyteTitle, 1, kThreeHotspots},
      {"20,000 hotspots", Command::Validate, manyHotspots, 1,
       "download of \"m0\": 20019 assets carry the key, more than the limit of 1000 records per key"},
      {"20,000 hotspots", Command::Run, manyHotspots, 1,
       "HotspotAssetsManager: OnLoadingCompleted status List<HotspotData>(0)"},
  };

  // The clean sample, once per command: what a hostile root is measured against.
  long baselineKiB[2] = {0, 0};
  for (Command command : {Command::Validate, Command::Run}) {
    ContentRoot clean;
    ContentRoot::CopyFrom(sample, clean);
    ChildRun run = RunProgram(ArgsFor(command, clean.Root()), std::chrono::seconds(120));
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.code, command == Command::Validate ? 0 : 1) << run.output;
    baselineKiB[static_cast<int>(command)] = run.peakKiB;
    std::printf("%-24s %-8s peak %6ld KiB  %6.2f s  (clean)\n", "sample",
                command == Command::Validate ? "validate" : "run", run.peakKiB, run.seconds);
  }

  for (const Case& c : cases) {
    const char* verb = c.command == Command::Validate ? "validate" : "run";
    SCOPED_TRACE(std::string(c.name) + " (" + verb + ")");
    ContentRoot root;
    ContentRoot::CopyFrom(sample, root);
    ContentRoot outside;
    c.spoil(root, outside.Path());
    ChildRun run = RunProgram(ArgsFor(c.command, root.Root()), std::chrono::seconds(120));
    std::printf("%-24s %-8s peak %6ld KiB  %6.2f s\n", c.name, verb, run.peakKiB, run.seconds);
    EXPECT_FALSE(run.timedOut) << "did not end";
    EXPECT_EQ(run.code, c.code) << run.output.substr(0, 4000);
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output.substr(0, 4000);
    if (!c.notShown.empty()) {
      EXPECT_EQ(run.output.find(c.notShown), std::string::npos) << run.output.substr(0, 4000);
    }
    EXPECT_LE(run.peakKiB, baselineKiB[static_cast<int>(c.command)] + kHeadroomKiB);
  }
}

}  // namespace
}  // namespace pw::testing
