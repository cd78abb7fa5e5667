// A clip, as the content and resource decoders read it (built twice, for the WAV and the Ogg seeds: the
// target name is PW_AUDIO_TARGET). A decoded clip has finite samples in full scale and the length its header
// declares.
#include <cmath>
#include <span>

#include "fuzz/FuzzTarget.h"
#include "platform/media/AudioCodec.h"

#define PW_AUDIO_NAME(target) PW_FUZZ_TARGET(target)
PW_AUDIO_NAME(PW_AUDIO_TARGET) {
  pw::AudioLimits limits;
  limits.maxDecodeSeconds = 0.5;  // well inside the run's one-second limit
  auto clip = pw::DecodeAudio(std::span<const std::uint8_t>(data, size), "clip", limits);
  if (!clip) {
    pw::fuzz::Refused(clip.error());
    PW_FUZZ_CHECK(clip.error().rfind("audio clip 'clip': ", 0) == 0, "the error does not name the clip");
    return 0;
  }
  const pw::AudioClip& c = **clip;
  PW_FUZZ_CHECK(c.Channels() >= 1 && c.Channels() <= limits.maxChannels, "channels out of range");
  PW_FUZZ_CHECK(c.SampleRate() >= 1 && c.SampleRate() <= limits.maxSampleRate, "sample rate out of range");
  PW_FUZZ_CHECK(c.Frames() > 0, "an empty clip was accepted");
  PW_FUZZ_CHECK(
      c.Samples().size() == static_cast<std::size_t>(c.Frames()) * static_cast<std::size_t>(c.Channels()),
      "the samples are not whole frames");
  PW_FUZZ_CHECK(c.Length() <= limits.maxSeconds, "a clip longer than the limit was accepted");
  for (float v : c.Samples())
    PW_FUZZ_CHECK(std::isfinite(v) && std::fabs(v) <= 1.0f, "a sample beyond full scale");
  return 0;
}
