// Hand-built .zip images for the reader's tests: every field can be set, so that each
// malformation is one small change to a valid archive.
#pragma once

#include <string>
#include <vector>

#include "codecs/crc32.h"
#include "codecs/deflate/deflate.h"
#include "engine/core/bytes.h"
#include "support/scratch_tree.h"
#include "formats/zip/zip_format.h"

namespace tolzeb::testing {

// One archive entry's fields as buildZip writes them. The defaults make a valid stored entry whose
// name is flagged as UTF-8, so a case sets only the fields it breaks.
struct FixtureEntry {
  std::string name;
  std::string content;   // the entry's uncompressed bytes
  bool deflated = false;  // method 8 with our encoder, else stored
  uint16_t flags = kZipFlagUtf8Name;
  uint16_t madeBy = 20;  // the writer's system in the high byte: 0 MS-DOS
  uint32_t externalAttributes = 0;
  uint16_t dosDate = 0x5A21;  // 2025-01-01
  uint16_t dosTime = 0x6000;  // 12:00:00
  // Written only into the central record; every local header gets an extra length of 0, so the two
  // copies may differ.
  Bytes centralExtra;
};

// A file entry with every other field at its default; empty content gives a zero-length entry.
inline FixtureEntry fileEntry(std::string name, std::string content, bool deflated = false) {
  FixtureEntry entry;
  entry.name = std::move(name);
  entry.content = std::move(content);
  entry.deflated = deflated;
  return entry;
}

// Where each part landed in an image, so tests can patch fields by offset. Both vectors hold one
// offset per entry, in entry order.
struct FixtureLayout {
  std::vector<uint64_t> localOffsets;
  std::vector<uint64_t> centralOffsets;
  uint64_t directoryOffset = 0;
  uint64_t endRecordOffset = 0;
};

// Local headers and data, the central directory, the end record with `comment`.
inline Bytes buildZip(const std::vector<FixtureEntry>& entries, const std::string& comment = "",
                      FixtureLayout* layout = nullptr) {
  FixtureLayout where;
  Bytes out;
  Bytes central;
  for (const FixtureEntry& entry : entries) {
    const auto* content = reinterpret_cast<const uint8_t*>(entry.content.data());
    Bytes data(content, content + entry.content.size());
    // Deflated entries replace the copy with level-6 output, and value() assumes the encoder
    // succeeds.
    if (entry.deflated) data = deflate(content, entry.content.size(), 6).value();
    // The CRC covers the uncompressed content, whichever method is used.
    const uint32_t crc = crc32(0, content, entry.content.size());
    const uint16_t method = entry.deflated ? kZipMethodDeflate : kZipMethodStored;
    where.localOffsets.push_back(out.size());
    // Taken before the header is appended, so the central record's offset field at +42 points at
    // this entry's signature.
    const uint32_t localOffset = uint32_t(out.size());
    appendU32le(out, kZipLocalHeaderSignature);
    appendU16le(out, 20);
    appendU16le(out, entry.flags);
    appendU16le(out, method);
    appendU16le(out, entry.dosTime);
    appendU16le(out, entry.dosDate);
    appendU32le(out, crc);
    appendU32le(out, uint32_t(data.size()));
    appendU32le(out, uint32_t(entry.content.size()));
    appendU16le(out, uint16_t(entry.name.size()));
    appendU16le(out, 0);
    out.insert(out.end(), entry.name.begin(), entry.name.end());
    out.insert(out.end(), data.begin(), data.end());

    where.centralOffsets.push_back(central.size());
    appendU32le(central, kZipCentralHeaderSignature);
    appendU16le(central, entry.madeBy);
    appendU16le(central, 20);
    appendU16le(central, entry.flags);
    appendU16le(central, method);
    appendU16le(central, entry.dosTime);
    appendU16le(central, entry.dosDate);
    appendU32le(central, crc);
    appendU32le(central, uint32_t(data.size()));
    appendU32le(central, uint32_t(entry.content.size()));
    appendU16le(central, uint16_t(entry.name.size()));
    appendU16le(central, uint16_t(entry.centralExtra.size()));
    appendU16le(central, 0);
    appendU16le(central, 0);
    appendU16le(central, 0);
    appendU32le(central, entry.externalAttributes);
    appendU32le(central, localOffset);
    central.insert(central.end(), entry.name.begin(), entry.name.end());
    central.insert(central.end(), entry.centralExtra.begin(), entry.centralExtra.end());
  }
  where.directoryOffset = out.size();
  // Shifts each central offset by the directory's start. For a single entry "a" holding "1", the
  // local part is 32 bytes (a 30-byte header, the name and the data), so its central record sits
  // at 32.
  for (auto& offset : where.centralOffsets) offset += where.directoryOffset;
  out.insert(out.end(), central.begin(), central.end());
  where.endRecordOffset = out.size();
  appendU32le(out, kZipEndRecordSignature);
  // This disk and the directory's disk are both 0; tests patch +4 and +6 to describe a split
  // archive.
  appendU16le(out, 0);
  appendU16le(out, 0);
  appendU16le(out, uint16_t(entries.size()));
  appendU16le(out, uint16_t(entries.size()));
  // For that one-entry archive the directory is 47 bytes (46 fixed plus the name), so the end
  // record starts at 79 and the image is 101 bytes. With no entries, only the 22-byte end record
  // remains.
  appendU32le(out, uint32_t(central.size()));
  appendU32le(out, uint32_t(where.directoryOffset));
  appendU16le(out, uint16_t(comment.size()));
  out.insert(out.end(), comment.begin(), comment.end());
  // The layout is filled only when the caller asks for it.
  if (layout) *layout = where;
  return out;
}

// Overwrite one field in place, so that a malformation is a single write; the offset must lie
// inside the bytes.
inline void put16(Bytes& bytes, uint64_t offset, uint16_t value) { writeU16le(&bytes[offset], value); }
inline void put32(Bytes& bytes, uint64_t offset, uint32_t value) { writeU32le(&bytes[offset], value); }

inline std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace tolzeb::testing
