// Reading what test_child writes: its lists are pieces each ended by NUL.
// For the runner's tests only.
#ifndef PFR_TESTING_TEST_CHILD_OUTPUT_H_
#define PFR_TESTING_TEST_CHILD_OUTPUT_H_

#include <string>
#include <vector>

namespace pfr {

inline std::vector<std::string> pieces(const std::string& bytes) {
  std::vector<std::string> out;
  for (size_t start = 0; start < bytes.size();) {
    const size_t end = bytes.find('\0', start);
    out.push_back(bytes.substr(start, end - start));
    start = end == std::string::npos ? bytes.size() : end + 1;
  }
  return out;
}

}  // namespace pfr

#endif  // PFR_TESTING_TEST_CHILD_OUTPUT_H_
