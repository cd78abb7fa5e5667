/*
 * Produces narration clips in two ways: by running espeak-ng and oggenc as child processes, or by
 * synthesising a fixed chime in memory. The espeak-ng narrator gives each text its own thread and
 * its own set of files in the work folder, passes the WAV through oggenc and returns the encoded
 * bytes. Both programs, and the voice listings CheckVoice asks for, go through RunProgram, which
 * sends a child's output to a file so that a failure can quote its last line. Errors travel as
 * Result values, and one text that fails does not stop the others in its batch.
 */
#include "importer/Narration.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/core/FileRead.h"

// Handed to posix_spawnp, so children run with this process's environment.
extern char** environ;

namespace pw::importer {
namespace {

// A steady, clear voice at the pace the sample narration uses.
const std::vector<std::string> kEspeakPace = {"-s", "165", "-p", "45", "-a", "140", "-g", "3"};

Result<void> WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the test because buffered bytes may only reach the disk here; a full disk would
  // otherwise go unnoticed. A failed open also shows up in the same test.
  out.close();
  if (!out) return Result<void>::Fail(path + ": cannot be written");
  return {};
}

// Used to explain a failed program: "a\nb\n" gives "b". An unreadable or blank file gives "", and
// RunProgram then leaves the detail out.
std::string LastLine(const std::string& path) {
  auto text = ReadWholeFile(path, kContentFileLimit);
  if (!text) return "";
  std::string s = *text;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  std::size_t nl = s.find_last_of('\n');
  return nl == std::string::npos ? s : s.substr(nl + 1);
}

struct WavInfo {
  int channels = 0;
  int rate = 0;
};

// The format chunk of a RIFF WAVE file; zeros when there is none.
WavInfo ReadWavInfo(const std::string& bytes) {
  WavInfo info;
  // WAV numbers are little-endian: the bytes 22 56 00 00 (hex) give 0x5622, which is 22050. The
  // casts to unsigned char stop bytes above 0x7F from being sign-extended into the higher bits.
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
  };
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return info;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint32_t size = u32(at + 4);
    // Offsets count from the chunk's start: 4 bytes of id, 4 of size, 2 of format tag, then the
    // channels at 10 and the rate at 12. Hence 16 bytes must be present before any of them is
    // read.
    if (bytes.compare(at, 4, "fmt ") == 0 && at + 16 <= bytes.size()) {
      info.channels = static_cast<unsigned char>(bytes[at + 10]) | static_cast<unsigned char>(bytes[at + 11])
                                                                       << 8;
      info.rate = static_cast<int>(u32(at + 12));
      return info;
    }
    at += 8 + size + (size & 1);
  }
  return info;
}

// A fixed serial number per clip keeps the output the same from one import to the next.
std::string Serial(std::size_t n) {
  return std::to_string(20250614 + static_cast<long>(n));
}

class EspeakNarrator final : public Narrator {
 public:
  EspeakNarrator(std::string workDir, SpeechVoice voice)
      : _workDir(std::move(workDir)), _voice(std::move(voice)) {}

  std::vector<Result<NarrationClip>> Speak(const std::vector<std::string>& texts) override {
    // Every slot exists before a worker starts and the vector is not resized afterwards. Each
    // worker assigns only its own slot, so no lock is needed and the results keep the order of the
    // texts.
    std::vector<Result<NarrationClip>> clips(texts.size(), Result<NarrationClip>::Fail("not spoken"));
    std::vector<std::thread> workers;
    for (std::size_t n = 0; n < texts.size(); ++n)
      workers.emplace_back([this, n, &texts, &clips] { clips[n] = SpeakOne(texts[n], n); });
    // The workers hold references to texts and clips, so all must finish before this method
    // returns.
    for (auto& w : workers) w.join();
    return clips;
  }

 private:
  // Runs on several threads at once. It only reads the members, and n keeps its files apart from
  // those of the other texts.
  Result<NarrationClip> SpeakOne(const std::string& text, std::size_t n) const {
    // Text 0 uses narration-1.txt, .wav, .ogg and .log. A later Speak call in the same folder
    // reuses these names, which works because finished clips are returned as bytes, not as paths.
    const std::string base = _workDir + "/narration-" + std::to_string(n + 1);
    const std::string textFile = base + ".txt", wav = base + ".wav", ogg = base + ".ogg", log = base + ".log";
    if (auto w = WriteWhole(textFile, text); !w) return Result<NarrationClip>::Fail(w.error());
    std::vector<std::string> speak = {"espeak-ng", "-v", _voice.Name()};
    speak.insert(speak.end(), kEspeakPace.begin(), kEspeakPace.end());
    // The text is passed as a file, with -b 1 declaring it UTF-8, so its content cannot be taken
    // for an option.
    speak.insert(speak.end(), {"-b", "1", "-w", wav, "-f", textFile});
    if (auto r = RunProgram(speak, log); !r) return Result<NarrationClip>::Fail(r.error());
    auto wavBytes = ReadWholeFile(wav, kContentFileLimit);
    if (!wavBytes) return Result<NarrationClip>::Fail("espeak-ng wrote no clip: " + wavBytes.error());
    const WavInfo info = ReadWavInfo(*wavBytes);
    // ReadWavInfo leaves the channels at zero when it finds no format chunk.
    if (info.channels == 0) return Result<NarrationClip>::Fail(wav + ": espeak-ng did not write a WAV file");
    std::vector<std::string> encode = {"oggenc", "-Q", "-q", "-1", "-s", Serial(n)};
    // Another espeak-ng build may speak at another rate: oggenc resamples and downmixes.
    if (info.rate != 22050) encode.insert(encode.end(), {"--resample", "22050"});
    // Mono at 22050 Hz gets neither extra option; stereo at 44100 Hz gets both.
    if (info.channels == 2) encode.push_back("--downmix");
    encode.insert(encode.end(), {"-o", ogg, wav});
    // Reuses the log, which RunProgram truncates, so an oggenc failure never quotes a line from
    // espeak-ng.
    if (auto r = RunProgram(encode, log); !r) return Result<NarrationClip>::Fail(r.error());
    auto oggBytes = ReadWholeFile(ogg, kContentFileLimit);
    if (!oggBytes) return Result<NarrationClip>::Fail("oggenc wrote no clip: " + oggBytes.error());
    return NarrationClip{std::move(*oggBytes), ".ogg"};
  }

  std::string _workDir;
  SpeechVoice _voice;
};

// Admits 1 to 40 letters, digits, '-' or '_'. As '+' is refused, the only one in a voice name is
// the joiner that SpeechVoice::Name() adds. An empty name fails, so CheckVoice tests a variant
// only when there is one.
bool PlainName(const std::string& name) {
  if (name.empty() || name.size() > 40) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

// 16-bit mono PCM at 22.05 kHz: two soft notes with a fade, 0.6 s.
std::string ChimeWav() {
  constexpr int kRate = 22050;
  // Comes to 13230 samples, so each note has 6615.
  constexpr int kSamples = kRate * 6 / 10;
  constexpr int kHalf = kSamples / 2;  // each note's samples
  std::string out;
  auto put32 = [&](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
  };
  auto put16 = [&](std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
  };
  out += "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 36 bytes of remaining header plus 26460 of
  // samples make 26496.
  put32(36 + kSamples * 2);
  out += "WAVEfmt ";
  put32(16);
  // The format fields must stay in this order: tag 1 for PCM, 1 channel, the rate, bytes per
  // second (44100), bytes per sample frame (2) and bits per sample (16).
  put16(1);
  put16(1);
  put32(kRate);
  put32(kRate * 2);
  put16(2);
  put16(16);
  out += "data";
  put32(kSamples * 2);
  for (int i = 0; i < kSamples; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double hz = i < kHalf ? 660.0 : 880.0;
    // Half a sine wave per note: 0 at its first sample, 1 near its middle, and back towards 0. The
    // modulo restarts it at sample 6615, so the jump from 660 to 880 Hz happens in silence and
    // makes no click.
    const double fade = std::sin(3.14159265358979 * (i % kHalf) / kHalf);
    // Values stay within 9000 either side of zero and so fit 16 bits. Going through int16_t first
    // keeps the two's complement pattern, so -1 is written as FF FF.
    put16(static_cast<std::uint16_t>(
        static_cast<std::int16_t>(9000.0 * fade * std::sin(2 * 3.14159265358979 * hz * t))));
  }
  return out;
}

class ChimeNarrator final : public Narrator {
 public:
  std::vector<Result<NarrationClip>> Speak(const std::vector<std::string>& texts) override {
    std::vector<Result<NarrationClip>> clips;
    // Built once and copied for each text, since the chime does not depend on the words.
    const std::string chime = ChimeWav();
    for (std::size_t n = 0; n < texts.size(); ++n) clips.emplace_back(NarrationClip{chime, ".wav"});
    return clips;
  }
};

}  // namespace

std::unique_ptr<Narrator> MakeEspeakNarrator(std::string workDir, SpeechVoice voice) {
  return std::make_unique<EspeakNarrator>(std::move(workDir), std::move(voice));
}

// Checks the shape of both names first, then asks espeak-ng about the language, and about the
// variant only if one is set. The first problem found is the one reported.
Result<void> CheckVoice(const SpeechVoice& voice, const std::string& workDir) {
  if (!PlainName(voice.language))
    return Result<void>::Fail("language \"" + voice.language +
                              "\": give one of espeak-ng's (letters, digits and '-', e.g. en-gb, de, fr)");
  if (!voice.variant.empty() && !PlainName(voice.variant))
    return Result<void>::Fail("voice \"" + voice.variant +
                              "\": give one of espeak-ng's variants (letters, digits and '-', e.g. f3, m1)");
  // espeak-ng lists what it knows: a language's voices (a header line alone when it has none), and every
  // variant as "!v/NAME" in its file column.
  const std::string listing = workDir + "/voices.txt";
  // Both queries write the same file; each listing is read into memory before the next one
  // overwrites it.
  auto listed = [&](const std::string& what) -> Result<std::string> {
    if (auto ran = RunProgram({"espeak-ng", "--voices=" + what}, listing); !ran)
      return Result<std::string>::Fail(ran.error());
    return ReadWholeFile(listing, kContentFileLimit);
  };
  auto languages = listed(voice.language);
  if (!languages) return Result<void>::Fail(languages.error());
  // One newline is the header alone; a known language adds at least one more line.
  if (std::count(languages->begin(), languages->end(), '\n') < 2)
    return Result<void>::Fail("espeak-ng has no language \"" + voice.language +
                              "\" (espeak-ng --voices lists those it has)");
  if (voice.variant.empty()) return {};
  auto variants = listed("variant");
  if (!variants) return Result<void>::Fail(variants.error());
  std::string lower;
  // Both sides are lowered, so the variant matches whatever its case in the listing.
  for (char c : *variants) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string wanted = "!v/";
  for (char c : voice.variant) wanted += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A hit may be only the start of a longer name: "!v/f1" is also found in "!v/f10", where the
  // next character is '0'. Such a hit is passed over, and the search goes on until one is followed
  // by whitespace or the end.
  for (std::size_t at = lower.find(wanted); at != std::string::npos; at = lower.find(wanted, at + 1)) {
    const std::size_t end = at + wanted.size();
    if (end == lower.size() || std::isspace(static_cast<unsigned char>(lower[end]))) return {};
  }
  return Result<void>::Fail("espeak-ng has no voice variant \"" + voice.variant +
                            "\" (espeak-ng --voices=variant lists those it has)");
}

std::unique_ptr<Narrator> MakeChimeNarrator() {
  return std::make_unique<ChimeNarrator>();
}

// Blocks until the child has ended, so its output files can be read as soon as this returns. Only
// exit status 0 counts as success.
Result<void> RunProgram(const std::vector<std::string>& argv, const std::string& errorFile) {
  if (argv.empty()) return Result<void>::Fail("no program to run");
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // These pointers borrow argv's strings, which outlive the spawn. The cast is there because
  // posix_spawnp takes non-const pointers, and the null added below marks the end of the list.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // Must come after stdout is opened: stderr then shares that open file and its write position, so
  // the two streams do not overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so strerror gets that value and not errno.
  if (spawned != 0)
    return Result<void>::Fail("cannot run " + argv[0] + ": " + std::strerror(spawned) +
                              " (scripts/setup.sh installs it)");
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // A signal can interrupt the wait while the child still runs, so EINTR just waits again.
    if (errno != EINTR) return Result<void>::Fail("lost track of " + argv[0] + ": " + std::strerror(errno));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  std::string why = WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                      : "was ended by signal " + std::to_string(WTERMSIG(status));
  // posix_spawnp reports a missing program as exit status 127 of the child.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
    why = "could not be started (is it installed? scripts/setup.sh installs it)";
  const std::string last = LastLine(errorFile);
  return Result<void>::Fail(argv[0] + " " + why + (last.empty() ? "" : ": " + last));
}

}  // namespace pw::importer
