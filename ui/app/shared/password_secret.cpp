/*
 * Turns a password field's text into a shared, read-only SecureBytes secret, wiping the UTF-8
 * buffer it passes through.
 */
#include "ui/app/shared/password_secret.h"

#include <memory>

#include "engine/core/secure_bytes.h"
#include "engine/core/text.h"

namespace tolzeb::ui {

Password makePasswordSecret(const TextField& field) {
  // An empty field yields no password rather than an empty secret.
  if (field.text.empty()) return nullptr;
  Result<std::vector<uint8_t>> utf8 = utf16ToUtf8(field.text);
  if (utf8.failed()) return nullptr;
  std::vector<uint8_t>& bytes = utf8.value();
  auto secret = std::make_shared<const SecureBytes>(bytes.data(), bytes.size());
  secureZero(bytes.data(), bytes.size());
  return secret;
}

}  // namespace tolzeb::ui
