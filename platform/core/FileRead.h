#pragma once
// The one way a whole local file is read into memory: only a regular file (never a directory, a FIFO, a
// device or a socket), and never more than a limit suited to what the file holds. The error names the file
// and what was wrong with it, the limit by its name and size included.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/Result.h"

namespace pw {

// A size limit and the name it is known by in error texts ("the room file limit").
struct FileLimit {
  std::uint64_t bytes = 0;
  const char* name = "the file size limit";
};

// The defaults, one per kind of file; each reader takes its limit as a setting that defaults to these.
inline constexpr std::uint64_t kMiB = 1ull << 20;
inline constexpr FileLimit kRoomFileLimit{1 * kMiB, "the room file limit"};
inline constexpr FileLimit kTrajectoryFileLimit{64 * kMiB, "the trajectory file limit"};
inline constexpr FileLimit kScriptFileLimit{1 * kMiB, "the visitor script limit"};
inline constexpr FileLimit kCoordinateFileLimit{16 * kMiB, "the coordinate file limit"};
inline constexpr FileLimit kCatalogFileLimit{16 * kMiB, "the catalog limit"};
inline constexpr FileLimit kContentFileLimit{64 * kMiB, "the content file limit"};
inline constexpr FileLimit kImportSourceLimit{1024 * kMiB, "the import source limit"};
inline constexpr FileLimit kImportPictureLimit{16 * kMiB, "the field picture limit"};

// "1 MiB", "64 MiB", "1234 bytes": a limit as the error texts show it.
std::string FormatByteSize(std::uint64_t bytes);

// Every text read whole has this many bytes of capacity to spare past its end, so that a parser that reads a
// little past a text's end (simdjson's padding) can read it where it lies, without copying it first.
inline constexpr std::size_t kReadSpareBytes = 64;

// The whole file at path. Errors read "PATH: is a directory, not a regular file",
// "PATH: 2147483648 bytes is more than the room file limit (1 MiB)", "PATH: cannot be opened: No such
// file...".
Result<std::string> ReadWholeFile(const std::string& path, FileLimit limit);

// The same for a file the caller opened (its descriptor is read, not closed); shown names it in errors. The
// descriptor should have been opened with O_NONBLOCK, so that opening a FIFO does not wait for a writer.
Result<std::string> ReadWholeFileDescriptor(int fd, const std::string& shown, FileLimit limit);

// Opens path for reading (O_RDONLY | O_CLOEXEC | O_NONBLOCK, so a FIFO does not block) and checks that it is
// a regular file within the limit; the descriptor is the caller's to close. Errors as ReadWholeFile's.
Result<int> OpenRegularFile(const std::string& path, FileLimit limit);

// Checks an open descriptor: a regular file of at most limit bytes. Gives its size.
Result<std::uint64_t> CheckRegularFile(int fd, const std::string& shown, FileLimit limit);

}  // namespace pw
