/*
 * Plays the blocks of the world's audio output through the browser's Web Audio. The C++ side
 * tracks per clip which frame should come next and calls the page's functions only when something
 * changes: a new buffer, a start, a volume or a stop. Submit marks a clip as heard, and EndFrame,
 * which must follow the frame's last Submit, stops those left unmarked and clears the marks.
 */
#include "platform/web/WebAudio.h"

#include <emscripten.h>

#include <algorithm>

#include "platform/media/AudioClip.h"

// The page's side: one AudioContext, the clips' buffers by handle, one source node per playing clip, and how
// many times a clip was started (for the page's tests).
// clang-format off
EM_JS(void, pw_audio_init, (), {
  if (Module.pwAudio) return;
  var Context = window.AudioContext || window.webkitAudioContext;
  Module.pwAudio = { context: Context ? new Context() : null, buffers: {}, voices: {} };
  var resume = function() { var c = Module.pwAudio.context; if (c && c.state !== "running") c.resume(); };
  ["pointerdown", "keydown", "touchstart"].forEach(function(name) { window.addEventListener(name, resume, true); });
  // The narration pauses with the page: a hidden page runs no frames, so nothing else would stop the clip that
  // plays. Only what was paused here is resumed here (in AR the session's own visibility rules the sound).
  document.addEventListener("visibilitychange", function() {
    var a = Module.pwAudio, c = a.context;
    if (!c) return;
    if (document.visibilityState === "hidden") {
      // Only a running context is flagged, so one that was already suspended is not resumed when
      // the page is shown again.
      if (c.state === "running") { a.pausedWithPage = true; c.suspend(); }
    } else if (a.pausedWithPage) {
      a.pausedWithPage = false;
      c.resume();
    }
  });
});
// samples is a byte address, and the shift by 2 turns it into an index into HEAPF32. Samples are
// interleaved by channel: in stereo, frame 3 of channel 1 is at base + 7. They are copied, so the
// page does not need the clip's memory afterwards.
EM_JS(void, pw_audio_buffer, (int id, const float* samples, int frames, int channels, int rate), {
  var a = Module.pwAudio;
  if (!a.context || frames <= 0) return;
  var buffer = a.context.createBuffer(channels, frames, rate);
  var base = samples >> 2;
  for (var ch = 0; ch < channels; ++ch) {
    var data = buffer.getChannelData(ch);
    for (var i = 0; i < frames; ++i) data[i] = HEAPF32[base + i * channels + ch];
  }
  a.buffers[id] = buffer;
});
// A source node can be started only once, so each start or jump builds a new one after stopping
// the old.
EM_JS(void, pw_audio_start, (int id, double offset, float volume), {
  var a = Module.pwAudio;
  if (!a.context || !a.buffers[id]) return;
  if (a.voices[id]) { try { a.voices[id].source.stop(); } catch (e) {} }
  var source = a.context.createBufferSource();
  source.buffer = a.buffers[id];
  var gain = a.context.createGain();
  gain.gain.value = volume;
  source.connect(gain);
  gain.connect(a.context.destination);
  source.start(0, Math.min(offset, a.buffers[id].duration));
  a.voices[id] = { source: source, gain: gain };
  a.started = (a.started || 0) + 1;
});
EM_JS(void, pw_audio_volume, (int id, float volume), {
  var v = Module.pwAudio.voices[id];
  if (v) v.gain.gain.value = volume;
});
// Keeps the buffer, so the clip can start again without another copy; pw_audio_forget is what
// drops it.
EM_JS(void, pw_audio_stop, (int id), {
  var a = Module.pwAudio;
  var v = a.voices[id];
  if (v) { try { v.source.stop(); } catch (e) {} v.source.disconnect(); v.gain.disconnect(); delete a.voices[id]; }
});
EM_JS(void, pw_audio_forget, (int id), {
  delete Module.pwAudio.buffers[id];
});
// clang-format on

namespace pw {

WebAudioOutput::WebAudioOutput() {
  pw_audio_init();
}

WebAudioOutput::~WebAudioOutput() {
  for (auto& [clip, voice] : _voices) {
    pw_audio_stop(voice.id);
    pw_audio_forget(voice.id);
  }
}

void WebAudioOutput::Submit(const AudioBlock& block) {
  const AudioClip* clip = block.clip;
  if (clip == nullptr || block.frameCount <= 0 || clip->SampleRate() <= 0 || clip->Channels() <= 0) return;
  auto [it, added] = _voices.try_emplace(clip);
  Voice& voice = it->second;
  // The clip's address alone does not identify it, so the sample pointer and length are compared
  // too. On a mismatch the old voice is stopped and forgotten, and the clip gets a new id.
  if (added || voice.samples != clip->Samples().data() || voice.frames != clip->Frames()) {
    if (!added) {
      pw_audio_stop(voice.id);
      pw_audio_forget(voice.id);
    }
    voice = Voice{};
    voice.id = _nextId++;
    voice.samples = clip->Samples().data();
    voice.frames = clip->Frames();
    pw_audio_buffer(voice.id, clip->Samples().data(), static_cast<int>(clip->Frames()), clip->Channels(),
                    clip->SampleRate());
  }
  const float volume = std::clamp(block.volume, 0.0f, 1.0f);
  // After a block of 800 frames at 4800 the next must start at 5600 for the source to play on. One
  // at 9600 restarts it, at 0.2 seconds for a rate of 48000.
  if (!voice.playing || block.firstFrame != voice.nextFrame) {
    pw_audio_start(voice.id, static_cast<double>(block.firstFrame) / clip->SampleRate(), volume);
    voice.playing = true;
  } else if (volume != voice.volume) {
    pw_audio_volume(voice.id, volume);
  }
  voice.volume = volume;
  voice.nextFrame = block.firstFrame + block.frameCount;
  voice.heard = true;
}

void WebAudioOutput::EndFrame() {
  for (auto& [clip, voice] : _voices) {
    if (voice.playing && !voice.heard) {
      pw_audio_stop(voice.id);
      // The next block for this clip then starts a new source at its own position, even if it
      // would have been contiguous.
      voice.playing = false;
    }
    voice.heard = false;
  }
}

}  // namespace pw
