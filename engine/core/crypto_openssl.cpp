// Cryptographic primitives on OpenSSL's libcrypto, the stand-in for the Windows library where it
// does not exist. OpenSSL takes int lengths, so nothing longer than INT_MAX reaches it.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/core/crypto_platform.h"
#include "engine/core/secure_bytes.h"

namespace tolzeb {

struct AesGcmKey {
  uint8_t keyBytes[kAesKeyLength] = {};
  bool hasKey = false;
};

void destroyAesKey(AesGcmKey* key) {
  if (key == nullptr) return;
  secureZero(key->keyBytes, sizeof key->keyBytes);
  delete key;
}

namespace detail {

const uint64_t kLargestCryptoCall = INT_MAX;

namespace {

// The process-wide algorithm objects, fetched once so no call pays for a lookup.
struct CryptoProviders {
  EVP_RAND_CTX* rng = nullptr;   // the primary generator, owned by OpenSSL; it seeds RAND_bytes
  EVP_MD* hmacSha256 = nullptr;  // SHA-256, which PBKDF2 below is made of: there, or the library cannot serve
  EVP_CIPHER* aes = nullptr;     // AES-256 in GCM mode
  bool ready = false;
};

CryptoProviders providers;
std::once_flag providersOnce;

// Runs at exit before OpenSSL's own cleanup, which was registered earlier by the first fetch.
void closeCryptoProviders() {
  EVP_MD_free(providers.hmacSha256);
  EVP_CIPHER_free(providers.aes);
  providers = CryptoProviders{};
}

const CryptoProviders& opensslProviders() {
  std::call_once(providersOnce, [] {
    providers.rng = RAND_get0_primary(nullptr);
    if (providers.rng != nullptr) providers.hmacSha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (providers.hmacSha256 != nullptr) providers.aes = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    providers.ready = providers.aes != nullptr;
    if (!providers.ready) ERR_clear_error();
    std::atexit(closeCryptoProviders);
  });
  return providers;
}

// The library's error queue is per thread: clear what a failed call left, so it cannot be
// mistaken later for the cause of another failure.
Failure libraryFailure(const wchar_t* apiName) {
  ERR_clear_error();
  return cngFailure(apiName);
}

class CipherContext {
 public:
  CipherContext() : context_(EVP_CIPHER_CTX_new()) {}
  ~CipherContext() { EVP_CIPHER_CTX_free(context_); }  // also wipes the key schedule
  CipherContext(const CipherContext&) = delete;
  CipherContext& operator=(const CipherContext&) = delete;
  EVP_CIPHER_CTX* get() const { return context_; }

 private:
  EVP_CIPHER_CTX* context_;
};

}  // namespace

Status fillRandom(void* buffer, size_t length) {
  if (!opensslProviders().ready) return cngFailure(L"BCryptOpenAlgorithmProvider");
  if (RAND_bytes(static_cast<unsigned char*>(buffer), int(length)) != 1) return libraryFailure(L"RAND_bytes");
  return {};
}

namespace {

// The library's SHA-256 state as a plain value. The EVP calls are the library's preferred face, but
// an EVP context is copied by allocating a new one, and PBKDF2 copies two keyed states for each of
// its hundreds of thousands of iterations: the library's own PBKDF2 does exactly that, which under
// the memory checkers costs a second per derivation. These calls are deprecated, not withdrawn.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
using Sha256Context = SHA256_CTX;
void sha256Start(Sha256Context& context) { SHA256_Init(&context); }
void sha256Add(Sha256Context& context, const uint8_t* data, size_t length) { SHA256_Update(&context, data, length); }
void sha256Finish(Sha256Context& context, uint8_t digest[SHA256_DIGEST_LENGTH]) { SHA256_Final(digest, &context); }
#pragma GCC diagnostic pop

constexpr size_t kSha256BlockLength = 64;
constexpr size_t kSha256Length = SHA256_DIGEST_LENGTH;

// HMAC-SHA256 under one key (RFC 2104): the states after the key's inner and outer pads, taken
// once, so each MAC costs two copies of a struct and the hashing of the message and one digest.
class HmacSha256 {
 public:
  HmacSha256(const uint8_t* key, size_t keyLength) {
    uint8_t block[kSha256BlockLength] = {};
    if (keyLength > kSha256BlockLength) {
      Sha256Context keyHash;
      sha256Start(keyHash);
      sha256Add(keyHash, key, keyLength);
      sha256Finish(keyHash, block);
      secureZero(&keyHash, sizeof keyHash);
    } else if (keyLength != 0) {
      std::memcpy(block, key, keyLength);
    }
    for (uint8_t& byte : block) byte ^= 0x36;
    sha256Start(inner_);
    sha256Add(inner_, block, sizeof block);
    for (uint8_t& byte : block) byte ^= 0x36 ^ 0x5c;
    sha256Start(outer_);
    sha256Add(outer_, block, sizeof block);
    secureZero(block, sizeof block);
  }
  ~HmacSha256() {
    secureZero(&inner_, sizeof inner_);
    secureZero(&outer_, sizeof outer_);
  }
  HmacSha256(const HmacSha256&) = delete;
  HmacSha256& operator=(const HmacSha256&) = delete;

  // The MAC of the two pieces one after the other (the second may be empty).
  void mac(const uint8_t* first, size_t firstLength, const uint8_t* second, size_t secondLength,
           uint8_t out[kSha256Length]) const {
    Sha256Context context = inner_;
    sha256Add(context, first, firstLength);
    if (secondLength != 0) sha256Add(context, second, secondLength);
    uint8_t innerDigest[kSha256Length];
    sha256Finish(context, innerDigest);
    context = outer_;
    sha256Add(context, innerDigest, sizeof innerDigest);
    sha256Finish(context, out);
    secureZero(innerDigest, sizeof innerDigest);
    secureZero(&context, sizeof context);
  }

 private:
  Sha256Context inner_;
  Sha256Context outer_;
};

}  // namespace

// PBKDF2 (RFC 8018, section 5.2) with HMAC-SHA256 as its pseudo-random function.
Status derivePbkdf2(const uint8_t* password, size_t passwordLength, const uint8_t* salt, size_t saltLength,
                    uint32_t iterations, uint8_t* key, size_t keyLength) {
  if (!opensslProviders().ready) return cngFailure(L"BCryptOpenAlgorithmProvider");
  const HmacSha256 prf(password, passwordLength);
  uint8_t u[kSha256Length];
  uint8_t t[kSha256Length];
  for (uint32_t block = 1; keyLength != 0; ++block) {
    const uint8_t index[4] = {uint8_t(block >> 24), uint8_t(block >> 16), uint8_t(block >> 8), uint8_t(block)};
    prf.mac(salt, saltLength, index, sizeof index, u);
    std::memcpy(t, u, sizeof t);
    for (uint32_t i = 1; i < iterations; ++i) {
      prf.mac(u, sizeof u, nullptr, 0, u);
      for (size_t b = 0; b < sizeof t; ++b) t[b] ^= u[b];
    }
    const size_t taken = std::min(keyLength, sizeof t);
    std::memcpy(key, t, taken);
    key += taken;
    keyLength -= taken;
  }
  secureZero(u, sizeof u);
  secureZero(t, sizeof t);
  return {};
}

Result<std::unique_ptr<AesGcmKey>> newAesKey(const uint8_t keyBytes[32]) {
  if (!opensslProviders().ready) return cngFailure(L"BCryptOpenAlgorithmProvider");
  std::unique_ptr<AesGcmKey> key(new AesGcmKey);
  for (size_t i = 0; i < kAesKeyLength; ++i) key->keyBytes[i] = keyBytes[i];
  key->hasKey = true;
  return key;
}

bool hasKeyHandle(const AesGcmKey& key) { return key.hasKey; }

// Each call gets a context of its own, so one key serves any number of threads. GCM's default
// nonce length is the 12 bytes we use.
Result<size_t> gcmEncrypt(const AesGcmKey& key, const uint8_t nonce[12], const uint8_t* aad, size_t aadLength,
                          const uint8_t* plaintext, size_t length, uint8_t* ciphertext, uint8_t tag[16]) {
  CipherContext context;
  EVP_CIPHER_CTX* ctx = context.get();
  if (ctx == nullptr) return libraryFailure(L"EVP_CIPHER_CTX_new");
  if (EVP_EncryptInit_ex2(ctx, opensslProviders().aes, key.keyBytes, nonce, nullptr) != 1) {
    return libraryFailure(L"EVP_EncryptInit_ex2");
  }
  int ignored = 0;
  if (aadLength != 0 && EVP_EncryptUpdate(ctx, nullptr, &ignored, aad, int(aadLength)) != 1) {
    return libraryFailure(L"EVP_EncryptUpdate");
  }
  int produced = 0;
  if (length != 0 && EVP_EncryptUpdate(ctx, ciphertext, &produced, plaintext, int(length)) != 1) {
    return libraryFailure(L"EVP_EncryptUpdate");
  }
  uint8_t unused[16];  // GCM writes nothing at the end; the pointer only has to be valid
  int tail = 0;
  if (EVP_EncryptFinal_ex(ctx, unused, &tail) != 1) return libraryFailure(L"EVP_EncryptFinal_ex");
  if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, int(kGcmTagLength), tag) != 1) {
    return libraryFailure(L"EVP_CIPHER_CTX_ctrl");
  }
  return size_t(produced) + size_t(tail);
}

Result<size_t> gcmDecrypt(const AesGcmKey& key, const uint8_t nonce[12], const uint8_t* aad, size_t aadLength,
                          const uint8_t* ciphertext, size_t length, const uint8_t tag[16], uint8_t* plaintext) {
  CipherContext context;
  EVP_CIPHER_CTX* ctx = context.get();
  if (ctx == nullptr) return libraryFailure(L"EVP_CIPHER_CTX_new");
  if (EVP_DecryptInit_ex2(ctx, opensslProviders().aes, key.keyBytes, nonce, nullptr) != 1) {
    return libraryFailure(L"EVP_DecryptInit_ex2");
  }
  int ignored = 0;
  if (aadLength != 0 && EVP_DecryptUpdate(ctx, nullptr, &ignored, aad, int(aadLength)) != 1) {
    return libraryFailure(L"EVP_DecryptUpdate");
  }
  int produced = 0;
  if (length != 0 && EVP_DecryptUpdate(ctx, plaintext, &produced, ciphertext, int(length)) != 1) {
    return libraryFailure(L"EVP_DecryptUpdate");
  }
  if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, int(kGcmTagLength), const_cast<uint8_t*>(tag)) != 1) {
    return libraryFailure(L"EVP_CIPHER_CTX_ctrl");
  }
  // With the tag set, the final step is the tag comparison: its refusal is a mismatch.
  uint8_t unused[16];
  int tail = 0;
  if (EVP_DecryptFinal_ex(ctx, unused, &tail) != 1) {
    ERR_clear_error();
    return authenticationFailure();
  }
  return size_t(produced) + size_t(tail);
}

}  // namespace detail
}  // namespace tolzeb
