#include "platform/environment.h"

#include <algorithm>

namespace pfr {

void Environment::set(const std::string& name, const std::string& value) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return env_names_equal(e.first, name); });
  if (it != entries_.end()) {
    // The name as the caller spells it: where letter case is ignored, a
    // child asking for "KVX_HOME" by its exact name must find it too.
    it->first = name;
    it->second = value;
  } else {
    entries_.emplace_back(name, value);
  }
}

void Environment::remove(const std::string& name) {
  std::erase_if(entries_, [&](const auto& e) { return env_names_equal(e.first, name); });
}

const std::string* Environment::find(const std::string& name) const {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return env_names_equal(e.first, name); });
  return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace pfr
