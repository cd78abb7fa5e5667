#pragma once
// Where a program's shipped data lies: beside the program in an installed tree, wherever that tree was moved
// (PREFIX/bin/PROGRAM finds PREFIX/share/NAME), else the build's own data folder.
#include <filesystem>

namespace pw {

// The folder of the data shipped with the running program: the installed tree's data folder when the
// program lies in an installed tree that has one, else the folder the build was given (its source tree's
// data/). In the browser build, the page's packed data (/data).
std::filesystem::path ShippedDataDirectory();

// The same for a program at `program`: `program`'s folder joined with `besideProgram` (../share/pitchwalk)
// when that folder exists, else `fallback`.
std::filesystem::path ShippedDataDirectoryFor(const std::filesystem::path& program,
                                              const std::filesystem::path& besideProgram,
                                              const std::filesystem::path& fallback);

}  // namespace pw
