/*
 * Classifies a preview entry into a PreviewKind and builds its localised type label. sniffFileType
 * checks the first bytes, at most 64, in a fixed order: kLeading, the RIFF WebP and WAV pairs,
 * kTrailing, the ftyp brands, and then kLast. The first match sets both the kind and the label.
 * classifyFile falls back to a table of lower-cased extensions only when sniffing returns Unknown,
 * and after that to a generic label naming the extension. Labels come from localisation keys, with
 * a format name filled into the placeholder when a row carries one.
 */
#include "ui/preview/file_type.h"

#include <cstring>

#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
namespace {

// True only when offset..offset+length lies within count bytes and equals text. The bounds test
// comes first, so memcmp never reads past the buffer. For example, count 10, offset 8, length 4
// gives 10 < 12, which is false without comparing.
bool hasAt(const uint8_t* bytes, size_t count, size_t offset, const char* text, size_t length) {
  return count >= offset + length && std::memcmp(bytes + offset, text, length) == 0;
}

// One row of a signature table: `length` bytes of `bytes` compared at offset 0, provided at least
// `minimum` bytes were read. A match yields `kind` and a label built from `key` and, when set,
// `format`.
struct Signature {
  const char* bytes;
  size_t length;
  size_t minimum;
  PreviewKind kind;
  const char* key;
  const wchar_t* format;  // null for keys without a placeholder
};

// Tested in this order; the "ftyp" families and RIFF pairs are handled in sniffFileType.
constexpr Signature kLeading[] = {
    {"\xFF\xD8\xFF", 3, 3, PreviewKind::Image, "filetype.image", L"JPEG"},
    {"\x89PNG\r\n\x1A\n", 8, 8, PreviewKind::Image, "filetype.image", L"PNG"},
    {"GIF8", 4, 4, PreviewKind::Image, "filetype.image", L"GIF"},
    {"BM", 2, 2, PreviewKind::Image, "filetype.image", L"BMP"},
};

// Checked after kLeading and the RIFF pairs. The first match in any list ends the search, so
// earlier lists take precedence over this one.
constexpr Signature kTrailing[] = {
    {"%PDF-", 5, 5, PreviewKind::Pdf, "filetype.document", L"PDF"},
    {"fLaC", 4, 4, PreviewKind::Media, "filetype.audio", L"FLAC"},
    {"ID3", 3, 3, PreviewKind::Media, "filetype.audio", L"MP3"},
    {"\x1A\x45\xDF\xA3", 4, 4, PreviewKind::Media, "filetype.matroska_or_webm", nullptr},
    {"OggS", 4, 4, PreviewKind::Media, "filetype.media", L"Ogg"},
};

// Reached only when neither the earlier lists nor the ftyp check matched.
constexpr Signature kLast[] = {
    {"MZ", 2, 2, PreviewKind::Other, "filetype.windows_program", nullptr},
    {"PK\x03\x04", 4, 4, PreviewKind::Other, "filetype.archive", L"ZIP"},
    {"7z\xBC\xAF", 4, 4, PreviewKind::Other, "filetype.archive", L"7z"},
    {"\x1F\x8B", 2, 2, PreviewKind::Other, "filetype.stream", L"gzip"},
};

// A null format means the key has no placeholder, so it is translated as it stands. Otherwise the
// format name is passed as the key's "format" argument.
std::wstring labelFor(const char* key, const wchar_t* format) {
  return format ? typeLabelText(key, format) : i18n::translate(key);
}

// Scans [first, last) in order and stops at the first row whose signature fits. kind and label are
// written only on a match, so on false both keep the caller's values.
bool matchList(const Signature* first, const Signature* last, const uint8_t* bytes, size_t count, PreviewKind& kind,
               std::wstring& label) {
  for (const Signature* s = first; s != last; ++s) {
    if (count >= s->minimum && hasAt(bytes, count, 0, s->bytes, s->length)) {
      kind = s->kind;
      label = labelFor(s->key, s->format);
      return true;
    }
  }
  return false;
}

// Fallback row for classifyFile: an exact lower-case extension without the dot, its kind, and the
// label parts as in Signature, in a different field order.
struct Extension {
  const wchar_t* extension;
  PreviewKind kind;
  const wchar_t* format;  // null for keys without a placeholder
  const char* key;
};

// Short aliases that keep each extension row on one line.
constexpr PreviewKind T = PreviewKind::Text;
constexpr PreviewKind I = PreviewKind::Image;
constexpr PreviewKind M = PreviewKind::Media;

constexpr Extension kExtensions[] = {
    {L"txt", T, nullptr, "filetype.text"},          {L"log", T, nullptr, "filetype.log"},
    {L"json", T, L"JSON", "filetype.plain"},        {L"xml", T, L"XML", "filetype.plain"},
    {L"csv", T, L"CSV", "filetype.plain"},          {L"ini", T, L"INI", "filetype.plain"},
    {L"md", T, L"Markdown", "filetype.plain"},      {L"yml", T, L"YAML", "filetype.plain"},
    {L"yaml", T, L"YAML", "filetype.plain"},        {L"cfg", T, nullptr, "filetype.configuration"},
    {L"conf", T, nullptr, "filetype.configuration"}, {L"c", T, L"C", "filetype.source"},
    {L"h", T, L"C", "filetype.header"},             {L"cpp", T, L"C++", "filetype.source"},
    {L"hpp", T, L"C++", "filetype.header"},         {L"cc", T, L"C++", "filetype.source"},
    {L"cs", T, L"C#", "filetype.source"},           {L"py", T, L"Python", "filetype.source"},
    {L"js", T, L"JavaScript", "filetype.source"},   {L"ts", T, L"TypeScript", "filetype.source"},
    {L"html", T, L"HTML", "filetype.plain"},        {L"htm", T, L"HTML", "filetype.plain"},
    {L"css", T, L"CSS", "filetype.plain"},          {L"sql", T, L"SQL", "filetype.plain"},
    {L"sh", T, L"Shell", "filetype.script"},        {L"bat", T, L"Batch", "filetype.script"},
    {L"ps1", T, L"PowerShell", "filetype.script"},  {L"rs", T, L"Rust", "filetype.source"},
    {L"go", T, L"Go", "filetype.source"},           {L"java", T, L"Java", "filetype.source"},
    {L"php", T, L"PHP", "filetype.source"},         {L"toml", T, L"TOML", "filetype.plain"},
    {L"srt", T, nullptr, "filetype.subtitles"},     {L"tif", I, L"TIFF", "filetype.image"},
    {L"tiff", I, L"TIFF", "filetype.image"},        {L"ico", I, nullptr, "filetype.icon"},
    {L"jxr", I, L"JPEG XR", "filetype.image"},      {L"dds", I, L"DDS", "filetype.image"},
    {L"avif", I, L"AVIF", "filetype.image"},        {L"mp4", M, L"MP4", "filetype.video"},
    {L"mov", M, L"QuickTime", "filetype.video"},    {L"mkv", M, L"Matroska", "filetype.video"},
    {L"webm", M, L"WebM", "filetype.video"},        {L"avi", M, L"AVI", "filetype.video"},
    {L"mp3", M, L"MP3", "filetype.audio"},          {L"wav", M, L"WAV", "filetype.audio"},
    {L"flac", M, L"FLAC", "filetype.audio"},        {L"m4a", M, L"AAC", "filetype.audio"},
    {L"aac", M, L"AAC", "filetype.audio"},          {L"ogg", M, L"Ogg", "filetype.audio"},
    {L"pdf", PreviewKind::Pdf, L"PDF", "filetype.document"},
};
// Pins the row count, so adding or removing an extension fails to compile until this number is
// updated too.
static_assert(sizeof(kExtensions) / sizeof(kExtensions[0]) == 51);

}  // namespace

// Fills the key's "format" placeholder. format must be non-null, since it is copied into a
// std::wstring.
std::wstring typeLabelText(const char* key, const wchar_t* format) {
  return i18n::translateWithArgs(key, {i18n::Arg("format", std::wstring(format))});
}

PreviewKind sniffFileType(const uint8_t* bytes, size_t count, std::wstring& label) {
  // Every signature lies within the first 64 bytes, so anything beyond is ignored. The cap also
  // bounds every later count test.
  if (count > 64) count = 64;
  PreviewKind kind = PreviewKind::Unknown;
  if (matchList(std::begin(kLeading), std::end(kLeading), bytes, count, kind, label)) return kind;
  // A RIFF container names its form at offset 8, so 12 bytes are needed. RIFF forms other than
  // WebP and WAV fall through to the later lists.
  if (count >= 12 && hasAt(bytes, count, 0, "RIFF", 4)) {
    if (hasAt(bytes, count, 8, "WEBP", 4)) {
      label = typeLabelText("filetype.image", L"WebP");
      return PreviewKind::Image;
    }
    if (hasAt(bytes, count, 8, "WAVE", 4)) {
      label = typeLabelText("filetype.audio", L"WAV");
      return PreviewKind::Media;
    }
  }
  if (matchList(std::begin(kTrailing), std::end(kTrailing), bytes, count, kind, label)) return kind;
  // ISO base media files carry "ftyp" at offset 4 and the major brand at offset 8. Any of the four
  // listed brands means HEIF. Every other brand is labelled video: QuickTime for "qt  ", MP4
  // otherwise.
  if (count >= 12 && hasAt(bytes, count, 4, "ftyp", 4)) {
    for (const char* brand : {"heic", "heix", "mif1", "heif"}) {
      if (hasAt(bytes, count, 8, brand, 4)) {
        label = typeLabelText("filetype.image", L"HEIF");
        return PreviewKind::Image;
      }
    }
    label = typeLabelText("filetype.video", hasAt(bytes, count, 8, "qt  ", 4) ? L"QuickTime" : L"MP4");
    return PreviewKind::Media;
  }
  if (matchList(std::begin(kLast), std::end(kLast), bytes, count, kind, label)) return kind;
  return PreviewKind::Unknown;
}

// Takes the text after the last dot. Only '/' counts as a folder separator, and a dot before the
// last slash belongs to a folder, so "a.b/readme" gives "". "Photo.JPG" gives "jpg" and "name."
// gives "". Only ASCII A-Z are lowered.
std::wstring lowerCaseExtension(const std::wstring& entryName) {
  size_t dot = entryName.rfind(L'.');
  if (dot == std::wstring::npos) return {};
  size_t slash = entryName.rfind(L'/');
  if (slash != std::wstring::npos && slash > dot) return {};
  std::wstring extension = entryName.substr(dot + 1);
  for (wchar_t& c : extension) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return extension;
}

// Sniffed bytes win over the name, so a PNG saved as .txt is still an Image.
PreviewKind classifyFile(const std::wstring& entryName, const uint8_t* bytes, size_t count, std::wstring& label) {
  PreviewKind kind = sniffFileType(bytes, count, label);
  if (kind != PreviewKind::Unknown) return kind;
  std::wstring extension = lowerCaseExtension(entryName);
  // Linear scan of kExtensions. Matching is exact and case-sensitive, which is why the extension
  // was lower-cased first.
  for (const Extension& row : kExtensions) {
    if (extension == row.extension) {
      label = labelFor(row.key, row.format);
      return row.kind;
    }
  }
  // No row matched. An entry without an extension gets the plain file label; otherwise the
  // extension itself fills the generic key, for example "xyz" for "data.XYZ".
  label = extension.empty() ? i18n::translate("filetype.file") : typeLabelText("filetype.generic", extension.c_str());
  return PreviewKind::Unknown;
}

}  // namespace tolzeb::ui
