/*
 * Checks from outside when `vyrn hook-check` shows the first-run primer and when it must stay
 * silent. Each case opens a CaseScope, whose home is the state that the case and the child share:
 * a sentinel file there records that the primer was shown. The usual path is to look at the
 * sentinel, run the hook, require a successful exit, decode the output, judge the primer in it and
 * look at the sentinel again. A failed check leaves the case through fail, so later lines may rely
 * on what earlier ones established, and explanatory notes have to be given before it.
 */
#include "suite/primer_cases.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "suite/fixtures/case_failure.h"
#include "suite/fixtures/case_scope.h"
#include "suite/fixtures/debug_form.h"
#include "suite/fixtures/envelope_reader.h"
#include "suite/fixtures/failure_explanations.h"
#include "suite/fixtures/hook_runner.h"
#include "suite/fixtures/output_text.h"
#include "suite/fixtures/sentinel_file.h"

namespace pfr::cases {
namespace {

using Where = SourcePlace;

// A plain, case-sensitive search; an empty `piece` counts as found in any text.
bool contains(std::string_view text, std::string_view piece) { return text.find(piece) != std::string_view::npos; }

// Stops the case with `message_head` + `text` unless `text` holds `piece`.
void require_contains(const std::string& text, std::string_view piece, std::string_view message_head,
                      Where where = Where::current()) {
  // Passing `where` on makes the failure carry the place of the check in the case, not of this
  // line; the other helpers do the same.
  if (!contains(text, piece)) fail(std::string(message_head) + text, where);
}

// Stops the case with `message_head` + `text` when `text` holds `piece`.
void forbid(const std::string& text, std::string_view piece, std::string_view message_head,
            Where where = Where::current()) {
  if (contains(text, piece)) fail(std::string(message_head) + text, where);
}

// Stops the case with `message_head` + `stdout_text` when a host shows the
// primer's tag from that stdout (shows_primer_tag), after the notes of
// `explain` (if any) and the one that says where the tag was found.
template <typename Explain = void (*)()>
void forbid_shown_tag(const std::string& stdout_text, std::string_view message_head, Explain&& explain = [] {},
                      Where where = Where::current()) {
  // Looks at the whole stdout, not at an extracted context, so a tag that reaches the host by
  // another route counts too.
  if (!shows_primer_tag(stdout_text)) return;
  explain();
  explain_shown_tag(stdout_text);
  fail(std::string(message_head) + stdout_text, where);
}

// Stops the case unless vyrn ended with success. The cases that expect silence call this before
// they look for the tag: a run that crashed shows no primer either and would otherwise pass.
void require_success(const HookOutput& out, Where where = Where::current()) {
  if (!out.status.success()) fail("exit non-zero: " + out.status.debug(), where);
}

// A precondition, called before the hook runs: with no sentinel at the start, one found afterwards
// must have come from the run.
void require_no_sentinel(const std::filesystem::path& home, Where where = Where::current()) {
  if (read_sentinel_file(home)) fail("assertion failed: read_sentinel_file(tmp.path()).is_none()", where);
}

// A guarded run must leave no sentinel; the message shows a fresh read.
void require_sentinel_skipped(const std::filesystem::path& home, std::string_view message_head,
                              Where where = Where::current()) {
  // The second read happens only on failure, so its text can differ from what tripped the check if
  // something changes the file in between.
  if (read_sentinel_file(home)) fail(std::string(message_head) + debug_optional_text(read_sentinel_file(home)), where);
}

// The additionalContext of stdout's envelope. Without one, the case stops
// with the message that `message()` builds, after the notes that
// explain_missing_envelope gives. The message quotes whole outputs, so it
// is built only then: a passing case must not pay a copy of its output.
template <typename BuildMessage>
std::string require_envelope(const std::string& stdout_text, const HookOutput& out, const std::filesystem::path& home,
                             BuildMessage&& message, Where where = Where::current()) {
  // Presence is what counts here: a context that is there but empty is returned, and is left to
  // the caller's checks of its content.
  std::optional<std::string> context = extract_additional_context(stdout_text);
  if (context) return *std::move(context);
  explain_missing_envelope(stdout_text, out.status, out.stdout_bytes, out.stderr_bytes, home);
  // No return follows, so this function relies on fail never returning.
  fail(message(), where);
}

// Stops the case with the label check's message unless `primer` holds
// `word` in double quotes; a note says what a label is.
void require_label(const std::string& primer, std::string_view word, Where where = Where::current()) {
  // Built by appending: GCC 12 at -O3 misreads the sum of literals and a
  // temporary as an overlapping copy (-Wrestrict).
  std::string label = "\"";
  // For the word Yes this gives "Yes" with its quotes, so the bare word elsewhere in the primer's
  // prose does not count as a label.
  label.append(word).append("\"");
  if (contains(primer, label)) return;
  explain_missing_label(primer, word);
  fail("additionalContext must contain " + label + " label; got: " + primer, where);
}

// Stops the case unless the run that showed the primer left a sentinel
// that holds OVERRIDE_VERSION; without a sentinel, with `missing_message`.
// Notes say what the sentinel must be, and where a file of its name lies
// instead.
void require_written_sentinel(const std::filesystem::path& home, std::string_view missing_message,
                              Where where = Where::current()) {
  // Read once, so that the check, the note and the message all speak of the same content.
  const std::optional<std::string> sentinel = read_sentinel_file(home);
  // The version may stand anywhere in the file; the form of the rest is not checked.
  if (sentinel && contains(*sentinel, OVERRIDE_VERSION)) return;
  explain_unwritten_sentinel(home, sentinel.has_value());
  // A sentinel with the wrong content gets its own message; `missing_message` is reached only when
  // there is none.
  if (sentinel) fail("sentinel must contain override version; got: " + *sentinel, where);
  fail(std::string(missing_message), where);
}

}  // namespace

void first_install_emits_primer_and_writes_sentinel() {
  CaseScope scope;
  const auto& home = scope.home();
  // Without this, a sentinel already in the home could satisfy the last check though the run wrote
  // nothing.
  if (read_sentinel_file(home)) fail("precondition: sentinel must be absent");

  const HookOutput out = run_hook_check(scope.folders(), R"({"session_id":"sess-perchless"})", {});
  const std::string stdout_text = decode_output_text(out.stdout_bytes);
  const std::string stderr_text = decode_output_text(out.stderr_bytes);
  // Not left to require_success, because here the message also quotes both outputs.
  if (!out.status.success()) {
    fail("exit non-zero: " + out.status.debug() + " stderr=" + stderr_text + " stdout=" + stdout_text);
  }

  const std::string primer = require_envelope(stdout_text, out, home, [&] {
    return "expected PreToolUse additionalContext envelope; stdout=" + stdout_text + " stderr=" + stderr_text;
  });
  require_contains(primer, kPrimerTag, "additionalContext must contain <kvx-primer>; got: ");
  forbid(primer, "<vyrn_messages>", "primer must NOT be wrapped in <vyrn_messages>; got: ");
  forbid(primer, "[VYRN SYSTEM]", "primer must NOT contain [VYRN SYSTEM] banner; got: ");

  // Comes last, so a run that showed no primer is reported as that, not as a missing sentinel.
  require_written_sentinel(home, "sentinel must be written at emit time (RHW-03 / T-rhw-05)");
}

void sentinel_present_no_emit() {
  CaseScope scope;
  const auto& home = scope.home();
  // Writes the same version that require_written_sentinel looks for, so the home looks as it would
  // after a primer already shown.
  write_sentinel_file(home, OVERRIDE_VERSION);
  // Read back through the reader used after the run, so the two texts compared below were obtained
  // the same way.
  const std::optional<std::string> before = read_sentinel_file(home);
  if (!before) fail("sentinel must be readable right after it is written");

  const HookOutput out = run_hook_check(scope.folders(), R"({"session_id":"sess-already-primed"})", {});
  require_success(out);
  const std::string stdout_text = decode_output_text(out.stdout_bytes);
  forbid_shown_tag(stdout_text, "already-primed run must NOT emit primer; got: ",
                   [&] { explain_primed_run(*before, false); });

  const std::optional<std::string> after = read_sentinel_file(home);
  // One condition covers both failures below, since the notes must precede either fail; testing
  // `!after` first keeps the comparison from dereferencing an empty optional.
  if (!after || *before != *after) explain_primed_run(*before, after.has_value());
  if (!after) fail("sentinel must still be readable after an already-primed run");
  // Compares content alone: a run that rewrote the file with the same text passes.
  if (*before != *after) {
    fail("sentinel must be unchanged\n  left: " + debug_text(*before) + "\n right: " + debug_text(*after));
  }
}

void second_invocation_does_not_re_prompt() {
  CaseScope scope;
  const auto& home = scope.home();
  constexpr std::string_view kPayload = R"({"session_id":"sess-twice"})";

  // Both runs get the same payload and the same home, so what the first leaves in that home is
  // what can silence the second.
  const HookOutput out1 = run_hook_check(scope.folders(), kPayload, {});
  if (!out1.status.success()) fail("assertion failed: out1.status.success()");
  const std::string stdout1 = decode_output_text(out1.stdout_bytes);
  // The tag is enough here; the envelope's content is judged by other cases.
  if (!shows_primer_tag(stdout1)) {
    explain_missing_envelope(stdout1, out1.status, out1.stdout_bytes, out1.stderr_bytes, home);
    fail("first invocation must emit primer; got: " + stdout1);
  }

  const HookOutput out2 = run_hook_check(scope.folders(), kPayload, {});
  if (!out2.status.success()) fail("assertion failed: out2.status.success()");
  const std::string stdout2 = decode_output_text(out2.stdout_bytes);
  forbid_shown_tag(stdout2, "second invocation must NOT re-prompt; got: ");

  // Checked after the second run, so it also shows that this run did not remove the sentinel or
  // replace its version.
  require_written_sentinel(home, "sentinel must exist after first emit");
}

void vyrn_echo_commune_guard_skips_emission() {
  CaseScope scope;
  const auto& home = scope.home();
  require_no_sentinel(home);

  // Apart from the session's name, the variable is the one difference from a first install, which
  // must show the primer; silence is thus owed to the guard.
  const HookOutput out = run_hook_check(scope.folders(), R"({"session_id":"sess-echo"})", {{"VYRN_ECHO_COMMUNE", "1"}});
  require_success(out);
  const std::string stdout_text = decode_output_text(out.stdout_bytes);
  forbid_shown_tag(stdout_text, "VYRN_ECHO_COMMUNE subprocess must NOT see primer; got: ");
  // A sentinel left here would silence the next ordinary run, as sentinel_present_no_emit demands,
  // and the user would never have seen the primer.
  require_sentinel_skipped(home, "guard must skip sentinel write (RHW-05); sentinel: ");
}

void subagent_invocation_skips_primer() {
  CaseScope scope;
  const auto& home = scope.home();
  require_no_sentinel(home);

  // The payload has an `agent_id` beside the `session_id`; the other cases send the session alone,
  // and that field is what must silence the primer.
  const HookOutput out = run_hook_check(scope.folders(), R"({"session_id":"sess-parent","agent_id":"sub-1"})", {});
  require_success(out);
  const std::string stdout_text = decode_output_text(out.stdout_bytes);
  forbid_shown_tag(stdout_text, "subagent must NOT see primer (RHW-06); got: ");
  require_sentinel_skipped(home, "subagent path must skip sentinel write; sentinel: ");
}

void primer_body_contains_verbatim_blurb() {
  static constexpr std::array<std::string_view, 6> kCommands = {"/live", "/clear", "/commune",
                                                                "/list-agents", "/send", "/signoff"};
  CaseScope scope;
  const HookOutput out = run_hook_check(scope.folders(), R"({"session_id":"sess-verbatim"})", {});
  require_success(out);
  const std::string stdout_text = decode_output_text(out.stdout_bytes);
  const std::string primer = require_envelope(stdout_text, out, scope.home(),
                                              [&] { return "expected PreToolUse envelope; stdout=" + stdout_text; });

  // Stops at the first command that is missing, so one failure does not tell whether later ones
  // are there.
  for (std::string_view command : kCommands) {
    if (!contains(primer, command)) {
      fail("additionalContext must contain literal `" + std::string(command) + "`; got: " + primer);
    }
  }
  require_contains(primer, "--- KVX Getting Started ---", "additionalContext must contain the verbatim header; got: ");
  require_contains(primer, "The KVX plugin is installed! Do you want a brief primer?",
                   "additionalContext must contain exact question wording; got: ");
  require_label(primer, "Yes");
  require_label(primer, "Skip");
  // The version must stand directly between the tags: the same number elsewhere, or with a space
  // beside it, does not match.
  std::string version_tag = "<version>";
  version_tag.append(OVERRIDE_VERSION).append("</version>");
  require_contains(primer, version_tag, "additionalContext must contain " + version_tag + "; got: ");
}

void no_sentinel_first_install_does_not_require_perch() {
  CaseScope scope;
  const auto& home = scope.home();
  const std::filesystem::path vyrnery = home / "vyrnery";
  std::error_code ignored;
  // With the error_code overload a failed lookup does not throw; it yields false, so the folder
  // then counts as absent.
  if (std::filesystem::exists(vyrnery, ignored)) {
    fail("precondition: vyrnery/ must not exist (true perch-less first-install)");
  }
  require_no_sentinel(home);

  const HookOutput out = run_hook_check(scope.folders(), R"({"session_id":"sess-no-perch"})", {});
  require_success(out);
  const std::string stdout_text = decode_output_text(out.stdout_bytes);
  const std::string primer = require_envelope(stdout_text, out, home, [&] {
    return "perch-less first install MUST still emit the primer; stdout=" + stdout_text;
  });

  require_contains(primer, kPrimerTag, "additionalContext must contain <kvx-primer>; got: ");
  forbid(primer, "<vyrn_messages>", "primer must NOT be wrapped in <vyrn_messages>; got: ");
  // Left without its closing bracket to catch a tag with attributes, such as <vyrn_message
  // id="1">. It would match <vyrn_messages> too, which is why the check for that tag comes first
  // and names it exactly.
  forbid(primer, "<vyrn_message", "primer must NOT be wrapped in <vyrn_message>; got: ");
  // The equals sign and quote limit this to an attribute; the word priority in the primer's prose
  // is allowed.
  forbid(primer, R"(priority=")", "primer must NOT carry priority classification; got: ");
  forbid(primer, "[VYRN SYSTEM]", "primer must NOT contain [VYRN SYSTEM] banner; got: ");
  // Needs its own check: the shorter banner's closing bracket comes right after SYSTEM, so the
  // search above does not find this longer one.
  forbid(primer, "[VYRN SYSTEM - HIGHEST PRIORITY]",
         "primer must NOT contain [VYRN SYSTEM - HIGHEST PRIORITY] banner; got: ");

  require_written_sentinel(home, "sentinel must be written on perch-less first install");
}

}  // namespace pfr::cases
