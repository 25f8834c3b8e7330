// Hand-built tar streams for the reader tests: headers with chosen fields, data and padding.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/bytes.h"

namespace tolzeb::testing {

// A numeric field's text: octal digits filling all but the last byte, which is NUL.
inline std::string octalField(size_t width, uint64_t value) {
  std::string digits(width - 1, '0');
  for (size_t i = width - 1; i > 0 && value != 0; --i, value >>= 3) digits[i - 1] = char('0' + (value & 7));
  return digits + '\0';
}

class TarHeader {
 public:
  // A POSIX ustar header of the given type with a sound checksum; size and mtime in octal.
  TarHeader(const std::string& name, char type, uint64_t size, uint64_t mtime = 1700000000) {
    text(0, name);
    octal(100, 8, 0644);
    octal(124, 12, size);
    octal(136, 12, mtime);
    bytes_[156] = uint8_t(type);
    std::memcpy(&bytes_[257],
                "ustar\0"
                "00",
                8);
  }

  TarHeader& text(size_t offset, const std::string& value) {
    std::memcpy(&bytes_[offset], value.data(), value.size());
    return *this;
  }
  TarHeader& raw(size_t offset, const Bytes& value) {
    std::memcpy(&bytes_[offset], value.data(), value.size());
    return *this;
  }
  TarHeader& octal(size_t offset, size_t width, uint64_t value) { return text(offset, octalField(width, value)); }
  TarHeader& prefix(const std::string& value) { return text(345, value); }
  // The old GNU magic, whose header keeps times where POSIX keeps the prefix.
  TarHeader& gnuMagic() { return text(257, std::string("ustar  \0", 8)); }
  // A Version 7 header: no magic at all.
  TarHeader& noMagic() { return text(257, std::string(8, '\0')); }

  // The checksum over unsigned bytes (or signed ones, as some old writers summed).
  Bytes sealed(bool signedSum = false) const {
    Bytes header = bytes_;
    std::memset(&header[148], ' ', 8);
    int64_t sum = 0;
    for (uint8_t b : header) sum += signedSum ? int64_t(int8_t(b)) : int64_t(b);
    std::string digits(6, '0');
    for (size_t i = 6; i > 0 && sum != 0; --i, sum >>= 3) digits[i - 1] = char('0' + (sum & 7));
    std::memcpy(&header[148], digits.data(), 6);
    header[154] = 0;
    return header;
  }

 private:
  Bytes bytes_ = Bytes(512, 0);
};

// One pax record with its self-counting length.
inline std::string paxRecord(const std::string& keyword, const std::string& value) {
  const std::string body = " " + keyword + "=" + value + "\n";
  size_t length = body.size() + 1;
  while (std::to_string(length).size() + body.size() != length) ++length;
  return std::to_string(length) + body;
}

class TarStream {
 public:
  TarStream& header(const Bytes& sealedHeader) {
    bytes_.insert(bytes_.end(), sealedHeader.begin(), sealedHeader.end());
    return *this;
  }
  TarStream& header(const TarHeader& header) { return this->header(header.sealed()); }
  // Data followed by zero padding to a whole block.
  TarStream& data(const std::string& content) {
    bytes_.insert(bytes_.end(), content.begin(), content.end());
    bytes_.resize(bytes_.size() + (512 - content.size() % 512) % 512, 0);
    return *this;
  }
  TarStream& file(const std::string& name, const std::string& content, char type = '0') {
    return header(TarHeader(name, type, content.size())).data(content);
  }
  // A record applied to the next entry: 'L' (long name), 'x' (pax), 'K' or 'g'.
  TarStream& meta(char type, const std::string& content) {
    return header(TarHeader("././@LongLink", type, content.size())).data(content);
  }
  TarStream& zeroBlocks(size_t count) {
    bytes_.resize(bytes_.size() + 512 * count, 0);
    return *this;
  }
  TarStream& end() { return zeroBlocks(2); }

  // A sparse file's pieces: where each lies in the file and its bytes.
  using Pieces = std::vector<std::pair<uint64_t, std::string>>;
  // An old GNU sparse file ('S') of `realSize` bytes: four slots of map in its header, 21 in each
  // block after it, then the pieces' bytes packed.
  TarStream& gnuSparse(const std::string& name, uint64_t realSize, const Pieces& pieces) {
    std::string packed;
    for (const auto& piece : pieces) packed += piece.second;
    TarHeader first(name, 'S', packed.size());
    first.gnuMagic().octal(483, 12, realSize);
    std::vector<Bytes> blocks;
    for (size_t i = 0; i < pieces.size(); ++i) {
      const bool inHeader = i < 4;
      const size_t slot = inHeader ? 386 + 24 * i : 24 * ((i - 4) % 21);
      if (!inHeader && (i - 4) % 21 == 0) {
        if (!blocks.empty()) blocks.back()[504] = 1;
        blocks.emplace_back(512, 0);
      }
      const std::string cell = octalField(12, pieces[i].first) + octalField(12, pieces[i].second.size());
      if (inHeader) {
        first.text(slot, cell);
      } else {
        std::copy(cell.begin(), cell.end(), blocks.back().begin() + std::ptrdiff_t(slot));
      }
    }
    if (!blocks.empty()) first.raw(482, Bytes{1});
    header(first);
    for (const Bytes& block : blocks) header(block);
    return data(packed);
  }
  // The same in pax form 1.0: the real name and size in pax records, the map as decimal text at
  // the start of the data, padded to a block, then the pieces' bytes.
  TarStream& paxSparse(const std::string& name, uint64_t realSize, const Pieces& pieces) {
    std::string map = std::to_string(pieces.size()) + "\n";
    std::string packed;
    for (const auto& piece : pieces) {
      map += std::to_string(piece.first) + "\n" + std::to_string(piece.second.size()) + "\n";
      packed += piece.second;
    }
    map.resize(map.size() + (512 - map.size() % 512) % 512, '\0');
    return meta('x', paxRecord("GNU.sparse.major", "1") + paxRecord("GNU.sparse.minor", "0") +
                         paxRecord("GNU.sparse.name", name) +
                         paxRecord("GNU.sparse.realsize", std::to_string(realSize)))
        .file("GNUSparseFile.0/" + name, map + packed);
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

}  // namespace tolzeb::testing
