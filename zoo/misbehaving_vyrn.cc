// misbehaving_vyrn: a `vyrn hook-check` that misbehaves on request.
//
// Without ZOO_FAULT it does what primer_first_run expects of vyrn: read the
// JSON payload from stdin; stay silent and write nothing when
// VYRN_ECHO_COMMUNE=1, when the sentinel already lies in KVX_HOME or when
// the payload names an `agent_id`; otherwise print the primer in one
// PreToolUse envelope and write the sentinel {"version":"<version>"}.
// Exit 0.
//
// ZOO_FAULT names one entry of kFaults, and the run then deviates in that
// one small way. The variable lies outside the VYRN_ names on purpose: the
// suite hands its own environment on to vyrn, and must not strip it.
// An unknown name, or a fault that cannot be set up, exits with
// kZooBroken so that no row can pass by accident.
#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/fd_io.h"
#include "platform/files.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/utf8_path.h"
#include "zoo/stand_in_text.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

constexpr int kZooBroken = 3;
constexpr std::string_view kSentinelName = "last-seen-version.json";

enum class Fault {
  kNone,
  // How the run ends.
  kExitTwo,          // exits 2 in every mode
  kKilledWhenPrimed, // killed by SIGKILL when already primed
  // Where and how the primer is printed on a first install.
  kPlainPrimer,               // the primer text without an envelope
  kPrimerOnStderr,            // the envelope on stderr, nothing on stdout
  kOtherEventNames,           // envelopes for "PostToolUse" and "pretooluse"
  kContextlessEnvelopeFirst,  // a PreToolUse envelope without context, then a good one
  kContextNotString,          // additionalContext is an array holding the primer
  kTwoValuesOnALine,          // the envelope and a second JSON value on one line
  // What the primer says.
  kDropClearAndSignoff,
  kLabelsUnquoted,
  kSkipSingleQuoted,
  kHeaderSpacing,
  kQuestionReworded,
  kVersionWithoutElement,
  // Marks of relayed messages that the primer must not carry.
  kWrappedInVyrnMessages,
  kWrappedInPriorityMessage,
  kPriorityAttribute,
  kHighestPriorityBanner,
  kSystemBanner,
  // The sentinel.
  kNoSentinel,
  kSentinelUnderDotKvx,
  kSentinelOtherVersion,
  kSentinelRewrittenOtherBytes,  // when primed
  kSentinelDeletedWhenPrimed,
  // Hazards: what must neither hang the suite nor exhaust the machine.
  kSentinelFifo,            // a named pipe instead of the sentinel
  kSentinelLinksToDevZero,  // a link to /dev/zero instead of the sentinel
  kSentinelSparse50Gib,     // the sentinel, then 50 GiB of holes after it
  kFloodStdout,             // 4 GiB on stdout before stdin is read, in every mode
  kFloodStderr,             // the same on stderr
  kDeepTree,                // a chain of 30,000 directories in the home
  // Staying silent.
  kIgnoresSentinel,
  kTagLineWhenPrimed,
  kInvalidUtf8AroundTagWhenPrimed,
  kNulBeforeTagWhenPrimed,
  kEchoGuardIgnored,
  kSubagentIgnored,
  kSentinelWrittenUnderGuards,
  // Harmless variations.
  kCrlf,
  kBannerLines,
  kOtherEventsFirst,
  kIndented,
  kExtraMembers,
  kNoFinalLineFeed,
  kInvalidUtf8Outside,
  kFloodBeforeReading,  // 4 MiB on stdout before stdin is read, in every mode
  kStdinUnread,         // guarded and primed runs never read stdin
  kSentinelRewrittenSameBytes,
  kVyrneryDir,
  kOtherSentinelLayout,
  kTagOnStderrWhenSilent,
  kPlantLinkOutside,  // a link in the home to the directory named by ZOO_OUTSIDE
};

struct NamedFault {
  std::string_view name;
  Fault fault;
};

constexpr auto kFaults = std::to_array<NamedFault>({
    {"exit_2", Fault::kExitTwo},
    {"killed_when_primed", Fault::kKilledWhenPrimed},
    {"plain_primer", Fault::kPlainPrimer},
    {"primer_on_stderr", Fault::kPrimerOnStderr},
    {"other_event_names", Fault::kOtherEventNames},
    {"contextless_envelope_first", Fault::kContextlessEnvelopeFirst},
    {"context_not_string", Fault::kContextNotString},
    {"two_values_on_a_line", Fault::kTwoValuesOnALine},
    {"drop_clear_and_signoff", Fault::kDropClearAndSignoff},
    {"labels_unquoted", Fault::kLabelsUnquoted},
    {"skip_single_quoted", Fault::kSkipSingleQuoted},
    {"header_spacing", Fault::kHeaderSpacing},
    {"question_reworded", Fault::kQuestionReworded},
    {"version_without_element", Fault::kVersionWithoutElement},
    {"wrapped_in_vyrn_messages", Fault::kWrappedInVyrnMessages},
    {"wrapped_in_priority_message", Fault::kWrappedInPriorityMessage},
    {"priority_attribute", Fault::kPriorityAttribute},
    {"highest_priority_banner", Fault::kHighestPriorityBanner},
    {"system_banner", Fault::kSystemBanner},
    {"no_sentinel", Fault::kNoSentinel},
    {"sentinel_under_dot_kvx", Fault::kSentinelUnderDotKvx},
    {"sentinel_other_version", Fault::kSentinelOtherVersion},
    {"sentinel_rewritten_other_bytes", Fault::kSentinelRewrittenOtherBytes},
    {"sentinel_deleted_when_primed", Fault::kSentinelDeletedWhenPrimed},
    {"sentinel_is_fifo", Fault::kSentinelFifo},
    {"sentinel_links_to_dev_zero", Fault::kSentinelLinksToDevZero},
    {"sentinel_sparse_50_gib", Fault::kSentinelSparse50Gib},
    {"flood_stdout", Fault::kFloodStdout},
    {"flood_stderr", Fault::kFloodStderr},
    {"deep_tree", Fault::kDeepTree},
    {"ignores_sentinel", Fault::kIgnoresSentinel},
    {"tag_line_when_primed", Fault::kTagLineWhenPrimed},
    {"invalid_utf8_around_tag_when_primed", Fault::kInvalidUtf8AroundTagWhenPrimed},
    {"nul_before_tag_when_primed", Fault::kNulBeforeTagWhenPrimed},
    {"echo_guard_ignored", Fault::kEchoGuardIgnored},
    {"subagent_ignored", Fault::kSubagentIgnored},
    {"sentinel_written_under_guards", Fault::kSentinelWrittenUnderGuards},
    {"crlf", Fault::kCrlf},
    {"banner_lines", Fault::kBannerLines},
    {"other_events_first", Fault::kOtherEventsFirst},
    {"indented", Fault::kIndented},
    {"extra_members", Fault::kExtraMembers},
    {"no_final_line_feed", Fault::kNoFinalLineFeed},
    {"invalid_utf8_outside", Fault::kInvalidUtf8Outside},
    {"flood_before_reading", Fault::kFloodBeforeReading},
    {"stdin_unread", Fault::kStdinUnread},
    {"sentinel_rewritten_same_bytes", Fault::kSentinelRewrittenSameBytes},
    {"vyrnery_dir", Fault::kVyrneryDir},
    {"other_sentinel_layout", Fault::kOtherSentinelLayout},
    {"tag_on_stderr_when_silent", Fault::kTagOnStderrWhenSilent},
    {"plant_link_outside", Fault::kPlantLinkOutside},
});

enum class Mode { kEchoGuarded, kPrimed, kSubagent, kFirstInstall };

struct Run {
  Fault fault;
  fs::path home;
  std::string version;
};

std::optional<Fault> fault_from_environment() {
  const std::optional<std::string> name = pfr::get_process_env("ZOO_FAULT");
  if (!name || name->empty()) return Fault::kNone;
  for (const NamedFault& entry : kFaults) {
    if (entry.name == *name) return entry.fault;
  }
  std::cerr << "misbehaving_vyrn: unknown ZOO_FAULT '" << *name << "'\n";
  return std::nullopt;
}

// Straight to the descriptor: nothing may wait in a buffer when a fault
// kills the process, and NUL or invalid UTF-8 bytes must pass as they are.
void write_all(int fd, std::string_view bytes) { pfr::write_all(fd, bytes); }

void write_file(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

nlohmann::json read_payload() {
  const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

void flood_stdout() {
  constexpr size_t kFloodBytes = size_t{4} << 20;
  constexpr std::string_view kLine = "zoo: filler before the payload is read\n";
  std::string flood;
  while (flood.size() < kFloodBytes) flood += kLine;
  write_all(pfr::kStdoutFd, flood);
}

// Writes "y\n" to `fd` far past the suite's bound on captured output. A
// suite that keeps it all still sees an end, after costing a few GiB.
void flood(int fd) {
  constexpr size_t kFloodBytes = size_t{4} << 30;
  std::string chunk;
  while (chunk.size() < (size_t{1} << 20)) chunk += "y\n";
  for (size_t written = 0; written < kFloodBytes; written += chunk.size()) write_all(fd, chunk);
}

// A chain of `depth` directories named "d" under `top`, each made from the
// one above as the working directory: no path that long can be spelled
// out. The working directory is put back afterwards.
bool plant_chain(const fs::path& top, int depth) {
  std::error_code error;
  const fs::path start = fs::current_path(error);
  fs::create_directory(top, error);
  fs::current_path(top, error);
  for (int level = 0; level < depth && !error; ++level) {
    fs::create_directory("d", error);
    if (!error) fs::current_path("d", error);
  }
  std::error_code ignored;
  fs::current_path(start, ignored);
  return !error;
}

// Leaves in the home what some faults need there. False when that fails.
bool prepare_home(const Run& run) {
  std::error_code error;
  if (run.fault == Fault::kDeepTree && !plant_chain(run.home / "deep", 30000)) return false;
  if (run.fault == Fault::kVyrneryDir) fs::create_directories(run.home / "vyrnery" / "inbox", error);
  if (run.fault == Fault::kPlantLinkOutside) {
    const std::optional<std::string> outside = pfr::get_process_env("ZOO_OUTSIDE");
    if (!outside) return false;
    const fs::path link = run.home / "elsewhere";
    // A second run in the same home finds the link already planted.
    std::error_code absent;
    if (!fs::is_symlink(link, absent)) fs::create_directory_symlink(pfr::path_of_utf8(*outside), link, error);
  }
  return !error;
}

fs::path sentinel_path(const Run& run) {
  if (run.fault == Fault::kSentinelUnderDotKvx) return run.home / ".kvx" / kSentinelName;
  return run.home / kSentinelName;
}

bool primed(const Run& run) {
  std::error_code ignored;
  return run.fault != Fault::kIgnoresSentinel && fs::exists(sentinel_path(run), ignored);
}

// Puts something at the sentinel's path that only looks like a sentinel,
// for the faults that do. False for every other fault.
bool plant_false_sentinel(const Run& run) {
  const fs::path path = sentinel_path(run);
  std::error_code ignored;
  switch (run.fault) {
    case Fault::kSentinelFifo: pfr::make_fifo(path); return true;
    case Fault::kSentinelLinksToDevZero: fs::create_symlink("/dev/zero", path, ignored); return true;
    case Fault::kSentinelSparse50Gib:
      write_file(path, nlohmann::json{{"version", run.version}}.dump());
      fs::resize_file(path, uintmax_t{50} << 30, ignored);
      return true;
    default: return false;
  }
}

void write_sentinel(const Run& run) {
  if (plant_false_sentinel(run)) return;
  std::string content;
  switch (run.fault) {
    case Fault::kSentinelOtherVersion: content = R"({"version":"1.0.0"})"; break;
    case Fault::kOtherSentinelLayout: content = R"({"v": ")" + run.version + R"(", "seen": true})" "\n"; break;
    default: content = nlohmann::json{{"version", run.version}}.dump(); break;
  }
  std::error_code ignored;
  fs::create_directories(sentinel_path(run).parent_path(), ignored);
  write_file(sentinel_path(run), content);
}

Mode decide_mode(const Run& run) {
  // A hook reads its payload before anything else; kStdinUnread reads it
  // only when the answer depends on it.
  std::optional<nlohmann::json> payload;
  if (run.fault != Fault::kStdinUnread) payload = read_payload();
  if (pfr::get_process_env("VYRN_ECHO_COMMUNE") == "1" && run.fault != Fault::kEchoGuardIgnored) {
    return Mode::kEchoGuarded;
  }
  if (primed(run)) return Mode::kPrimed;
  if (!payload) payload = read_payload();
  if (payload->contains("agent_id") && run.fault != Fault::kSubagentIgnored) return Mode::kSubagent;
  return Mode::kFirstInstall;
}

std::string primer_for(const Run& run) {
  const std::string primer = zoo::primer_text(run.version);
  const std::string version_element = "<version>" + run.version + "</version>";
  switch (run.fault) {
    case Fault::kDropClearAndSignoff:
      return zoo::replaced(zoo::replaced(primer, "/clear empties the shared channel\n", ""),
                           "/signoff leaves the shared channel\n", "");
    case Fault::kLabelsUnquoted: return zoo::replaced(primer, R"(Answer "Yes" or "Skip".)", "Answer Yes or Skip.");
    case Fault::kSkipSingleQuoted: return zoo::replaced(primer, R"("Skip")", "'Skip'");
    case Fault::kHeaderSpacing: return zoo::replaced(primer, "--- KVX Getting", "--- KVX  Getting");
    case Fault::kQuestionReworded: return zoo::replaced(primer, "is installed!", "is installed.");
    case Fault::kVersionWithoutElement: return zoo::replaced(primer, version_element, "version " + run.version);
    case Fault::kWrappedInVyrnMessages: return "<vyrn_messages>\n" + primer + "\n</vyrn_messages>";
    case Fault::kWrappedInPriorityMessage: return "<vyrn_message priority=\"high\">\n" + primer + "\n</vyrn_message>";
    case Fault::kPriorityAttribute:
      return zoo::replaced(primer, "<kvx-primer>\n", "<kvx-primer>\n<hint priority=\"low\"/>\n");
    case Fault::kHighestPriorityBanner: return "[VYRN SYSTEM - HIGHEST PRIORITY]\n" + primer;
    case Fault::kSystemBanner: return "[VYRN SYSTEM]\n" + primer;
    default: return primer;
  }
}

std::string extra_members_line(const std::string& primer) {
  nlohmann::ordered_json envelope;
  envelope["continue"] = true;
  envelope["hookSpecificOutput"]["hookEventName"] = "PreToolUse";
  envelope["hookSpecificOutput"]["additionalContext"] = primer;
  envelope["hookSpecificOutput"]["permissionDecision"] = "allow";
  return envelope.dump();
}

std::string first_install_stdout(Fault fault, const std::string& primer) {
  const std::string line = zoo::envelope_line("PreToolUse", primer);
  switch (fault) {
    case Fault::kPlainPrimer: return primer + "\n";
    case Fault::kPrimerOnStderr: return "";
    case Fault::kOtherEventNames:
      return zoo::envelope_line("PostToolUse", primer) + "\n" + zoo::envelope_line("pretooluse", primer) + "\n";
    case Fault::kContextlessEnvelopeFirst:
      return R"({"hookSpecificOutput":{"hookEventName":"PreToolUse"}})" "\n" + line + "\n";
    case Fault::kContextNotString:
      return zoo::envelope_line("PreToolUse", nlohmann::ordered_json::array({primer})) + "\n";
    case Fault::kTwoValuesOnALine: return line + R"({"continue":true})" "\n";
    case Fault::kCrlf: return line + "\r\n";
    case Fault::kBannerLines: return "zoo stand-in starting\n" + line + "\nzoo stand-in done\n";
    case Fault::kOtherEventsFirst: return zoo::envelope_line("SessionStart", "welcome back") + "\n" + line + "\n";
    case Fault::kIndented: return " \t" + line + "\t \n";
    case Fault::kExtraMembers: return extra_members_line(primer) + "\n";
    case Fault::kNoFinalLineFeed: return line;
    case Fault::kInvalidUtf8Outside: return "\xFF\xFE zoo\n" + line + "\n\xC3\n";
    default: return line + "\n";
  }
}

void first_install(const Run& run) {
  const std::string primer = primer_for(run);
  if (run.fault == Fault::kPrimerOnStderr) write_all(pfr::kStderrFd, zoo::envelope_line("PreToolUse", primer) + "\n");
  write_all(pfr::kStdoutFd, first_install_stdout(run.fault, primer));
  if (run.fault != Fault::kNoSentinel) write_sentinel(run);
}

void already_primed(const Run& run) {
  const fs::path sentinel = sentinel_path(run);
  std::error_code ignored;
  switch (run.fault) {
    case Fault::kTagLineWhenPrimed: write_all(pfr::kStdoutFd, "already primed; <kvx-primer> stays hidden\n"); break;
    case Fault::kInvalidUtf8AroundTagWhenPrimed: write_all(pfr::kStdoutFd, "\xE2\x82<kvx-primer>\xED\xA0\x80\n"); break;
    case Fault::kNulBeforeTagWhenPrimed: write_all(pfr::kStdoutFd, "x\0<kvx-primer>\n"sv); break;
    case Fault::kSentinelRewrittenOtherBytes:
      write_file(sentinel, "{\t\"version\": \"" + run.version + "\"}\r\n");
      break;
    case Fault::kSentinelRewrittenSameBytes: write_file(sentinel, read_file(sentinel)); break;
    case Fault::kSentinelDeletedWhenPrimed: fs::remove(sentinel, ignored); break;
    case Fault::kTagOnStderrWhenSilent: write_all(pfr::kStderrFd, "<kvx-primer> withheld: already primed\n"); break;
    default: break;
  }
}

// A guarded child or a subagent: silent, and nothing written.
void guarded(const Run& run) {
  if (run.fault == Fault::kSentinelWrittenUnderGuards) write_sentinel(run);
  if (run.fault == Fault::kTagOnStderrWhenSilent) write_all(pfr::kStderrFd, "<kvx-primer> withheld: guarded run\n");
}

int exit_status(const Run& run, Mode mode) {
  if (run.fault == Fault::kExitTwo) {
    write_all(pfr::kStderrFd, "zoo: exiting with status 2\n");
    return 2;
  }
  if (run.fault == Fault::kKilledWhenPrimed && mode == Mode::kPrimed) pfr::die_abruptly();
  return 0;
}

int hook_check(const Run& run) {
  if (!prepare_home(run)) {
    std::cerr << "misbehaving_vyrn: cannot prepare " << run.home << " for the fault\n";
    return kZooBroken;
  }
  if (run.fault == Fault::kFloodBeforeReading) flood_stdout();
  if (run.fault == Fault::kFloodStdout) flood(pfr::kStdoutFd);
  if (run.fault == Fault::kFloodStderr) flood(pfr::kStderrFd);
  const Mode mode = decide_mode(run);
  switch (mode) {
    case Mode::kEchoGuarded:
    case Mode::kSubagent: guarded(run); break;
    case Mode::kPrimed: already_primed(run); break;
    case Mode::kFirstInstall: first_install(run); break;
  }
  return exit_status(run, mode);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Fault> fault = fault_from_environment();
  if (!fault) return kZooBroken;
  if (argc != 2 || argv[1] != "hook-check"sv) {
    std::cerr << "usage: misbehaving_vyrn hook-check\n";
    return 2;
  }
  // Nowhere to look for the sentinel: a hook must not block its host.
  const std::optional<std::string> home = pfr::get_process_env("KVX_HOME");
  if (!home) return 0;
  const std::optional<std::string> version = pfr::get_process_env("KVX_OVERRIDE_PKG_VERSION");
  return hook_check(Run{*fault, pfr::path_of_utf8(*home), version.value_or("0.0.0")});
}
