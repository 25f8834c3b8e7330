// Argument checks, messages and wiping shared by both builds; the library calls are in
// crypto_cng.cpp (Windows) and crypto_openssl.cpp (elsewhere).
#include "engine/core/crypto.h"

#include <atomic>
#include <string>
#include <utility>

#include "engine/core/bytes.h"
#include "engine/core/crypto_platform.h"
#include "engine/core/crypto_testing.h"

namespace tolzeb {

namespace detail {
// One message serves both causes, because a failed GCM tag check cannot tell a wrong key from
// altered data; the OpenSSL decrypt returns this when its final tag comparison refuses.
Failure authenticationFailure() {
  return Failure{StatusCode::authentication_failed, L"Authentication failed: wrong password, or the data was altered"};
}
}  // namespace detail

// A general failure that names the library call which refused; the OpenSSL build passes its own
// function names through here too.
Failure cngFailure(const wchar_t* apiName) {
  return Failure{StatusCode::general, L"CNG call failed: " + std::wstring(apiName)};
}

namespace {
// Atomic so a test can switch it while other threads are inside randomBytes.
std::atomic<bool> randomFailsForTesting{false};
}  // namespace

void crypto_testing::setRandomFailureForTesting(bool fail) { randomFailsForTesting = fail; }

// An empty request succeeds before the null check, so (nullptr, 0) is accepted. The size cap
// exists because a platform layer may narrow the length, as the OpenSSL one casts it to int. The
// test switch is checked only after the argument checks, so bad arguments still report their own
// error.
Status randomBytes(void* buffer, size_t length) {
  if (length == 0) return {};
  if (buffer == nullptr) return Status(StatusCode::invalid_argument, L"randomBytes: null buffer");
  if (length > detail::kLargestCryptoCall) {
    return Status(StatusCode::invalid_argument, L"randomBytes: request too large");
  }
  if (randomFailsForTesting) return cngFailure(L"BCryptGenRandom");
  return detail::fillRandom(buffer, length);
}

// The nonce is the prefix followed by the counter in little-endian order. For example, with a
// four-byte prefix, counter 1 gives bytes 4 to 11 as 01 followed by seven zero bytes.
void makeNonce(const uint8_t prefix[4], uint64_t counter, uint8_t out[12]) {
  for (size_t i = 0; i < kNoncePrefixLength; ++i) out[i] = prefix[i];
  writeU64le(out + kNoncePrefixLength, counter);
}

// All limits are checked before any hashing starts. A salt must be present and non-empty, but an
// empty password (length 0) is allowed.
Result<SecureBytes> deriveKeyPbkdf2(const uint8_t* password, size_t passwordLength, const uint8_t* salt,
                                    size_t saltLength, uint32_t iterations, size_t keyLength) {
  if (keyLength < 1 || keyLength > kPbkdf2MaxKeyLength) {
    return Failure{StatusCode::invalid_argument, L"PBKDF2: unreasonable key size"};
  }
  if (iterations < kPbkdf2MinIterations || iterations > kPbkdf2MaxIterations) {
    return Failure{StatusCode::invalid_argument, L"PBKDF2: iteration count outside the range this build accepts"};
  }
  if (salt == nullptr || saltLength < 1 || saltLength > kPbkdf2MaxSaltLength) {
    return Failure{StatusCode::invalid_argument, L"PBKDF2: bad salt"};
  }
  if (passwordLength > detail::kLargestCryptoCall) {
    return Failure{StatusCode::invalid_argument, L"PBKDF2: password too long"};
  }
  // The library writes straight into the result's storage, so no copy of the key is left behind;
  // on failure that storage is wiped as it goes.
  SecureBytes key(nullptr, keyLength);
  // On failure the SecureBytes storage is returned to its owner without being handed back, so the
  // partial key never reaches the caller.
  Status derived = detail::derivePbkdf2(password, passwordLength, salt, saltLength, iterations, key.data(), keyLength);
  if (derived.failed()) return std::move(derived).failure();
  return key;
}

void releaseAesKey(std::unique_ptr<AesGcmKey>& key) { key.reset(); }

// The caller's key is replaced only after a new one is built, so on any failure it keeps its
// previous key.
Status makeAesGcmKey(std::unique_ptr<AesGcmKey>& key, const uint8_t* keyBytes, size_t keyLength) {
  if (keyLength != kAesKeyLength) {
    return Status(StatusCode::invalid_argument, L"AES-GCM: this format uses 256-bit keys");
  }
  TOLZEB_ASSIGN_OR_RETURN(std::unique_ptr<AesGcmKey> made, detail::newAesKey(keyBytes));
  key = std::move(made);
  return {};
}

Status aesGcmEncrypt(const std::unique_ptr<AesGcmKey>& key, const uint8_t nonce[12], const uint8_t* aad,
                     size_t aadLength, const uint8_t* plaintext, size_t length, uint8_t* ciphertext, uint8_t tag[16]) {
  if (!key || !detail::hasKeyHandle(*key)) return Status(StatusCode::invalid_argument, L"AES-GCM: no key");
  if (tag == nullptr) return Status(StatusCode::invalid_argument, L"AES-GCM: no tag buffer");
  if (length > detail::kLargestCryptoCall || aadLength > detail::kLargestCryptoCall) {
    return Status(StatusCode::invalid_argument, L"AES-GCM: message too large");
  }
  TOLZEB_ASSIGN_OR_RETURN(size_t written,
                          detail::gcmEncrypt(*key, nonce, aad, aadLength, plaintext, length, ciphertext, tag));
  // A GCM ciphertext is exactly as long as its plaintext, so any other count means the library
  // misbehaved.
  if (written != length) return Status(StatusCode::general, L"AES-GCM: unexpected ciphertext length");
  return {};
}

Status aesGcmDecrypt(const std::unique_ptr<AesGcmKey>& key, const uint8_t nonce[12], const uint8_t* aad,
                     size_t aadLength, const uint8_t* ciphertext, size_t length, const uint8_t tag[16],
                     uint8_t* plaintext) {
  if (!key || !detail::hasKeyHandle(*key)) return Status(StatusCode::invalid_argument, L"AES-GCM: no key");
  if (tag == nullptr) return Status(StatusCode::invalid_argument, L"AES-GCM: no tag");
  if (length > detail::kLargestCryptoCall || aadLength > detail::kLargestCryptoCall) {
    return Status(StatusCode::invalid_argument, L"AES-GCM: message too large");
  }
  // Libraries write plaintext before they check the tag: nothing unauthenticated may survive.
  Result<size_t> written = detail::gcmDecrypt(*key, nonce, aad, aadLength, ciphertext, length, tag, plaintext);
  // A failed tag check may already have written plaintext, so the whole output range is wiped
  // before the failure is returned.
  if (written.failed()) {
    secureZero(plaintext, length);
    return std::move(written).failure();
  }
  // Output of an unexpected length is wiped too, so no partial plaintext leaves this function.
  if (written.value() != length) {
    secureZero(plaintext, length);
    return Status(StatusCode::general, L"AES-GCM: unexpected plaintext length");
  }
  return {};
}

}  // namespace tolzeb
