/*
 * Puts a freshly built content root in place of an old one, and holds the smaller file system
 * steps this rests on. SwapInRoot first gathers the paths the old catalog names, lets Carrier link
 * the remaining files into the staged root and note the folders, gives those folders their old
 * modes, and exchanges the two names last, so a failure before that point has changed the staged
 * root alone. WriteNewFile and PartFolder follow the same idea for single files: write elsewhere,
 * sync, then rename. Process ids inside folder names tell what a dead run left from what a live
 * one uses.
 */
#include "content/FolderWriting.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/assets/Catalog.h"
#include "platform/assets/FileSource.h"
#include "platform/core/FileRead.h"

namespace pw {
namespace {

namespace fs = std::filesystem;

// Reads errno at the moment of the call, so it has to run before anything else that may set errno,
// closing a descriptor included.
std::string Errno() {
  return std::strerror(errno);
}

}  // namespace

// Read through a descriptor of its own, so that dirFd's position is left alone.
Result<std::vector<std::string>> ListFolder(int dirFd, const std::string& shown) {
  using R = Result<std::vector<std::string>>;
  const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return R::Fail(shown + ": cannot be read (" + Errno() + ")");
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    // The reason is taken before close, which may overwrite errno. When fdopendir fails the
    // descriptor is still ours to close; once it succeeds, closedir closes it.
    const std::string why = Errno();
    ::close(fd);
    return R::Fail(shown + ": cannot be read (" + why + ")");
  }
  std::vector<std::string> names;
  int error = 0;
  for (;;) {
    // readdir returns null both at the end and on an error, and leaves errno alone at the end.
    // Clearing it before each call is what tells the two apart; a list cut short by an error must
    // not pass for a whole one.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string_view name = entry->d_name;
    // The name lies in readdir's own buffer, which the next call may overwrite, so it is copied
    // into the list at once.
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  if (error != 0) return R::Fail(shown + ": cannot be read (" + std::strerror(error) + ")");
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// An empty side adds no slash: Join("", "a.png") is "a.png", not "/a.png". Paths relative to a
// root depend on this, since the root itself is written as "".
std::string Join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + "/" + b;
}

// A second descriptor for the same open folder, so that the caller has one of its own to close
// while the given one stays open.
Result<Fd> Duplicate(int fd, const std::string& shown) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return Result<Fd>::Fail(shown + ": cannot be opened (" + Errno() + ")");
  return Fd(copy);
}

// The paths of the files a root's catalog names, and the catalog's own (alone when the root has no catalog).
Result<std::set<std::string>> CatalogFilesOf(int rootFd, const std::string& shown) {
  using R = Result<std::set<std::string>>;
  // The catalog's own path counts as named too, so the old catalog.json is never carried into the
  // new root.
  std::set<std::string> named{std::string(kCatalogFileName)};
  struct stat st {};
  // Only a catalog that is absent means "nothing named". Any other trouble goes on to the opening
  // below and is reported there: taking an unreadable catalog for an empty one would make all its
  // files count as unnamed.
  if (::fstatat(rootFd, std::string(kCatalogFileName).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
      errno == ENOENT)
    return named;
  const std::string where = Join(shown, std::string(kCatalogFileName));
  auto fd = assets_detail::OpenBeneath(rootFd, std::string(kCatalogFileName));
  if (!fd) return R::Fail(where + ": " + fd.error());
  const Fd file(*fd);
  auto text = ReadWholeFileDescriptor(file.Get(), where, kCatalogFileLimit);
  if (!text) return R::Fail(text.error());
  auto catalog = Catalog::Parse(*text);
  if (!catalog) return R::Fail(where + ": " + catalog.error());
  for (const CatalogFile& f : catalog->Files()) named.insert(f.path);
  return named;
}

// Carries what an old root holds besides its content into the new root built beside it (SwapInRoot).
class Carrier {
 public:
  // Keeps `out` and `named` by reference and the descriptor without owning it, so all three must
  // outlive the carrier.
  Carrier(int newRoot, const std::string& out, const std::set<std::string>& named, bool replaceUnnamed)
      : _newRoot(newRoot), _out(out), _named(named), _replaceUnnamed(replaceUnnamed) {}

  // Every entry of the old folder `relative` (open as oldDir) that no catalog names, linked into the same
  // place of the new root; the folders are noted with their mode and owner.
  Result<void> Carry(int oldDir, const std::string& relative) {
    // Goes depth first through the old root. With relative "m0" and the entry "notes.txt", child
    // is "m0/notes.txt", the path looked up both in the named set and in the new root. The first
    // problem ends the whole walk.
    auto names = ListFolder(oldDir, Join(_out, relative));
    if (!names) return Result<void>::Fail(names.error());
    for (const std::string& name : *names) {
      const std::string child = Join(relative, name);
      const std::string shown = Join(_out, child);
      struct stat st {};
      if (::fstatat(oldDir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Result<void>::Fail(shown + ": cannot be read (" + Errno() + ")");
      struct stat there {};
      // Any failure counts as "not there", as when a folder above the child is missing. If the
      // entry does exist after all, linkat below refuses to replace it and the walk fails.
      const bool inNew = ::fstatat(_newRoot, child.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
      if (S_ISDIR(st.st_mode)) {
        if (inNew && !S_ISDIR(there.st_mode))
          return Result<void>::Fail(shown + ": a folder where the new root has a file; move it away first");
        // O_NOFOLLOW makes the opening fail if the folder was exchanged for a symbolic link since
        // the fstatat above.
        const int fd = ::openat(oldDir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return Result<void>::Fail(shown + ": cannot be read (" + Errno() + ")");
        const Fd sub(fd);
        auto inside = ListFolder(sub.Get(), shown);
        if (!inside) return Result<void>::Fail(inside.error());
        // A folder with files in it comes into being when one of them is linked; an empty one has
        // nothing to cause that, so it is made here. A folder that holds only files the catalog
        // names is not made, and KeepModes passes over it.
        if (inside->empty() && !inNew) {
          if (auto made = MakeFoldersBeneath(_newRoot, child, "the new root"); !made)
            return Result<void>::Fail(made.error());
        }
        if (auto carried = Carry(sub.Get(), child); !carried) return carried;
        // Noted after its contents, so a folder comes later in the list than the folders inside
        // it: "m0/sub" before "m0". KeepModes relies on that order, because an old mode without
        // search permission, once set on "m0", could bar the way to "m0/sub".
        _folders.emplace_back(child, st);
        continue;
      }
      if (_named.count(child) > 0) continue;  // the catalog's: the new root has its own, or leaves it out
      if (inNew) {
        if (S_ISDIR(there.st_mode))
          return Result<void>::Fail(
              shown + ": no catalog names it, and the new root has a folder there; move it away first");
        // The new root's file stands and the old one goes with the old root. The check above comes
        // first, so a folder in the way of a file is a conflict even with replaceUnnamed.
        if (_replaceUnnamed) continue;
        return Result<void>::Fail(
            shown + ": no catalog names it, and the new root writes a file there; move it away first");
      }
      const auto [parent, leaf] = SplitParent(child);
      auto into = MakeFoldersBeneath(_newRoot, parent, "the new root");
      if (!into) return Result<void>::Fail(into.error());
      // The link shares the old file's inode, so content, mode, owner and times come along, and
      // removing the old root later takes away only the other name. With flags 0 a symbolic link
      // is linked itself, not its target. Both roots have to be on one file system.
      if (::linkat(oldDir, name.c_str(), into->Get(), leaf.c_str(), 0) != 0)
        return Result<void>::Fail(shown + ": cannot be kept in the new root (" + Errno() + ")");
    }
    return {};
  }

  // The old folders' modes and owners, given to those folders of the new root.
  Result<void> KeepModes() const {
    // Runs after Carry is through, when the links have been made: a restored mode without write
    // permission could otherwise stop a file from being linked into its folder.
    for (const auto& [relative, st] : _folders) {
      struct stat there {};
      if (::fstatat(_newRoot, relative.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(there.st_mode))
        continue;
      auto folder = OpenFolderBeneath(_newRoot, relative, "the new root");
      if (!folder) return Result<void>::Fail(folder.error());
      if (auto kept = KeepMode(folder->Get(), st, Join(_out, relative)); !kept) return kept;
    }
    return {};
  }

  // Works on an open folder, so the mode and owner go to the folder that was opened, whatever its
  // name leads to by then. The owner is touched only when it differs, which lets a run without the
  // right to change owners succeed in the usual case.
  static Result<void> KeepMode(int fd, const struct stat& old, const std::string& shown) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return Result<void>::Fail(shown + ": cannot be read (" + Errno() + ")");
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
      return Result<void>::Fail(shown + ": its owner cannot be kept (" + Errno() + "); nothing was changed");
    // The mask drops the file type and keeps the permissions with the set-id and sticky bits:
    // 042775 becomes 02775.
    if (::fchmod(fd, old.st_mode & 07777) != 0)
      return Result<void>::Fail(shown + ": its mode cannot be kept (" + Errno() + "); nothing was changed");
    return {};
  }

 private:
  int _newRoot;
  const std::string& _out;
  const std::set<std::string>& _named;
  bool _replaceUnnamed;
  std::vector<std::pair<std::string, struct stat>> _folders;
};

}  // namespace

// A negative value means that nothing is owned, as after a default construction or a move.
Fd::~Fd() {
  if (_fd >= 0) ::close(_fd);
}

Fd& Fd::operator=(Fd&& other) noexcept {
  // Without this test a move onto itself would close the descriptor and then keep its number.
  if (this != &other) {
    if (_fd >= 0) ::close(_fd);
    _fd = std::exchange(other._fd, -1);
  }
  return *this;
}

Result<Fd> OpenFolderAt(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Result<Fd>::Fail(path + ": cannot be opened (" + Errno() + ")");
  return Fd(fd);
}

Result<Fd> OpenFolderBeneath(int dirFd, const std::string& relative, const std::string& shown) {
  // Even the folder itself comes back as a new descriptor, so the caller may close the result
  // without closing dirFd.
  if (relative.empty()) return Duplicate(dirFd, shown);
  const std::string where = Join(shown, relative);
  auto fd = assets_detail::OpenBeneath(dirFd, relative);
  if (!fd) return Result<Fd>::Fail(where + ": " + fd.error());
  Fd folder(*fd);
  struct stat st {};
  // The type is asked of the open descriptor, not of the name, so the answer holds for exactly
  // what is returned. `folder` already owns the descriptor and closes it on failure.
  if (::fstat(folder.Get(), &st) != 0 || !S_ISDIR(st.st_mode))
    return Result<Fd>::Fail(where + ": is not a folder");
  return folder;
}

// Goes down one part at a time. For "m0/sub" the first round takes "m0" and sets begin to 3, the
// second takes "sub" and sets begin to 6, the length, which ends the loop. An empty path makes
// nothing and gives a duplicate of dirFd.
Result<Fd> MakeFoldersBeneath(int dirFd, const std::string& relative, const std::string& shown) {
  auto start = Duplicate(dirFd, shown);
  if (!start) return start;
  Fd dir = std::move(*start);
  std::string done;
  for (std::size_t begin = 0; begin < relative.size();) {
    const std::size_t slash = relative.find('/', begin);
    const std::string part =
        relative.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin);
    begin = slash == std::string::npos ? relative.size() : slash + 1;
    const std::string above = done;
    done = Join(done, part);
    // EEXIST is no failure yet: the name may be a folder made earlier or by another process. If it
    // is something else, the opening below fails.
    if (::mkdirat(dir.Get(), part.c_str(), 0755) != 0 && errno != EEXIST)
      return Result<Fd>::Fail(Join(shown, done) + ": cannot be created (" + Errno() + ")");
    // Opened beneath the folder above it, so a link put in its place cannot lead out.
    auto next = OpenFolderBeneath(dir.Get(), part, Join(shown, above));
    if (!next) return next;
    dir = std::move(*next);
  }
  return dir;
}

std::pair<std::string, std::string> SplitParent(const std::string& relative) {
  const std::size_t slash = relative.rfind('/');
  if (slash == std::string::npos) return {std::string(), relative};
  return {relative.substr(0, slash), relative.substr(slash + 1)};
}

Result<void> WriteAll(int fd, std::string_view bytes, const std::string& shown) {
  // write may take fewer bytes than it is given: if 4 of 10 are taken, the next call offers the
  // other 6. An interrupted call is repeated, and a result of 0 counts as a failure, so the loop
  // cannot spin without progress.
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Result<void>::Fail(shown + ": cannot be written (" + Errno() + ")");
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Result<void> WriteNewFile(int dirFd, const std::string& leaf, int tempFd, const std::string& shown,
                          const std::function<Result<void>(int)>& fill) {
  // Shared by the whole process and atomic, so two threads writing through one temporary folder
  // get different names.
  static std::atomic<unsigned> counter{0};
  const int folder = tempFd >= 0 ? tempFd : dirFd;
  std::string name = leaf;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    if (tempFd >= 0) name = std::to_string(++counter);
    // O_EXCL makes the opening fail on any name that exists, a symbolic link included. The file
    // therefore was made by this call, and `fail` may remove it.
    fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    // Another try helps only when a temporary name was taken, since the counter then gives a new
    // one. In place the name is fixed, and any other error would come again.
    if (fd < 0 && (errno != EEXIST || tempFd < 0)) break;
  }
  if (fd < 0) return Result<void>::Fail(shown + ": cannot be written (" + Errno() + ")");
  const Fd file(fd);
  // Removes the unfinished file, under its temporary name or as the leaf itself. The callers build
  // the reason before this runs, so unlinkat cannot change the errno it was made from.
  auto fail = [&](std::string why) {
    ::unlinkat(folder, name.c_str(), 0);
    return Result<void>::Fail(std::move(why));
  };
  if (auto filled = fill(fd); !filled) return fail(filled.error());
  // Synced before the rename: otherwise a crash could leave the final name on a file whose bytes
  // never reached the disk.
  if (::fsync(fd) != 0) return fail(shown + ": cannot be written (" + Errno() + ")");
  if (tempFd >= 0 && ::renameat(tempFd, name.c_str(), dirFd, leaf.c_str()) != 0)
    return fail(shown + ": cannot be written (" + Errno() + ")");
  return {};
}

Result<PartFolder> PartFolder::Open(int dirFd, const std::string& shown) {
  using R = Result<PartFolder>;
  // A folder that cannot be listed does not stop the run here; the cleaning is skipped and the
  // steps below decide.
  if (auto names = ListFolder(dirFd, shown))
    for (const std::string& name : *names) {
      const pid_t pid = DebrisPid(name, kPartFolderPrefix);
      // A folder with this process's own id counts as debris as well, because ids are used again.
      // It follows that a process may hold only one PartFolder in a given folder: opening a second
      // would remove the first.
      if (pid != 0 && (pid == ::getpid() || !ProcessRunning(pid))) (void)RemoveTree(dirFd, name, shown);
    }
  PartFolder part;
  auto parent = Duplicate(dirFd, shown);
  if (!parent) return R::Fail(parent.error());
  part._parent = std::move(*parent);
  part._shown = shown;
  const std::string name = std::string(kPartFolderPrefix) + std::to_string(::getpid());
  if (::mkdirat(dirFd, name.c_str(), 0700) != 0)
    return R::Fail(Join(shown, name) + ": cannot be created (" + Errno() + ")");
  // Set only once the folder is made. Remove does nothing without a name, so a failure before this
  // point deletes nothing, and one after it takes the new folder away again.
  part._name = name;
  auto fd = OpenFolderBeneath(dirFd, name, shown);
  if (!fd) return R::Fail(fd.error());
  part._fd = std::move(*fd);
  return part;
}

PartFolder& PartFolder::operator=(PartFolder&& other) noexcept {
  if (this != &other) {
    // The folder held so far goes first, while _parent and _name still lead to it. The other
    // object's name is then emptied, so its destructor leaves the moved folder alone.
    Remove();
    _parent = std::move(other._parent);
    _name = std::exchange(other._name, std::string());
    _shown = std::move(other._shown);
    _fd = std::move(other._fd);
  }
  return *this;
}

PartFolder::~PartFolder() {
  Remove();
}

// A folder that cannot be removed now is removed by the next run (it is debris once this process is gone).
void PartFolder::Remove() noexcept {
  // An object that was moved from has a parent descriptor of -1 and stops here.
  if (_name.empty() || _parent.Get() < 0) return;
  _fd = Fd();
  // Building the paths can throw, and an exception leaving a noexcept function would end the
  // program.
  try {
    (void)RemoveTree(_parent.Get(), _name, _shown);
  } catch (...) {
  }
  _name.clear();
}

Result<void> PartFolder::Replace(int dirFd, const std::string& leaf, std::string_view bytes,
                                 const std::string& shown) const {
  return WriteNewFile(dirFd, leaf, _fd.Get(), shown, [&](int fd) { return WriteAll(fd, bytes, shown); });
}

Result<void> RemoveTree(int dirFd, const std::string& name, const std::string& shown) {
  const std::string where = Join(shown, name);
  struct stat st {};
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // Already gone is the wanted outcome, so it counts as success.
    if (errno == ENOENT) return {};
    return Result<void>::Fail(where + ": cannot be removed (" + Errno() + ")");
  }
  if (S_ISDIR(st.st_mode)) {
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Result<void>::Fail(where + ": cannot be removed (" + Errno() + ")");
    const Fd folder(fd);
    auto names = ListFolder(folder.Get(), where);
    if (!names) return Result<void>::Fail(names.error());
    // The names were read in full beforehand, so deleting does not disturb a listing in progress.
    // The first failure ends the walk and leaves the rest in place.
    for (const std::string& inside : *names)
      if (auto removed = RemoveTree(folder.Get(), inside, where); !removed) return removed;
    // Fails when something was put into the folder after it was listed; RemoveDebrisBeside repeats
    // its passes for this case.
    if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0)
      return Result<void>::Fail(where + ": cannot be removed (" + Errno() + ")");
    return {};
  }
  if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT)
    return Result<void>::Fail(where + ": cannot be removed (" + Errno() + ")");
  return {};
}

bool ProcessRunning(pid_t pid) {
  // Signal 0 delivers nothing and only checks. EPERM means the process exists but belongs to
  // another user. Zero and negative values are kept out because kill takes them for process
  // groups.
  return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

pid_t DebrisPid(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return 0;
  name.remove_prefix(prefix.size());
  long long pid = 0;
  std::size_t digits = 0;
  // With the prefix ".pitchwalk-part-", "123" and "123-x" after it give 123, while "123x" gives 0.
  // Ten digits are enough for INT_MAX and cannot overflow a long long; an eleventh is left over
  // and fails the '-' test below.
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9' && digits < 10)
    pid = pid * 10 + (name[digits++] - '0');
  if (digits == 0 || pid <= 0 || pid > INT_MAX) return 0;
  if (digits < name.size() && name[digits] != '-') return 0;
  return static_cast<pid_t>(pid);
}

std::string WorkFolderBeside(const std::string& folder, std::string_view kind) {
  // Takes a path that does not end in a slash, as ResolveOutputFolder returns: "/data/out" with
  // the kind "k" and process 42 gives "/data/.out.k-42". With a slash at the end the filename
  // would be empty and the folder would land inside "/data/out".
  const fs::path path(folder);
  return (path.parent_path() /
          ("." + path.filename().string() + "." + std::string(kind) + "-" + std::to_string(::getpid())))
      .string();
}

// How many times a killed run's folder is gone through before what is still being written into it is left for
// the run after.
constexpr int kDebrisPasses = 100;

void RemoveDebrisBeside(const std::string& folder, std::string_view kind) {
  const fs::path path(folder);
  auto parent = OpenFolderAt(path.parent_path().string());
  if (!parent) return;
  auto names = ListFolder(parent->Get(), path.parent_path().string());
  if (!names) return;
  // Has to stay the same as the name WorkFolderBeside builds, up to the process id; otherwise
  // nothing is found to remove.
  const std::string prefix = "." + path.filename().string() + "." + std::string(kind) + "-";
  for (const std::string& name : *names) {
    const pid_t pid = DebrisPid(name, prefix);
    if (pid == 0 || (pid != ::getpid() && ProcessRunning(pid))) continue;
    struct stat st {};
    // Only real folders are removed. A file or a symbolic link that happens to have such a name
    // stays.
    if (::fstatat(parent->Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
      continue;
    // The programs a killed run started (an import's espeak-ng and oggenc) outlive it and may still be
    // writing their file into its folder as it goes: a pass that meets a file made after it looked goes
    // again. Each of those programs makes a file or two, so the passes soon find the folder gone.
    for (int pass = 0; pass < kDebrisPasses; ++pass)
      if (RemoveTree(parent->Get(), name, path.parent_path().string())) break;
  }
}

Result<void> SwapInRoot(const std::string& staged, const std::string& out, bool replaceUnnamed) {
  const fs::path stagedPath(staged);
  // Opened before anything is changed, so the removal after the exchange does not depend on
  // opening the parent then.
  auto stagedParent = OpenFolderAt(stagedPath.parent_path().string());
  if (!stagedParent) return Result<void>::Fail(stagedParent.error());
  auto dropStaged = [&] {
    (void)RemoveTree(stagedParent->Get(), stagedPath.filename().string(), stagedPath.parent_path().string());
  };
  struct stat outStat {};
  if (::lstat(out.c_str(), &outStat) != 0) {
    if (errno != ENOENT) return Result<void>::Fail(out + ": cannot be read (" + Errno() + ")");
    // RENAME_NOREPLACE keeps an `out` that appeared since the lstat from being replaced. EINVAL
    // can mean that the file system does not know the flag; the plain rename then used still
    // refuses a folder that is not empty.
    int renamed = ::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, out.c_str(), RENAME_NOREPLACE);
    if (renamed != 0 && errno == EINVAL)
      renamed = ::rename(staged.c_str(), out.c_str());  // no RENAME_NOREPLACE
    if (renamed != 0) return Result<void>::Fail(out + ": cannot be written (" + Errno() + ")");
    return {};
  }
  if (!S_ISDIR(outStat.st_mode)) return Result<void>::Fail(out + ": exists and is not a folder");

  auto old = OpenFolderAt(out);
  if (!old) return Result<void>::Fail(old.error());
  auto fresh = OpenFolderAt(staged);
  if (!fresh) return Result<void>::Fail(fresh.error());
  auto named = CatalogFilesOf(old->Get(), out);
  if (!named) return Result<void>::Fail(named.error());
  Carrier carrier(fresh->Get(), out, *named, replaceUnnamed);
  // Carry and KeepModes only read the old root and add to the staged one, which is why returning
  // early leaves `out` in place.
  if (auto carried = carrier.Carry(old->Get(), ""); !carried) return carried;
  if (auto kept = carrier.KeepModes(); !kept) return kept;
  // The root itself is not among the folders Carry notes, so its mode and owner are set apart, and
  // last, when nothing more has to be linked into it.
  if (auto kept = Carrier::KeepMode(fresh->Get(), outStat, out); !kept) return kept;

  // Exchanges both names in one step, so `out` exists at every moment. From here on `staged` names
  // the old root, which is what dropStaged removes.
  if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, out.c_str(), RENAME_EXCHANGE) != 0)
    return Result<void>::Fail(out + ": cannot be replaced (" + Errno() + ")");
  dropStaged();  // what the output held before; what it kept is linked into the new root
  return {};
}

Result<std::string> ResolveOutputFolder(const std::string& out) {
  if (out.empty()) return Result<std::string>::Fail("no output folder given");
  std::error_code ec;
  fs::path path = fs::weakly_canonical(fs::absolute(out, ec), ec);
  if (ec) return Result<std::string>::Fail(out + ": not a usable output folder (" + ec.message() + ")");
  // A path that ends in a slash has no filename: "/data/new/" becomes "/data/new", so that the
  // parent and name the work folders are built from come out right.
  if (!path.has_filename()) path = path.parent_path();
  if (path == path.root_path()) return Result<std::string>::Fail(out + ": not a usable output folder");
  struct stat st {};
  // A link that leads nowhere counts as absent for weakly_canonical and stays in the path, so it
  // can still be seen here.
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return Result<std::string>::Fail(out + ": a symbolic link that leads to no folder");
  return path.string();
}

}  // namespace pw
