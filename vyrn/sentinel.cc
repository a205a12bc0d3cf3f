/*
 * Ties one file name and one JSON format to the platform's exclusive publish, so that the check
 * and the recording concern the same entry.
 */
#include "vyrn/sentinel.h"

#include "vyrn/json_writer.h"

namespace vyrn {
namespace {

constexpr std::string_view kSentinelName = "last-seen-version.json";

}  // namespace

std::string sentinel_contents(std::string_view version) { return R"({"version":)" + json_quote(version) + "}"; }

std::filesystem::path sentinel_path(const std::filesystem::path& home) { return home / kSentinelName; }

// False may be out of date at once when runs race; record_sentinel's result settles who was first.
bool sentinel_exists(const std::filesystem::path& home) { return pfr::entry_exists(sentinel_path(home)); }

pfr::PublishResult record_sentinel(const std::filesystem::path& home, std::string_view contents,
                                   pfr::NamingStep step) {
  return pfr::publish_exclusively(home, kSentinelName, contents, step);
}

}  // namespace vyrn
