// TempDir: a fresh, empty directory of one owner.
//
// Created directly inside the system's temporary directory ($TMPDIR when
// set and not empty, else /tmp, on POSIX; the folder that GetTempPathW
// names on Windows) as ".tmp" plus six characters drawn at random from
// A-Z, a-z and 0-9, exclusively: a name that is taken is drawn again. On
// POSIX it is private to its owner (mode 0700).
//
// The destructor removes it with everything in it and ignores failures,
// unless the owner said to keep it.
// Removal never enters a link (a symbolic link, or a junction on Windows),
// whether found inside or standing in place of the directory itself: the
// link itself goes, and what it points to stays. It
// deletes read-only files and empties read-only directories, and it holds a
// bounded number of descriptors whatever the depth of the tree.
//
// Not copyable, not movable: the path stays valid for the owner's lifetime.
#ifndef PFR_PLATFORM_TEMP_DIR_H_
#define PFR_PLATFORM_TEMP_DIR_H_

#include <filesystem>
#include <stdexcept>

namespace pfr {

// No temporary directory could be made. `what()` names the parent
// directory and the system's reason.
class TempDirError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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

 private:
  std::filesystem::path path_;
  bool kept_ = false;
};

}  // namespace pfr

#endif  // PFR_PLATFORM_TEMP_DIR_H_
