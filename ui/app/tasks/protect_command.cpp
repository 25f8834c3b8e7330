#include "ui/app/tasks/protect_command.h"

namespace tolzeb::ui {
namespace {

// The characters after which the command prompt needs a path in quotes: those that separate
// arguments and those it gives a meaning of its own.
constexpr wchar_t kNeedQuotes[] = L" \t&()[]{}^=;!'+,`~";

}  // namespace

std::wstring protectCommand(const std::wstring& archive) {
  const bool quoted = archive.empty() || archive.find_first_of(kNeedQuotes) != std::wstring::npos;
  return L"zeb protect " + (quoted ? L"\"" + archive + L"\"" : archive);
}

}  // namespace tolzeb::ui
