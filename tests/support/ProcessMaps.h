#pragma once
// Whether this process has a shared library mapped: a line of /proc/self/maps names it.
#include <fstream>
#include <string>

namespace pw::testing {

inline bool LibraryMapped(const char* library) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(library) != std::string::npos) return true;
  return false;
}

}  // namespace pw::testing
