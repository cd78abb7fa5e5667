#pragma once
// An audio clip: decoded samples, interleaved by channel (frame 0 channel 0, frame 0 channel 1, ...), as floats
// in -1..1. Clips are shared (std::shared_ptr) between the resource store, the content records and the players.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pw {

class AudioClip {
 public:
  AudioClip() = default;
  // A clip of the given samples. A channel count or sample rate below 1 makes an empty clip; a trailing
  // partial frame is dropped.
  AudioClip(std::string name, std::vector<float> samples, int channels, int sampleRate)
      : _name(std::move(name)), _samples(std::move(samples)), _channels(channels), _sampleRate(sampleRate) {
    if (_channels < 1 || _sampleRate < 1) {
      _samples.clear();
      _channels = 0;
      _sampleRate = 0;
      return;
    }
    _samples.resize(_samples.size() - _samples.size() % static_cast<std::size_t>(_channels));
  }

  // A silent clip of `frames` frames, for tests and placeholders.
  static std::shared_ptr<AudioClip> Silence(std::string name, std::int64_t frames, int channels = 1,
                                            int sampleRate = 48000) {
    std::vector<float> samples(frames > 0 && channels > 0
                                   ? static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels)
                                   : 0,
                               0.0f);
    return std::make_shared<AudioClip>(std::move(name), std::move(samples), channels, sampleRate);
  }

  const std::string& Name() const { return _name; }
  const std::vector<float>& Samples() const { return _samples; }
  int Channels() const { return _channels; }
  int SampleRate() const { return _sampleRate; }
  std::int64_t Frames() const {
    return _channels > 0 ? static_cast<std::int64_t>(_samples.size() / static_cast<std::size_t>(_channels))
                         : 0;
  }

  // Length in seconds: frames / sample rate, exactly as a double.
  double Length() const {
    return _sampleRate > 0 ? static_cast<double>(Frames()) / static_cast<double>(_sampleRate) : 0.0;
  }
  // The same length as a float, for progress bars and other float settings.
  float LengthFloat() const { return static_cast<float>(Length()); }

 private:
  std::string _name;
  std::vector<float> _samples;
  int _channels = 0;
  int _sampleRate = 0;
};

}  // namespace pw
