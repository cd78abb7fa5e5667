#pragma once
// Audio files to clips and back. Decoding reads WAV with a reader of our own, Ogg Vorbis through
// libvorbisfile and FLAC through libsndfile, all from memory. Before any library sees a byte, the file's
// container is walked here (RIFF chunks, Ogg pages, the FLAC signature) and everything it declares (channels,
// rate, length) is held against the limits, so a hostile file is refused before decoding starts. Malformed,
// truncated or oversized files, and samples that are not finite, give an error naming the clip and the
// problem. Encoding goes through libsndfile. Safe to call from any thread.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"
#include "platform/media/AudioClip.h"
#include "platform/media/DecodeBudget.h"

namespace pw {

// What a clip may declare and cost. The defaults suit narration; docs/content-format.md states them.
struct AudioLimits {
  int maxChannels = 8;
  int maxSampleRate = 384000;
  std::int64_t maxSamples = std::int64_t{1} << 26;  // all channels together: 256 MB of floats
  double maxSeconds = 600.0;                        // a clip longer than ten minutes is refused
  double maxDecodeSeconds = 10.0;                   // wall-clock budget for one decode
  // When set, the clip takes its samples' bytes (4 per sample) from it, judged from the header before anything
  // is decoded, and gives them back when the last reference to the clip goes; a clip that does not fit is
  // refused. Shared by every clip of one asset client, so that a match's clips together stay bounded.
  std::shared_ptr<DecodeBudget> budget;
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
Result<std::vector<std::uint8_t>> EncodeAudio(const AudioClip& clip, AudioFileFormat format,
                                              double quality = 0.4);

}  // namespace pw
