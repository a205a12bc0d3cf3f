/*
 * Builds the notice by placing the caller's version between two fixed pieces of text. Neither
 * piece is well-formed alone: the first opens two elements and the second closes them, so an edit
 * to one has to be matched in the other.
 */
#include "vyrn/primer.h"

namespace vyrn {
namespace {

// Ends right at the opening tag, so "9.9.9" yields the line <version>9.9.9</version> with no stray
// whitespace. The tests look for "<kvx-primer>" in the hook's output to tell whether the primer
// was shown.
constexpr std::string_view kBeforeVersion = "<kvx-primer>\n<version>";

// Written for the assistant, which relays it to the user: it must ask before
// lecturing, and must not bring the subject up again after "Skip".
constexpr std::string_view kAfterVersion =
    "</version>\n"
    "The KVX plugin is installed! Do you want a brief primer?\n"
    "\n"
    "Before your next step, ask the user the question above, word for word, and offer two answers: "
    "\"Yes\" and \"Skip\".\n"
    "- On \"Yes\": walk the user through the getting-started notes below in a few sentences, then "
    "go back to the task at hand.\n"
    "- On \"Skip\": say nothing more about KVX and go back to the task at hand.\n"
    "This notice is shown once per installation; it will not come back.\n"
    "\n"
    "--- KVX Getting Started ---\n"
    "KVX lets several coding agents working in one session talk to each other over a shared "
    "channel. Each agent has a name; messages are plain text.\n"
    "Slash commands:\n"
    "/live - show which agents are online right now\n"
    "/commune - open the shared channel and read what the other agents posted\n"
    "/list-agents - list every agent in this session with its name and status\n"
    "/send - send a direct message to one agent by name, e.g. /send reviewer Tests pass, please look\n"
    "/signoff - leave the shared channel and tell the others you are done\n"
    "/clear - clear the shared channel's history for everyone\n"
    "Tips: run /live before /send to check that the agent you want is there, and /signoff when "
    "your part is finished so nobody waits on you.\n"
    "</kvx-primer>";

}  // namespace

std::string primer_text(std::string_view version) {
  std::string text;
  // The sum is the exact final length, so the three appends below need no further allocation.
  text.reserve(kBeforeVersion.size() + version.size() + kAfterVersion.size());
  text.append(kBeforeVersion).append(version).append(kAfterVersion);
  return text;
}

}  // namespace vyrn
