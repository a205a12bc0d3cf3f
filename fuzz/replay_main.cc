// main() of a fuzz target built as a plain test program: hands every file
// of the seed folder it is given to the target's LLVMFuzzerTestOneInput,
// the entry libFuzzer calls, so that each ctest run puts every seed through
// the target's properties and its independent oracle, not only the fuzz
// step. A broken property aborts in pfr_fuzz::violation, which names it
// and shows the input; the seed's name is written just before it runs.
//
//   <target>_replay SEED_FOLDER
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/utf8_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Far above what a fuzz run makes (fuzz/run.sh: -max_len=65536) and what a
// seed should be; a larger file is a mistake, not a seed.
constexpr std::size_t kMostSeedBytes = std::size_t{1} << 20;
constexpr std::size_t kMostSeeds = 100000;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::vector<pfr::DirectoryEntry> entries = pfr::list_directory(folder, kMostSeeds);
  // A mistyped folder or an empty corpus must not pass for a clean replay.
  if (entries.empty()) {
    std::fprintf(stderr, "%s: no seeds in %s\n", argv[0], argv[1]);
    return 1;
  }
  // The same order on every system, so a failure is found again where it was.
  std::sort(entries.begin(), entries.end(),
            [](const pfr::DirectoryEntry& a, const pfr::DirectoryEntry& b) { return a.name < b.name; });
  for (const pfr::DirectoryEntry& entry : entries) {
    const std::string name = pfr::utf8_of(entry.name);
    const std::optional<std::string> seed =
        entry.is_directory ? std::nullopt : pfr::read_regular_file(folder / entry.name, kMostSeedBytes);
    if (!seed) {
      std::fprintf(stderr, "%s: %s in %s is no readable seed file of at most %s bytes\n", argv[0], name.c_str(),
                   argv[1], std::to_string(kMostSeedBytes).c_str());
      return 1;
    }
    std::fprintf(stderr, "seed %s (%s bytes)\n", name.c_str(), std::to_string(seed->size()).c_str());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(seed->data()), seed->size());
  }
  std::printf("%s seeds from %s: every property held\n", std::to_string(entries.size()).c_str(), argv[1]);
  return 0;
}
