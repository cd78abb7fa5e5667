/*
 * Reads a file into a string through one descriptor, which is opened, checked and then read. The
 * check looks at the open descriptor rather than the path, so the file that was checked is the one
 * that is read. Failures come back as a Result whose text starts with the name shown for the file.
 */
#include "platform/core/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pw {
namespace {

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

std::string TooLarge(const std::string& shown, std::uint64_t size, FileLimit limit) {
  return shown + ": " + std::to_string(size) + " bytes is more than " + limit.name + " (" +
         FormatByteSize(limit.bytes) + ")";
}

}  // namespace

// Uses a larger unit only when it divides the size exactly, so no figure is rounded: 2048 gives "2
// KiB", 1536 stays "1536 bytes".
std::string FormatByteSize(std::uint64_t bytes) {
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

Result<std::uint64_t> CheckRegularFile(int fd, const std::string& shown, FileLimit limit) {
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    return Result<std::uint64_t>::Fail(shown + ": cannot be read: " + std::strerror(errno));
  if (!S_ISREG(st.st_mode))
    return Result<std::uint64_t>::Fail(shown + ": is " + KindOf(st.st_mode) + ", not a regular file");
  auto size = static_cast<std::uint64_t>(st.st_size);
  // A file of exactly the limit passes.
  if (size > limit.bytes) return Result<std::uint64_t>::Fail(TooLarge(shown, size, limit));
  return size;
}

Result<int> OpenRegularFile(const std::string& path, FileLimit limit) {
  // O_NOCTTY keeps a terminal device opened by mistake from becoming the process's controlling
  // terminal.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Result<int>::Fail(path + ": cannot be opened: " + std::strerror(errno));
  if (auto checked = CheckRegularFile(fd, path, limit); !checked) {
    ::close(fd);
    return Result<int>::Fail(checked.error());
  }
  return fd;
}

// Reads from the descriptor's current offset, without rewinding it first.
Result<std::string> ReadWholeFileDescriptor(int fd, const std::string& shown, FileLimit limit) {
  auto size = CheckRegularFile(fd, shown, limit);
  if (!size) return Result<std::string>::Fail(size.error());
  std::string bytes;
  // Reserving up front means the appends need not reallocate while the file keeps its checked
  // size.
  bytes.reserve(static_cast<std::size_t>(*size) + kReadSpareBytes);
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal interrupted the read before any data came, so it is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Result<std::string>::Fail(shown + ": cannot be read: " + std::strerror(errno));
    if (n == 0) break;
    // The file may grow while it is read; it is still never taken past its limit.
    if (bytes.size() + static_cast<std::size_t>(n) > limit.bytes)
      return Result<std::string>::Fail(shown + ": grew past " + limit.name + " (" +
                                       FormatByteSize(limit.bytes) + ") while it was read");
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

Result<std::string> ReadWholeFile(const std::string& path, FileLimit limit) {
  auto fd = OpenRegularFile(path, limit);
  if (!fd) return Result<std::string>::Fail(fd.error());
  // The result is held so that the descriptor is closed whether the read succeeded or failed.
  auto bytes = ReadWholeFileDescriptor(*fd, path, limit);
  ::close(*fd);
  return bytes;
}

}  // namespace pw
