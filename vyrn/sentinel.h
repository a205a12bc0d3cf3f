// The first-run sentinel: a file named last-seen-version.json directly in
// the KVX home whose existence means "the primer was already shown".
//
// Stateless functions, safe to call from several processes at once on one
// home: that is the point of record_sentinel.
#ifndef VYRN_SENTINEL_H_
#define VYRN_SENTINEL_H_

#include <string>
#include <string_view>

namespace vyrn {

// `home` joined with the sentinel's file name.
std::string sentinel_path(const std::string& home);

// True when anything at all (file, directory, dangling symlink...) stands at
// the sentinel's name. Costs one lstat; reads nothing, changes nothing.
bool sentinel_exists(const std::string& home);

enum class RecordOutcome {
  kRecorded,        // we created the sentinel: ours is the first run
  kAlreadyPresent,  // someone else's sentinel won; it was left alone
  kFailed,          // nothing was recorded; see `error`
};

struct RecordResult {
  RecordOutcome outcome;
  std::string error;  // the path involved and the system's reason
};

// Creates the sentinel holding exactly `contents`, atomically (readers see
// the whole file or none) and exclusively (of racing callers exactly one
// gets kRecorded). Leaves no temporary file behind on any path.
RecordResult record_sentinel(const std::string& home, std::string_view contents);

}  // namespace vyrn

#endif  // VYRN_SENTINEL_H_
