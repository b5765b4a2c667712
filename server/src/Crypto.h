#pragma once

// Random identifiers, password hashes, HS256 tokens and time stamps.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sbserver {

bool cryptoInit();
std::string randomUuid();
std::string randomToken(size_t bytes = 32); // base64url, no padding
std::string base64Url(std::string_view bytes);
std::optional<std::string> fromBase64Url(std::string_view text);
std::string sha256Hex(std::string_view text);

std::string hashPassword(const std::string &password); // argon2id, encoded
bool verifyPassword(const std::string &hash, const std::string &password);

int64_t nowSeconds();
std::string isoNow();          // 2026-12-15T06:01:02.123456+00:00
std::string commitTimestamp(); // 2026-12-15T06:01:02.123Z

// Reads the per-install secret from `path`, creating it (owner-only) when
// missing. Returns false with `error` set when it cannot.
bool loadOrCreateSecret(const std::string &path, std::string &secret, std::string &error);

struct Claims
{
    std::string role;
    std::string sub;
    std::string sessionId;
    std::string email;
    int64_t exp = 0;
};

enum class TokenProblem
{
    None,
    Malformed,
    BadSignature,
    Expired,
    MissingClaims
};

class Jwt
{
public:
    explicit Jwt(std::string secret) : m_secret(std::move(secret)) {}
    std::string sign(const std::string &payloadJson) const;
    TokenProblem verify(std::string_view token, Claims &claims) const;

private:
    std::string m_secret;
};

} // namespace sbserver
