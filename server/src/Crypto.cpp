/*
 * Wraps libsodium for random identifiers, hashes and signed tokens, formats the clock, and keeps a
 * 32-byte secret in a file. cryptoInit has to succeed before the other libsodium calls are made.
 * Binary values become text through base64Url, and fromBase64Url reverses it strictly. Jwt signs
 * and verifies the same bytes, the encoded header and payload joined by a dot, with the key it
 * holds. Expected failures come back as return values: an empty string, nullopt, false or a
 * TokenProblem.
 */
#include "Crypto.h"

#include "Json.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sbserver {

bool cryptoInit()
{
    // sodium_init returns 1 when it has already run, so a repeated call still counts as success.
    return sodium_init() >= 0;
}

std::string randomUuid()
{
    unsigned char b[16];
    randombytes_buf(b, sizeof b);
    // Version 4 goes in the high half of byte 6 and the variant in the top two bits of byte 8:
    // 0xAB becomes 0x4B, and 0xFF becomes 0xBF. The other 122 bits stay random.
    b[6] = (b[6] & 0x0F) | 0x40;
    b[8] = (b[8] & 0x3F) | 0x80;
    static const char *hex = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += hex[b[i] >> 4];
        out += hex[b[i] & 15];
    }
    return out;
}

std::string base64Url(std::string_view bytes)
{
    const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // The macro's length includes the terminating NUL, which the resize below cuts off: 32 bytes
    // need 44 here and leave 43 characters.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char *>(bytes.data()),
                      bytes.size(), variant);
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::optional<std::string> fromBase64Url(std::string_view text)
{
    std::string out(text.size(), '\0');
    size_t len = 0;
    const char *end = nullptr;
    // Given an end pointer, libsodium stops at the first foreign character and can still return
    // success, so the end must be compared too. Padding is refused this way: "abc=" stops at the
    // "=". Empty text decodes to an empty string, not to nullopt.
    if (sodium_base642bin(reinterpret_cast<unsigned char *>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &len, &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

// The argument counts random bytes, not characters: 32 gives a token of 43 characters.
std::string randomToken(size_t bytes)
{
    std::string b(bytes, '\0');
    randombytes_buf(b.data(), b.size());
    return base64Url(b);
}

std::string sha256Hex(std::string_view text)
{
    unsigned char h[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(h, reinterpret_cast<const unsigned char *>(text.data()), text.size());
    char hex[sizeof h * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, h, sizeof h);
    return hex;
}

// Each call draws a new salt, so equal passwords give different strings and only verifyPassword
// can compare them. An empty result means that hashing failed, for example for want of memory, and
// must not be stored as a hash.
std::string hashPassword(const std::string &password)
{
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return out;
}

// The salt and cost limits are read from the encoded hash itself, so hashes made under other
// limits still verify. A malformed hash gives false, just as a wrong password does.
bool verifyPassword(const std::string &hash, const std::string &password)
{
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {
std::string formatUtc(bool micro)
{
    auto now = std::chrono::system_clock::now();
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    time_t secs = time_t(us / 1000000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[64];
    if (micro)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06lld+00:00", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                      static_cast<long long>(us % 1000000));
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03lldZ", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                      static_cast<long long>((us % 1000000) / 1000));
    return buf;
}
} // namespace

std::string isoNow()
{
    return formatUtc(true);
}

std::string commitTimestamp()
{
    return formatUtc(false);
}

bool loadOrCreateSecret(const std::string &path, std::string &secret, std::string &error)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        // O_EXCL lets just one of several starting processes create the file; the others get
        // EEXIST and go on to read it.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            std::string b(32, '\0');
            randombytes_buf(b.data(), b.size());
            bool ok = ::write(fd, b.data(), b.size()) == ssize_t(b.size()) && ::fsync(fd) == 0;
            ::close(fd);
            // A partial file left behind would be refused as damaged at the next start, so it is
            // removed and can be created afresh.
            if (!ok) {
                ::unlink(path.c_str());
                error = "cannot write the secret file";
                return false;
            }
            secret = b;
            return true;
        }
        if (errno != EEXIST) {
            error = std::string("cannot create the secret file: ") + std::strerror(errno);
            return false;
        }
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        error = std::string("cannot read the secret file: ") + std::strerror(errno);
        return false;
    }
    struct stat st
    {
    };
    // Checked on the open descriptor, so the mode belongs to the very file being read. Any group
    // or other bit refuses it: 0640 leaves 040, while 0600 and 0400 leave 0.
    if (::fstat(fd, &st) != 0 || (st.st_mode & 077) != 0) {
        ::close(fd);
        error = "the secret file must be readable by its owner only";
        return false;
    }
    // Larger than the secret, so that an overlong file shows as n above 32 instead of passing cut
    // short.
    char buf[64];
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n != 32) {
        error = "the secret file is damaged";
        return false;
    }
    secret.assign(buf, 32);
    return true;
}

std::string Jwt::sign(const std::string &payloadJson) const
{
    std::string input = base64Url(R"({"alg":"HS256","typ":"JWT"})") + '.' + base64Url(payloadJson);
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state st;
    // The init, update and final calls take a key of any length; the one-shot function expects
    // exactly 32 bytes.
    crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char *>(m_secret.data()),
                                m_secret.size());
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char *>(input.data()), input.size());
    crypto_auth_hmacsha256_final(&st, mac);
    return input + '.' + base64Url(std::string_view(reinterpret_cast<char *>(mac), sizeof mac));
}

// The payload is parsed only after the signature matches. Malformed and BadSignature leave claims
// untouched, while MissingClaims and Expired return with it filled in.
TokenProblem Jwt::verify(std::string_view token, Claims &claims) const
{
    size_t d1 = token.find('.');
    // A missing first dot carries npos into d2, so one test below covers both. Exactly two dots
    // pass.
    size_t d2 = d1 == std::string_view::npos ? d1 : token.find('.', d1 + 1);
    if (d2 == std::string_view::npos || token.find('.', d2 + 1) != std::string_view::npos)
        return TokenProblem::Malformed;
    auto header = fromBase64Url(token.substr(0, d1));
    auto payload = fromBase64Url(token.substr(d1 + 1, d2 - d1 - 1));
    auto sig = fromBase64Url(token.substr(d2 + 1));
    if (!header || !payload || !sig)
        return TokenProblem::Malformed;

    // Only HS256 is accepted: "none" and every other algorithm are refused.
    json::Value hv;
    if (!json::parse(*header, hv) || hv.kind != json::Kind::Object)
        return TokenProblem::Malformed;
    std::vector<std::pair<std::string, json::Value>> hm;
    json::members(hv, hm);
    bool hs256 = false;
    for (auto &[k, v] : hm)
        if (k == "alg")
            hs256 = v.kind == json::Kind::String && json::decodeString(v.raw) == "HS256";
    if (!hs256)
        return TokenProblem::BadSignature;

    // crypto_verify_32 reads 32 bytes whatever the string holds, so the length must be settled
    // first.
    if (sig->size() != crypto_auth_hmacsha256_BYTES)
        return TokenProblem::BadSignature;
    // The MAC covers the encoded text as received; encoding the decoded parts again might not give
    // the same bytes.
    std::string_view input = token.substr(0, d2);
    crypto_auth_hmacsha256_state st;
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char *>(m_secret.data()),
                                m_secret.size());
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char *>(input.data()), input.size());
    crypto_auth_hmacsha256_final(&st, mac);
    // Compares in constant time, so timing does not tell how many leading bytes matched.
    if (crypto_verify_32(mac, reinterpret_cast<const unsigned char *>(sig->data())) != 0)
        return TokenProblem::BadSignature;

    json::Value pv;
    if (!json::parse(*payload, pv) || pv.kind != json::Kind::Object)
        return TokenProblem::Malformed;
    std::vector<std::pair<std::string, json::Value>> pm;
    json::members(pv, pm);
    claims = Claims{};
    bool hasExp = false;
    for (auto &[k, v] : pm) {
        if (v.kind == json::Kind::String) {
            if (k == "role")
                claims.role = json::decodeString(v.raw);
            else if (k == "sub")
                claims.sub = json::decodeString(v.raw);
            else if (k == "session_id")
                claims.sessionId = json::decodeString(v.raw);
            else if (k == "email")
                claims.email = json::decodeString(v.raw);
        } else if (v.kind == json::Kind::Number && k == "exp") {
            // A fraction is dropped, as strtoll stops at the point. An exp sent as a string never
            // gets here and counts as missing.
            claims.exp = std::strtoll(std::string(v.raw).c_str(), nullptr, 10);
            hasExp = true;
        }
    }
    if (claims.role.empty() || !hasExp)
        return TokenProblem::MissingClaims;
    // The expiry second itself is already too late: exp 100 is refused at 100 and accepted at 99.
    if (claims.exp <= nowSeconds())
        return TokenProblem::Expired;
    return TokenProblem::None;
}

} // namespace sbserver
