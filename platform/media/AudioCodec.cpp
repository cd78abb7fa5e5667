#include "platform/media/AudioCodec.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace pw {

namespace {

// A file in memory for libsndfile's virtual I/O: read from a span, or written into a growing vector.
struct MemoryFile {
  std::span<const std::uint8_t> input;
  std::vector<std::uint8_t>* output = nullptr;
  sf_count_t position = 0;

  sf_count_t Size() const {
    return output ? static_cast<sf_count_t>(output->size()) : static_cast<sf_count_t>(input.size());
  }
};

sf_count_t GetLength(void* user) { return static_cast<MemoryFile*>(user)->Size(); }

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
  const sf_count_t n = std::min(count, size - file->position);
  const std::uint8_t* data = file->output ? file->output->data() : file->input.data();
  std::memcpy(out, data + file->position, static_cast<std::size_t>(n));
  file->position += n;
  return n;
}

sf_count_t Write(const void* in, sf_count_t count, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  if (!file->output || count <= 0) return 0;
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

sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

SF_VIRTUAL_IO MemoryIo() { return SF_VIRTUAL_IO{GetLength, Seek, Read, Write, Tell}; }

std::string Named(std::string_view name, const std::string& problem) {
  return "audio clip '" + std::string(name) + "': " + problem;
}

// Closes the file on every path out.
struct SndFileCloser {
  SNDFILE* file;
  ~SndFileCloser() {
    if (file) sf_close(file);
  }
};

std::uint32_t ReadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// libsndfile quietly shortens a WAV whose data chunk is cut off. Walks the RIFF chunks to the data chunk and
// gives the shortfall in bytes, or 0 when the chunk is whole or its size is left open (0 or 0xffffffff, as
// streaming writers do).
std::uint64_t MissingWavDataBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return 0;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::uint32_t size = ReadLe32(bytes.data() + at + 4);
    const std::size_t body = at + 8;
    if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
      if (size == 0 || size == 0xffffffffu) return 0;
      const std::uint64_t present = bytes.size() - body;
      return size > present ? size - present : 0;
    }
    at = body + size + (size & 1u);  // chunks are padded to even sizes
  }
  return 0;
}

}  // namespace

Result<std::shared_ptr<AudioClip>> DecodeAudio(std::span<const std::uint8_t> bytes, std::string_view name,
                                               const AudioLimits& limits) {
  if (bytes.empty()) return Error{Named(name, "the file is empty")};
  MemoryFile memory;
  memory.input = bytes;
  SF_VIRTUAL_IO io = MemoryIo();
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
  if (!file) return Error{Named(name, std::string("not a readable audio file: ") + sf_strerror(nullptr))};
  SndFileCloser closer{file};

  if (info.channels < 1 || info.channels > limits.maxChannels) {
    return Error{Named(name, std::to_string(info.channels) + " channels (at most " +
                                 std::to_string(limits.maxChannels) + " allowed)")};
  }
  if (info.samplerate < 1 || info.samplerate > limits.maxSampleRate) {
    return Error{Named(name, "bad sample rate " + std::to_string(info.samplerate))};
  }
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) {
    if (const auto missing = MissingWavDataBytes(bytes); missing > 0) {
      return Error{Named(name, "the data ends early (truncated): " + std::to_string(missing) +
                                   " bytes of the data chunk are missing")};
    }
  }
  const std::int64_t maxFrames = limits.maxSamples / info.channels;
  // A frame count the header cannot know (streams) is SF_COUNT_MAX; then the data decides.
  const bool knownLength = info.frames >= 0 && info.frames != SF_COUNT_MAX;
  if (knownLength && info.frames > maxFrames) {
    return Error{Named(name, std::to_string(info.frames) + " frames, more than the limit of " +
                                 std::to_string(maxFrames))};
  }

  std::vector<float> samples;
  try {
    if (knownLength) samples.reserve(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    constexpr sf_count_t kChunkFrames = 4096;
    std::vector<float> chunk(static_cast<std::size_t>(kChunkFrames) * static_cast<std::size_t>(info.channels));
    std::int64_t frames = 0;
    for (;;) {
      const sf_count_t got = sf_readf_float(file, chunk.data(), kChunkFrames);
      if (got <= 0) break;
      frames += got;
      if (frames > maxFrames) {
        return Error{Named(name, "more than the limit of " + std::to_string(maxFrames) + " frames")};
      }
      samples.insert(samples.end(), chunk.begin(), chunk.begin() + got * info.channels);
    }
    if (sf_error(file) != SF_ERR_NO_ERROR) {
      return Error{Named(name, std::string("decoding failed: ") + sf_strerror(file))};
    }
    // An Ogg stream's length comes from its last page; without one the file was cut short.
    if (!knownLength && (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG) {
      return Error{Named(name, "the stream has no last page (truncated)")};
    }
    if (!knownLength && frames == 0) return Error{Named(name, "no audio data (truncated or corrupt)")};
    if (knownLength && frames != info.frames) {
      return Error{Named(name, "the data ends early (truncated): " + std::to_string(frames) + " of " +
                                   std::to_string(info.frames) + " frames")};
    }
  } catch (const std::bad_alloc&) {
    return Error{Named(name, "out of memory")};
  }
  return std::make_shared<AudioClip>(std::string(name), std::move(samples), info.channels, info.samplerate);
}

Result<std::vector<std::uint8_t>> EncodeAudio(const AudioClip& clip, AudioFileFormat format, double quality) {
  if (clip.Channels() < 1 || clip.SampleRate() < 1) return Error{Named(clip.Name(), "cannot encode an empty clip")};
  SF_INFO info{};
  info.channels = clip.Channels();
  info.samplerate = clip.SampleRate();
  switch (format) {
    case AudioFileFormat::Wav: info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16; break;
    case AudioFileFormat::OggVorbis: info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS; break;
    case AudioFileFormat::Flac: info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16; break;
  }
  if (!sf_format_check(&info)) return Error{Named(clip.Name(), "this format cannot hold the clip")};

  std::vector<std::uint8_t> out;
  MemoryFile memory;
  memory.output = &out;
  SF_VIRTUAL_IO io = MemoryIo();
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
  if (!file) return Error{Named(clip.Name(), std::string("cannot encode: ") + sf_strerror(nullptr))};
  {
    SndFileCloser closer{file};
    if (format == AudioFileFormat::OggVorbis) {
      double q = std::clamp(quality, 0.0, 1.0);
      sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &q, sizeof q);
    }
    // Samples outside -1..1 are clipped rather than wrapped when converted to integers.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const sf_count_t written = sf_writef_float(file, clip.Samples().data(), clip.Frames());
    if (written != clip.Frames()) {
      return Error{Named(clip.Name(), std::string("encoding failed: ") + sf_strerror(file))};
    }
  }  // closing flushes the last pages and fixes up the header
  return out;
}

}  // namespace pw
