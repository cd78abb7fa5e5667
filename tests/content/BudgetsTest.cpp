// The bounds a match is held to wherever it is read: what its clips take decoded together, how many entries
// a record's lists hold, and where its positions may lie. The loads through an asset client and `content
// validate` apply the same ones.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "content/Readers.h"
#include "content/Validate.h"
#include "platform/assets/AssetClient.h"
#include "tests/support/ContentRoot.h"

namespace pw {
namespace {

// An 8-bit mono WAV of silence, 48 kHz: each sample is one byte in the file and four decoded.
std::string SilentWav(std::uint32_t samples) {
  std::string b = "RIFF";
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
  };
  auto put16 = [&](std::uint32_t v) {
    b.push_back(static_cast<char>(v & 0xffu));
    b.push_back(static_cast<char>((v >> 8) & 0xffu));
  };
  put32(36 + samples);
  b += "WAVEfmt ";
  put32(16);
  put16(1);  // PCM
  put16(1);  // mono
  put32(48000);
  put32(48000);
  put16(1);
  put16(8);
  b += "data";
  put32(samples);
  b.append(samples, static_cast<char>(0x80));
  return b;
}

// Match A1 with one hotspot per clip (the picture shared), and the kinds the gate waits for.
void MatchWithClips(testing::ContentRoot& r, const std::vector<std::string>& clips) {
  r.AddFile("A1/arrows.json", R"({"arrowDatas": [{"x": 0, "y": 0, "z": 0}, {"x": 0, "y": 0, "z": 1},
                                                 {"x": 0, "y": 0, "z": 2}]})");
  r.AddAsset("A1arrow", {"A1"}, "ArrowsData", "A1/arrows.json");
  r.AddFile("A1/distances.json", R"({"distanceDatas": []})");
  r.AddAsset("A1distance", {"A1"}, "DistancesData", "A1/distances.json");
  r.AddFile("A1/sheet.png", testing::PngBytes(16, 16));
  r.AddFile("A1/p.json", R"({"playerName": "P", "playerImage": {"texture": "A1/sheet.png"}, "x": 0, "z": 0})");
  r.AddAsset("A1/player/1", {"player", "A1"}, "PlayerData", "A1/p.json", {"A1/sheet.png"});
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    r.AddFile("A1/h" + n + ".wav", clips[i]);
    r.AddFile("A1/h" + n + ".json", R"({"hotspotSprite": {"texture": "A1/sheet.png"}, "title": "t)" + n +
                                        R"(", "subtitle": "", "x": 0, "z": 0, "xTrigger": 0, "zTrigger": 0,
                                        "yRotation": 0, "audioClip": "A1/h)" + n + R"(.wav"})");
    r.AddAsset("A1/hotspot/" + n, {"hotspot", "A1"}, "HotspotData", "A1/h" + n + ".json",
               {"A1/sheet.png", "A1/h" + n + ".wav"});
  }
  r.WriteCatalog();
}

// Loads every hotspot of A1 through a client with the content readers; the operation's exception text.
std::string LoadHotspots(const std::string& root) {
  AssetSettings settings;
  settings.root = root;
  AssetClient client(settings);
  RegisterContentReaders(client);
  auto opened = client.OpenCatalog();
  if (!opened) return opened.error();
  auto list = client.LoadAssets(std::string(kHotspotDataType), {"hotspot", "A1"}, {});
  for (int i = 0; i < 2000 && !list.IsDone(); ++i) {
    client.WaitForWork(std::chrono::milliseconds(500));
    client.DrainCompletions();
  }
  EXPECT_TRUE(list.IsDone());
  return list.ExceptionText();
}

std::string Validated(const std::string& root, int* status = nullptr) {
  std::ostringstream out;
  const int code = ValidateContent(root, out);
  if (status) *status = code;
  return out.str();
}

// The clips of one client share 128 MiB decoded. Two clips of 70 MiB each: validate decodes them one at a
// time, so each fits, and says that together they do not; a client, which holds them together, loads the first
// and refuses the second by the budget.
TEST(ContentBudgets, AMatchsClipsShareOneDecodedAudioBudget) {
  constexpr std::uint32_t kSamples = 70u << 18;  // 70 MiB decoded, 17.5 MB of file
  testing::ContentRoot root;
  const std::string clip = SilentWav(kSamples);
  MatchWithClips(root, {clip, clip});

  int status = 0;
  const std::string report = Validated(root.Root(), &status);
  EXPECT_EQ(status, 1) << report;
  EXPECT_NE(report.find("match \"A1\": its clips take 140 MiB decoded together, more than the decoded-audio "
                        "budget (128 MiB), so not all of its hotspots can load"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("A1/h1.wav"), std::string::npos) << "each clip alone decodes: " << report;
  EXPECT_EQ(report.find("A1/h2.wav"), std::string::npos) << "each clip alone decodes: " << report;

  const std::string loaded = LoadHotspots(root.Root());
  EXPECT_NE(loaded.find("audio clip 'A1/h"), std::string::npos) << loaded;
  EXPECT_NE(loaded.find(".wav': 18350080 frames of 1 channels (70 MiB decoded), more than is left of the "
                        "decoded-audio budget (70 of 128 MiB in use)"),
            std::string::npos)
      << loaded;

  testing::ContentRoot fits;
  MatchWithClips(fits, {clip});
  EXPECT_EQ(Validated(fits.Root()).find("problem"), std::string::npos) << Validated(fits.Root());
  EXPECT_EQ(LoadHotspots(fits.Root()), "");
}

}  // namespace
}  // namespace pw
