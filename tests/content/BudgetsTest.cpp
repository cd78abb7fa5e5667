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
#include "platform/media/AudioClip.h"
#include "platform/media/Texture.h"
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
  r.AddFile("A1/p.json",
            R"({"playerName": "P", "playerImage": {"texture": "A1/sheet.png"}, "x": 0, "z": 0})");
  r.AddAsset("A1/player/1", {"player", "A1"}, "PlayerData", "A1/p.json", {"A1/sheet.png"});
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    r.AddFile("A1/h" + n + ".wav", clips[i]);
    r.AddFile("A1/h" + n + ".json", R"({"hotspotSprite": {"texture": "A1/sheet.png"}, "title": "t)" + n +
                                        R"(", "subtitle": "", "x": 0, "z": 0, "xTrigger": 0, "zTrigger": 0,
                                        "yRotation": 0, "audioClip": "A1/h)" +
                                        n + R"(.wav"})");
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
  EXPECT_NE(loaded.find(".wav': 18350080 frames of 1 channel (70 MiB decoded), more than is left of the "
                        "decoded-audio budget (70 of 128 MiB in use)"),
            std::string::npos)
      << loaded;

  testing::ContentRoot fits;
  MatchWithClips(fits, {clip});
  EXPECT_EQ(Validated(fits.Root()).find("problem"), std::string::npos) << Validated(fits.Root());
  EXPECT_EQ(LoadHotspots(fits.Root()), "");
}

// validate holds one clip at a time, and decodes a clip once for the assets that follow one another with it:
// hotspots 1 and 3 share h1.wav, hotspot 2 between them has h2.wav. Held until its last user, h1 would stand
// beside h2 and refuse it, though the run, which decodes what one walk needs, may well hold them one by one.
TEST(ContentBudgets, ValidateHoldsOneClipAtATime) {
  constexpr std::uint32_t kSamples = 70u << 18;  // 70 MiB decoded: two do not fit in 128 MiB
  testing::ContentRoot root;
  const std::string clip = SilentWav(kSamples);
  MatchWithClips(root, {clip, clip});
  root.AddFile("A1/h3.json", R"({"hotspotSprite": {"texture": "A1/sheet.png"}, "title": "t3", "subtitle": "",
                                 "x": 0, "z": 0, "xTrigger": 0, "zTrigger": 0, "yRotation": 0,
                                 "audioClip": "A1/h1.wav"})");
  root.AddAsset("A1/hotspot/3", {"hotspot", "A1"}, "HotspotData", "A1/h3.json",
                {"A1/sheet.png", "A1/h1.wav"});
  root.WriteCatalog();
  const std::string report = Validated(root.Root());
  EXPECT_EQ(report.find("more than is left of the decoded-audio budget"), std::string::npos) << report;
  EXPECT_NE(report.find("its clips take 140 MiB decoded together"), std::string::npos) << report;
}

std::string Points(std::size_t count) {
  std::string json = R"({"arrowDatas": [)";
  for (std::size_t i = 0; i < count; ++i)
    json += std::string(i ? ", " : "") + R"({"x": 0, "y": 0.05, "z": )" + std::to_string(i % 10) + "}";
  return json + "]}";
}

std::string Labels(std::size_t count) {
  std::string json = R"({"distanceDatas": [)";
  for (std::size_t i = 0; i < count; ++i)
    json += std::string(i ? ", " : "") + R"({"distance": 11, "x": 1, "y": 0, "z": 2, "yRotation": 30})";
  return json + "]}";
}

// A record's lists are bounded (5000 path points, 1000 labels by default), before any entry is read: the
// loads and validate refuse a longer one with the same words, and the bound is a setting.
TEST(ContentBudgets, ARecordsListsAreBoundedAlikeInTheLoadsAndInValidate) {
  const DependencyResolver deps("A1arrow", "A1/arrows.json", {});
  EXPECT_TRUE(ReadContentRecord(kArrowsDataType, Points(5000), deps));
  EXPECT_TRUE(ReadContentRecord(kDistancesDataType, Labels(1000), deps));
  auto points = ReadContentRecord(kArrowsDataType, Points(5001), deps);
  ASSERT_FALSE(points);
  EXPECT_EQ(points.error(),
            "line 1, column 16: \"arrowDatas\" holds 5001 points; a record may hold at most 5000");
  auto labels = ReadContentRecord(kDistancesDataType, Labels(1001), deps);
  ASSERT_FALSE(labels);
  EXPECT_EQ(labels.error(),
            "line 1, column 19: \"distanceDatas\" holds 1001 labels; a record may hold at most 1000");
  ContentLimits tight;
  tight.maxPathPoints = 3;
  tight.maxDistanceLabels = 0;
  EXPECT_FALSE(ReadContentRecord(kArrowsDataType, Points(4), deps, tight));
  EXPECT_TRUE(ReadContentRecord(kDistancesDataType, Labels(0), deps, tight));
  EXPECT_FALSE(ReadContentRecord(kDistancesDataType, Labels(1), deps, tight));

  testing::ContentRoot root;
  MatchWithClips(root, {testing::WavBytes()});
  root.AddFile("A1/arrows.json", Points(5001));
  root.WriteCatalog();
  const std::string expected =
      "asset \"A1arrow\" (A1/arrows.json): line 1, column 16: \"arrowDatas\" holds 5001 points; a record may "
      "hold at most 5000";
  EXPECT_NE(Validated(root.Root()).find(expected), std::string::npos) << Validated(root.Root());

  AssetSettings settings;
  settings.root = root.Root();
  AssetClient client(settings);
  RegisterContentReaders(client);
  ASSERT_TRUE(client.OpenCatalog());
  auto path = client.LoadAsset(kArrowsDataType, "A1arrow");
  for (int i = 0; i < 2000 && !path.IsDone(); ++i) {
    client.WaitForWork(std::chrono::milliseconds(500));
    client.DrainCompletions();
  }
  EXPECT_EQ(path.ExceptionText(), expected);
}

// Every position a record holds lies within the room's bound, 10000 field units from the centre; a value past
// it is refused naming its field, its place in the list and its line and column. Headings and distances are
// not positions.
TEST(ContentBudgets, EveryPositionOfARecordLiesWithinTheRoom) {
  const DependencyResolver deps("A1/x", "A1/x.json",
                                {{"A1/h.png", {Texture::Create(16, 16), typeid(Texture)}},
                                 {"A1/h.wav", {AudioClip::Silence("clip", 480), typeid(AudioClip)}}});
  const std::string hotspot = R"({"hotspotSprite": {"texture": "A1/h.png"}, "title": "t", "subtitle": "",
      "x": X, "z": 0, "xTrigger": 0, "zTrigger": Z, "yRotation": 1e30, "audioClip": "A1/h.wav"})";
  auto with = [](std::string json, const std::string& mark, const std::string& value) {
    return json.replace(json.find(mark), mark.size(), value);
  };
  struct Case {
    std::string_view type;
    std::string json;
    const char* error;  // nullptr: read
  } cases[] = {
      {kArrowsDataType, R"({"arrowDatas": [{"x": 10000, "y": -10000, "z": 0}]})", nullptr},
      {kArrowsDataType, R"({"arrowDatas": [{"x": 0, "y": 0, "z": 0}, {"x": 1e20, "y": 0, "z": 0}]})",
       R"(line 1, column 49: arrowDatas[1]: "x" is 1e+20, outside the room: a position lies within 10000 field units of the centre)"},
      {kArrowsDataType, R"({"arrowDatas": [{"x": 0, "y": 0, "z": -10000.5}]})",
       R"(line 1, column 39: arrowDatas[0]: "z" is -10000.5, outside the room)"},
      {kDistancesDataType,
       R"({"distanceDatas": [{"distance": 1e30, "x": 1, "y": 0, "z": 2, "yRotation": 1e30}]})", nullptr},
      {kDistancesDataType,
       R"({"distanceDatas": [{"distance": 1, "x": 1, "y": 3e4, "z": 2, "yRotation": 0}]})",
       R"(line 1, column 49: distanceDatas[0]: "y" is 30000, outside the room)"},
      {kHotspotDataType, with(with(hotspot, "X", "0"), "Z", "-10000"), nullptr},
      {kHotspotDataType, with(with(hotspot, "X", "1e20"), "Z", "0"),
       R"(line 2, column 12: "x" is 1e+20, outside the room)"},
      {kHotspotDataType, with(with(hotspot, "X", "0"), "Z", "2e5"),
       R"(line 2, column 50: "zTrigger" is 200000, outside the room)"},
      {kPlayerDataType, R"({"playerName": "P", "playerImage": {"texture": "A1/h.png"}, "x": 0, "z": 1e20})",
       R"(line 1, column 74: "z" is 1e+20, outside the room)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto made = ReadContentRecord(c.type, c.json, deps);
    if (c.error == nullptr) {
      EXPECT_TRUE(made) << made.error();
      continue;
    }
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().rfind(c.error, 0), 0u) << made.error();
  }
}

}  // namespace
}  // namespace pw
