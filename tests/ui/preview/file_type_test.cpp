/*
 * Checks how a preview entry is classified: classifyFile picks a PreviewKind and a label, first
 * from the entry's leading bytes and otherwise from its lower-cased extension, and
 * lowerCaseExtension finds that extension. The EnglishCatalogueTest fixture lets the labels be
 * compared against English text.
 */
#include "ui/preview/file_type.h"

#include <string>

#include "english_catalogue.h"

namespace tolzeb::ui {
namespace {

// The bytes are a std::string so that signatures containing NUL keep their full length.
struct TypeCase {
  const char* name;
  std::string bytes;
  const wchar_t* entryName;
  PreviewKind kind;
  const wchar_t* label;
};

// Builds a box header of a four-byte size, "ftyp" and the given brand; the explicit length 8 keeps
// the leading zero bytes that a plain literal would cut off.
std::string ftyp(const char* brand) { return std::string("\0\0\0\x18" "ftyp", 8) + brand; }

class FileTypeTest : public EnglishCatalogueTest {};

// A full signature overrides the name (PNG named .txt, ZIP named .txt), but a signature one byte
// short does not count. Without a signature, some extensions still choose a kind (txt, log, ico,
// mkv, pdf), while png and zip give Unknown with the label "<extension> file"; no extension at all
// gives "File". An M4A brand is still reported as MP4 video.
TEST_F(FileTypeTest, ClassifiesByLeadingBytesThenByExtension) {
  const TypeCase cases[] = {
      {"jpeg", "\xFF\xD8\xFF\xE0", L"a.bin", PreviewKind::Image, L"JPEG image"},
      {"png named .txt", "\x89PNG\r\n\x1A\n....", L"photo.txt", PreviewKind::Image, L"PNG image"},
      {"png one byte short", "\x89PNG\r\n\x1A", L"x.png", PreviewKind::Unknown, L"png file"},
      {"gif", "GIF89a", L"x", PreviewKind::Image, L"GIF image"},
      {"two bytes BM are a bitmap", "BM", L"notes.txt", PreviewKind::Image, L"BMP image"},
      {"webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), L"x", PreviewKind::Image, L"WebP image"},
      {"wave", std::string("RIFF\x10\0\0\0WAVEfmt ", 16), L"x", PreviewKind::Media, L"WAV audio"},
      {"riff of 11 bytes", std::string("RIFF\x10\0\0\0WEB", 11), L"x", PreviewKind::Unknown, L"File"},
      {"pdf", "%PDF-1.7", L"x", PreviewKind::Pdf, L"PDF document"},
      {"flac", "fLaC", L"x", PreviewKind::Media, L"FLAC audio"},
      {"id3", "ID3\x04", L"x", PreviewKind::Media, L"MP3 audio"},
      {"matroska", "\x1A\x45\xDF\xA3", L"x", PreviewKind::Media, L"Matroska or WebM video"},
      {"ogg", "OggS", L"x", PreviewKind::Media, L"Ogg media"},
      {"heif", ftyp("mif1"), L"x", PreviewKind::Image, L"HEIF image"},
      {"quicktime", ftyp("qt  "), L"x", PreviewKind::Media, L"QuickTime video"},
      {"m4a brand is mp4", ftyp("M4A "), L"x.m4a", PreviewKind::Media, L"MP4 video"},
      {"two bytes MZ", "MZ", L"x.txt", PreviewKind::Other, L"Windows program"},
      {"zip named .txt", "PK\x03\x04", L"a.txt", PreviewKind::Other, L"ZIP archive"},
      {"7z four bytes", "7z\xBC\xAF", L"x", PreviewKind::Other, L"7z archive"},
      {"gzip", "\x1F\x8B\x08", L"archive.tar.gz", PreviewKind::Other, L"gzip stream"},
      {"empty, extension decides", "", L"notes.TXT", PreviewKind::Text, L"Text"},
      {"one byte", "B", L"a.log", PreviewKind::Text, L"Log"},
      {"configuration", "a=1", L"x.conf", PreviewKind::Text, L"Configuration"},
      {"header", "int", L"x.hpp", PreviewKind::Text, L"C++ header"},
      {"script", "echo", L"run.ps1", PreviewKind::Text, L"PowerShell script"},
      {"icon", "", L"x.ico", PreviewKind::Image, L"Icon"},
      {"video extension", "", L"x.mkv", PreviewKind::Media, L"Matroska video"},
      {"pdf extension", "", L"x.pdf", PreviewKind::Pdf, L"PDF document"},
      {"text named .png", "hello", L"photo.png", PreviewKind::Unknown, L"png file"},
      {"zip name, no signature", "hello", L"a.zip", PreviewKind::Unknown, L"zip file"},
      {"no extension", "hello", L"README", PreviewKind::Unknown, L"File"},
      {"dot in folder only", "hello", L"v1.2/README", PreviewKind::Unknown, L"File"},
  };
  for (const TypeCase& c : cases) {
    std::wstring label;
    // The label is returned through the reference argument, beside the kind.
    PreviewKind kind = classifyFile(c.entryName, reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
                                    label);
    EXPECT_EQ(kind, c.kind) << c.name;
    EXPECT_EQ(label, c.label) << c.name;
  }
}

// The extension is taken after the last dot of the last path part: a leading dot yields the rest
// of the name, a trailing dot yields nothing, and a dot only in a folder name does not count.
TEST_F(FileTypeTest, ExtensionIsAfterTheLastDotOfTheLastPart) {
  EXPECT_EQ(lowerCaseExtension(L"dir/Photo.JPG"), L"jpg");
  EXPECT_EQ(lowerCaseExtension(L"dir/.profile"), L"profile");
  EXPECT_EQ(lowerCaseExtension(L"name."), L"");
  EXPECT_EQ(lowerCaseExtension(L"a.b/c"), L"");
  EXPECT_EQ(lowerCaseExtension(L"x.\u00C4Z"), L"\u00C4z");  // only ASCII letters are lowered
}

}  // namespace
}  // namespace tolzeb::ui
