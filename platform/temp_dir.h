// TempDir: a fresh, empty directory of one owner.
//
// Created directly inside the system's temporary directory ($TMPDIR when
// set and not empty, else /tmp, on POSIX; the folder that GetTempPathW
// names on Windows) as ".tmp" plus six characters drawn at random from
// A-Z, a-z and 0-9, exclusively: a name that is taken is drawn again. On
// POSIX it is private to its owner (mode 0700).
//
// The destructor removes it with everything in it, unless the owner said
// to keep it or removed it already; remove() does so at once and says what
// could not go.
// Removal never enters a link (a symbolic link, or a junction on Windows),
// whether found inside or standing in place of the directory itself: the
// link itself goes, and what it points to stays. It
// deletes read-only files and empties read-only directories, and it holds a
// bounded number of descriptors whatever the depth of the tree. It never
// leaves the directory's file system: a mount point inside (on POSIX) is
// not entered, and nothing mounted there is touched.
//
// Not copyable, not movable: the path stays valid for the owner's lifetime.
#ifndef PFR_PLATFORM_TEMP_DIR_H_
#define PFR_PLATFORM_TEMP_DIR_H_

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace pfr {

// No temporary directory could be made. `what()` names the parent
// directory and the system's reason.
class TempDirError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True where the removal tells a bind mount of a folder on the same file
// system from a plain folder (Linux, through statx; on Windows every mount
// point is a reparse point, never entered); elsewhere on POSIX only a
// mount of another file system is seen.
bool removal_finds_bind_mounts();

class TempDir {
 public:
  // Throws TempDirError, also when the system names no temporary
  // directory (GetTempPathW fails): none is ever made relative to the
  // working directory.
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }

  // Leaves the directory and its contents in place when the owner goes
  // away, for a person to look into afterwards.
  void keep() { kept_ = true; }

  // Removes the directory now, and says what stays: one line per entry
  // that could not go, "<path>: <why>" (a mount point not entered, an
  // entry the system refuses to delete, a directory moved away meanwhile);
  // empty when all went. Once called, or once kept, it does nothing.
  std::vector<std::string> remove();

 private:
  std::filesystem::path path_;
  bool kept_ = false;
  bool removed_ = false;
};

}  // namespace pfr

#endif  // PFR_PLATFORM_TEMP_DIR_H_
