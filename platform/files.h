// Small files: what the suite and the stand-in read, write and publish.
//
// Paths are std::filesystem::path (wide on Windows, so no character is lost
// on the way to the system). Errors are OS error codes (see os_error.h), 0
// for success. Every function is thread-safe; what two callers do to one
// file at once is up to them, except where `publish_exclusively` says.
#ifndef PFR_PLATFORM_FILES_H_
#define PFR_PLATFORM_FILES_H_

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pfr {

// The whole content of the regular file at `path` (links followed) when it
// holds at most `limit` bytes. None for anything else: no such file, no
// permission, a read error, a directory, a named pipe or a device (none of
// which is even opened, so nothing blocks and no pipe server sees a
// client; on Windows each link of the last component is read, never
// opened through), a larger file.
std::optional<std::string> read_regular_file(const std::filesystem::path& path, size_t limit);

// Creates `path`, or empties it, so that it holds exactly `bytes`.
int write_file(const std::filesystem::path& path, std::string_view bytes);

enum class EntryKind { kMissing, kRegularFile, kDirectory, kOther };

struct EntryStatus {
  EntryKind kind;
  int error;  // why it is kMissing: no such entry, no permission, ...
};

// What stands at `path`, links followed.
EntryStatus entry_status(const std::filesystem::path& path);

// True when anything at all stands at `path`, a dangling link included.
// One metadata look-up; nothing is opened.
bool entry_exists(const std::filesystem::path& path);

// One entry of a directory, as list_directory gives it.
struct DirectoryEntry {
  std::filesystem::path name;  // the last component alone
  bool is_directory;           // a directory itself: a link to one (or a junction) is not
};

// The entries of the directory `dir` ("." and ".." left out), at most
// `most` of them, in the order the system gives them; none when it can't
// be read. Nothing is followed through a link, `dir` itself included where
// the system allows (O_NOFOLLOW on POSIX): a walk that enters only the
// entries that are directories never leaves the tree it started in. One
// handle is held, and only during the call.
std::vector<DirectoryEntry> list_directory(const std::filesystem::path& dir, size_t most);

// Creates `path` and any missing parents; the directory `path` names (also
// when spelled with trailing separators or "." components) private to the
// user where the platform has such modes (0700). Tolerates another process
// creating the same directories meanwhile. On failure, `*failed_at` names
// the directory that could not be made.
int make_directories(const std::filesystem::path& path, std::filesystem::path* failed_at);

// Makes a symbolic link at `link` that leads to `target` (kept as given,
// so a relative target is relative to the link's directory). Windows
// records whether the target is a directory in the link itself, hence
// `to_directory`; it asks for no privilege where the system allows that
// (developer mode), and takes it where the caller has it.
int make_symlink(const std::filesystem::path& target, const std::filesystem::path& link, bool to_directory);

// Makes a named pipe (FIFO) at `path`. Where the file system has none
// (Windows), fails with the platform's "not supported" code.
int make_fifo(const std::filesystem::path& path);

enum class PublishOutcome {
  kPublished,  // ours is the file now at the name
  kNameTaken,  // something already stood at the name; it was left alone
  kFailed,     // nothing was published; see `error`
};

struct PublishResult {
  PublishOutcome outcome;
  std::string error;  // the path involved and the system's reason
};

// How publish_exclusively names the finished file.
enum class NamingStep {
  kHardLink,     // a hard link; where the file system has none, a no-replace rename
  kRenameOnly,   // as on a file system without hard links: the hard-link step
                 // reports "not supported" untried (for tests of that path)
};

// Creates `dir`/`name` holding exactly `contents`, atomically (a reader
// sees the whole file or none, even after a crash or a kill at any moment)
// and exclusively (of racing callers, across processes, exactly one gets
// kPublished). The content is written to a hidden temporary file in `dir`,
// made durable, then given the name by a step that fails when the name
// exists. No temporary file is left behind on any path but a kill.
PublishResult publish_exclusively(const std::filesystem::path& dir, std::string_view name, std::string_view contents,
                                  NamingStep step = NamingStep::kHardLink);

// Whether this system has the no-replace rename, so that publish_exclusively
// works on file systems without hard links too. Where it is missing, such a
// file system fails to publish, saying "not supported".
bool can_publish_without_hard_links();

// For the tests of publish_exclusively's failure paths: while `error` is
// not 0, every publish in this process fails to write its temporary file,
// with that OS error code, as a full disk would. 0 turns it off.
void fail_publish_writes_for_testing(int error);

}  // namespace pfr

#endif  // PFR_PLATFORM_FILES_H_
