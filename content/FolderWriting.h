#pragma once
// How the content tools write into folders that hold other things too: every path beneath a folder is opened
// beneath it (no symbolic link leads out), finished files are renamed into place, a new content root takes
// the place of an old one at once while everything no catalog names stays, and what a killed run left
// behind is removed by the next run of the same tool.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Result.h"

namespace pw {

// An open descriptor, closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : _fd(fd) {}
  ~Fd();
  Fd(Fd&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return _fd; }

 private:
  int _fd = -1;
};

// The folder at `path`, opened (a symbolic link to a folder is followed).
Result<Fd> OpenFolderAt(const std::string& path);

// The folder `relative` beneath the open folder dirFd ("" is dirFd itself), opened beneath it. `shown` names
// dirFd in errors.
Result<Fd> OpenFolderBeneath(int dirFd, const std::string& relative, const std::string& shown);

// The same, made first (with every folder above it, mode 0755 less the umask) where it is absent.
Result<Fd> MakeFoldersBeneath(int dirFd, const std::string& relative, const std::string& shown);

// The names in the open folder dirFd, sorted, without "." and "..".
Result<std::vector<std::string>> ListFolder(int dirFd, const std::string& shown);

// "m0/sub/a.png" gives {"m0/sub", "a.png"}; "a.png" gives {"", "a.png"}.
std::pair<std::string, std::string> SplitParent(const std::string& relative);

// Writes a new file `leaf` into the folder dirFd; fill writes its bytes to the open descriptor. With a
// temporary folder (tempFd >= 0) the bytes go to a new file there first, are synced, and the file is renamed
// into place, so a reader of dirFd sees the old file or the whole new one; without one (a folder no one reads
// yet) the file is made in place and must not exist. `shown` names the file in errors.
Result<void> WriteNewFile(int dirFd, const std::string& leaf, int tempFd, const std::string& shown,
                          const std::function<Result<void>(int)>& fill);

// The folder of a run's temporary files inside a folder it writes: ".pitchwalk-part-PID". Files are written
// whole there and renamed into place, on the same file system, so a reader of the folder sees an old file or
// the whole new one. Opening it removes what killed runs (of any tool) left under that name; it goes, with
// everything in it, when the object does. Every name starting with ".pitchwalk-" is the tools' own.
inline constexpr std::string_view kPartFolderPrefix = ".pitchwalk-part-";
class PartFolder {
 public:
  // In the open folder dirFd; `shown` names dirFd in errors.
  static Result<PartFolder> Open(int dirFd, const std::string& shown);
  PartFolder(PartFolder&&) noexcept = default;
  PartFolder& operator=(PartFolder&&) noexcept;
  PartFolder(const PartFolder&) = delete;
  PartFolder& operator=(const PartFolder&) = delete;
  ~PartFolder();
  int Get() const { return _fd.Get(); }
  // Puts `bytes` in place as the file `leaf` of the folder dirFd (the part folder's own, or one beneath it on
  // the same file system), written here first.
  Result<void> Replace(int dirFd, const std::string& leaf, std::string_view bytes,
                       const std::string& shown) const;

 private:
  PartFolder() = default;
  void Remove() noexcept;
  Fd _parent;
  std::string _name;
  std::string _shown;
  Fd _fd;
};

// Writes all of `bytes` to fd.
Result<void> WriteAll(int fd, std::string_view bytes, const std::string& shown);

// Removes the entry `name` of the folder dirFd and, for a folder, everything in it; no symbolic link is
// followed.
Result<void> RemoveTree(int dirFd, const std::string& name, const std::string& shown);

// Whether the process `pid` may still be running (a process of another user counts as running).
bool ProcessRunning(pid_t pid);

// The process id in a name of the form PREFIX + digits, optionally followed by '-' and anything; 0 when the
// name has another form.
pid_t DebrisPid(std::string_view name, std::string_view prefix);

// The folder a run of a tool works in beside `folder`: ".NAME.KIND-PID" (NAME the folder's own name).
std::string WorkFolderBeside(const std::string& folder, std::string_view kind);

// Removes what killed runs of a tool left beside `folder`: every ".NAME.KIND-PID" and ".NAME.KIND-PID-*" of
// a process that is gone (and of this process, which has not made its own yet). Those of running processes
// stay; a failure to remove one is no failure of the run.
void RemoveDebrisBeside(const std::string& folder, std::string_view kind);

// Puts the content root built in `staged` (a folder beside `out`, on its file system) in place of the folder
// `out` with one rename, keeping what `out` holds besides its content: every file and folder that `out`'s
// catalog does not name (notes, drafts, .git) is carried into the new root as a hard link (nothing is
// copied), and `out` and its folders keep their mode and owner. A file no catalog names, at a path the new
// root writes, is replaced only with replaceUnnamed; otherwise it is a conflict. Any problem leaves `out` as
// it was, names the path, and leaves `staged` to the caller; once in place, the old root is removed (what it
// kept lives on in the new one). An absent `out` is simply renamed to.
Result<void> SwapInRoot(const std::string& staged, const std::string& out, bool replaceUnnamed);

// An output folder as the tools take it: the path made absolute, with every symbolic link in it followed (an
// output that is a link to a folder is written in that folder). A link that leads nowhere, and the file
// system's root, are refused.
Result<std::string> ResolveOutputFolder(const std::string& out);

}  // namespace pw
