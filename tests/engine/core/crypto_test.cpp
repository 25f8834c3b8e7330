/*
 * Tests the crypto layer: nonce layout, random bytes, PBKDF2 key derivation, AES-256-GCM sealing
 * and opening, the length limits of the underlying library calls, use from several threads, and
 * the failure built for a failing platform call. Known answers come from published vectors or from
 * an independent implementation, written as hex; fromHex turns inputs into bytes and toHex turns
 * outputs back for comparison. The argument tests pin both the status code and the exact message.
 * Several rows make more than one argument bad at once, which fixes the order in which the checks
 * run as well.
 */
#include "engine/core/crypto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/crypto_platform.h"
#include "engine/core/sha256.h"
#include "support/hex_text.h"

namespace tolzeb {
namespace {

using testing::fromHex;
using testing::toHex;

// 2^32 = 4,294,967,296 is one past the largest 32-bit length. Every buffer passed alongside it is
// far shorter, so each call must refuse the length before it touches memory.
const uint64_t kAbove32Bits = uint64_t(0xFFFFFFFFu) + 1;

// Every char is copied, embedded NULs included, because the string's length bounds the copy, not a
// terminator.
std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The ASSERT_TRUE here returns only from this helper, so the calling test goes on after a missing
// failure. The wide message is narrowed char by char, which suits the ASCII messages used here.
void expectFailure(const Status& status, StatusCode code, const std::wstring& message) {
  ASSERT_TRUE(status.failed()) << std::string(message.begin(), message.end());
  EXPECT_EQ(status.code(), code);
  EXPECT_EQ(status.message(), message);
}

TEST(NonceTest, PrefixThenCounterLittleEndian) {
  const uint8_t prefix[4] = {1, 2, 3, 4};
  // 258 is 0x0102, so its counter bytes read 02 01 and then zeros. The four prefix bytes come
  // first and the counter follows, low byte first; UINT64_MAX − 2 gives fd followed by seven ff.
  struct Case {
    uint64_t counter;
    const char* nonce;
  } cases[] = {
      {0, "010203040000000000000000"},
      {258, "010203040201000000000000"},
      {UINT64_MAX, "01020304ffffffffffffffff"},
      {UINT64_MAX - 2, "01020304fdffffffffffffff"},
  };
  for (const Case& c : cases) {
    uint8_t nonce[12];
    makeNonce(prefix, c.counter, nonce);
    EXPECT_EQ(toHex(nonce, 12), c.nonce) << c.counter;
  }
}

TEST(RandomBytesTest, ArgumentChecks) {
  // A null buffer is accepted only when no bytes are asked for.
  EXPECT_TRUE(randomBytes(nullptr, 0).ok());
  expectFailure(randomBytes(nullptr, 1), StatusCode::invalid_argument, L"randomBytes: null buffer");
  uint8_t buffer[1];  // never written: the length is refused first
  expectFailure(randomBytes(buffer, kAbove32Bits), StatusCode::invalid_argument, L"randomBytes: request too large");
}

TEST(RandomBytesTest, CallsGiveDifferentBytes) {
  uint8_t first[32] = {};
  uint8_t second[32] = {};
  ASSERT_TRUE(randomBytes(first, sizeof first).ok());
  ASSERT_TRUE(randomBytes(second, sizeof second).ok());
  // Two independent 32-byte draws being equal, or one being all zeros, has a chance of 2^-256, so
  // a failure here is not bad luck.
  EXPECT_NE(toHex(first, 32), toHex(second, 32));
  EXPECT_NE(toHex(first, 32), std::string(64, '0'));
}

// Published PBKDF2-HMAC-SHA256 vectors (RFC 7914 section 11 and the RFC 6070 inputs), and the
// lengths of password where HMAC changes how it takes its key. Their iteration counts are below
// what the public function accepts, so they go to the library call.
TEST(Pbkdf2Test, LibraryCallKnownAnswers) {
  struct Case {
    std::string password, salt;
    uint32_t iterations;
    const char* key;
  } cases[] = {
      {"password", "salt", 1, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
      {"password", "salt", 2, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
      {"password", "salt", 4096, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, "89b69d0516f829893c696226650a8687"},
      // A password of one hash block is HMAC's key as it is; one byte more, and it is hashed first
      // (these three from Python's hashlib).
      {std::string(64, 'p'), "salt", 4096, "bf8e0f729bfede4757658e9c826a6a1a0d5f8776111fc053939c43829ca5d764"},
      {std::string(65, 'p'), "salt", 4096, "11f832dae1a98ddd118ea539fc75f15f1e40d05a690f6283011ba3c180e36d56"},
      {"", "salt", 1, "f135c27993baf98773c5cdb40a5706ce6a345cde61b000a67858650cd6a324d7"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> password = bytesOf(c.password), salt = bytesOf(c.salt);
    // The key length comes from the expected hex at two characters a byte: 64 characters ask for
    // 32 bytes, the 80-character row for 40, and the 32-character row for 16.
    std::vector<uint8_t> key(std::strlen(c.key) / 2);
    ASSERT_TRUE(detail::derivePbkdf2(password.data(), password.size(), salt.data(), salt.size(), c.iterations,
                                     key.data(), key.size())
                    .ok());
    EXPECT_EQ(toHex(key), c.key) << c.password;
  }
}

// Expected keys computed with an independent PBKDF2 (Python's hashlib) at the lowest count we accept.
TEST(Pbkdf2Test, DerivesAtTheLowestAcceptedCount) {
  struct Case {
    std::string password;
    const char* key;
  } cases[] = {
      {"password", "0390382f331b7c6659a9301b156e7adaa3daad51b3443652fc4e459b95ebde37"},
      {"", "378a8bda976ade0a4497d2a04bd1ce352bc66c389947624ae5fab8c62074a371"},
  };
  const uint8_t salt[] = {'s', 'a', 'l', 't'};
  for (const Case& c : cases) {
    std::vector<uint8_t> password = bytesOf(c.password);
    Result<SecureBytes> key =
        deriveKeyPbkdf2(password.empty() ? nullptr : password.data(), password.size(), salt, 4, 100'000, 32);
    ASSERT_TRUE(key.hasValue()) << c.password;
    EXPECT_EQ(toHex(key->data(), key->size()), c.key);
  }
}

TEST(Pbkdf2Test, ArgumentChecksInOrder) {
  const std::wstring keySize = L"PBKDF2: unreasonable key size";
  const std::wstring iterationCount = L"PBKDF2: iteration count outside the range this build accepts";
  const std::wstring badSalt = L"PBKDF2: bad salt";
  const std::wstring passwordTooLong = L"PBKDF2: password too long";
  // The array is 1,025 bytes long, so the too-long salt row passes a real buffer of the length it
  // claims.
  uint8_t salt[1025] = {};
  const uint8_t password[] = {'p'};
  // Each row makes the named argument bad, and some also make later arguments bad, so the expected
  // message shows which check comes first. The order is key size (0 or above 1024), then iteration
  // count (below 100,000 or above 10,000,000), then salt (length 0 or above 1024), then a password
  // longer than 32 bits.
  struct Case {
    size_t keyLength;
    uint32_t iterations;
    size_t saltLength;
    uint64_t passwordLength;
    const std::wstring& message;
  } cases[] = {
      {0, 100'000, 16, 1, keySize},
      {1025, 100'000, 16, 1, keySize},
      {0, 1, 0, kAbove32Bits, keySize},  // the key size is checked before everything else
      {32, 99'999, 16, 1, iterationCount},
      {32, 10'000'001, 16, 1, iterationCount},
      {32, 0, 0, kAbove32Bits, iterationCount},
      {32, 100'000, 0, 1, badSalt},
      {32, 100'000, 1025, 1, badSalt},
      {32, 100'000, 0, kAbove32Bits, badSalt},
      {32, 100'000, 16, kAbove32Bits, passwordTooLong},
  };
  for (const Case& c : cases) {
    Result<SecureBytes> key =
        deriveKeyPbkdf2(password, c.passwordLength, salt, c.saltLength, c.iterations, c.keyLength);
    ASSERT_TRUE(key.failed()) << c.keyLength << " " << c.iterations << " " << c.saltLength;
    EXPECT_EQ(key.failure().code, StatusCode::invalid_argument);
    EXPECT_EQ(key.failure().message, c.message);
  }
  // A null salt with a nonzero length is refused with the same message as a salt length out of
  // range.
  Result<SecureBytes> nullSalt = deriveKeyPbkdf2(password, 1, nullptr, 16, 100'000, 32);
  ASSERT_TRUE(nullSalt.failed());
  EXPECT_EQ(nullSalt.failure().message, badSalt);
}

TEST(Pbkdf2Test, AcceptsTheExtremeKeyAndSaltLengths) {
  const uint8_t salt[1024] = {};
  for (size_t length : {size_t(1), size_t(1024)}) {
    // Lengths 1 and 1024 are the edges accepted for both key and salt, here with a null password
    // of length 0.
    Result<SecureBytes> key = deriveKeyPbkdf2(nullptr, 0, salt, length, 100'000, length);
    ASSERT_TRUE(key.hasValue()) << length;
    EXPECT_EQ(key->size(), length);
  }
}

// NIST GCM test cases 13 to 16 (the 256-bit key cases of the original GCM submission).
struct GcmCase {
  // Every field is hex text, and an empty string stands for absent data.
  const char* name;
  const char* key;
  const char* nonce;
  const char* aad;
  const char* plaintext;
  const char* ciphertext;
  const char* tag;
};

const std::string kKey15 = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
const std::string kPlain15 =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba"
    "637b391aafd255";
const std::string kCipher15 =
    "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abc"
    "c9f662898015ad";
// Case 16 is case 15 shortened to 60 bytes, with authenticated data.
const std::string kPlain16 = kPlain15.substr(0, 120);
// substr counts hex characters, two for each byte.
const std::string kCipher16 = kCipher15.substr(0, 120);

// The rows hold c_str pointers into the strings above. Those strings are defined earlier in this
// file, so they are initialized first and the pointers stay valid for the whole run.
const GcmCase kGcmCases[] = {
    {"13", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "", "", "",
     "530f8afbc74536b9a963b4f1c4cb738b"},
    {"14", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "",
     "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {"15", kKey15.c_str(), "cafebabefacedbaddecaf888", "", kPlain15.c_str(), kCipher15.c_str(),
     "b094dac5d93471bdec1a502270e3cc6c"},
    {"16", kKey15.c_str(), "cafebabefacedbaddecaf888", "feedfacedeadbeeffeedfacedeadbeefabaddad2", kPlain16.c_str(),
     kCipher16.c_str(), "76fc6ece0f4e1768cddf8853bb2d551b"},
};

// The vectors as bytes, with a key made from them.
struct GcmVector {
  std::unique_ptr<AesGcmKey> key;
  std::vector<uint8_t> nonce, aad, plaintext, ciphertext, tag;

  // A key that fails to build is only recorded through EXPECT, and the vector then holds a null
  // key, which later calls report as "AES-GCM: no key".
  explicit GcmVector(const GcmCase& c)
      : nonce(fromHex(c.nonce)),
        aad(fromHex(c.aad)),
        plaintext(fromHex(c.plaintext)),
        ciphertext(fromHex(c.ciphertext)),
        tag(fromHex(c.tag)) {
    std::vector<uint8_t> keyBytes = fromHex(c.key);
    EXPECT_TRUE(makeAesGcmKey(key, keyBytes.data(), keyBytes.size()).ok());
  }
  // Empty authenticated data is passed as null, so every vector without it also tests the
  // null-pointer form.
  const uint8_t* aadOrNull() const { return aad.empty() ? nullptr : aad.data(); }
};

TEST(AesGcmTest, KnownAnswersBothWays) {
  for (const GcmCase& c : kGcmCases) {
    SCOPED_TRACE(c.name);
    GcmVector v(c);
    std::vector<uint8_t> ciphertext(v.plaintext.size());
    uint8_t tag[16] = {};
    ASSERT_TRUE(aesGcmEncrypt(v.key, v.nonce.data(), v.aadOrNull(), v.aad.size(), v.plaintext.data(),
                              v.plaintext.size(), ciphertext.data(), tag)
                    .ok());
    EXPECT_EQ(toHex(ciphertext), c.ciphertext);
    EXPECT_EQ(toHex(tag, 16), c.tag);

    std::vector<uint8_t> plaintext(v.ciphertext.size());
    // Decrypting takes the vector's own ciphertext and tag, not the ones just produced, so each
    // direction is checked against the published values on its own.
    ASSERT_TRUE(aesGcmDecrypt(v.key, v.nonce.data(), v.aadOrNull(), v.aad.size(), v.ciphertext.data(),
                              v.ciphertext.size(), v.tag.data(), plaintext.data())
                    .ok());
    EXPECT_EQ(toHex(plaintext), c.plaintext);
  }
}

// Every change to what the tag covers must be caught, and nothing decrypted may be left behind.
TEST(AesGcmTest, AlteredInputFailsAuthenticationAndLeavesOutputZeroed) {
  enum class Alter { tag, ciphertext, aad, nonce };
  for (const GcmCase& c : kGcmCases) {
    for (Alter alter : {Alter::tag, Alter::ciphertext, Alter::aad, Alter::nonce}) {
      GcmVector v(c);
      // One field per pass is changed and the rest stay as published, so exactly one input differs
      // from what the tag was made over.
      std::vector<uint8_t>* target = alter == Alter::tag          ? &v.tag
                                     : alter == Alter::ciphertext ? &v.ciphertext
                                     : alter == Alter::aad        ? &v.aad
                                                                  : &v.nonce;
      if (target->empty()) target->push_back(0);  // authenticated data that was absent now is not
      // Flipping the lowest bit of the last byte is enough; for case 13's empty ciphertext this
      // turns an empty message into a 1-byte one.
      target->back() ^= 0x01;
      SCOPED_TRACE(std::string(c.name) + " alteration " + std::to_string(int(alter)));

      // The output is filled with 0xAA, so a failed open that wrote plaintext and did not clear it
      // would show in the zero check below.
      std::vector<uint8_t> plaintext(v.ciphertext.size(), 0xAA);
      Status opened = aesGcmDecrypt(v.key, v.nonce.data(), v.aadOrNull(), v.aad.size(), v.ciphertext.data(),
                                    v.ciphertext.size(), v.tag.data(), plaintext.data());
      expectFailure(opened, StatusCode::authentication_failed,
                    L"Authentication failed: wrong password, or the data was altered");
      EXPECT_EQ(plaintext, std::vector<uint8_t>(plaintext.size(), 0));
    }
  }
}

// An empty message carries only a tag, and that tag is the whole check: null buffers must not
// let a wrong one through.
TEST(AesGcmTest, EmptyMessageIsAuthenticatedWithNullBuffers) {
  GcmVector v(kGcmCases[0]);
  uint8_t tag[16] = {};
  // With no data and no authenticated data, the input, output and aad pointers are all null, and
  // only the tag is written.
  ASSERT_TRUE(aesGcmEncrypt(v.key, v.nonce.data(), nullptr, 0, nullptr, 0, nullptr, tag).ok());
  EXPECT_EQ(toHex(tag, 16), kGcmCases[0].tag);
  EXPECT_TRUE(aesGcmDecrypt(v.key, v.nonce.data(), nullptr, 0, nullptr, 0, tag, nullptr).ok());

  // Bytes 0 and 15 are the first and last of the tag, and 0x80 flips each one's top bit.
  for (size_t i : {size_t(0), size_t(15)}) {
    uint8_t wrong[16];
    std::memcpy(wrong, tag, 16);
    wrong[i] ^= 0x80;
    expectFailure(aesGcmDecrypt(v.key, v.nonce.data(), nullptr, 0, nullptr, 0, wrong, nullptr),
                  StatusCode::authentication_failed, L"Authentication failed: wrong password, or the data was altered");
  }
}

// The key check of an encrypted archive: empty message, 12-byte nonce from the prefix and a
// counter, authenticated data only. Expected tag computed with an independent implementation.
TEST(AesGcmTest, EmptyMessageWithAuthenticatedData) {
  std::vector<uint8_t> keyBytes(32);
  for (size_t i = 0; i < 32; ++i) keyBytes[i] = uint8_t(i);
  std::unique_ptr<AesGcmKey> key;
  ASSERT_TRUE(makeAesGcmKey(key, keyBytes.data(), 32).ok());
  const uint8_t prefix[4] = {1, 2, 3, 4};
  uint8_t nonce[12];
  // The counter is UINT64_MAX − 2, the same value whose nonce bytes the nonce test pins.
  makeNonce(prefix, UINT64_MAX - 2, nonce);
  const std::string label = "TOLZEB-KEYCHECK-1";
  const auto* aad = reinterpret_cast<const uint8_t*>(label.data());
  uint8_t tag[16];
  ASSERT_TRUE(aesGcmEncrypt(key, nonce, aad, label.size(), nullptr, 0, nullptr, tag).ok());
  EXPECT_EQ(toHex(tag, 16), "9dd4bc6a3529ef5fb59dbfbadcc33bdc");
  EXPECT_TRUE(aesGcmDecrypt(key, nonce, aad, label.size(), nullptr, 0, tag, nullptr).ok());
  // Passing one byte less of the label fails, so the length of the authenticated data is covered
  // by the tag, not only its content.
  EXPECT_EQ(aesGcmDecrypt(key, nonce, aad, label.size() - 1, nullptr, 0, tag, nullptr).code(),
            StatusCode::authentication_failed);
}

TEST(AesGcmTest, KeyMustBe256Bits) {
  const uint8_t keyBytes[33] = {};
  // The AES-128 and AES-192 key sizes are refused, as are lengths one byte either side of 32 and
  // 0.
  for (size_t length : {0, 16, 24, 31, 33}) {
    std::unique_ptr<AesGcmKey> key;
    expectFailure(makeAesGcmKey(key, keyBytes, length), StatusCode::invalid_argument,
                  L"AES-GCM: this format uses 256-bit keys");
    // A refused key must leave the pointer untouched, still null.
    EXPECT_EQ(key, nullptr);
  }
}

// A failed replacement keeps the old key working; a successful one swaps it.
TEST(AesGcmTest, ReplacingAKey) {
  GcmVector zeroKey(kGcmCases[1]);
  const uint8_t shortKey[16] = {};
  // The 16-byte replacement is refused, and the key built by the constructor must stay in place
  // and keep working.
  EXPECT_TRUE(makeAesGcmKey(zeroKey.key, shortKey, 16).failed());
  ASSERT_NE(zeroKey.key, nullptr);
  uint8_t ciphertext[16];
  uint8_t tag[16];
  ASSERT_TRUE(
      aesGcmEncrypt(zeroKey.key, zeroKey.nonce.data(), nullptr, 0, zeroKey.plaintext.data(), 16, ciphertext, tag).ok());
  // The tag still equals case 14's, so the old key was not altered by the failed call.
  EXPECT_EQ(toHex(tag, 16), kGcmCases[1].tag);

  std::vector<uint8_t> otherKey = fromHex(kKey15);
  ASSERT_TRUE(makeAesGcmKey(zeroKey.key, otherKey.data(), 32).ok());
  ASSERT_TRUE(
      aesGcmEncrypt(zeroKey.key, zeroKey.nonce.data(), nullptr, 0, zeroKey.plaintext.data(), 16, ciphertext, tag).ok());
  // The tag now differs from case 14's, showing that the second key replaced the first.
  EXPECT_NE(toHex(tag, 16), kGcmCases[1].tag);

  // Releasing resets the owning pointer to null.
  releaseAesKey(zeroKey.key);
  EXPECT_EQ(zeroKey.key, nullptr);
}

TEST(AesGcmTest, ArgumentChecks) {
  GcmVector v(kGcmCases[1]);
  std::unique_ptr<AesGcmKey> noKey;
  uint8_t out[16];
  uint8_t tag[16] = {};
  const uint8_t* nonce = v.nonce.data();
  const uint8_t* in = v.plaintext.data();
  // Each Status is computed while the array is built, in row order. The second row, with neither
  // key nor tag, gets "no key", so the key is checked before the tag buffer.
  struct Case {
    Status status;
    std::wstring message;
  } cases[] = {
      {aesGcmEncrypt(noKey, nonce, nullptr, 0, in, 16, out, tag), L"AES-GCM: no key"},
      {aesGcmEncrypt(noKey, nonce, nullptr, 0, in, 16, out, nullptr), L"AES-GCM: no key"},
      {aesGcmEncrypt(v.key, nonce, nullptr, 0, in, 16, out, nullptr), L"AES-GCM: no tag buffer"},
      {aesGcmEncrypt(v.key, nonce, nullptr, 0, in, kAbove32Bits, out, tag), L"AES-GCM: message too large"},
      {aesGcmEncrypt(v.key, nonce, in, kAbove32Bits, in, 16, out, tag), L"AES-GCM: message too large"},
      {aesGcmDecrypt(noKey, nonce, nullptr, 0, in, 16, tag, out), L"AES-GCM: no key"},
      {aesGcmDecrypt(v.key, nonce, nullptr, 0, in, 16, nullptr, out), L"AES-GCM: no tag"},
      {aesGcmDecrypt(v.key, nonce, nullptr, 0, in, kAbove32Bits, tag, out), L"AES-GCM: message too large"},
      {aesGcmDecrypt(v.key, nonce, in, kAbove32Bits, in, 16, tag, out), L"AES-GCM: message too large"},
  };
  for (const Case& c : cases) expectFailure(c.status, StatusCode::invalid_argument, c.message);
}

// Each library takes lengths of a fixed width (32 bits for one, int for the other): anything
// longer is refused, never cut short.
TEST(CryptoLimitsTest, LengthsBeyondWhatTheLibraryTakesAreRefused) {
  // One past the largest length the crypto layer hands to a single library call.
  const size_t tooLong = size_t(detail::kLargestCryptoCall) + 1;
  uint8_t buffer[32] = {};  // never read or written: the lengths are refused first
  const uint8_t nonce[12] = {};
  std::unique_ptr<AesGcmKey> key;
  // A valid key, so only the lengths below can cause the refusals.
  ASSERT_TRUE(makeAesGcmKey(key, buffer, 32).ok());
  uint8_t tag[16] = {};
  struct Case {
    Status status;
    std::wstring message;
  } cases[] = {
      {randomBytes(buffer, tooLong), L"randomBytes: request too large"},
      {deriveKeyPbkdf2(buffer, tooLong, buffer, 16, 100'000, 32).status(), L"PBKDF2: password too long"},
      {aesGcmEncrypt(key, nonce, nullptr, 0, buffer, tooLong, buffer, tag), L"AES-GCM: message too large"},
      {aesGcmEncrypt(key, nonce, buffer, tooLong, buffer, 16, buffer, tag), L"AES-GCM: message too large"},
      {aesGcmDecrypt(key, nonce, nullptr, 0, buffer, tooLong, tag, buffer), L"AES-GCM: message too large"},
      {aesGcmDecrypt(key, nonce, buffer, tooLong, buffer, 16, tag, buffer), L"AES-GCM: message too large"},
  };
  for (const Case& c : cases) expectFailure(c.status, StatusCode::invalid_argument, c.message);
}

// Decoding workers seal, open and hash at the same time, each with a key object of its own.
TEST(CryptoThreadsTest, WorkersWithTheirOwnKeysAgree) {
  // There is one counter per worker and each thread writes only its own slot, so no lock is
  // needed. The vector is never resized once threads start, so the captured references stay valid.
  std::vector<int> failures(8, 0);
  std::vector<std::thread> workers;
  for (size_t w = 0; w < failures.size(); ++w) {
    workers.emplace_back([&failure = failures[w]] {
      // Case 16 is used because it has both authenticated data and a message, so both paths run at
      // the same time across threads.
      const GcmCase& c = kGcmCases[3];
      GcmVector v(c);
      for (int round = 0; round < 50; ++round) {
        std::vector<uint8_t> ciphertext(v.plaintext.size()), plaintext(v.plaintext.size());
        uint8_t tag[16];
        bool ok = aesGcmEncrypt(v.key, v.nonce.data(), v.aadOrNull(), v.aad.size(), v.plaintext.data(),
                                v.plaintext.size(), ciphertext.data(), tag)
                      .ok() &&
                  ciphertext == v.ciphertext && toHex(tag, 16) == c.tag &&
                  aesGcmDecrypt(v.key, v.nonce.data(), v.aadOrNull(), v.aad.size(), ciphertext.data(),
                                ciphertext.size(), tag, plaintext.data())
                      .ok() &&
                  plaintext == v.plaintext;
        // The result is compared with the well-known SHA-256 digest of "abc", interleaved with the
        // AES calls.
        Result<Sha256Digest> digest = sha256("abc", 3);
        ok = ok && digest.hasValue() &&
             toHex(*digest) == "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
        if (!ok) ++failure;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  // Every worker's count must be 0, and the vector comparison shows which worker failed if one
  // did.
  EXPECT_EQ(failures, std::vector<int>(failures.size(), 0));
}

TEST(CryptoFailureTest, NamesTheFailingCall) {
  // The failure gets the general code and a message of "CNG call failed: " followed by the name
  // passed in.
  Failure failure = cngFailure(L"BCryptGenRandom");
  EXPECT_EQ(failure.code, StatusCode::general);
  EXPECT_EQ(failure.message, L"CNG call failed: BCryptGenRandom");
}

}  // namespace
}  // namespace tolzeb
