#pragma once
// Narration clips for the hotspots of an import. The texts come from outside data (player names, event
// types), so they never reach a command line: espeak-ng reads each from a file, and every program runs from
// an argument vector, never through a shell.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Result.h"

namespace pw::importer {

struct NarrationClip {
  std::string bytes;
  std::string extension;  // ".ogg" or ".wav": the content readers pick the decoder by it
};

class Narrator {
 public:
  virtual ~Narrator() = default;
  // One clip per text, in order; each either a clip or the reason it could not be made.
  virtual std::vector<Result<NarrationClip>> Speak(const std::vector<std::string>& texts) = 0;
};

// Whom espeak-ng speaks with: a language of its own ("en-gb", "de", "fr", "es-419": `espeak-ng --voices`
// lists them) and, optionally, one of its voice variants ("f3", "m1", "klatt": `espeak-ng --voices=variant`).
struct SpeechVoice {
  std::string language = "en-gb";
  std::string variant;  // empty: the language's own voice
  // "de+f3": what espeak-ng's -v takes.
  std::string Name() const { return variant.empty() ? language : language + "+" + variant; }
};

// A language and a variant espeak-ng knows: asked of espeak-ng itself (workDir holds what it prints). A name
// with anything but letters, digits, '-' and '_' is refused before it is asked.
Result<void> CheckVoice(const SpeechVoice& voice, const std::string& workDir);

// espeak-ng speaks each text to a WAV in workDir, oggenc turns it into OGG Vorbis. The texts are spoken in
// parallel, one child process pair per text.
std::unique_ptr<Narrator> MakeEspeakNarrator(std::string workDir, SpeechVoice voice = {});
// A short two-note chime as a WAV per text, for previews and benchmarks where speech would only cost time.
std::unique_ptr<Narrator> MakeChimeNarrator();

// Runs a program found on PATH with the given arguments (argv[0] is the program), stdin from /dev/null and
// stdout and stderr to errorFile. Fails naming the program and, when it ran, its status and the last line
// it wrote.
Result<void> RunProgram(const std::vector<std::string>& argv, const std::string& errorFile);

}  // namespace pw::importer
