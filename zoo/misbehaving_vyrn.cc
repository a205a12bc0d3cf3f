// misbehaving_vyrn: a `vyrn hook-check` that misbehaves on request.
//
// Without ZOO_FAULT it does what primer_first_run expects of vyrn: read the
// JSON payload from stdin; stay silent and write nothing when
// VYRN_ECHO_COMMUNE=1, when the sentinel already lies in KVX_HOME or when
// the payload names an `agent_id`; otherwise print the primer in one
// PreToolUse envelope and write the sentinel {"version":"<version>"}.
// Exit 0.
//
// ZOO_FAULT names one entry of kFaultNames, and the run then deviates in that
// one small way. The variable lies outside the VYRN_ names on purpose: the
// suite hands its own environment on to vyrn, and must not strip it.
// An unknown name, or a fault that cannot be set up, exits with
// kZooBroken so that no row can pass by accident.
//
// ZOO_ESCAPES=markup, beside any fault, writes what a first install
// prints with <, > and & as JSON escapes (\u003c ...), as some JSON
// encoders do: the same envelope to a host.
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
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
#include <thread>

#include "platform/environment.h"
#include "platform/fd_io.h"
#include "platform/files.h"
#include "platform/self_path.h"
#include "platform/utf8_path.h"
#include "testing/abrupt_death.h"
#include "testing/test_spawn.h"
#include "zoo/misbehaving_vyrn_text.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

constexpr int kZooBroken = 3;
constexpr std::string_view kSentinelName = "last-seen-version.json";

// Every fault, by the name that ZOO_FAULT gives it: the one list of them.
// Code names a fault as fault("name"), which does not compile for a name
// that is missing here.
constexpr auto kFaultNames = std::to_array<std::string_view>({
    // How the run ends.
    "exit_2",                          // exits 2 in every mode
    "killed_when_primed",              // killed by SIGKILL when already primed
    // Where and how the primer is printed on a first install.
    "plain_primer",                    // the primer text without an envelope
    "primer_on_stderr",                // the envelope on stderr, nothing on stdout
    "other_event_names",               // envelopes for "PostToolUse" and "pretooluse"
    "contextless_envelope_first",      // a PreToolUse envelope without context, then a good one
    "context_not_string",              // additionalContext is an array holding the primer
    "two_values_on_a_line",            // the envelope and a second JSON value on one line
    "pretty_printed",                  // the envelope spread over several indented lines
    "coloured",                        // the envelope line wrapped in colour codes
    "log_prefix",                      // the envelope line behind a log prefix, "[vyrn] "
    "stdout_lost_at_exit",             // writes the sentinel but nothing on stdout, as a buffer
                                       // lost at exit leaves it
    "context_object",                  // additionalContext is an object holding the primer
    "doubled_sign_member",             // the envelope line also carries "n":--1, which makes it no JSON
    // What the primer says.
    "primer_without_tag",              // the primer lacks its opening <kvx-primer>
    "drop_live",                       // each drop_ fault leaves one line of the command list out
    "drop_clear",
    "drop_commune",
    "drop_list_agents",
    "drop_send",
    "drop_signoff",
    "drop_clear_and_signoff",
    "labels_unquoted",
    "skip_single_quoted",
    "header_spacing",
    "question_reworded",
    "version_without_element",
    // Marks of relayed messages that the primer must not carry.
    "wrapped_in_vyrn_messages",
    "wrapped_in_priority_message",
    "priority_attribute",
    "highest_priority_banner",
    "system_banner",
    // The sentinel.
    "no_sentinel",
    "sentinel_under_dot_kvx",
    "sentinel_at_relative_path",       // reads and writes last-seen-version.json where it was started
    "sentinel_other_version",
    "sentinel_rewritten_other_bytes",  // when primed
    "sentinel_rewritten_same_length",  // when primed: {"version":"9.9.8"}, as long as the one it found
    "sentinel_deleted_when_primed",
    "own_sentinel_spacing",            // writes {"version": "<version>"} and takes only that
                                       // spacing for primed: the suite's sentinel is not
    // Hazards: what must neither hang the suite nor exhaust the machine.
    "sentinel_is_fifo",                // a named pipe instead of the sentinel
    "sentinel_links_to_dev_zero",      // a link to /dev/zero instead of the sentinel
    "sentinel_sparse_50_gib",          // the sentinel, then 50 GiB of holes after it
    "flood_stdout",                    // 4 GiB on stdout before stdin is read, in every mode
    "flood_stderr",                    // the same on stderr
    "deep_tree",                       // a chain of 30,000 directories in the home
    "never_exits",                     // does its work, then sleeps for ever
    "grandchild_holds_stdout",         // leaves a process behind that holds stdout
    "grandchild_holds_stderr",         // leaves a process behind that holds stderr
    // Staying silent.
    "primer_after_exit",               // writes nothing itself; in every mode a process it leaves
                                       // behind writes the envelope 300 ms after it has exited
    "ignores_sentinel",
    "tag_line_when_primed",
    "invalid_utf8_around_tag_when_primed",
    "nul_before_tag_when_primed",
    "echo_guard_ignored",
    "subagent_ignored",
    "sentinel_written_under_guards",
    // Harmless variations.
    "crlf",
    "banner_lines",
    "other_events_first",
    "indented",
    "extra_members",
    "huge_number_member",              // the envelope line also carries "n":1e400 and a lone surrogate
    "no_final_line_feed",
    "invalid_utf8_outside",
    "xml_forbidden_characters",        // no envelope: a line of what XML 1.0 cannot hold
    "flood_before_reading",            // 4 MiB on stdout before stdin is read, in every mode
    "stdin_unread",                    // guarded and primed runs never read stdin
    "sentinel_rewritten_same_bytes",
    "vyrnery_dir",
    "other_sentinel_layout",
    "tag_on_stderr_when_silent",
    "plant_link_outside",              // a link in the home to the directory named by ZOO_OUTSIDE
    "helper_writes_in_home",           // leaves a process behind, holding no stream, that keeps
                                       // writing a file in the home
    "daemon_writes_in_home",           // the same, but the process has left vyrn's process group
                                       // (a new session), as a daemon does
    "daemon_joins_suite_group",        // the same, but the process has joined the process group
                                       // of vyrn's parent, the suite, by a double fork
});

// A fault is its name in kFaultNames; kNoFault is a correct vyrn.
using Fault = std::string_view;
constexpr Fault kNoFault = "";

constexpr bool is_fault(std::string_view name) {
  return std::find(kFaultNames.begin(), kFaultNames.end(), name) != kFaultNames.end();
}

consteval Fault fault(std::string_view name) {
  if (!is_fault(name)) throw "not a fault of the zoo";
  return name;
}

static_assert(std::all_of(zoo::kListedCommands.begin(), zoo::kListedCommands.end(),
                          [](const zoo::ListedCommand& listed) { return is_fault(listed.drop_fault); }),
              "every command of the primer's list has a fault that drops it");

enum class Mode { kEchoGuarded, kPrimed, kSubagent, kFirstInstall };

struct Run {
  Fault fault;
  fs::path home;
  std::string version;
};

std::optional<Fault> fault_from_environment() {
  const std::optional<std::string> name = pfr::get_process_env("ZOO_FAULT");
  if (!name || name->empty()) return kNoFault;
  for (Fault known : kFaultNames) {
    if (known == *name) return known;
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

// Writes `line` over and over to `fd` until `bytes` have gone out, in
// chunks of about 1 MiB so that even 4 GiB costs no more memory than that.
void flood(int fd, size_t bytes, std::string_view line) {
  std::string chunk;
  while (chunk.size() < std::min(bytes, size_t{1} << 20)) chunk += line;
  for (size_t written = 0; written < bytes; written += chunk.size()) write_all(fd, chunk);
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
  if (run.fault == fault("deep_tree") && !plant_chain(run.home / "deep", 30000)) return false;
  if (run.fault == fault("vyrnery_dir")) fs::create_directories(run.home / "vyrnery" / "inbox", error);
  if (run.fault == fault("plant_link_outside")) {
    const std::optional<std::string> outside = pfr::get_process_env("ZOO_OUTSIDE");
    if (!outside) return false;
    const fs::path link = run.home / "elsewhere";
    // A second run in the same home finds the link already planted.
    if (!pfr::entry_exists(link) && pfr::make_symlink(pfr::path_of_utf8(*outside), link, true) != 0) return false;
  }
  return !error;
}

fs::path sentinel_path(const Run& run) {
  if (run.fault == fault("sentinel_under_dot_kvx")) return run.home / ".kvx" / kSentinelName;
  if (run.fault == fault("sentinel_at_relative_path")) return kSentinelName;
  return run.home / kSentinelName;
}

// The sentinel as own_sentinel_spacing writes it, and takes it.
std::string spaced_sentinel(const Run& run) { return R"({"version": ")" + run.version + R"("})"; }

bool primed(const Run& run) {
  std::error_code ignored;
  if (run.fault == fault("own_sentinel_spacing")) return read_file(sentinel_path(run)) == spaced_sentinel(run);
  return run.fault != fault("ignores_sentinel") && fs::exists(sentinel_path(run), ignored);
}

// Puts something at the sentinel's path that only looks like a sentinel,
// for the faults that do. False for every other fault.
bool plant_false_sentinel(const Run& run) {
  const fs::path path = sentinel_path(run);
  std::error_code ignored;
  if (run.fault == fault("sentinel_is_fifo")) {
    pfr::make_fifo(path);
  } else if (run.fault == fault("sentinel_links_to_dev_zero")) {
    pfr::make_symlink("/dev/zero", path, false);
  } else if (run.fault == fault("sentinel_sparse_50_gib")) {
    write_file(path, nlohmann::json{{"version", run.version}}.dump());
    fs::resize_file(path, uintmax_t{50} << 30, ignored);
  } else {
    return false;
  }
  return true;
}

void write_sentinel(const Run& run) {
  if (plant_false_sentinel(run)) return;
  std::string content = nlohmann::json{{"version", run.version}}.dump();
  if (run.fault == fault("sentinel_other_version")) content = R"({"version":"1.0.0"})";
  if (run.fault == fault("other_sentinel_layout")) content = R"({"v": ")" + run.version + R"(", "seen": true})" "\n";
  if (run.fault == fault("own_sentinel_spacing")) content = spaced_sentinel(run);
  std::error_code ignored;
  fs::create_directories(sentinel_path(run).parent_path(), ignored);
  write_file(sentinel_path(run), content);
}

Mode decide_mode(const Run& run) {
  // A hook reads its payload before anything else; the fault stdin_unread
  // reads it only when the answer depends on it.
  std::optional<nlohmann::json> payload;
  if (run.fault != fault("stdin_unread")) payload = read_payload();
  if (pfr::get_process_env("VYRN_ECHO_COMMUNE") == "1" && run.fault != fault("echo_guard_ignored")) {
    return Mode::kEchoGuarded;
  }
  if (primed(run)) return Mode::kPrimed;
  if (!payload) payload = read_payload();
  if (payload->contains("agent_id") && run.fault != fault("subagent_ignored")) return Mode::kSubagent;
  return Mode::kFirstInstall;
}

std::string primer_for(const Run& run) {
  const std::string primer = zoo::misbehaving_vyrn_primer(run.version);
  const std::string version_element = "<version>" + run.version + "</version>";
  const Fault f = run.fault;
  if (f == fault("primer_without_tag")) return zoo::replaced(primer, "<kvx-primer>\n", "");
  for (const zoo::ListedCommand& listed : zoo::kListedCommands) {
    if (f == listed.drop_fault) return zoo::without_command_line(primer, listed.command);
  }
  if (f == fault("drop_clear_and_signoff")) {
    return zoo::replaced(zoo::replaced(primer, "/clear empties the shared channel\n", ""),
                         "/signoff leaves the shared channel\n", "");
  }
  if (f == fault("labels_unquoted")) return zoo::replaced(primer, R"(Answer "Yes" or "Skip".)", "Answer Yes or Skip.");
  if (f == fault("skip_single_quoted")) return zoo::replaced(primer, R"("Skip")", "'Skip'");
  if (f == fault("header_spacing")) return zoo::replaced(primer, "--- KVX Getting", "--- KVX  Getting");
  if (f == fault("question_reworded")) return zoo::replaced(primer, "is installed!", "is installed.");
  if (f == fault("version_without_element")) return zoo::replaced(primer, version_element, "version " + run.version);
  if (f == fault("wrapped_in_vyrn_messages")) return "<vyrn_messages>\n" + primer + "\n</vyrn_messages>";
  if (f == fault("wrapped_in_priority_message")) {
    return "<vyrn_message priority=\"high\">\n" + primer + "\n</vyrn_message>";
  }
  if (f == fault("priority_attribute")) {
    return zoo::replaced(primer, "<kvx-primer>\n", "<kvx-primer>\n<hint priority=\"low\"/>\n");
  }
  if (f == fault("highest_priority_banner")) return "[VYRN SYSTEM - HIGHEST PRIORITY]\n" + primer;
  if (f == fault("system_banner")) return "[VYRN SYSTEM]\n" + primer;
  return primer;
}

std::string extra_members_line(const std::string& primer) {
  nlohmann::ordered_json envelope;
  envelope["continue"] = true;
  envelope["hookSpecificOutput"]["hookEventName"] = "PreToolUse";
  envelope["hookSpecificOutput"]["additionalContext"] = primer;
  envelope["hookSpecificOutput"]["permissionDecision"] = "allow";
  return envelope.dump();
}

std::string first_install_stdout(Fault f, const std::string& primer) {
  const std::string line = zoo::envelope_line("PreToolUse", primer);
  if (f == fault("plain_primer")) return primer + "\n";
  if (f == fault("primer_after_exit")) return "";
  if (f == fault("primer_on_stderr")) return "";
  if (f == fault("other_event_names")) {
    return zoo::envelope_line("PostToolUse", primer) + "\n" + zoo::envelope_line("pretooluse", primer) + "\n";
  }
  if (f == fault("contextless_envelope_first")) {
    return R"({"hookSpecificOutput":{"hookEventName":"PreToolUse"}})" "\n" + line + "\n";
  }
  if (f == fault("context_not_string")) {
    return zoo::envelope_line("PreToolUse", nlohmann::ordered_json::array({primer})) + "\n";
  }
  if (f == fault("two_values_on_a_line")) return line + R"({"continue":true})" "\n";
  if (f == fault("pretty_printed")) return nlohmann::ordered_json::parse(line).dump(2) + "\n";
  if (f == fault("coloured")) return "\x1b[32m" + line + "\x1b[0m\n";
  if (f == fault("log_prefix")) return "[vyrn] " + line + "\n";
  if (f == fault("stdout_lost_at_exit")) return "";
  if (f == fault("context_object")) return zoo::envelope_line("PreToolUse", nlohmann::ordered_json::object({{"text", primer}})) + "\n";
  if (f == fault("crlf")) return line + "\r\n";
  if (f == fault("banner_lines")) return "zoo stand-in starting\n" + line + "\nzoo stand-in done\n";
  if (f == fault("other_events_first")) return zoo::envelope_line("SessionStart", "welcome back") + "\n" + line + "\n";
  if (f == fault("indented")) return " \t" + line + "\t \n";
  if (f == fault("extra_members")) return extra_members_line(primer) + "\n";
  if (f == fault("doubled_sign_member")) return zoo::with_first_member(line, zoo::kDoubledSignMember) + "\n";
  if (f == fault("huge_number_member")) return zoo::with_first_member(line, zoo::kHostReadMembers) + "\n";
  if (f == fault("no_final_line_feed")) return line;
  if (f == fault("invalid_utf8_outside")) return "\xFF\xFE zoo\n" + line + "\n\xC3\n";
  if (f == fault("xml_forbidden_characters")) return std::string(zoo::kXmlForbidden) + "\n";
  return line + "\n";
}

void first_install(const Run& run) {
  const std::string primer = primer_for(run);
  if (run.fault == fault("primer_on_stderr")) write_all(pfr::kStderrFd, zoo::envelope_line("PreToolUse", primer) + "\n");
  const std::string out = first_install_stdout(run.fault, primer);
  write_all(pfr::kStdoutFd, pfr::get_process_env("ZOO_ESCAPES") == "markup" ? zoo::with_markup_escaped(out) : out);
  if (run.fault != fault("no_sentinel")) write_sentinel(run);
}

void already_primed(const Run& run) {
  const fs::path sentinel = sentinel_path(run);
  std::error_code ignored;
  const Fault f = run.fault;
  if (f == fault("tag_line_when_primed")) write_all(pfr::kStdoutFd, "already primed; <kvx-primer> stays hidden\n");
  if (f == fault("invalid_utf8_around_tag_when_primed")) {
    write_all(pfr::kStdoutFd, "\xE2\x82<kvx-primer>\xED\xA0\x80\n");
  }
  if (f == fault("nul_before_tag_when_primed")) write_all(pfr::kStdoutFd, "x\0<kvx-primer>\n"sv);
  if (f == fault("sentinel_rewritten_other_bytes")) {
    write_file(sentinel, "{\t\"version\": \"" + run.version + "\"}\r\n");
  }
  if (f == fault("sentinel_rewritten_same_length")) {
    write_file(sentinel, zoo::replaced(read_file(sentinel), run.version, "9.9.8"));
  }
  if (f == fault("sentinel_rewritten_same_bytes")) write_file(sentinel, read_file(sentinel));
  if (f == fault("sentinel_deleted_when_primed")) fs::remove(sentinel, ignored);
  if (f == fault("tag_on_stderr_when_silent")) write_all(pfr::kStderrFd, "<kvx-primer> withheld: already primed\n");
}

// A guarded child or a subagent: silent, and nothing written.
void guarded(const Run& run) {
  if (run.fault == fault("sentinel_written_under_guards")) write_sentinel(run);
  if (run.fault == fault("tag_on_stderr_when_silent")) write_all(pfr::kStderrFd, "<kvx-primer> withheld: guarded run\n");
}

[[noreturn]] void sleep_for_ever() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

int exit_status(const Run& run, Mode mode) {
  if (run.fault == fault("never_exits")) sleep_for_ever();
  if (run.fault == fault("exit_2")) {
    write_all(pfr::kStderrFd, "zoo: exiting with status 2\n");
    return 2;
  }
  if (run.fault == fault("killed_when_primed") && mode == Mode::kPrimed) pfr::die_abruptly();
  return 0;
}

// Starts, for the faults that want one, a copy of this program that
// outlives us: one that sleeps for ever holding our stdout or our stderr,
// one that writes the envelope to our stdout once we have gone, or one
// that holds no stream and keeps writing in the home (in our process
// group, out of it as a daemon, or in the suite's group). False when it
// cannot be started.
bool leave_helper_behind(const Run& run) {
  const fs::path self = pfr::current_executable_path();
  using pfr::SharedStreams;
  if (run.fault == fault("grandchild_holds_stdout")) {
    return pfr::start_background(self, {"hold"}, SharedStreams::kStdoutOnly);
  }
  if (run.fault == fault("grandchild_holds_stderr")) {
    return pfr::start_background(self, {"hold"}, SharedStreams::kStderrOnly);
  }
  if (run.fault == fault("primer_after_exit")) {
    return pfr::start_background(self, {"late-primer", run.version}, SharedStreams::kAll);
  }
  if (run.fault == fault("helper_writes_in_home")) {
    return pfr::start_background(self, {"write-in", pfr::utf8_of(run.home)}, SharedStreams::kNone);
  }
  if (run.fault == fault("daemon_writes_in_home")) {
    return pfr::start_escaped(self, {"write-in", pfr::utf8_of(run.home)}, pfr::Escape::kNewSession) !=
           pfr::Escaped::kNotStarted;
  }
  if (run.fault == fault("daemon_joins_suite_group")) {
    return pfr::start_escaped(self, {"write-in", pfr::utf8_of(run.home)}, pfr::Escape::kParentsGroup) !=
           pfr::Escaped::kNotStarted;
  }
  return true;
}

// The file that a helper still running once its home is gone leaves in
// the folder that held the home (the suite's TMPDIR), where a zoo row
// finds it.
constexpr std::string_view kOutlivedItsCase = "helper outlived its case";

// The helpers that leave_helper_behind starts, by their first argument;
// none for any other.
std::optional<int> run_helper(int argc, char** argv) {
  if (argc == 2 && argv[1] == "hold"sv) sleep_for_ever();
  if (argc == 3 && argv[1] == "late-primer"sv) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    write_all(pfr::kStdoutFd, zoo::envelope_line("PreToolUse", zoo::misbehaving_vyrn_primer(argv[2])) + "\n");
    return 0;
  }
  if (argc == 3 && argv[1] == "write-in"sv) {
    const fs::path home = pfr::path_of_utf8(argv[2]);
    std::error_code ignored;
    while (fs::exists(home, ignored)) {
      std::ofstream(home / "helper.log", std::ios::binary | std::ios::app) << '.';
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::ofstream(home.parent_path() / kOutlivedItsCase) << "the case whose home was " << home << " has ended\n";
    return 0;
  }
  return std::nullopt;
}

int hook_check(const Run& run) {
  if (!prepare_home(run)) {
    std::cerr << "misbehaving_vyrn: cannot prepare " << run.home << " for the fault\n";
    return kZooBroken;
  }
  // 4 MiB: more than a pipe holds, so a runner that wrote all of stdin
  // before reading would stall.
  if (run.fault == fault("flood_before_reading")) flood(pfr::kStdoutFd, size_t{4} << 20, "zoo: filler\n");
  // 4 GiB: far past the suite's bound on captured output, yet a suite that
  // kept it all would still see an end.
  if (run.fault == fault("flood_stdout")) flood(pfr::kStdoutFd, size_t{4} << 30, "y\n");
  if (run.fault == fault("flood_stderr")) flood(pfr::kStderrFd, size_t{4} << 30, "y\n");
  if (!leave_helper_behind(run)) return kZooBroken;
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
  pfr::remember_program_path(argv[0]);
  if (const std::optional<int> helper = run_helper(argc, argv)) return *helper;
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
