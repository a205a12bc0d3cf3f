#include "platform/command_line_win32.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <system_error>

#include "platform/os_error.h"
#include "platform/windows_support.h"

namespace pfr {
namespace {

// The longest command that cmd.exe reads; it refuses a longer one.
constexpr size_t kCmdLineLimit = 8191;

// Appends `arg` so that the C runtime's command-line splitter gives it back
// unchanged: backslashes are literal except before a quote, where they
// and the quote are escaped; a quoted argument's trailing backslashes are
// doubled so that the closing quote stays a quote.
void append_argument(std::wstring& line, std::wstring_view arg) {
  line += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

// Whether cmd.exe and the C runtime both take `arg` as it is, unquoted:
// letters, digits and a few signs that neither treats specially. A
// trailing backslash is quoted too, so that a batch file that puts "%~1"
// in quotes of its own does not have it escape the closing quote.
bool plain_for_batch(std::wstring_view arg) {
  static constexpr std::wstring_view kPlainSigns = L"#$*+-./:?@\\_";
  if (arg.empty() || arg.back() == L'\\') return false;
  for (const wchar_t c : arg) {
    const bool ascii_word = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
    if (c < 0x80 && !ascii_word && kPlainSigns.find(c) == std::wstring_view::npos) return false;
  }
  return true;
}

// Appends `c` for cmd.exe: a % is followed by "%cd:~,%", an empty slice of
// the current directory, so that no %NAME% around it can expand; cmd.exe
// leaves the % itself.
void append_guarding_percent(std::wstring& line, wchar_t c) {
  if (c == L'%') {
    line += L"%%cd:~,%";
  } else {
    line += c;
  }
}

// Appends `arg` for a batch file: inside quotes, where cmd.exe leaves
// & | < > ^ ( ) and (with delayed expansion off) ! alone. A quote inside
// is doubled, which keeps cmd.exe's idea of "inside quotes" in step (it
// sees the quoting end and start again) and which the C runtime reads as
// one literal quote. A % is guarded as above.
void append_batch_argument(std::wstring& line, std::wstring_view arg) {
  line += L' ';
  if (plain_for_batch(arg)) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      line += c;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes, L'\\');
      line += L"\"\"";
    } else {
      append_guarding_percent(line, c);
    }
    backslashes = 0;
  }
  line.append(backslashes, L'\\');
  line += L'"';
}

std::wstring system_cmd_exe() {
  std::wstring dir(MAX_PATH, L'\0');
  UINT length = ::GetSystemDirectoryW(dir.data(), static_cast<UINT>(dir.size()));
  if (length >= dir.size()) {
    dir.resize(length);
    length = ::GetSystemDirectoryW(dir.data(), static_cast<UINT>(dir.size()));
  }
  if (length == 0 || length >= dir.size()) throw SpawnError("cannot find cmd.exe: " + os_error_text(last_os_error()));
  dir.resize(length);
  return dir + L"\\cmd.exe";
}

// The batch file's full path, quoted, its % guarded as in an argument.
// Checked first: cmd.exe would look for a missing one along PATH, then
// fail only by its exit code. Fails as CreateProcessW would.
std::wstring quoted_batch_path(const std::filesystem::path& program) {
  std::error_code error;
  const std::wstring path = std::filesystem::absolute(program, error).native();
  if (error) throw SpawnError(os_error_text(error.value()));
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) throw SpawnError(os_error_text(last_os_error()));
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) throw SpawnError(os_error_text(ERROR_ACCESS_DENIED));
  std::wstring quoted = L"\"";
  for (const wchar_t c : path) append_guarding_percent(quoted, c);
  return quoted + L'"';
}

// cmd.exe from the system directory (not %ComSpec%, which the child's
// environment may name otherwise) with command extensions on (%~dp0 and
// the slice above need them), delayed expansion off, no AutoRun commands,
// and /s: the outermost quotes around the command are taken away, exactly
// those, whatever the command holds.
Launch batch_launch(const Command& command) {
  std::wstring inner = quoted_batch_path(command.program);
  for (size_t i = 0; i < command.args.size(); ++i) {
    const std::wstring arg = wide_of(command.args[i]);
    if (arg.find_first_of(L"\r\n") != std::wstring::npos) {
      throw SpawnError("argument " + std::to_string(i + 1) +
                       " cannot be passed to a batch file: it holds a line break, which ends cmd.exe's command");
    }
    append_batch_argument(inner, arg);
  }
  if (inner.size() > kCmdLineLimit) {
    throw SpawnError("the arguments cannot be passed to a batch file: cmd.exe reads at most " +
                     std::to_string(kCmdLineLimit) + " characters of a command, and this one has " +
                     std::to_string(inner.size()));
  }
  return {system_cmd_exe(), L"cmd.exe /e:ON /v:OFF /d /s /c \"" + inner + L"\""};
}

}  // namespace

bool is_batch_file(const std::filesystem::path& program) {
  std::wstring_view name = program.native();
  while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.remove_suffix(1);
  if (name.size() < 4) return false;
  const std::wstring_view extension = name.substr(name.size() - 4);
  for (const wchar_t* batch : {L".bat", L".cmd"}) {
    if (::CompareStringOrdinal(extension.data(), 4, batch, 4, TRUE) == CSTR_EQUAL) return true;
  }
  return false;
}

Launch launch_of(const Command& command) {
  if (is_batch_file(command.program)) return batch_launch(command);
  // The program name is split by a rule of its own (up to the closing
  // quote, no escapes); a path can hold no quote, so quoting it always is
  // exact.
  std::wstring line = L"\"" + command.program.native() + L"\"";
  for (const std::string& arg : command.args) append_argument(line, wide_of(arg));
  return {command.program.native(), std::move(line)};
}

}  // namespace pfr
