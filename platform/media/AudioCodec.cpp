/*
 * Turns WAV, Ogg Vorbis and FLAC bytes into float clips, and clips back into file bytes.
 * DecodeAudio picks a decoder by the first four bytes; the decoder checks the declared shape with
 * DeclaredProblem, takes the decoded size through TakeShare, then allocates, fills and
 * range-checks the samples, so a large claim is refused before sample memory is spent on it. The
 * Ogg and FLAC loops also watch the clock and compare the frames delivered with those declared.
 * The libraries reach the bytes through callbacks over MemoryFile and OggMemory objects on the
 * stack, so their handles must close first.
 */
#include "platform/media/AudioCodec.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>

#include "platform/media/LibSndfile.h"

namespace pw {

namespace {

// A file in memory for libsndfile's virtual I/O: read from a span, or written into a growing vector.
struct MemoryFile {
  std::span<const std::uint8_t> input;
  // Non-null selects writing: size, reads and writes then go to this vector and input is ignored.
  // The vector belongs to the caller and must outlive the open SNDFILE.
  std::vector<std::uint8_t>* output = nullptr;
  sf_count_t position = 0;

  sf_count_t Size() const {
    return output ? static_cast<sf_count_t>(output->size()) : static_cast<sf_count_t>(input.size());
  }
};

sf_count_t GetLength(void* user) {
  return static_cast<MemoryFile*>(user)->Size();
}

// SEEK_SET keeps base at 0. With 100 bytes, SEEK_END and -10 land on 90. A target before the start
// returns -1 and leaves the position alone; one past the end is accepted, after which Read returns
// 0 and Write grows the vector to reach it.
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  sf_count_t base = 0;
  if (whence == SEEK_CUR) base = file->position;
  if (whence == SEEK_END) base = file->Size();
  const sf_count_t target = base + offset;
  if (target < 0) return -1;
  file->position = target;
  return target;
}

sf_count_t Read(void* out, sf_count_t count, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  const sf_count_t size = file->Size();
  if (count <= 0 || file->position >= size) return 0;
  // Clipping to what is left makes the last read short instead of running past the buffer: at
  // position 90 of 100, a request for 32 copies 10.
  const sf_count_t n = std::min(count, size - file->position);
  const std::uint8_t* data = file->output ? file->output->data() : file->input.data();
  std::memcpy(out, data + file->position, static_cast<std::size_t>(n));
  file->position += n;
  return n;
}

sf_count_t Write(const void* in, sf_count_t count, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  if (!file->output || count <= 0) return 0;
  // Growth depends on the end of this write, not on its count, so bytes already written can be
  // overwritten in place, as a header rewrite needs. At position 40 of 44, writing 8 bytes grows
  // the vector to 48; at position 0 the size stays as it is.
  const auto end = static_cast<std::size_t>(file->position + count);
  // No exception may cross libsndfile's C frames: a failed allocation is a short write.
  try {
    if (file->output->size() < end) file->output->resize(end);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  std::memcpy(file->output->data() + file->position, in, static_cast<std::size_t>(count));
  file->position += count;
  return count;
}

sf_count_t Tell(void* user) {
  return static_cast<MemoryFile*>(user)->position;
}

SF_VIRTUAL_IO MemoryIo() {
  // The callbacks are matched to the struct's fields by position, so their order has to stay
  // length, seek, read, write, tell.
  return SF_VIRTUAL_IO{GetLength, Seek, Read, Write, Tell};
}

std::string Named(std::string_view name, const std::string& problem) {
  return "audio clip '" + std::string(name) + "': " + problem;
}

// Closes the file on every path out.
struct SndFileCloser {
  const SndfileApi& sf;
  SNDFILE* file;
  ~SndFileCloser() {
    if (file) sf.close(file);
  }
};

// Builds the value byte by byte, so neither the host's byte order nor the alignment of p matters:
// 34 12 reads as 0x1234. The caller must already know that two bytes are there.
std::uint16_t ReadLe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not land
// in the sign bit of an int. Needs four readable bytes at p.
std::uint32_t ReadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool HasTag(std::span<const std::uint8_t> bytes, std::size_t at, const char* tag) {
  // The length test comes first, so a file shorter than the tag compares as false and memcmp does
  // not read past the end.
  return at + 4 <= bytes.size() && std::memcmp(bytes.data() + at, tag, 4) == 0;
}

using ClipResult = Result<std::shared_ptr<AudioClip>>;

// Stops a decode that runs past its wall-clock budget. Checked once per block of output.
class Budget {
 public:
  // A negative budget counts as zero. The steady clock keeps a change of the system time from
  // shortening or stretching the deadline.
  explicit Budget(double seconds)
      : _deadline(std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(std::max(seconds, 0.0)))) {}
  bool Spent() const { return std::chrono::steady_clock::now() > _deadline; }

 private:
  std::chrono::steady_clock::time_point _deadline;
};

std::string BudgetSpent(const AudioLimits& limits) {
  char text[96];
  std::snprintf(text, sizeof text, "decoding ran past its budget of %g s and was abandoned",
                limits.maxDecodeSeconds);
  return text;
}

// The shape a file declares, held against the limits before anything is decoded.
std::optional<std::string> DeclaredProblem(int channels, long rate, std::int64_t frames,
                                           const AudioLimits& limits) {
  if (channels < 1 || channels > limits.maxChannels) {
    return std::to_string(channels) + " channels (at most " + std::to_string(limits.maxChannels) +
           " allowed)";
  }
  if (rate < 1 || rate > limits.maxSampleRate) return "bad sample rate " + std::to_string(rate);
  // Dividing the limit avoids multiplying an unchecked frame count. With the default 2^26 samples,
  // stereo may declare 33554432 frames and eight channels 8388608, which at 48000 Hz is about 175
  // s, so the sample limit can bite before maxSeconds does. The channel check above keeps the
  // divisor at 1 or more.
  const std::int64_t maxFrames = limits.maxSamples / channels;
  if (frames > maxFrames) {
    return std::to_string(frames) + " frames, more than the limit of " + std::to_string(maxFrames);
  }
  // The rate is at least 1 here. Callers rule out negative frame counts beforehand, since one
  // would pass both this test and the one above.
  const double seconds = static_cast<double>(frames) / static_cast<double>(rate);
  if (seconds > limits.maxSeconds) {
    char text[96];
    std::snprintf(text, sizeof text, "%.1f s long, more than the limit of %g s", seconds, limits.maxSeconds);
    return std::string(text);
  }
  return std::nullopt;
}

// Takes the decoded samples' bytes from the budget, judged from what the header declares; why not, when they
// do not fit.
std::optional<std::string> TakeShare(BudgetShare& share, int channels, std::int64_t frames) {
  // DeclaredProblem must have passed first: it bounds frames times channels by maxSamples, which
  // keeps these products small. 48000 stereo frames are 96000 samples and cost 384000 bytes.
  const auto samples = static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(channels);
  const std::uint64_t cost = samples * sizeof(float);
  if (share.Take(cost)) return std::nullopt;
  const DecodeBudget& budget = *share.Budget();
  char text[200];
  // The cost is rounded up to whole MiB, so those 384000 bytes show as 1 rather than 0, while the
  // used and total figures are rounded down.
  std::snprintf(
      text, sizeof text,
      "%lld frames of %d channel%s (%llu MiB decoded), more than is left of the decoded-audio budget "
      "(%llu of %llu MiB in use)",
      static_cast<long long>(frames), channels, channels == 1 ? "" : "s",
      static_cast<unsigned long long>((cost + (1u << 20) - 1) >> 20),
      static_cast<unsigned long long>(budget.Used() >> 20),
      static_cast<unsigned long long>(budget.Bytes() >> 20));
  return std::string(text);
}

// Full scale is -1..1; a float file may hold more, which is clipped, but never NaN or infinity.
std::optional<std::string> CheckSamples(std::vector<float>& samples, std::size_t from) {
  for (std::size_t i = from; i < samples.size(); ++i) {
    float& v = samples[i];
    // Has to come before the clamp, which would turn infinity into 1 and let NaN through, as
    // comparisons with NaN are false.
    if (!std::isfinite(v)) return "sample " + std::to_string(i) + " is not a finite number (NaN or infinity)";
    v = std::clamp(v, -1.0f, 1.0f);
  }
  return std::nullopt;
}

// ---- WAV: the RIFF chunks walked and the samples read here; no other code sees the bytes.

enum class WavEncoding { Pcm, Float };

// Walks the chunks to find fmt and data, validates the format fields, then converts the samples in
// one pass. The size stored in the RIFF header is not consulted; bounds come from the real length
// of the bytes.
ClipResult DecodeWav(std::span<const std::uint8_t> bytes, std::string_view name, const AudioLimits& limits,
                     BudgetShare& share) {
  auto fail = [&](const std::string& problem) { return ClipResult(Error{Named(name, problem)}); };
  if (bytes.size() < 12 || !HasTag(bytes, 8, "WAVE"))
    return fail("not a readable audio file: a RIFF file but not WAVE");

  // Every chunk before the data must lie whole inside the file; the data chunk may say "to the end" (0 or
  // 0xffffffff, as streaming writers leave it).
  std::optional<std::size_t> fmtAt, fmtSize;
  std::size_t dataAt = 0, dataSize = 0;
  bool haveData = false;
  std::size_t at = 12;
  // Each turn looks at one chunk: a 4-byte tag, a 4-byte size, then the body. With a 16-byte fmt
  // chunk at 12, its body starts at 20, the next chunk at 36 and, if that is data, the samples at
  // 44. Chunks after the data are not looked at, and unknown ones before it are skipped.
  while (!haveData) {
    if (at + 8 > bytes.size()) {
      return fail(std::string("not a readable audio file: ") +
                  (fmtAt ? "no data chunk (truncated or corrupt)" : "no fmt chunk (truncated or corrupt)"));
    }
    const std::uint32_t size = ReadLe32(bytes.data() + at + 4);
    const std::size_t body = at + 8;
    const std::size_t left = bytes.size() - body;
    const std::string tag(reinterpret_cast<const char*>(bytes.data() + at), 4);
    if (tag == "data") {
      if (!fmtAt) return fail("the data chunk comes before the fmt chunk");
      // A size of 0 or 0xffffffff takes what is left of the file. If nothing is left, dataSize is
      // 0 and the empty-data check further down refuses the clip.
      if (size == 0 || size == 0xffffffffu) {
        dataSize = left;
      } else if (size > left) {
        return fail("the data ends early (truncated): " + std::to_string(size - left) +
                    " bytes of the data chunk are missing");
      } else {
        dataSize = size;
      }
      dataAt = body;
      haveData = true;
      break;
    }
    if (size > left) {
      return fail("malformed chunk at byte " + std::to_string(at) + ": chunk size " + std::to_string(size) +
                  " runs past the end of the file (" + std::to_string(left) + " bytes left)");
    }
    if (tag == "fmt ") {
      if (fmtAt) return fail("a second fmt chunk");
      fmtAt = body;
      fmtSize = size;
    }
    // A 5-byte body at 20 puts the next chunk at 26. The padding can carry `at` one past the end
    // of the file; the header check at the top of the loop then reports the missing chunk.
    at = body + size + (size & 1u);  // chunks are padded to even sizes
  }

  // fmtSize holds a value here, because the loop refuses a data chunk that comes before fmt. The
  // 16 bytes cover the reads up to fmt + 14.
  if (*fmtSize < 16)
    return fail("the fmt chunk is " + std::to_string(*fmtSize) + " bytes, at least 16 expected");
  const std::uint8_t* fmt = bytes.data() + *fmtAt;
  std::uint16_t tag = ReadLe16(fmt);
  const int channels = ReadLe16(fmt + 2);
  // Where long has 32 bits, a rate of 2^31 or more turns negative, and DeclaredProblem refuses it
  // as below 1.
  const long rate = static_cast<long>(ReadLe32(fmt + 4));
  const int blockAlign = ReadLe16(fmt + 12);
  const int bits = ReadLe16(fmt + 14);
  if (tag == 0xfffe) {  // WAVE_FORMAT_EXTENSIBLE: the real tag starts the sub-format GUID
    if (*fmtSize < 40)
      return fail("the extensible fmt chunk is " + std::to_string(*fmtSize) + " bytes, 40 expected");
    tag = ReadLe16(fmt + 24);
  }
  WavEncoding encoding;
  if (tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) {
    encoding = WavEncoding::Pcm;
  } else if (tag == 3 && (bits == 32 || bits == 64)) {
    encoding = WavEncoding::Float;
  } else {
    return fail("unsupported WAV encoding (format tag " + std::to_string(tag) + ", " + std::to_string(bits) +
                " bits); PCM of 8, 16, 24 or 32 bits and 32- or 64-bit float are read");
  }
  // Checked here as well as in DeclaredProblem because the frame count is needed first: with at
  // least one channel and one byte per sample, the block align that passes the next test is not
  // zero and can divide.
  if (channels < 1 || channels > limits.maxChannels) {
    return fail(std::to_string(channels) + " channels (at most " + std::to_string(limits.maxChannels) +
                " allowed)");
  }
  const int width = bits / 8;
  if (blockAlign != width * channels) {
    return fail("block align " + std::to_string(blockAlign) + " does not match " + std::to_string(channels) +
                " channels of " + std::to_string(bits) + " bits");
  }
  // Rounds down, so a trailing partial frame is ignored: 10 bytes of 16-bit stereo, 4 bytes a
  // frame, give 2 frames.
  const auto frames = static_cast<std::int64_t>(dataSize / static_cast<std::size_t>(blockAlign));
  if (auto problem = DeclaredProblem(channels, rate, frames, limits)) return fail(*problem);
  if (frames == 0) return fail("no audio data (the data chunk is empty)");
  if (auto problem = TakeShare(share, channels, frames)) return fail(*problem);

  std::vector<float> samples;
  try {
    samples.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
  const std::uint8_t* p = bytes.data() + dataAt;
  // The loop runs frames times channels times and moves p by width each time, which is frames
  // times blockAlign bytes and so stays within dataSize.
  for (float& out : samples) {
    if (encoding == WavEncoding::Float) {
      if (width == 4) {
        float v;
        std::uint32_t u = ReadLe32(p);
        // Copies the bit pattern; a plain conversion would turn the integer's value into a float
        // instead.
        std::memcpy(&v, &u, 4);
        out = v;
      } else {
        const std::uint64_t u = ReadLe32(p) | static_cast<std::uint64_t>(ReadLe32(p + 4)) << 32;
        double v;
        std::memcpy(&v, &u, 8);
        // Beyond float range is not finite as a float: refused below, like NaN.
        out = std::fabs(v) <= std::numeric_limits<float>::max() ? static_cast<float>(v)
                                                                : std::numeric_limits<float>::infinity();
      }
    } else if (width == 1) {
      // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -1, 128 becomes 0 and 255
      // becomes 0.9921875. The wider formats are signed.
      out = static_cast<float>(static_cast<int>(p[0]) - 128) / 128.0f;
    } else if (width == 2) {
      out = static_cast<float>(static_cast<std::int16_t>(ReadLe16(p))) / 32768.0f;
    } else if (width == 3) {
      // The three bytes go into the top of a 32-bit word, so the sample's sign bit becomes the
      // word's and no separate sign extension is needed. Bytes 00 00 80 give 0x80000000, which is
      // -1. The low 8 bits are zero, so the float holds the value exactly.
      const auto u = static_cast<std::uint32_t>(p[0]) << 8 | static_cast<std::uint32_t>(p[1]) << 16 |
                     static_cast<std::uint32_t>(p[2]) << 24;
      out = static_cast<float>(static_cast<std::int32_t>(u)) / 2147483648.0f;
    } else {
      // A 32-bit sample can need more digits than a float has, so it is scaled as a double and
      // rounded once at the end; 0x7fffffff rounds to 1.0.
      out = static_cast<float>(static_cast<double>(static_cast<std::int32_t>(ReadLe32(p))) / 2147483648.0);
    }
    p += width;
  }
  if (auto problem = CheckSamples(samples, 0)) return fail(*problem);
  return std::make_shared<AudioClip>(std::string(name), std::move(samples), channels, static_cast<int>(rate));
}

// ---- Ogg Vorbis: the pages walked here, then libvorbisfile, whose every exit path frees its state.

// What the page walk finds out about an Ogg stream.
struct OggStream {
  std::int64_t lastGranule = 0;  // the end page's granule position: the stream's length in frames
};

std::uint64_t ReadLe64(const std::uint8_t* p) {
  return ReadLe32(p) | static_cast<std::uint64_t>(ReadLe32(p + 4)) << 32;
}

// Walks the Ogg pages: each must be whole, one after the other to the end of the file, all of one logical
// stream, the first beginning it and only the last ending it. The end page's granule position declares the
// length. libvorbisfile is then opened without seeking, so none of its searches for pages runs over the file.
Result<OggStream> WalkOggPages(std::span<const std::uint8_t> bytes) {
  using R = Result<OggStream>;
  OggStream stream;
  std::size_t at = 0;
  std::uint32_t serial = 0;
  bool ended = false;
  for (std::size_t index = 0; at < bytes.size(); ++index) {
    if (ended) return R::Fail("data after the stream's last page (chained or corrupt)");
    if (bytes.size() - at < 27) return R::Fail("the last page is cut off (truncated)");
    if (!HasTag(bytes, at, "OggS"))
      return R::Fail("no Ogg page at byte " + std::to_string(at) + " (corrupt)");
    if (bytes[at + 4] != 0) return R::Fail("unknown Ogg version " + std::to_string(bytes[at + 4]));
    const std::uint8_t flags = bytes[at + 5];
    const std::uint32_t pageSerial = ReadLe32(bytes.data() + at + 14);
    if (index == 0) {
      if (!(flags & 0x02)) return R::Fail("the first page does not begin a stream (corrupt)");
      serial = pageSerial;
    } else if (pageSerial != serial) {
      return R::Fail("a second logical stream at byte " + std::to_string(at) + "; one stream is read");
    } else if (flags & 0x02) {
      return R::Fail("a second beginning of the stream at byte " + std::to_string(at) + " (corrupt)");
    }
    // The byte at 26 counts the entries of the segment table after the 27-byte header, and their
    // sum is the body's length. Entries 255 and 10 make a page of 27 + 2 + 265 = 294 bytes. The
    // table must be known to fit before it is summed, hence two length checks.
    const std::size_t segments = bytes[at + 26];
    if (bytes.size() - at < 27 + segments) return R::Fail("the last page is cut off (truncated)");
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i) body += bytes[at + 27 + i];
    const std::size_t page = 27 + segments + body;
    if (bytes.size() - at < page) return R::Fail("the last page is cut off (truncated)");
    // One page may carry both flags, beginning and ending the stream. A further page after the end
    // flag is refused at the top of the loop.
    ended = (flags & 0x04) != 0;
    // Kept signed, so a granule position of all one bits becomes -1 and DecodeOgg refuses it along
    // with 0.
    if (ended) stream.lastGranule = static_cast<std::int64_t>(ReadLe64(bytes.data() + at + 6));
    at += page;
  }
  if (!ended) return R::Fail("the stream has no last page (truncated)");
  return stream;
}

struct OggMemory {
  std::span<const std::uint8_t> bytes;
  std::size_t position = 0;
};

// Follows fread: it returns whole items, not bytes, and 0 at the end. With 10 bytes left and items
// of 4, it copies 8 and returns 2. The size test guards the division.
std::size_t OggRead(void* out, std::size_t size, std::size_t count, void* user) {
  auto* m = static_cast<OggMemory*>(user);
  if (size == 0) return 0;
  const std::size_t n = std::min(count, (m->bytes.size() - m->position) / size);
  std::memcpy(out, m->bytes.data() + m->position, n * size);
  m->position += n * size;
  return n;
}

std::string VorbisError(int code) {
  switch (code) {
    case OV_EREAD: return "a read failed";
    case OV_ENOTVORBIS: return "not Vorbis data";
    case OV_EVERSION: return "unknown Vorbis version";
    case OV_EBADHEADER: return "a bad Vorbis header";
    case OV_EFAULT: return "an internal decoder fault";
    case OV_HOLE: return "a gap in the data (corrupt page)";
    case OV_EBADLINK: return "a broken stream link";
    default: return "error " + std::to_string(code);
  }
}

ClipResult DecodeOgg(std::span<const std::uint8_t> bytes, std::string_view name, const AudioLimits& limits,
                     BudgetShare& share) {
  auto fail = [&](const std::string& problem) { return ClipResult(Error{Named(name, problem)}); };
  auto stream = WalkOggPages(bytes);
  if (!stream) return fail(stream.error());

  OggMemory memory{bytes, 0};
  OggVorbis_File vf;
  // No seek function: the stream is read once from its start, and the length is the one the walk found.
  const ov_callbacks callbacks{OggRead, nullptr, nullptr, nullptr};
  // On failure libvorbisfile clears what it built itself; after success ov_clear does.
  if (const int opened = ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks); opened < 0) {
    return fail("not a readable Ogg Vorbis file: " + VorbisError(opened));
  }
  // Declared after the open has succeeded, so a failed open does not reach ov_clear, and declared
  // after `memory`, so the decoder is cleared while its source still exists.
  struct Clear {
    OggVorbis_File* vf;
    ~Clear() { ov_clear(vf); }
  } clear{&vf};

  const vorbis_info* info = ov_info(&vf, -1);
  if (!info) return fail("no Vorbis stream information");
  const std::int64_t total = stream->lastGranule;
  if (total <= 0) return fail("no audio data (the stream is empty)");
  if (auto problem = DeclaredProblem(info->channels, info->rate, total, limits)) return fail(*problem);
  const int channels = info->channels;
  if (auto problem = TakeShare(share, channels, total)) return fail(*problem);

  std::vector<float> samples;
  try {
    // The frame check in the loop refuses a surplus before it is appended, so the samples stay
    // within this reservation and within the bytes taken by TakeShare.
    samples.reserve(static_cast<std::size_t>(total) * static_cast<std::size_t>(channels));
    const Budget budget(limits.maxDecodeSeconds);
    std::int64_t frames = 0;
    for (;;) {
      float** pcm = nullptr;
      int link = 0;
      const long got = ov_read_float(&vf, &pcm, 4096, &link);
      // 0 is the end of the data. A negative result is an error, and that includes OV_HOLE: a gap
      // fails the whole clip instead of being skipped, which would shift the audio after it.
      if (got == 0) break;
      if (got < 0) return fail("decoding failed: " + VorbisError(static_cast<int>(got)));
      if (link != 0) return fail("a second logical stream; one stream is read");
      frames += got;
      if (frames > total)
        return fail("more audio than the stream declares (" + std::to_string(total) + " frames)");
      const std::size_t from = samples.size();
      // libvorbisfile hands out one array per channel, in buffers it owns, so the samples are
      // copied and interleaved before the next read.
      for (long i = 0; i < got; ++i) {
        for (int c = 0; c < channels; ++c) samples.push_back(pcm[c][i]);
      }
      if (auto problem = CheckSamples(samples, from)) return fail(*problem);
      if (budget.Spent()) return fail(BudgetSpent(limits));
    }
    if (frames != total) {
      return fail("the data ends early (truncated): " + std::to_string(frames) + " of " +
                  std::to_string(total) + " frames");
    }
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
  // info points into the decoder's state. The result is built before `clear` is destroyed, so the
  // rate is still readable here.
  return std::make_shared<AudioClip>(std::string(name), std::move(samples), channels,
                                     static_cast<int>(info->rate));
}

// ---- FLAC through libsndfile, once the signature says it is one.

ClipResult DecodeFlac(std::span<const std::uint8_t> bytes, std::string_view name, const AudioLimits& limits,
                      BudgetShare& share) {
  auto fail = [&](const std::string& problem) { return ClipResult(Error{Named(name, problem)}); };
  auto library = LoadSndfile();
  if (!library) return fail(library.error());
  const SndfileApi& sf = **library;
  // memory and io are declared before the closer and so are destroyed after it, which keeps them
  // valid while sf.close runs.
  MemoryFile memory;
  memory.input = bytes;
  SF_VIRTUAL_IO io = MemoryIo();
  SF_INFO info{};
  SNDFILE* file = sf.open_virtual(&io, SFM_READ, &info, &memory);
  // No handle exists after a failed open, so the reason is asked for with a null file.
  if (!file) return fail(std::string("not a readable audio file: ") + sf.strerror(nullptr));
  SndFileCloser closer{sf, file};
  // libsndfile detects the format itself, so its verdict is compared as well as the signature. The
  // mask drops the sample-encoding bits, so FLAC of different bit depths passes.
  if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_FLAC) return fail("not a readable FLAC file");
  const bool knownLength = info.frames >= 0 && info.frames != SF_COUNT_MAX;
  if (!knownLength) return fail("the stream's length is unknown");
  if (auto problem = DeclaredProblem(info.channels, info.samplerate, info.frames, limits))
    return fail(*problem);
  if (auto problem = TakeShare(share, info.channels, info.frames)) return fail(*problem);

  std::vector<float> samples;
  try {
    samples.reserve(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    constexpr sf_count_t kChunkFrames = 4096;
    std::vector<float> chunk(static_cast<std::size_t>(kChunkFrames) *
                             static_cast<std::size_t>(info.channels));
    const Budget budget(limits.maxDecodeSeconds);
    std::int64_t frames = 0;
    for (;;) {
      const sf_count_t got = sf.readf_float(file, chunk.data(), kChunkFrames);
      // Both the end of the data and a decoding error stop the loop. They are told apart
      // afterwards: the library's error is reported first, then a frame count below the declared
      // one.
      if (got <= 0) break;
      frames += got;
      if (frames > info.frames) return fail("more audio than the stream declares");
      const std::size_t from = samples.size();
      samples.insert(samples.end(), chunk.begin(),
                     chunk.begin() + static_cast<std::ptrdiff_t>(got * info.channels));
      if (auto problem = CheckSamples(samples, from)) return fail(*problem);
      if (budget.Spent()) return fail(BudgetSpent(limits));
    }
    if (sf.error(file) != SF_ERR_NO_ERROR) return fail(std::string("decoding failed: ") + sf.strerror(file));
    if (frames != info.frames) {
      return fail("the data ends early (truncated): " + std::to_string(frames) + " of " +
                  std::to_string(info.frames) + " frames");
    }
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
  return std::make_shared<AudioClip>(std::string(name), std::move(samples), info.channels, info.samplerate);
}

}  // namespace

Result<std::shared_ptr<AudioClip>> DecodeAudio(std::span<const std::uint8_t> bytes, std::string_view name,
                                               const AudioLimits& limits) {
  if (bytes.empty()) return Error{Named(name, "the file is empty")};
  BudgetShare share(limits.budget);  // given back on every failure; the clip holds it once decoded
  // Starts as the error for an unknown signature. The first four bytes match at most one tag, so
  // at most one decoder replaces it and uses the share.
  ClipResult clip = Error{Named(name, "not a readable audio file: neither WAV (RIFF), Ogg Vorbis nor FLAC")};
  if (HasTag(bytes, 0, "RIFF")) clip = DecodeWav(bytes, name, limits, share);
  if (HasTag(bytes, 0, "OggS")) clip = DecodeOgg(bytes, name, limits, share);
  if (HasTag(bytes, 0, "fLaC")) clip = DecodeFlac(bytes, name, limits, share);
  if (!clip) return clip;
  return share.Hold(std::move(*clip));
}

// Refuses a clip without a channel count or rate, but one that has both and no frames goes on to
// the encoder. Scope matters here: `out` is complete only after the inner block has closed the
// file.
Result<std::vector<std::uint8_t>> EncodeAudio(const AudioClip& clip, AudioFileFormat format, double quality) {
  if (clip.Channels() < 1 || clip.SampleRate() < 1)
    return Error{Named(clip.Name(), "cannot encode an empty clip")};
  auto library = LoadSndfile();
  if (!library) return Error{Named(clip.Name(), library.error())};
  const SndfileApi& sf = **library;
  SF_INFO info{};
  info.channels = clip.Channels();
  info.samplerate = clip.SampleRate();
  switch (format) {
    case AudioFileFormat::Wav: info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16; break;
    case AudioFileFormat::OggVorbis: info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS; break;
    case AudioFileFormat::Flac: info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16; break;
  }
  // Checks the combination of format, channels and rate before a file is opened.
  if (!sf.format_check(&info)) return Error{Named(clip.Name(), "this format cannot hold the clip")};

  std::vector<std::uint8_t> out;
  MemoryFile memory;
  memory.output = &out;
  SF_VIRTUAL_IO io = MemoryIo();
  SNDFILE* file = sf.open_virtual(&io, SFM_WRITE, &info, &memory);
  if (!file) return Error{Named(clip.Name(), std::string("cannot encode: ") + sf.strerror(nullptr))};
  {
    SndFileCloser closer{sf, file};
    if (format == AudioFileFormat::OggVorbis) {
      // The command takes a pointer to a double and its size, so q has to stay a double. Both
      // commands come before the write because they govern how the samples are encoded.
      double q = std::clamp(quality, 0.0, 1.0);
      sf.command(file, SFC_SET_VBR_ENCODING_QUALITY, &q, sizeof q);
    }
    // Samples outside -1..1 are clipped rather than wrapped when converted to integers.
    sf.command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // Counts frames, not samples. The clip's constructor drops partial frames, so the vector holds
    // exactly frames times channels values.
    const sf_count_t written = sf.writef_float(file, clip.Samples().data(), clip.Frames());
    if (written != clip.Frames()) {
      return Error{Named(clip.Name(), std::string("encoding failed: ") + sf.strerror(file))};
    }
  }  // closing flushes the last pages and fixes up the header
  return out;
}

}  // namespace pw
