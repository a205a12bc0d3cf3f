// What Environment promises: an ordered list of entries, one per name.
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pfr {
namespace {

TEST(EnvironmentTest, SetReplacesInPlaceRemoveDropsAndNamesStayUnique) {
  Environment env;
  env.set("A", "1");
  env.set("B", "2");
  env.set("A", "3");
  env.remove("B");
  env.remove("MISSING");
  env.set("B", "4");
  using Entries = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(env.entries(), (Entries{{"A", "3"}, {"B", "4"}}));
  ASSERT_NE(env.find("A"), nullptr);
  EXPECT_EQ(*env.find("A"), "3");
  EXPECT_EQ(env.find("C"), nullptr);
}

}  // namespace
}  // namespace pfr
