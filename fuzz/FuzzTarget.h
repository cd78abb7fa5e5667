#pragma once
// One fuzz target per reader of outside input. A target is written once with PW_FUZZ_TARGET(name) and built
// two ways: as a libFuzzer binary (the `fuzz` preset, PW_LIBFUZZER defined), and into the replay program the
// ordinary test suite runs over the seed corpus and the kept regressions (fuzz/corpus/NAME,
// fuzz/regressions/NAME). A target calls the same function the program calls, then checks what must hold
// afterwards; PW_FUZZ_CHECK stops the run with the reason, which libFuzzer and the replay both report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace pw::fuzz {

using TargetFunction = int (*)(const std::uint8_t*, std::size_t);

// Replay build only: the targets linked into the replay program, by name.
void Register(const char* name, TargetFunction function);
struct Registration {
  Registration(const char* name, TargetFunction function) { Register(name, function); }
};

[[noreturn]] inline void Fail(const char* file, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: post-condition failed: %s\n", file, line, what.c_str());
  std::abort();
}

// A refused input, reported when PW_FUZZ_VERBOSE is set (to see which seeds a reader accepts).
inline void Refused(const std::string& why) {
  static const bool verbose = std::getenv("PW_FUZZ_VERBOSE") != nullptr;
  if (verbose) std::fprintf(stderr, "refused: %s\n", why.c_str());
}

inline std::string Text(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace pw::fuzz

#define PW_FUZZ_CHECK(condition, what)                                         \
  do {                                                                         \
    if (!(condition)) ::pw::fuzz::Fail(__FILE__, __LINE__, std::string(what)); \
  } while (false)

#ifdef PW_LIBFUZZER
#define PW_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
#else
#define PW_FUZZ_TARGET(name)                                                                \
  static int PwFuzzOne_##name(const std::uint8_t* data, std::size_t size);                  \
  static const ::pw::fuzz::Registration pwFuzzRegistration_##name(#name, PwFuzzOne_##name); \
  static int PwFuzzOne_##name(const std::uint8_t* data, std::size_t size)
#endif
