/*
 * Checks duration_text and byte_count_text against tables of exact strings, each failure naming
 * its input.
 */
#include "platform/message_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

namespace pfr {
namespace {

TEST(DurationTextTest, ReadsAsAPersonWouldSayIt) {
  using std::chrono::milliseconds;
  // 61'005 catches a fraction that loses its leading zeros, 1500 one that keeps its trailing ones.
  const std::pair<milliseconds, std::string> rows[] = {
      {milliseconds(250), "250 ms"}, {milliseconds(1000), "1 s"}, {milliseconds(1500), "1.5 s"},
      {milliseconds(20'000), "20 s"}, {milliseconds(61'005), "61.005 s"},
  };
  for (const auto& [duration, text] : rows) EXPECT_EQ(duration_text(duration), text) << duration.count();
}

TEST(ByteCountTextTest, NamesTheLargestExactUnit) {
  // 1536 is 1.5 KiB, not a whole number, so it stays in bytes; 2^50 runs out of units and stays at
  // 1024 TiB.
  const std::pair<size_t, std::string> rows[] = {
      {0, "0 bytes"},     {1, "1 byte"},     {1000, "1000 bytes"},     {1024, "1 KiB"},
      {1536, "1536 bytes"}, {64 << 10, "64 KiB"}, {size_t{1} << 30, "1 GiB"}, {size_t{1} << 50, "1024 TiB"},
  };
  for (const auto& [bytes, text] : rows) EXPECT_EQ(byte_count_text(bytes), text) << bytes;
}

}  // namespace
}  // namespace pfr
