// Shared by the fuzz targets: the envelope reader as it was when it built a
// whole document for each candidate line and looked the two pointers up in
// it. The reader in fixtures/ keeps only what it returns instead; for every
// input it must answer exactly as this one does.
#ifndef PFR_FUZZ_TREE_READER_H_
#define PFR_FUZZ_TREE_READER_H_

#include <optional>
#include <string>
#include <string_view>

namespace pfr_fuzz {

std::optional<std::string> tree_extract_additional_context(std::string_view stdout_text);

// `line` as nlohmann::json must be given it to read it as the readers of
// hosts do: each surrogate escape without its other half made "\ufffd",
// each JSON number past a double's range made 0. Everything else is left
// as it is, for the strict parser to judge.
std::string as_hosts_read(std::string_view line);

}  // namespace pfr_fuzz

#endif  // PFR_FUZZ_TREE_READER_H_
