// The first-run sentinel: a file named last-seen-version.json directly in
// the KVX home whose existence means "the primer was already shown", and
// the bytes it holds.
//
// Stateless functions, safe to call from several processes at once on one
// home: that is the point of record_sentinel.
#ifndef VYRN_SENTINEL_H_
#define VYRN_SENTINEL_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace vyrn {

// What the sentinel holds: {"version":"..."} with no newline, the version
// quoted as JSON (json_writer.h).
std::string sentinel_contents(std::string_view version);

// `home` joined with the sentinel's file name.
std::filesystem::path sentinel_path(const std::filesystem::path& home);

// True when anything at all (file, directory, dangling symlink...) stands at
// the sentinel's name. One metadata look-up; reads nothing, changes nothing.
bool sentinel_exists(const std::filesystem::path& home);

// Creates the sentinel holding exactly `contents`, atomically (readers see
// the whole file or none) and exclusively (of racing callers exactly one
// gets kPublished; the others get kNameTaken). Leaves no temporary file
// behind on any path.
// `step`: see pfr::NamingStep.
pfr::PublishResult record_sentinel(const std::filesystem::path& home, std::string_view contents,
                                   pfr::NamingStep step = pfr::NamingStep::kHardLink);

}  // namespace vyrn

#endif  // VYRN_SENTINEL_H_
