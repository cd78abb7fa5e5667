#pragma once
// libsndfile, loaded on first use: it decodes FLAC clips and encodes clips, so a run whose clips are WAV or
// Ogg Vorbis never maps it nor the codec libraries it brings. The table holds the entry points used.
#include <sndfile.h>

#include "platform/core/Result.h"

namespace pw {

struct SndfileApi {
  SNDFILE* (*open_virtual)(SF_VIRTUAL_IO* io, int mode, SF_INFO* info, void* user);
  int (*close)(SNDFILE* file);
  const char* (*strerror)(SNDFILE* file);
  int (*error)(SNDFILE* file);
  int (*format_check)(const SF_INFO* info);
  int (*command)(SNDFILE* file, int command, void* data, int size);
  sf_count_t (*readf_float)(SNDFILE* file, float* frames, sf_count_t count);
  sf_count_t (*writef_float)(SNDFILE* file, const float* frames, sf_count_t count);
};

// The shared object loaded, by its versioned name.
inline constexpr const char* kSndfileLibrary = "libsndfile.so.1";

// Loads libsndfile (once, from any thread) and returns its entry points, or an error naming the library and
// why it could not be loaded. A failure is remembered.
Result<const SndfileApi*> LoadSndfile();

// The same from the named shared object, loaded afresh each call (for tests of a missing library).
Result<SndfileApi> LoadSndfileFrom(const char* soname);

}  // namespace pw
