#pragma once
#include <cstdint>
#include <string>

namespace risk {

enum class TokenKind : int32_t { None = 0, Server = 1, Stored = 2, Local = 3 };

struct TokenRecord {
  TokenKind kind = TokenKind::None;
  std::string token;
  int64_t expiresAt = 0;  // ms since the epoch
};

}  // namespace risk
