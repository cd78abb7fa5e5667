#pragma once
// Audio files to clips and back, through libsndfile reading from and writing to memory.
// Decoding accepts WAV, OGG Vorbis and FLAC (and whatever else libsndfile recognises); malformed, truncated or
// oversized files give an error naming the clip and the problem. Safe to call from any thread.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"
#include "platform/media/AudioClip.h"

namespace pw {

struct AudioLimits {
  int maxChannels = 8;
  int maxSampleRate = 384000;
  std::int64_t maxSamples = std::int64_t{1} << 26;  // all channels together: 256 MB of floats
};

// Decodes a whole file into a clip named `name`, samples as floats in -1..1.
Result<std::shared_ptr<AudioClip>> DecodeAudio(std::span<const std::uint8_t> bytes, std::string_view name,
                                               const AudioLimits& limits = {});

enum class AudioFileFormat {
  Wav,        // 16-bit PCM
  OggVorbis,  // quality from `quality`
  Flac,       // 16-bit
};

// Encodes a clip as a file in memory. quality is Vorbis's 0..1 (ignored for the lossless formats).
Result<std::vector<std::uint8_t>> EncodeAudio(const AudioClip& clip, AudioFileFormat format, double quality = 0.4);

}  // namespace pw
