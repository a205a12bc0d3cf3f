// The one-time getting-started text shown to the assistant after the KVX
// plugin is installed. A pure function, safe from any thread.
#ifndef VYRN_PRIMER_H_
#define VYRN_PRIMER_H_

#include <string>
#include <string_view>

namespace vyrn {

// The primer as a <kvx-primer> element naming `version`, ready to be put
// into a hook envelope. `version` is copied in as given; escaping is the
// envelope's job.
std::string primer_text(std::string_view version);

}  // namespace vyrn

#endif  // VYRN_PRIMER_H_
