/*
 * Builds small audio files in memory, decodes them with DecodeAudio, and checks either the clip
 * that results or the text of the error. Three sources feed the tests: WAV bytes laid out by hand,
 * tones encoded to Ogg Vorbis, FLAC or WAV with EncodeAudio, and copies of either that have been
 * cut or altered. The expected samples of hand-made files come from the same formula that wrote
 * them, so they can be compared exactly. Further tests cover the limits passed in AudioLimits and
 * the loading of libsndfile, where the state of the process itself matters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/media/AudioClip.h"
#include "platform/media/AudioCodec.h"
#include "platform/media/LibSndfile.h"
#include "tests/support/ProcessMaps.h"

namespace pw {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low 16 bits with the low byte first, the order WAV uses. Higher bits are dropped, so
// 0x12345 is written as 45 23.
void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// The low half goes first, which together with Put16 gives a little-endian 32-bit value:
// 0x11223344 becomes 44 33 22 11.
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}
// Reads exactly four characters, so a shorter name must be padded with a space, as in "fmt ".
void PutTag(Bytes& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(tag[i]));
}

// A 16-bit PCM WAV written by hand: sample i of channel c is (i * 37 + c * 1000) mod 65536 as a signed value.
Bytes MakeWav(int channels, int rate, std::uint32_t frames, std::uint32_t claimedFrames) {
  // The header sizes come from claimedFrames while the loop writes `frames` frames, so unequal
  // arguments give a truncated file. With 1 channel, 1000 frames and 4000 claimed, the data chunk
  // declares 8000 bytes and 2000 follow.
  Bytes b;
  b.reserve(44 + static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels) * 2);
  const std::uint32_t dataBytes = claimedFrames * static_cast<std::uint32_t>(channels) * 2;
  PutTag(b, "RIFF");
  // The RIFF size leaves out its own tag and size field: 4 bytes of "WAVE", 24 of fmt chunk and 8
  // of data chunk header make 36, plus the samples.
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

// A WAV of the given fmt fields and raw data bytes, with `before` (whole chunks) placed ahead of the fmt
// chunk.
Bytes RawWav(std::uint16_t tag, int channels, int rate, int bits, const Bytes& data,
             const Bytes& before = {}) {
  Bytes b;
  PutTag(b, "RIFF");
  // Both sizes follow from what is really appended, so the container is consistent unless `before`
  // itself lies about its length. No pad byte is added after the data, so callers pass an even
  // number of bytes.
  Put32(b, static_cast<std::uint32_t>(4 + before.size() + 24 + 8 + data.size()));
  PutTag(b, "WAVE");
  // These bytes start at offset 12, right behind "WAVE", which is the position a chunk error
  // reports for them.
  b.insert(b.end(), before.begin(), before.end());
  PutTag(b, "fmt ");
  Put32(b, 16);
  Put16(b, tag);
  Put16(b, static_cast<std::uint32_t>(channels));
  Put32(b, static_cast<std::uint32_t>(rate));
  Put32(b, static_cast<std::uint32_t>(rate * channels * bits / 8));
  Put16(b, static_cast<std::uint32_t>(channels * bits / 8));
  Put16(b, static_cast<std::uint32_t>(bits));
  PutTag(b, "data");
  Put32(b, static_cast<std::uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes FloatData(std::initializer_list<float> values) {
  Bytes b;
  for (float v : values) {
    std::uint32_t u;
    // Copying the bits rather than converting keeps NaN and infinity intact on their way into the
    // file.
    std::memcpy(&u, &v, 4);
    Put32(b, u);
  }
  return b;
}

// Repeats the formula of MakeWav and scales it to [-1, 1). For i = 999, c = 0 the value is 36963,
// which as a signed 16-bit number is -28573, giving about -0.872. The two formulas must be changed
// together.
float WavSample(std::uint32_t i, int c) {
  return static_cast<float>(
             static_cast<std::int16_t>((i * 37 + static_cast<std::uint32_t>(c) * 1000) & 0xffff)) /
         32768.0f;
}

// Samples are interleaved, and each channel advances by its own phase step (0.03 radians per
// frame, then 0.04), so swapped channels would not match. The half-scale amplitude leaves headroom
// for a lossy codec to overshoot without clipping.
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
  // 88203 samples in 2 channels make 44101 whole frames with one sample left over.
  AudioClip clip("c", std::vector<float>(2 * 44101 + 1), 2, 44100);  // the odd sample is dropped
  EXPECT_EQ(clip.Frames(), 44101);
  EXPECT_EQ(clip.Length(), 44101.0 / 44100.0);
  EXPECT_EQ(clip.LengthFloat(), static_cast<float>(44101.0 / 44100.0));
  EXPECT_EQ(AudioClip::Silence("s", 24000, 1, 48000)->Length(), 0.5);
  // With zero channels there is no frame size to divide by, so the clip must come out empty with
  // length 0.
  AudioClip bad("b", std::vector<float>(10), 0, 44100);
  EXPECT_EQ(bad.Frames(), 0);
  EXPECT_EQ(bad.Length(), 0.0);
}

// Exact comparison works because a 16-bit integer divided by 32768 fits a float without rounding.
// The sampled frames include the first and the last, 12344, and some whose values wrap to
// negative.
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
  // The frame counts are deliberately uneven, such as 44100 * 2 + 7, so that a length rounded to
  // whole seconds or to a round block size would show up.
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
    // The index counts interleaved samples, so in a stereo clip this range covers frames 150 to
    // 199. Even the shortest clip, 777 mono samples, reaches past it.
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
  // Byte 22 is the low byte of the channel count: 12 bytes of RIFF header, 8 of chunk header and 2
  // of format tag come before it.
  manyChannels[22] = 64;  // 64 channels

  struct Case {
    const char* what;
    Bytes bytes;
    const char* expect;
  };
  const Case cases[] = {
      {"empty", {}, "empty"},
      {"text", Bytes{'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o', '!', '!', '!'},
       "not a readable audio file"},
      {"wav header cut", Bytes(wav.begin(), wav.begin() + 30), ""},
      {"wav data cut", MakeWav(1, 8000, 1000, 4000), ""},
      {"wav too many channels", manyChannels, "channels"},
      {"ogg cut", Bytes(ogg.begin(), ogg.begin() + static_cast<std::ptrdiff_t>(ogg.size() / 3)), ""},
      {"ogg header only", Bytes(ogg.begin(), ogg.begin() + 60), ""},
      // Cut inside the header pages: the Vorbis header state built so far must be freed (ASan's leak check).
      {"ogg cut in the headers", Bytes(ogg.begin(), ogg.begin() + 200), ""},
      {"ogg page corrupted",
       [&] {
         Bytes b = ogg;
         // An Ogg page carries a checksum over its contents, so a changed byte can be detected
         // even where the length stays right.
         b[120] ^= 0x5a;
         return b;
       }(),
       ""},
      {"ogg end cut", Bytes(ogg.begin(), ogg.end() - 50), "truncated"},
      {"ogg chained",
       [&] {
         Bytes b = ogg;
         // Two complete streams back to back form a chained Ogg file. It is refused rather than
         // decoded to its first stream alone.
         b.insert(b.end(), ogg.begin(), ogg.end());
         return b;
       }(),
       "data after the stream's last page"},
      {"flac cut", Bytes(flac.begin(), flac.begin() + static_cast<std::ptrdiff_t>(flac.size() / 2)), ""},
  };
  for (const Case& c : cases) {
    auto r = DecodeAudio(c.bytes, "hotspot7");
    // The message is evaluated only when the assertion fails, that is when a clip exists, so
    // dereferencing the result here is valid.
    ASSERT_FALSE(r.ok()) << c.what << " decoded to " << (*r)->Frames() << " frames";
    EXPECT_NE(r.error().find("audio clip 'hotspot7'"), std::string::npos) << c.what << ": " << r.error();
    EXPECT_NE(r.error().find(c.expect), std::string::npos) << c.what << ": " << r.error();
  }

  AudioLimits tight;
  // The WAV holds 4000 mono samples and decodes under the default limits, so this limit alone
  // causes the refusal.
  tight.maxSamples = 1000;
  auto limited = DecodeAudio(wav, "long", tight);
  ASSERT_FALSE(limited.ok());
  EXPECT_NE(limited.error().find("limit"), std::string::npos) << limited.error();
}

TEST(AudioCodec, WavEncodingsDecodeToFullScale) {
  struct Case {
    const char* what;
    Bytes wav;
    std::vector<float> expected;
  };
  // 8-bit WAV samples are unsigned around 128, so 0 gives -1, 255 gives 127/128 and 64 gives -0.5.
  // 24-bit samples are signed with the low byte first: 00 00 40 is 0x400000, and divided by
  // 0x800000 that is 0.5.
  const Case cases[] = {
      {"8-bit", RawWav(1, 1, 8000, 8, {0, 128, 255, 64}), {-1.0f, 0.0f, 127.0f / 128.0f, -0.5f}},
      {"24-bit", RawWav(1, 1, 8000, 24, {0, 0, 0x40, 0, 0, 0xc0}), {0.5f, -0.5f}},
      {"32-bit float, clipped beyond full scale",
       RawWav(3, 2, 8000, 32, FloatData({0.25f, -3.0f})),
       {0.25f, -1.0f}},
  };
  for (const Case& c : cases) {
    auto clip = DecodeAudio(c.wav, "w");
    ASSERT_TRUE(clip.ok()) << c.what << ": " << clip.error();
    EXPECT_EQ((*clip)->Samples(), c.expected) << c.what;
  }
}

// Whatever the file holds, a decoded clip is finite: NaN or infinity never reaches the player.
TEST(AudioCodec, NonFiniteSamplesAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Bytes beyondFloat;  // a 64-bit float sample of 1e39
  {
    // 1e39 is finite as a double but lies above the largest float, about 3.4e38, so it turns into
    // infinity once narrowed. The case shows that the finiteness check must hold for the float
    // sample, not just for the value stored in the file.
    const double v = 1e39;
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    Put32(beyondFloat, static_cast<std::uint32_t>(u));
    Put32(beyondFloat, static_cast<std::uint32_t>(u >> 32));
  }
  struct Case {
    const char* what;
    Bytes wav;
  };
  const Case cases[] = {
      {"NaN", RawWav(3, 1, 8000, 32, FloatData({0.1f, nan, 0.2f}))},
      {"infinity", RawWav(3, 2, 8000, 32, FloatData({0.1f, 0.2f, -inf, 0.0f}))},
      {"1e39 as a double", RawWav(3, 1, 8000, 64, beyondFloat)},
  };
  for (const Case& c : cases) {
    auto r = DecodeAudio(c.wav, "hotspot3");
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_NE(r.error().find("audio clip 'hotspot3': sample "), std::string::npos) << r.error();
    EXPECT_NE(r.error().find("is not a finite number"), std::string::npos) << r.error();
  }
}

// A chunk whose size runs past the end of the file is refused by the chunk walk before any decoder sees it
// (such a bext chunk once kept libsndfile's open from ever returning), and quickly.
TEST(AudioCodec, MalformedChunksAreRefusedBeforeDecoding) {
  Bytes bext;
  PutTag(bext, "bext");
  // The chunk claims nearly 4 GiB while 26000 bytes of content follow, so its end lies far past
  // the end of the file.
  Put32(bext, 0xffffff00u);
  bext.resize(bext.size() + 26000, 'x');
  // A well-formed fmt chunk of 8 zero bytes. Placed ahead of the one RawWav writes, it makes that
  // one the second.
  Bytes oddFmt;
  PutTag(oddFmt, "fmt ");
  Put32(oddFmt, 8);
  oddFmt.resize(oddFmt.size() + 8);
  struct Case {
    const char* what;
    Bytes wav;
    const char* expect;
  };
  const Case cases[] = {
      {"bext past the end", RawWav(1, 1, 8000, 16, Bytes(2000), bext), "malformed chunk at byte 12"},
      {"two fmt chunks", RawWav(1, 1, 8000, 16, Bytes(20), oddFmt), "a second fmt chunk"},
      {"unknown encoding", RawWav(2, 1, 8000, 4, Bytes(20)), "unsupported WAV encoding"},
      {"block align",
       [] {
         Bytes b = RawWav(1, 2, 8000, 16, Bytes(20));
         // Byte 32 is the low byte of the block align field. Two channels of 16 bits need 4 bytes
         // per frame, so 3 contradicts the other fields.
         b[32] = 3;
         return b;
       }(),
       "block align 3"},
      {"RIFF but not WAVE", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, "not WAVE"},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    auto r = DecodeAudio(c.wav, "n.wav");
    // Checked before the result, so a slow decode is reported whether or not the file was refused.
    // The steady clock keeps changes to the system time out of the measurement.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.what;
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_NE(r.error().find(c.expect), std::string::npos) << c.what << ": " << r.error();
  }
}

TEST(AudioCodec, DeclaredLengthAndDecodeBudgetAreLimited) {
  // 601 frames at 1 Hz: ten minutes and a second, refused from the header alone.
  auto longClip = DecodeAudio(RawWav(1, 1, 1, 16, Bytes(601 * 2)), "narration");
  ASSERT_FALSE(longClip.ok());
  EXPECT_NE(longClip.error().find("601.0 s long, more than the limit of 600 s"), std::string::npos)
      << longClip.error();
  // Exactly 600 s still decodes, so the limit is inclusive.
  EXPECT_TRUE(DecodeAudio(RawWav(1, 1, 1, 16, Bytes(600 * 2)), "narration").ok());

  const Bytes ogg = *EncodeAudio(*Tone(20000, 1, 22050), AudioFileFormat::OggVorbis);
  AudioLimits noTime;
  // With no time allowed, decoding is given up once it has begun. The clip lasts under a second
  // (20000 / 22050), so the length limit plays no part.
  noTime.maxDecodeSeconds = 0.0;
  auto abandoned = DecodeAudio(ogg, "clip.ogg", noTime);
  ASSERT_FALSE(abandoned.ok());
  EXPECT_NE(abandoned.error().find("audio clip 'clip.ogg': decoding ran past its budget"), std::string::npos)
      << abandoned.error();
}

// Clips decoded with one budget share it, in every format: each takes its samples' bytes from the header
// before decoding, one that does not fit is refused and takes nothing, and a clip's share comes back when its
// last reference goes.
TEST(AudioCodec, ClipsShareADecodedSampleBudget) {
  const Bytes wav = MakeWav(2, 8000, 1000, 1000);  // 2000 samples: 8000 bytes
  const Bytes ogg = *EncodeAudio(*Tone(1000, 2, 8000), AudioFileFormat::OggVorbis);
  const Bytes flac = *EncodeAudio(*Tone(1000, 2, 8000), AudioFileFormat::Flac);
  for (const auto& [what, file] : {std::pair{"wav", wav}, std::pair{"ogg", ogg}, std::pair{"flac", flac}}) {
    SCOPED_TRACE(what);
    AudioLimits limits;
    // 20000 bytes hold two clips of 8000 and leave 4000, too little for a third. The spare part
    // shows that a clip is refused when it fits only partly.
    limits.budget = std::make_shared<DecodeBudget>(2 * 8000 + 4000);  // room for two
    // Decoded without a budget, as the reference for the samples of the budgeted clips.
    auto a = DecodeAudio(file, "a");
    auto first = DecodeAudio(file, "first", limits);
    auto second = DecodeAudio(file, "second", limits);
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ((*first)->Samples(), (*a)->Samples()) << "the budget changes nothing decoded";
    EXPECT_EQ(limits.budget->Used(), 16000u);
    auto third = DecodeAudio(file, "third", limits);
    ASSERT_FALSE(third.ok());
    // The amounts are far below one MiB: the 8000 bytes needed are shown as 1 MiB, while 16000
    // used of 20000 appear as 0 of 0. The text is the same for all three formats because the frame
    // count is known before decoding.
    EXPECT_EQ(third.error(),
              "audio clip 'third': 1000 frames of 2 channels (1 MiB decoded), more than is left "
              "of the decoded-audio budget (0 of 0 MiB in use)");
    EXPECT_EQ(limits.budget->Used(), 16000u) << "a refusal takes nothing";
    // Overwriting the result with an error drops the last reference to the clip, which returns its
    // 8000 bytes to the budget.
    first = Error{"gone"};
    EXPECT_EQ(limits.budget->Used(), 8000u);
    EXPECT_TRUE(DecodeAudio(file, "fourth", limits).ok()) << "a clip's share comes back when it goes";
    // The fourth clip lived in a temporary that ended with the previous statement, so only the
    // share of `second` is still taken.
    EXPECT_EQ(limits.budget->Used(), 8000u);
  }
}

using ::pw::testing::LibraryMapped;

// libsndfile is mapped only once a clip needs it: WAV and Ogg decode without it. Runs in a fresh process
// (the death-test child re-runs only this test), since other tests of this program load it.
TEST(AudioCodecLibrary, LibsndfileIsLoadedOnFirstUseOnly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto fail = [](const char* why) {
          // The child reports through its exit code: a failed step prints its reason and exits
          // with 1, which does not match the expected 0. The steps must keep their order, since
          // encoding the FLAC maps the library and a later check for its absence would fail.
          std::fprintf(stderr, "%s\n", why);
          std::exit(1);
        };
        if (LibraryMapped("libsndfile")) fail("libsndfile mapped at start");
        if (!DecodeAudio(MakeWav(1, 8000, 100, 100), "hand.wav")) fail("the WAV did not decode");
        if (LibraryMapped("libsndfile")) fail("libsndfile mapped by a WAV decode");
        auto flac = EncodeAudio(*Tone(800, 1, 8000), AudioFileFormat::Flac);
        if (!flac) fail("the FLAC did not encode");
        if (!LibraryMapped("libsndfile")) fail("libsndfile not mapped after encoding");
        if (!DecodeAudio(*flac, "tone.flac")) fail("the FLAC did not decode");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The library name is passed in, so both ways of failing can be tried without touching the
// installed libsndfile, and each error must quote that name.
TEST(AudioCodecLibrary, AMissingLibraryIsNamedInTheError) {
  auto api = LoadSndfileFrom("libpw-no-such-sndfile.so.1");
  ASSERT_FALSE(api);
  EXPECT_NE(api.error().find("cannot load libsndfile (libpw-no-such-sndfile.so.1)"), std::string::npos)
      << api.error();
  // A library without the entry points is refused by name, not called.
  auto wrong = LoadSndfileFrom("libm.so.6");
  // The maths library exists and loads, so this failure comes from looking up the functions, and
  // the error names the one that was not found.
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "cannot use libsndfile (libm.so.6): it has no sf_open_virtual");
}

}  // namespace
}  // namespace pw
