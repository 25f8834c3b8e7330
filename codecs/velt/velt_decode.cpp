#include <algorithm>
#include <cstring>

#include "codecs/velt/velt.h"
#include "codecs/velt/velt_format.h"

namespace tolzeb {
namespace {

// Where a varint ends and what it holds; `next` is null when the form is refused.
struct VarintRead {
  const uint8_t* next;
  uint64_t value;
};

[[gnu::noinline]] VarintRead readVarintSlow(const uint8_t* cursor, const uint8_t* end) {
  ByteReader reader(cursor, size_t(end - cursor));
  std::optional<uint64_t> read = readVarint(reader);
  if (!read) return {nullptr, 0};
  return {cursor + reader.pos, *read};
}

// A varint of at most three bytes at `cursor`, which the caller knows to hold three readable
// bytes; false (cursor unchanged) for a longer or a non-minimal form, which the careful step
// then reads or refuses.
[[gnu::always_inline]] inline bool readShortVarint(const uint8_t*& cursor, uint64_t& value) {
  const uint64_t b0 = cursor[0];
  if (b0 < 0x80) {
    value = b0;
    cursor += 1;
    return true;
  }
  const uint64_t b1 = cursor[1];
  if (b1 < 0x80) {
    if (b1 == 0) return false;
    value = (b0 & 0x7F) | b1 << 7;
    cursor += 2;
    return true;
  }
  const uint64_t b2 = cursor[2];
  if (b2 == 0 || b2 >= 0x80) return false;
  value = (b0 & 0x7F) | (b1 & 0x7F) << 7 | b2 << 14;
  cursor += 3;
  return true;
}

// One stream of the payload, read front to back. Kept as plain values so the decode loop can
// hold every cursor in a register.
struct Stream {
  const uint8_t* cursor;
  const uint8_t* end;

  size_t remaining() const { return size_t(end - cursor); }

  // Same acceptance as readVarint (minimal forms only); forms of up to three bytes, which
  // cover every length and distance below 2 MiB, are decoded inline.
  [[gnu::always_inline]] bool readVarint(uint64_t& value) {
    if (remaining() >= 3 && readShortVarint(cursor, value)) return true;
    VarintRead read = readVarintSlow(cursor, end);
    if (read.next == nullptr) return false;
    cursor = read.next;
    value = read.value;
    return true;
  }
};

// Copies `length` bytes from `distance` back. `slack` says how many bytes past the copy may be
// scribbled on (they are written again later), which allows whole-word steps.
[[gnu::always_inline]] inline void copyWithin(uint8_t* out, uint64_t distance, size_t length, size_t slack) {
  const uint8_t* from = out - distance;
  if (slack >= 16) {
    if (distance >= 16) {
      for (size_t done = 0; done < length; done += 16) std::memcpy(out + done, from + done, 16);
      return;
    }
    if (distance >= 8) {
      for (size_t done = 0; done < length; done += 8) std::memcpy(out + done, from + done, 8);
      return;
    }
    if (length <= 64) {
      for (size_t k = 0; k < length; ++k) out[k] = from[k];
      return;
    }
  }
  if (distance >= length) {
    std::memcpy(out, from, length);
  } else if (distance == 1) {
    std::memset(out, *from, length);
  } else {
    for (size_t k = 0; k < length; ++k) out[k] = from[k];
  }
}

// Moves `distance` to the front of the list: entries before its old place (or all, when it
// was absent) move one place back and the last one drops out. Written out for the careful step.
[[gnu::always_inline]] inline void rememberDistance(uint64_t recent[kVeltRecentDistanceCount], uint64_t distance) {
  const uint64_t first = recent[0];
  if (distance == first) return;
  const uint64_t second = recent[1];
  recent[0] = distance;
  recent[1] = first;
  if (distance == second) return;
  const uint64_t third = recent[2];
  recent[2] = second;
  if (distance == third) return;
  recent[3] = third;
}

// ---------------------------------------------------------------------------------------------
// The fast path. It reads the common tokens with only the checks that can fail, and hands any
// token it is not sure about, unread, to the careful step, which finds the same result or the
// exact failure. Nothing it does to a stream or to the distance list is kept unless the whole
// token succeeded; bytes it writes past the output position are written again later.

// Token bytes classified for the fast path: the length of an inline literal run, or of an
// inline match or rep; 0 for every other token byte.
struct InlineLengths {
  uint8_t literal[256];
  uint8_t copy[256];
};
constexpr InlineLengths makeInlineLengths() {
  InlineLengths lengths{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    const unsigned kind = byte & kVeltKindMask, code = byte >> kVeltKindBits;
    if (code == kVeltExtendedLengthCode) continue;
    if (kind == unsigned(VeltTokenKind::literalRun)) lengths.literal[byte] = uint8_t(code + minTokenLength[kind]);
    if (kind == unsigned(VeltTokenKind::match) || kind == unsigned(VeltTokenKind::rep))
      lengths.copy[byte] = uint8_t(code + minTokenLength[kind]);
  }
  return lengths;
}
constexpr InlineLengths kInlineLengths = makeInlineLengths();

// The fast loop reads tokens as pairs: an optional inline literal run, then one other token.
// The literal run is copied in whole 16-byte steps whatever its length (0 when there is none),
// so that nothing branches on whether it is there. A pair needs at most this much of each
// stream and of the output; a batch runs as many pairs as all of them surely have room for.
constexpr size_t kWideLiteralBytes = 32;  // the longest inline literal run is 31
constexpr size_t kWideCopyBytes = 48;     // the longest inline token of any other kind is 34
constexpr size_t kPairOutputRoom = kWideLiteralBytes + kWideCopyBytes;
constexpr size_t kPairTokenRoom = 3;  // literal token, token, rep slot
constexpr size_t kPairLiteralRoom = kWideLiteralBytes;
constexpr size_t kPairExtraRoom = 4;  // a distance read as one 32-bit word
static_assert(kWideCopyBytes >= kVeltExtendedLengthCode - 1 + 4);
// Whole 16-byte steps may overrun a copy by this much, and may read from where they wrote
// only when the distance is at least that long.
constexpr size_t kStep = 16;
// A match or rep token byte of the extended length code: the two kinds differ in the low bit.
constexpr uint8_t kExtendedCopyToken = veltTokenByte(VeltTokenKind::match, kVeltExtendedLengthCode);
constexpr uint8_t kExtendedCopyMask = 0xFE;
static_assert((veltTokenByte(VeltTokenKind::rep, kVeltExtendedLengthCode) & kExtendedCopyMask) == kExtendedCopyToken);

// A distance of one to three varint bytes read from one 32-bit word, without branching on its
// size; `refused` for a longer or a non-minimal form.
struct ShortVarint {
  uint32_t value;
  uint32_t size;
  bool refused;
};

// Indexed by the number of continuation bytes: the parts of the value a form of that size has,
// and the smallest value its minimal form holds.
constexpr uint32_t kSecondByteBits[2] = {0, 0x3F80};
constexpr uint32_t kThirdByteBits[2] = {0, 0x1FC000};
constexpr uint32_t kSmallestOfSize[3] = {0, 0x80, 0x4000};

[[gnu::always_inline]] inline ShortVarint readShortVarintWord(const uint8_t* bytes) {
  uint32_t word;
  std::memcpy(&word, bytes, 4);
  const uint32_t more0 = word >> 7 & 1;
  const uint32_t more1 = word >> 15 & more0;
  const uint32_t value = (word & 0x7F) | (word >> 1 & kSecondByteBits[more0]) | (word >> 2 & kThirdByteBits[more1]);
  const bool fourBytes = (word >> 23 & more1) != 0;
  return {value, 1 + more0 + more1, fourBytes || value < kSmallestOfSize[more0 + more1]};
}

// The fast path's view of the decode: three cursors, the output position and the distance
// list, with the ends it must keep to.
struct FastState {
  const uint8_t* tok;
  const uint8_t* lit;
  const uint8_t* ext;
  uint8_t* out;
  uint64_t recent[kVeltRecentDistanceCount];
};
struct FastBounds {
  const uint8_t* tokEnd;
  const uint8_t* litEnd;
  const uint8_t* extEnd;  // also the end of the payload
  const uint8_t* outBegin;
  const uint8_t* outEnd;
};

// Overlapping copy from a distance below kStep, with 8 bytes of room past it: 8-byte steps
// when the distance allows, else byte by byte.
[[gnu::noinline]] void copyNear(uint8_t* out, uint64_t distance, size_t length) {
  const uint8_t* from = out - distance;
  if (distance >= 8) {
    for (size_t done = 0; done < length; done += 8) std::memcpy(out + done, from + done, 8);
  } else {
    for (size_t k = 0; k < length; ++k) out[k] = from[k];
  }
}

// A token the pair loop does not take inline: an extended length, a run, zero run or patch,
// or a copy it doubts. Decoded here with every check against the real ends, and kept only when
// all of them pass; false leaves it, unread, to the careful step.
[[gnu::noinline]] bool decodeUncommonToken(FastState& s, const FastBounds& bounds) {
  const uint8_t* tok = s.tok;
  const uint8_t tokenByte = *tok++;
  const unsigned kind = tokenByte & kVeltKindMask;
  if (kind == unsigned(VeltTokenKind::dict) || kind == kVeltReservedKind) return false;
  size_t length = tokenByte >> kVeltKindBits;
  if (length == kVeltExtendedLengthCode) {
    Stream lengthStream{tok, bounds.tokEnd};
    uint64_t extension;
    if (!lengthStream.readVarint(extension) || extension > kVeltMaxLengthExtension) return false;
    tok = lengthStream.cursor;
    length += size_t(extension);
  }
  length += minTokenLength[kind];
  uint8_t* const out = s.out;
  const size_t room = size_t(bounds.outEnd - out);
  // Whole-step copies may write up to a step past the token.
  if (length + kStep > room) return false;
  const size_t produced = size_t(out - bounds.outBegin);

  switch (VeltTokenKind(kind)) {
    case VeltTokenKind::literalRun: {
      if (length > size_t(bounds.litEnd - s.lit) || length + kStep > size_t(bounds.extEnd - s.lit)) return false;
      for (size_t done = 0; done < length; done += kStep) std::memcpy(out + done, s.lit + done, kStep);
      s.lit += length;
      break;
    }
    case VeltTokenKind::run:
    case VeltTokenKind::zeroRun: {
      uint8_t value = 0;
      if (kind == unsigned(VeltTokenKind::run)) {
        if (s.lit == bounds.litEnd) return false;
        value = *s.lit++;
      }
      std::memset(out, value, length);
      break;
    }
    case VeltTokenKind::match:
    case VeltTokenKind::rep: {
      uint64_t distance;
      const uint8_t* ext = s.ext;
      if (kind == unsigned(VeltTokenKind::rep)) {
        if (tok == bounds.tokEnd) return false;
        const uint8_t slot = *tok++;
        if (slot >= kVeltRecentDistanceCount) return false;
        distance = s.recent[slot];
      } else {
        Stream distanceStream{ext, bounds.extEnd};
        if (!distanceStream.readVarint(distance)) return false;
        ext = distanceStream.cursor;
      }
      if (distance == 0 || distance > produced) return false;
      copyWithin(out, distance, length, room - length);
      rememberDistance(s.recent, distance);
      s.ext = ext;
      break;
    }
    case VeltTokenKind::patch: {
      if (length > kVeltMaxPatchLength) return false;
      Stream distanceStream{s.ext, bounds.extEnd};
      uint64_t distance;
      if (!distanceStream.readVarint(distance) || distance < length || distance > produced) return false;
      Stream editStream{tok, bounds.tokEnd};
      uint64_t editCount;
      if (!editStream.readVarint(editCount) || editCount == 0 || editCount > kVeltMaxPatchEdits) return false;
      // A disjoint copy: whole steps read only bytes written before the token. Two steps at
      // a time, as patches are long (close to a hundred bytes on average).
      if (length + 2 * kStep > room) return false;
      const uint8_t* from = out - distance;
      for (size_t done = 0; done < length; done += 2 * kStep) {
        std::memcpy(out + done, from + done, kStep);
        std::memcpy(out + done + kStep, from + done + kStep, kStep);
      }
      const uint8_t* lit = s.lit;
      // Positions as the first position not yet passed: the previous one + 1, 0 at first.
      uint64_t firstFree = 0;
      uint64_t edit = 0;
      // Gaps of one byte, which almost all are, read without a varint step each while both
      // streams surely hold every edit.
      if (editCount <= size_t(bounds.tokEnd - editStream.cursor) && editCount <= size_t(bounds.litEnd - lit)) {
        const uint8_t* gaps = editStream.cursor;
        for (; edit < editCount && gaps[edit] < 0x80; ++edit) {
          const uint8_t gap = gaps[edit];
          if (gap >= length - firstFree) return false;
          out[firstFree + gap] = lit[edit];
          firstFree += uint64_t(gap) + 1;
        }
        editStream.cursor += edit;
        lit += edit;
      }
      for (; edit < editCount; ++edit) {
        uint64_t gap;
        if (!editStream.readVarint(gap) || lit == bounds.litEnd) return false;
        if (gap >= length - firstFree) return false;
        out[firstFree + gap] = *lit++;
        firstFree += gap + 1;
      }
      tok = editStream.cursor;
      s.lit = lit;
      s.ext = distanceStream.cursor;
      break;
    }
    default:
      return false;
  }
  s.tok = tok;
  s.out = out + length;
  return true;
}

// The length of the token at `tok` when its length extension, if any, takes one byte (a longer
// one is left to the careful step: false), and how many extension bytes follow the token byte.
[[gnu::always_inline]] inline bool readShortLength(const uint8_t* tok, size_t& length, size_t& extension) {
  length = tok[0] >> kVeltKindBits;
  extension = 0;
  if (length == kVeltExtendedLengthCode) {
    if (tok[1] >= 0x80) return false;
    length += tok[1];
    extension = 1;
  }
  length += minTokenLength[tok[0] & kVeltKindMask];
  return true;
}

// A run or zero run met in the pair loop, of an inline length or a one-byte extension, while
// the batch has room for it in pairs of its own; false, with nothing consumed, otherwise.
[[gnu::always_inline]] inline bool decodeRunInBatch(const uint8_t*& tok, const uint8_t*& lit, uint8_t*& out,
                                                    size_t& pairs) {
  const uint8_t kind = tok[0] & kVeltKindMask;
  size_t length;
  size_t extension;
  if (!readShortLength(tok, length, extension)) return false;
  const size_t extraPairs = (length + kStep) / kPairOutputRoom + 1;
  if (extraPairs >= pairs) return false;
  const bool valued = kind == uint8_t(VeltTokenKind::run);
  const uint64_t pattern = (valued ? *lit : 0) * 0x0101010101010101ull;
  for (size_t done = 0; done < length; done += kStep) {
    std::memcpy(out + done, &pattern, 8);
    std::memcpy(out + done + 8, &pattern, 8);
  }
  tok += 1 + extension;
  lit += valued;
  out += length;
  pairs -= extraPairs;
  return true;
}

// A patch met in the pair loop (a fifth of the tokens of binaries, where patches write most
// bytes): its length extension, distance and gaps of one byte each, while the batch has room
// for it in pairs of its own. False, with nothing consumed, leaves it to the careful step.
[[gnu::always_inline]] inline bool decodePatchInBatch(const uint8_t*& tok, const uint8_t*& lit, const uint8_t*& ext,
                                                      uint8_t*& out, size_t& pairs, const uint8_t* outBegin) {
  // Room: the token byte, extension, count and a gap per edit at three token bytes a pair;
  // the edit bytes after the pair's literal run; the copy in 32-byte steps after it.
  constexpr size_t kMostTokenBytes = 3 + kVeltMaxPatchEdits;
  constexpr size_t kTokenPairs = (kMostTokenBytes + kPairTokenRoom - 1) / kPairTokenRoom;
  if (pairs < kTokenPairs) return false;
  size_t length;
  size_t extension;
  if (!readShortLength(tok, length, extension)) return false;
  const uint8_t editCount = tok[1 + extension];
  const size_t neededPairs = std::max(kTokenPairs, (length + 2 * kStep + kWideLiteralBytes) / kPairOutputRoom + 1);
  if (neededPairs > pairs || editCount == 0 || editCount > kVeltMaxPatchEdits) return false;
  const ShortVarint read = readShortVarintWord(ext);
  const uint64_t distance = read.value;
  if (read.refused || distance < length || distance > size_t(out - outBegin)) return false;
  const uint8_t* from = out - distance;
  for (size_t done = 0; done < length; done += 2 * kStep) {
    std::memcpy(out + done, from + done, kStep);
    std::memcpy(out + done + kStep, from + done + kStep, kStep);
  }
  const uint8_t* gaps = tok + 2 + extension;
  uint64_t firstFree = 0;
  for (size_t edit = 0; edit < editCount; ++edit) {
    const uint8_t gap = gaps[edit];
    if (gap >= 0x80 || gap >= length - firstFree) return false;
    out[firstFree + gap] = lit[edit];
    firstFree += uint64_t(gap) + 1;
  }
  tok = gaps + editCount;
  lit += editCount;
  ext += read.size;
  out += length;
  pairs -= neededPairs - 1;
  return true;
}

// Runs the fast path until a token needs the careful step or some stream or the output is
// nearly used up. A function of its own, so that the loop's state gets the registers.
[[gnu::noinline]] void decodeFast(FastState& state, const FastBounds& bounds) {
  for (;;) {
    size_t pairs = std::min(
        {size_t(bounds.outEnd - state.out) / kPairOutputRoom, size_t(bounds.tokEnd - state.tok) / kPairTokenRoom,
         size_t(bounds.litEnd - state.lit) / kPairLiteralRoom, size_t(bounds.extEnd - state.ext) / kPairExtraRoom});
    if (pairs == 0) return;
    const uint8_t* tok = state.tok;
    const uint8_t* lit = state.lit;
    const uint8_t* ext = state.ext;
    uint8_t* out = state.out;
    const uint8_t* const outBegin = bounds.outBegin;
    // The distance list in locals, so that the common update (a new distance in front of the
    // other three) is only a renaming.
    uint64_t first = state.recent[0], second = state.recent[1], third = state.recent[2], fourth = state.recent[3];
    bool uncommon = false;
    for (; pairs > 0; --pairs) {
      const size_t literalLength = kInlineLengths.literal[*tok];
      // Whole 16-byte steps, one more only when needed: a store past the token is one more
      // that a later copy of nearby bytes may have to wait for, and most runs and copies are
      // short.
      std::memcpy(out, lit, 16);
      if (literalLength > 16) [[unlikely]]
        std::memcpy(out + 16, lit + 16, 16);
      out += literalLength;
      lit += literalLength;
      tok += literalLength != 0;

      // A match or rep whose token byte is followed by `Extension` bytes of length extension;
      // false when the careful step must take it. Inlined once for each size, so that the
      // common copy computes no stream positions at run time.
      auto copy = [&]<size_t Extension>(uint8_t tokenByte, size_t length) __attribute__((always_inline)) {
        uint64_t distance;
        if (tokenByte & 1) {
          const uint8_t slot = tok[1 + Extension];
          distance = slot == 0 ? first : slot == 1 ? second : slot == 2 ? third : fourth;
          if ((slot >= kVeltRecentDistanceCount) | (distance - 1 >= size_t(out - outBegin))) return false;
          tok += 2 + Extension;
          fourth = slot == 3 ? third : fourth;
          third = slot >= 2 ? second : third;
          second = slot >= 1 ? first : second;
        } else {
          const ShortVarint read = readShortVarintWord(ext);
          distance = read.value;
          // A match of a listed distance (the encoder writes a rep instead) goes the long way.
          if (read.refused | (distance == first) | (distance == second) | (distance == third) |
              (distance - 1 >= size_t(out - outBegin)))
            return false;
          ext += read.size;
          tok += 1 + Extension;
          fourth = third;
          third = second;
          second = first;
        }
        first = distance;
        const uint8_t* from = out - distance;
        if (distance >= kStep) [[likely]] {
          std::memcpy(out, from, 16);
          std::memcpy(out + 16, from + 16, 16);
          if constexpr (Extension == 0) {
            if (length > 32) [[unlikely]]
              std::memcpy(out + 32, from + 32, 16);
          } else {
            // 35 to 162 bytes, most of them below 64: their room lets two more steps go
            // unconditionally, and a loop (whose exit is mispredicted) serves only the rest.
            std::memcpy(out + 32, from + 32, 16);
            std::memcpy(out + 48, from + 48, 16);
            for (size_t done = 64; done < length; done += 2 * kStep) {
              std::memcpy(out + done, from + done, kStep);
              std::memcpy(out + done + kStep, from + done + kStep, kStep);
            }
          }
        } else {
          copyNear(out, distance, length);
        }
        out += length;
        return true;
      };

      const uint8_t tokenByte = *tok;
      const size_t length = kInlineLengths.copy[tokenByte];
      if (length != 0) [[likely]] {
        if (!copy.template operator()<0>(tokenByte, length)) {
          uncommon = true;
          break;
        }
        continue;
      }
      const uint8_t kind = tokenByte & kVeltKindMask;
      if (kind == uint8_t(VeltTokenKind::patch)) {
        if (!decodePatchInBatch(tok, lit, ext, out, pairs, outBegin)) {
          uncommon = true;
          break;
        }
        continue;
      }
      if (kind == uint8_t(VeltTokenKind::run) || kind == uint8_t(VeltTokenKind::zeroRun)) {
        if (!decodeRunInBatch(tok, lit, out, pairs)) {
          uncommon = true;
          break;
        }
        continue;
      }
      // A match or rep of 35 to 162 bytes (a one-byte length extension, about one copy in
      // fifteen in text), while the batch still has room for it in pairs of its own.
      if ((tokenByte & kExtendedCopyMask) != kExtendedCopyToken || tok[1] >= 0x80) {
        uncommon = true;
        break;
      }
      const size_t extendedLength = kVeltExtendedLengthCode + minTokenLength[unsigned(VeltTokenKind::match)] + tok[1];
      const size_t extraPairs = (extendedLength + kStep) / kPairOutputRoom + 1;
      if (extraPairs >= pairs || !copy.template operator()<1>(tokenByte, extendedLength)) {
        uncommon = true;
        break;
      }
      pairs -= extraPairs;
    }
    state = {tok, lit, ext, out, {first, second, third, fourth}};
    // The batch ends at an uncommon token, which may use more room than a pair.
    if (uncommon && !decodeUncommonToken(state, bounds)) return;
  }
}

}  // namespace

void appendCopy(Bytes& output, uint64_t distance, uint64_t length) {
  size_t start = output.size();
  output.resize(start + length);
  copyWithin(output.data() + start, distance, length, 0);
}

Result<Bytes> decodeVeltBlock(std::span<const uint8_t> payload, uint32_t declaredSize,
                              std::span<const uint8_t> dictionary) {
  Bytes output;
  TOLZEB_TRY(decodeVeltBlockInto(payload, declaredSize, dictionary, output));
  return output;
}

Status decodeVeltBlockInto(std::span<const uint8_t> payload, uint32_t declaredSize, std::span<const uint8_t> dictionary,
                           Bytes& output) {
  if (declaredSize == 0) return corrupt(L"VELT block declares a zero decoded size");
  if (declaredSize > kVeltMaxBlockSize) return corrupt(L"VELT block declares a decoded size above the block limit");
  output.resize(declaredSize);
  return decodeVeltBlockTo(payload, output, dictionary);
}

Status decodeVeltBlockTo(std::span<const uint8_t> payload, std::span<uint8_t> output,
                         std::span<const uint8_t> dictionary) {
  const size_t declaredSize = output.size();
  if (declaredSize == 0) return corrupt(L"VELT block declares a zero decoded size");
  if (declaredSize > kVeltMaxBlockSize) return corrupt(L"VELT block declares a decoded size above the block limit");

  ByteReader header(payload.data(), payload.size());
  std::optional<uint64_t> tokenSize = readVarint(header);
  std::optional<uint64_t> literalSize = tokenSize ? readVarint(header) : std::nullopt;
  std::optional<uint64_t> extraSize = literalSize ? readVarint(header) : std::nullopt;
  if (!extraSize) return corrupt(L"VELT block has a malformed section header");
  std::optional<uint64_t> tokenAndLiteral = checkedAdd(*tokenSize, *literalSize);
  std::optional<uint64_t> allStreams = tokenAndLiteral ? checkedAdd(*tokenAndLiteral, *extraSize) : std::nullopt;
  if (!allStreams || *allStreams != header.remaining())
    return corrupt(L"VELT section lengths do not account for the block payload");

  const uint8_t* streamsBegin = payload.data() + header.pos;
  Stream tokens{streamsBegin, streamsBegin + *tokenSize};
  Stream literals{tokens.end, tokens.end + *literalSize};
  Stream extras{literals.end, literals.end + *extraSize};

  uint8_t* const outBegin = output.data();
  uint8_t* const outEnd = outBegin + declaredSize;
  uint8_t* out = outBegin;
  uint64_t recent[kVeltRecentDistanceCount] = {0, 0, 0, 0};
  const FastBounds bounds{tokens.end, literals.end, extras.end, outBegin, outEnd};

  while (out < outEnd) {
    FastState state{tokens.cursor, literals.cursor, extras.cursor, out, {recent[0], recent[1], recent[2], recent[3]}};
    decodeFast(state, bounds);
    tokens.cursor = state.tok;
    literals.cursor = state.lit;
    extras.cursor = state.ext;
    out = state.out;
    std::copy(state.recent, state.recent + kVeltRecentDistanceCount, recent);
    if (out == outEnd) break;

    if (tokens.cursor == tokens.end) return corrupt(L"VELT stream ended before the block was complete");
    uint8_t tokenByte = *tokens.cursor++;
    uint8_t kind = tokenByte & kVeltKindMask;
    if (kind == kVeltReservedKind) return corrupt(L"VELT stream uses reserved opcode 7");
    uint64_t length = tokenByte >> kVeltKindBits;
    if (length == kVeltExtendedLengthCode) {
      uint64_t extension;
      if (!tokens.readVarint(extension)) return corrupt(L"VELT token has a malformed length");
      if (extension > kVeltMaxLengthExtension) return corrupt(L"VELT token length exceeds the block limit");
      length += extension;
    }
    length += minTokenLength[kind];
    size_t room = size_t(outEnd - out);
    if (length > room) return corrupt(L"VELT token would write past the end of the block");
    size_t produced = size_t(out - outBegin);
    size_t slack = room - length;

    // Literal runs alternate with copies; testing for them apart from the other kinds gives
    // the branch predictor an easier pattern than one jump table.
    if (kind == uint8_t(VeltTokenKind::literalRun)) {
      if (literals.remaining() < length) return corrupt(L"VELT literal run extends past the end of the stream");
      if (length <= 32 && slack >= 32 && literals.remaining() >= 32) {
        std::memcpy(out, literals.cursor, 16);
        std::memcpy(out + 16, literals.cursor + 16, 16);
      } else {
        std::memcpy(out, literals.cursor, length);
      }
      literals.cursor += length;
      out += length;
      continue;
    }
    switch (VeltTokenKind(kind)) {
      case VeltTokenKind::literalRun:
        break;
      case VeltTokenKind::run: {
        if (literals.cursor == literals.end) return corrupt(L"VELT run token has no value");
        std::memset(out, *literals.cursor++, length);
        out += length;
        break;
      }
      case VeltTokenKind::match: {
        uint64_t distance;
        if (!extras.readVarint(distance)) return corrupt(L"VELT match has no distance");
        if (distance == 0 || distance > produced)
          return corrupt(L"VELT match distance points outside the decoded history");
        copyWithin(out, distance, length, slack);
        out += length;
        rememberDistance(recent, distance);
        break;
      }
      case VeltTokenKind::rep: {
        if (tokens.cursor == tokens.end) return corrupt(L"VELT rep token has no slot");
        uint8_t slot = *tokens.cursor++;
        if (slot >= kVeltRecentDistanceCount)
          return corrupt(L"VELT rep token names slot " + decimal(uint32_t(slot)) + L", but only 0..3 exist");
        uint64_t distance = recent[slot];
        if (distance == 0) return corrupt(L"VELT rep token uses a slot that was never set");
        if (distance > produced) return corrupt(L"VELT rep distance points outside the decoded history");
        copyWithin(out, distance, length, slack);
        out += length;
        rememberDistance(recent, distance);  // the list holds no distance twice
        break;
      }
      case VeltTokenKind::dict: {
        uint64_t offset;
        if (!extras.readVarint(offset)) return corrupt(L"VELT dict token has no offset");
        if (dictionary.empty()) return corrupt(L"VELT block references a dictionary the archive does not have");
        if (offset > dictionary.size() || length > dictionary.size() - offset)
          return corrupt(L"VELT dict reference lies outside the dictionary");
        std::memcpy(out, dictionary.data() + offset, length);
        out += length;
        break;
      }
      case VeltTokenKind::patch: {
        if (length > kVeltMaxPatchLength) return corrupt(L"VELT patch token exceeds the 4096 byte limit");
        uint64_t distance;
        if (!extras.readVarint(distance)) return corrupt(L"VELT patch has no distance");
        if (distance < length || distance > produced)
          return corrupt(L"VELT patch distance is out of range for a disjoint copy");
        uint64_t editCount;
        if (!tokens.readVarint(editCount)) return corrupt(L"VELT patch has no edit count");
        if (editCount == 0 || editCount > kVeltMaxPatchEdits) return corrupt(L"VELT patch edit count is out of range");
        std::memcpy(out, out - distance, length);
        uint64_t position = 0;
        for (uint64_t edit = 0; edit < editCount; ++edit) {
          uint64_t gap;
          if (!tokens.readVarint(gap) || literals.cursor == literals.end)
            return corrupt(L"VELT patch edit list is truncated");
          // Later positions are previous + gap + 1; compared without forming the sum, so a huge
          // gap cannot wrap around to an earlier position.
          uint64_t firstFree = edit == 0 ? 0 : position + 1;
          if (gap >= length - firstFree) return corrupt(L"VELT patch edit position is outside the token");
          position = firstFree + gap;
          out[position] = *literals.cursor++;
        }
        out += length;
        break;
      }
      case VeltTokenKind::zeroRun:
        // Written out: a wide copy before it may have scribbled here.
        std::memset(out, 0, length);
        out += length;
        break;
    }
  }

  if (tokens.cursor != tokens.end || literals.cursor != literals.end || extras.cursor != extras.end)
    return corrupt(L"VELT stream has trailing bytes after the last token");
  return Status();
}

}  // namespace tolzeb
