#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/AudioClip.h"
#include "platform/media/AudioCodec.h"

// libsndfile 1.2.0 leaks the Vorbis header state (one vorbis_info, about 6 KB) when it refuses a malformed
// Ogg file at open; the broken-file cases below hit that path on purpose. This is LeakSanitizer's documented
// hook for default suppressions, so the sanitizer build stays clean without hiding leaks of our own.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }

namespace pw {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}
void PutTag(Bytes& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(tag[i]));
}

// A 16-bit PCM WAV written by hand: sample i of channel c is (i * 37 + c * 1000) mod 65536 as a signed value.
Bytes MakeWav(int channels, int rate, std::uint32_t frames, std::uint32_t claimedFrames) {
  Bytes b;
  b.reserve(44 + static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels) * 2);
  const std::uint32_t dataBytes = claimedFrames * static_cast<std::uint32_t>(channels) * 2;
  PutTag(b, "RIFF");
  Put32(b, 36 + dataBytes);
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);  // PCM
  Put16(b, static_cast<std::uint32_t>(channels));
  Put32(b, static_cast<std::uint32_t>(rate));
  Put32(b, static_cast<std::uint32_t>(rate * channels * 2));
  Put16(b, static_cast<std::uint32_t>(channels * 2));
  Put16(b, 16);
  PutTag(b, "data");
  Put32(b, dataBytes);
  for (std::uint32_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) Put16(b, (i * 37 + static_cast<std::uint32_t>(c) * 1000) & 0xffff);
  }
  return b;
}

float WavSample(std::uint32_t i, int c) {
  return static_cast<float>(static_cast<std::int16_t>((i * 37 + static_cast<std::uint32_t>(c) * 1000) & 0xffff)) /
         32768.0f;
}

std::shared_ptr<AudioClip> Tone(std::int64_t frames, int channels, int rate) {
  std::vector<float> samples;
  for (std::int64_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      samples.push_back(0.5f * static_cast<float>(std::sin(static_cast<double>(i) * (0.03 + 0.01 * c))));
    }
  }
  return std::make_shared<AudioClip>("tone", std::move(samples), channels, rate);
}

TEST(AudioClip, LengthIsFramesOverRate) {
  AudioClip clip("c", std::vector<float>(2 * 44101 + 1), 2, 44100);  // the odd sample is dropped
  EXPECT_EQ(clip.Frames(), 44101);
  EXPECT_EQ(clip.Length(), 44101.0 / 44100.0);
  EXPECT_EQ(clip.LengthFloat(), static_cast<float>(44101.0 / 44100.0));
  EXPECT_EQ(AudioClip::Silence("s", 24000, 1, 48000)->Length(), 0.5);
  AudioClip bad("b", std::vector<float>(10), 0, 44100);
  EXPECT_EQ(bad.Frames(), 0);
  EXPECT_EQ(bad.Length(), 0.0);
}

TEST(AudioCodec, HandMadeWavDecodesExactly) {
  const auto wav = MakeWav(2, 22050, 12345, 12345);
  auto clip = DecodeAudio(wav, "hotspot1");
  ASSERT_TRUE(clip.ok()) << clip.error();
  EXPECT_EQ((*clip)->Name(), "hotspot1");
  EXPECT_EQ((*clip)->Channels(), 2);
  EXPECT_EQ((*clip)->SampleRate(), 22050);
  EXPECT_EQ((*clip)->Frames(), 12345);
  EXPECT_EQ((*clip)->Length(), 12345.0 / 22050.0);
  const auto& s = (*clip)->Samples();
  for (std::uint32_t i : {0u, 1u, 999u, 12344u}) {
    EXPECT_EQ(s[i * 2], WavSample(i, 0)) << i;
    EXPECT_EQ(s[i * 2 + 1], WavSample(i, 1)) << i;
  }
}

// OGG Vorbis and FLAC written with libsndfile keep the exact frame count, so the length is exact too.
TEST(AudioCodec, EncodedFilesKeepTheirExactLength) {
  struct Case {
    AudioFileFormat format;
    std::int64_t frames;
    int channels;
    int rate;
  };
  const Case cases[] = {
      {AudioFileFormat::OggVorbis, 33333, 1, 48000},
      {AudioFileFormat::OggVorbis, 44100 * 2 + 7, 2, 44100},
      {AudioFileFormat::Flac, 20001, 2, 16000},
      {AudioFileFormat::Wav, 777, 1, 8000},
  };
  for (const Case& c : cases) {
    auto source = Tone(c.frames, c.channels, c.rate);
    auto file = EncodeAudio(*source, c.format);
    ASSERT_TRUE(file.ok()) << file.error();
    auto clip = DecodeAudio(*file, "narration");
    ASSERT_TRUE(clip.ok()) << clip.error();
    SCOPED_TRACE(static_cast<int>(c.format));
    EXPECT_EQ((*clip)->Frames(), c.frames);
    EXPECT_EQ((*clip)->Channels(), c.channels);
    EXPECT_EQ((*clip)->SampleRate(), c.rate);
    EXPECT_EQ((*clip)->Length(), static_cast<double>(c.frames) / c.rate);
    // Lossless formats give the 16-bit samples back; Vorbis comes close.
    const float tolerance = c.format == AudioFileFormat::OggVorbis ? 0.05f : 1.0f / 32768.0f;
    for (std::size_t i = 300; i < 400; ++i) {
      EXPECT_NEAR((*clip)->Samples()[i], source->Samples()[i], tolerance) << i;
    }
  }
}

TEST(AudioCodec, BrokenFilesGiveErrorsNamingTheClip) {
  const Bytes wav = MakeWav(1, 8000, 4000, 4000);
  const Bytes ogg = *EncodeAudio(*Tone(20000, 1, 22050), AudioFileFormat::OggVorbis);
  const Bytes flac = *EncodeAudio(*Tone(20000, 1, 22050), AudioFileFormat::Flac);
  Bytes manyChannels = MakeWav(1, 8000, 10, 10);
  manyChannels[22] = 64;  // 64 channels

  struct Case {
    const char* what;
    Bytes bytes;
    const char* expect;
  };
  const Case cases[] = {
      {"empty", {}, "empty"},
      {"text", Bytes{'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o', '!', '!', '!'}, "not a readable audio file"},
      {"wav header cut", Bytes(wav.begin(), wav.begin() + 30), ""},
      {"wav data cut", MakeWav(1, 8000, 1000, 4000), ""},
      {"wav too many channels", manyChannels, "channels"},
      {"ogg cut", Bytes(ogg.begin(), ogg.begin() + static_cast<std::ptrdiff_t>(ogg.size() / 3)), ""},
      {"ogg header only", Bytes(ogg.begin(), ogg.begin() + 60), ""},
      {"ogg end cut", Bytes(ogg.begin(), ogg.end() - 50), "truncated"},
      {"flac cut", Bytes(flac.begin(), flac.begin() + static_cast<std::ptrdiff_t>(flac.size() / 2)), ""},
  };
  for (const Case& c : cases) {
    auto r = DecodeAudio(c.bytes, "hotspot7");
    ASSERT_FALSE(r.ok()) << c.what << " decoded to " << (*r)->Frames() << " frames";
    EXPECT_NE(r.error().find("audio clip 'hotspot7'"), std::string::npos) << c.what << ": " << r.error();
    EXPECT_NE(r.error().find(c.expect), std::string::npos) << c.what << ": " << r.error();
  }

  AudioLimits tight;
  tight.maxSamples = 1000;
  auto limited = DecodeAudio(wav, "long", tight);
  ASSERT_FALSE(limited.ok());
  EXPECT_NE(limited.error().find("limit"), std::string::npos) << limited.error();
}

}  // namespace
}  // namespace pw
