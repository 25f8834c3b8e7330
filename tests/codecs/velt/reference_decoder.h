// A plain, literal VELT block decoder for differential checks of the fast one: one bounded
// reader per stream, byte-by-byte copies, every check in the documented order.
#pragma once

#include <span>
#include <string>

#include "engine/core/bytes.h"
#include "engine/core/status.h"

namespace tolzeb::reference {

// Checks run strictly in this order, because the differential tests compare the first failure
// message with the fast decoder's. The payload is three varint lengths followed by the token,
// literal and extra streams back to back. The loop emits tokens until exactly `declaredSize` bytes
// exist, and then requires every stream to be fully consumed.
inline Result<Bytes> decodeBlock(std::span<const uint8_t> payload, uint32_t declaredSize,
                                 std::span<const uint8_t> dictionary) {
  auto fail = [](const std::wstring& message) { return Failure{StatusCode::corrupt_archive, message}; };
  if (declaredSize == 0) return fail(L"VELT block declares a zero decoded size");
  if (declaredSize > 4194304) return fail(L"VELT block declares a decoded size above the block limit");
  ByteReader header(payload.data(), payload.size());
  auto t = readVarint(header);
  auto l = t ? readVarint(header) : std::nullopt;
  auto e = l ? readVarint(header) : std::nullopt;
  if (!e) return fail(L"VELT block has a malformed section header");
  // Each partial sum is tested against UINT64_MAX before it is formed, so a huge length cannot
  // wrap around and appear to match `remaining()`.
  if (*t > UINT64_MAX - *l || *t + *l > UINT64_MAX - *e || *t + *l + *e != header.remaining())
    return fail(L"VELT section lengths do not account for the block payload");
  const uint8_t* base = payload.data() + header.pos;
  // The three streams sit back to back right after the header, so each reader starts where the
  // previous stream's length ends.
  ByteReader tokens(base, size_t(*t)), literals(base + *t, size_t(*l)), extras(base + *t + *l, size_t(*e));
  static const uint64_t minLength[] = {1, 4, 4, 4, 4, 16, 4};
  Bytes out;
  out.reserve(declaredSize);
  uint64_t recent[4] = {0, 0, 0, 0};
  // Moves the distance at `position` to slot 0 and shifts the slots above it down by one. When
  // `position` is 3, the distance that was in slot 3 drops out.
  auto toFront = [&](int position, uint64_t d) {
    for (int k = position; k > 0; --k) recent[k] = recent[k - 1];
    recent[0] = d;
  };
  // Copies one byte at a time, so an overlapping copy (distance less than length) repeats a
  // pattern. Distance 1 with length 5 writes the last byte five times.
  auto copy = [&](uint64_t d, uint64_t n) {
    for (uint64_t k = 0; k < n; ++k) out.push_back(out[out.size() - d]);
  };
  while (out.size() < declaredSize) {
    auto tokenByte = tokens.readU8();
    if (!tokenByte) return fail(L"VELT stream ended before the block was complete");
    int kind = *tokenByte & 7;
    if (kind == 7) return fail(L"VELT stream uses reserved opcode 7");
    // The upper five bits hold the length minus the kind's minimum, and 31 means a varint
    // extension follows. Token byte 0xFA (kind 2) with extension 5 gives 31 + 5 + 4 = 40.
    uint64_t length = *tokenByte >> 3;
    if (length == 31) {
      auto x = readVarint(tokens);
      if (!x) return fail(L"VELT token has a malformed length");
      if (*x > 4194304) return fail(L"VELT token length exceeds the block limit");
      length += *x;
    }
    length += minLength[kind];
    // Comparing against the room left, rather than adding to `out.size()`, cannot overflow. It
    // also means the loop ends exactly at `declaredSize`.
    if (length > declaredSize - out.size()) return fail(L"VELT token would write past the end of the block");
    if (kind == 0) {
      const uint8_t* bytes = literals.take(size_t(length));
      if (!bytes) return fail(L"VELT literal run extends past the end of the stream");
      out.insert(out.end(), bytes, bytes + length);
    } else if (kind == 1) {
      auto value = literals.readU8();
      if (!value) return fail(L"VELT run token has no value");
      out.insert(out.end(), size_t(length), *value);
    } else if (kind == 2) {
      // A new distance must be at least 1 and reach no further back than the bytes already
      // decoded.
      auto d = readVarint(extras);
      if (!d) return fail(L"VELT match has no distance");
      if (*d == 0 || *d > out.size()) return fail(L"VELT match distance points outside the decoded history");
      copy(*d, length);
      // A distance already among the recent four moves to the front from its slot. A new one takes
      // slot 3's place, and the oldest is forgotten.
      int position = 3;
      for (int k = 0; k < 4; ++k)
        if (recent[k] == *d) {
          position = k;
          break;
        }
      toFront(position, *d);
    } else if (kind == 3) {
      auto slot = tokens.readU8();
      if (!slot) return fail(L"VELT rep token has no slot");
      if (*slot > 3) return fail(L"VELT rep token names slot " + decimal(uint32_t(*slot)) + L", but only 0..3 exist");
      // A zero slot value marks a slot that no match has filled yet.
      uint64_t d = recent[*slot];
      if (d == 0) return fail(L"VELT rep token uses a slot that was never set");
      if (d > out.size()) return fail(L"VELT rep distance points outside the decoded history");
      // Unlike kind 2, a repeat reuses a distance that is already in the list, so it only reorders
      // the slots.
      copy(d, length);
      toFront(*slot, d);
    } else if (kind == 4) {
      auto offset = readVarint(extras);
      if (!offset) return fail(L"VELT dict token has no offset");
      if (dictionary.empty()) return fail(L"VELT block references a dictionary the archive does not have");
      // The offset is checked on its own first, so `dictionary.size() - *offset` cannot wrap.
      if (*offset > dictionary.size() || length > dictionary.size() - *offset)
        return fail(L"VELT dict reference lies outside the dictionary");
      out.insert(out.end(), dictionary.begin() + *offset, dictionary.begin() + *offset + length);
    } else if (kind == 5) {
      if (length > 4096) return fail(L"VELT patch token exceeds the 4096 byte limit");
      auto d = readVarint(extras);
      if (!d) return fail(L"VELT patch has no distance");
      // A distance of at least `length` keeps the source entirely before the copy, so the edits
      // below never change bytes that the copy is still reading.
      if (*d < length || *d > out.size()) return fail(L"VELT patch distance is out of range for a disjoint copy");
      auto count = readVarint(tokens);
      if (!count) return fail(L"VELT patch has no edit count");
      if (*count == 0 || *count > 16) return fail(L"VELT patch edit count is out of range");
      size_t start = out.size();
      copy(*d, length);
      uint64_t position = 0;
      // The edit positions are gap-coded: the first gap is the position itself, and each later one
      // counts the bytes skipped after the previous edit. Edits at 2 and 5 are stored as gaps 2
      // and 2.
      for (uint64_t edit = 0; edit < *count; ++edit) {
        auto gap = readVarint(tokens);
        if (!gap || literals.atEnd()) return fail(L"VELT patch edit list is truncated");
        // Positions strictly increase; a gap that would wrap is outside the token too.
        uint64_t next = edit == 0 ? 0 : position + 1;
        // `next` is at most `length`, so `length - next` cannot wrap. The check keeps `position`
        // below `length`.
        if (*gap >= length - next) return fail(L"VELT patch edit position is outside the token");
        position = next + *gap;
        out[start + position] = *literals.readU8();
      }
    } else {
      // Kind 6 is a zero run that carries no value byte.
      out.insert(out.end(), size_t(length), uint8_t(0));
    }
  }
  // Stream bytes left unused after the block is complete count as corruption.
  if (!tokens.atEnd() || !literals.atEnd() || !extras.atEnd())
    return fail(L"VELT stream has trailing bytes after the last token");
  return out;
}

}  // namespace tolzeb::reference

namespace tolzeb::reference {

// A Huffman block decoded bit by bit: the code read one bit longer until it names a symbol of
// that length, zero bits past the end of the data, every check in the documented order.
inline Result<Bytes> huffmanDecode(std::span<const uint8_t> block, uint64_t bound) {
  auto fail = [](const wchar_t* message) { return Failure{StatusCode::corrupt_archive, message}; };
  ByteReader reader(block.data(), block.size());
  auto n = readVarint(reader);
  if (!n) return fail(L"Huffman payload has no length prefix");
  if (*n == 0) return fail(L"Huffman payload declares a zero length");
  if (*n > bound) return fail(L"Huffman payload declares a length above the permitted bound");
  // The code table holds one length byte per byte value, where 0 means the symbol is absent.
  const uint8_t* lengths = reader.take(256);
  if (!lengths) return fail(L"Huffman payload is missing its code table");
  for (int s = 0; s < 256; ++s)
    if (lengths[s] > 15) return fail(L"Huffman code table declares a code longer than 15 bits");
  int present = 0;
  uint32_t kraft = 0;
  for (int s = 0; s < 256; ++s) {
    if (lengths[s] == 0) continue;
    ++present;
    // This is the Kraft sum scaled to 15 bits. Only a complete prefix code reaches exactly 2^15,
    // for example two symbols of length 1 give 2 × 2^14. Completeness guarantees that every bit
    // string names a symbol within 15 bits.
    kraft += 1u << (15 - lengths[s]);
  }
  if (present < 2) return fail(L"Huffman code table describes fewer than two symbols");
  if (kraft != 1u << 15) return fail(L"Huffman code table is not a complete prefix code");
  // Canonical codes: per length, the first code and the symbols in value order.
  uint32_t count[16] = {}, first[16] = {};
  for (int s = 0; s < 256; ++s) ++count[lengths[s]];
  // Absent symbols were counted under length 0 and must not shift the codes.
  count[0] = 0;
  for (int len = 1, code = 0; len <= 15; ++len) {
    // `first[len]` is the smallest code of that length: the previous length's codes are skipped,
    // then the value is doubled. Lengths {1, 2, 2} give first[1] = 0 and first[2] = 2, so the
    // codes are 0, 10 and 11.
    code = (code + int(count[len - 1])) << 1;
    first[len] = uint32_t(code);
  }
  const uint8_t* data = block.data() + reader.pos;
  const uint64_t totalBits = uint64_t(reader.remaining()) * 8;
  // Bits are read most significant first within each byte. Positions past the end read as zero, so
  // a final code is matched first and then rejected as truncated.
  auto bitAt = [&](uint64_t position) { return position < totalBits ? data[position / 8] >> (7 - position % 8) & 1 : 0; };
  Bytes out;
  uint64_t position = 0;
  for (uint64_t k = 0; k < *n; ++k) {
    uint32_t code = 0;
    for (int len = 1;; ++len) {
      code = code << 1 | uint32_t(bitAt(position + uint64_t(len) - 1));
      // The subtraction is unsigned, so a code below `first[len]` wraps to a large value. A single
      // comparison therefore tests first ≤ code < first + count.
      if (code - first[len] < count[len]) {
        if (position + uint64_t(len) > totalBits) return fail(L"Huffman bitstream is truncated");
        uint32_t index = code - first[len];
        for (int s = 0; s < 256; ++s)
          if (lengths[s] == len && index-- == 0) {
            out.push_back(uint8_t(s));
            break;
          }
        position += uint64_t(len);
        break;
      }
    }
  }
  const uint64_t unread = totalBits - position;
  // Up to seven padding bits are allowed, and they must all be zero.
  if (unread >= 8) return fail(L"Huffman bitstream has trailing data after the last symbol");
  for (uint64_t p = position; p < totalBits; ++p)
    if (bitAt(p)) return fail(L"Huffman bitstream has trailing data after the last symbol");
  return out;
}

// VELT_HUFF decoded one stream after another, exactly in storage order.
inline Result<Bytes> decodeVeltHuff(std::span<const uint8_t> payload, uint64_t bound) {
  auto fail = [](const wchar_t* message) { return Failure{StatusCode::corrupt_archive, message}; };
  if (payload.empty()) return fail(L"VELT_HUFF payload has no section flags");
  // The three low bits mark which sections are Huffman-coded, with bit i standing for section i.
  // Any higher bit is rejected.
  if (payload[0] >= 8) return fail(L"VELT_HUFF payload sets unknown section flags");
  ByteReader reader(payload.data() + 1, payload.size() - 1);
  uint64_t stored[3];
  for (uint64_t& size : stored) {
    auto read = readVarint(reader);
    if (!read) return fail(L"VELT_HUFF payload has a malformed section length");
    // Capping each length at the payload size keeps the later `size_t` casts within range before
    // `take` checks them.
    if (*read > payload.size()) return fail(L"VELT_HUFF section length exceeds the payload");
    size = *read;
  }
  Bytes decoded[3];
  uint64_t total = 0;
  for (int i = 0; i < 3; ++i) {
    const uint8_t* bytes = reader.take(size_t(stored[i]));
    if (!bytes) return fail(L"VELT_HUFF payload is truncated");
    if (payload[0] >> i & 1) {
      Result<Bytes> stream = reference::huffmanDecode({bytes, size_t(stored[i])}, bound);
      if (stream.failed()) return stream.failure();
      decoded[i] = std::move(*stream);
    } else {
      decoded[i].assign(bytes, bytes + stored[i]);
    }
    total += decoded[i].size();
    // The running total is checked after every section, so the first section that pushes past
    // `bound` is the one that fails.
    if (total > bound) return fail(L"VELT_HUFF sections exceed the permitted block size");
  }
  if (!reader.atEnd()) return fail(L"VELT_HUFF payload has trailing bytes after the last section");
  Bytes out;
  // The output is rebuilt as a plain VELT payload: the decoded section lengths, then the sections
  // in order, the same layout that `decodeBlock` reads.
  for (const Bytes& d : decoded) appendVarint(out, d.size());
  for (const Bytes& d : decoded) out.insert(out.end(), d.begin(), d.end());
  return out;
}

}  // namespace tolzeb::reference
