#include "platform/core/DataDirectory.h"

#include <system_error>

#ifndef PW_DATA_DIR
#define PW_DATA_DIR "data"
#endif
#ifndef PW_DATA_BESIDE_PROGRAM
#define PW_DATA_BESIDE_PROGRAM "../share/pitchwalk"
#endif

namespace pw {

std::filesystem::path ShippedDataDirectoryFor(const std::filesystem::path& program,
                                              const std::filesystem::path& besideProgram,
                                              const std::filesystem::path& fallback) {
  if (!program.empty()) {
    std::error_code ec;
    std::filesystem::path beside = (program.parent_path() / besideProgram).lexically_normal();
    if (std::filesystem::is_directory(beside, ec)) return beside;
  }
  return fallback;
}

std::filesystem::path ShippedDataDirectory() {
  std::error_code ec;
  // The running program, as the kernel names it (nothing in the browser: the fallback is the page's /data).
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ShippedDataDirectoryFor(ec ? std::filesystem::path() : program, PW_DATA_BESIDE_PROGRAM, PW_DATA_DIR);
}

}  // namespace pw
