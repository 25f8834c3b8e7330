#include "engine/core/shell_argument.h"

namespace tolzeb {
namespace {

// The characters after which the command prompt needs a path in quotes: those that separate
// arguments, those it gives a meaning of its own, and the quote itself.
constexpr std::wstring_view kPromptNeedsQuotes = L" \t&|<>()[]{}^=;!'+,`~\"%";

bool plainForPosixShell(wchar_t c) {
  if (c >= 0x80) return true;  // a shell gives no byte of a non-ASCII character a meaning
  if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) return true;
  return std::wstring_view(L"._-/+,:@=%").find(c) != std::wstring_view::npos;
}

std::wstring forCommandPrompt(std::wstring_view path) {
  if (!path.empty() && path.find_first_of(kPromptNeedsQuotes) == std::wstring_view::npos) return std::wstring(path);
  std::wstring quoted = L"\"";
  for (const wchar_t c : path) quoted += c == L'"' ? std::wstring(L"\"\"") : std::wstring(1, c);
  return quoted + L"\"";
}

std::wstring forPosixShell(std::wstring_view path) {
  bool plain = !path.empty();
  for (const wchar_t c : path) plain = plain && plainForPosixShell(c);
  if (plain) return std::wstring(path);
  std::wstring quoted = L"'";
  for (const wchar_t c : path) quoted += c == L'\'' ? std::wstring(L"'\\''") : std::wstring(1, c);
  return quoted + L"'";
}

}  // namespace

std::wstring shellArgument(std::wstring_view path, Shell shell) {
  return shell == Shell::commandPrompt ? forCommandPrompt(path) : forPosixShell(path);
}

}  // namespace tolzeb
