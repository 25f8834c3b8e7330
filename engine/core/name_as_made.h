// Names as Windows resolves them. GetFullPathNameW, and every call that opens or makes an item by
// name, drops the trailing dots and spaces of a path's last component, so "name ", "name." and
// "name" are one item there. Whoever picks a name for something to be made on Windows judges it in
// this form, the form the writer will make it in. nameAsMade and pathAsMade are pure text, the same
// in every build; pathAsMadeHere applies the rule only where the file system does.
#pragma once

#include <string>
#include <string_view>

namespace tolzeb {

// `name` (one component) without its trailing dots and spaces; empty when nothing else is left.
std::wstring nameAsMade(std::wstring_view name);

// `path` with its last component resolved so ('\' and '/' both separate). A path that ends in a
// separator, a last component of "." or "..", and a path with nothing left of its last component
// are returned unchanged: those are the resolver's own business (the current or parent folder, or a
// name it refuses).
std::wstring pathAsMade(const std::wstring& path);

// `path` as this platform's file system resolves it: pathAsMade on Windows; unchanged elsewhere,
// where "name." and "name" are two items. For a path the user typed, read as its own platform reads it.
std::wstring pathAsMadeHere(const std::wstring& path);

}  // namespace tolzeb
