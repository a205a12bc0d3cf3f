/*
 * Checks the sentinel's exact bytes and its escaping.
 */
#include "vyrn/sentinel.h"

#include <nlohmann/json.hpp>

#include "gtest/gtest.h"

namespace vyrn {
namespace {

using nlohmann::json;

TEST(VyrnSentinel, Contents) {
  EXPECT_EQ(sentinel_contents("9.9.9"), R"({"version":"9.9.9"})");
  // Quote, backslash and newline must survive a round trip.
  EXPECT_EQ(json::parse(sentinel_contents("1\"\\\n")), (json{{"version", "1\"\\\n"}}));
}

}  // namespace
}  // namespace vyrn
