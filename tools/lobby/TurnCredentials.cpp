/*
 * Derives an expiring user name and password from a secret and a seat, and loads such a secret
 * from a file. ReadSecretFile opens the file first and then checks and reads that one descriptor;
 * MakeTurnCredential uses the secret as an HMAC key. The functions share no state.
 */
#include "tools/lobby/TurnCredentials.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace gin::lobby {

namespace {

std::string Base64(const uint8_t* bytes, size_t n) {
    // Four characters per started group of three bytes, plus the NUL that EVP_EncodeBlock writes:
    // 20 bytes need 28 + 1. The resize below drops the NUL.
    std::string out(4 * ((n + 2) / 3) + 1, '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, int(n));
    out.resize(size_t(written > 0 ? written : 0));
    return out;
}

}  // namespace

TurnCredential MakeTurnCredential(const std::string& secret, const std::string& seat, int64_t expires) {
    TurnCredential c;
    c.expires = expires;
    // The MAC covers this whole string, so changing the expiry or the seat changes the password.
    c.user = std::to_string(expires) + ":" + seat;
    std::array<uint8_t, EVP_MAX_MD_SIZE> mac{};
    unsigned int length = 0;
    HMAC(EVP_sha1(), secret.data(), int(secret.size()), reinterpret_cast<const uint8_t*>(c.user.data()),
         c.user.size(), mac.data(), &length);
    // Only the `length` bytes HMAC wrote are encoded, 20 for SHA-1, not the whole buffer.
    c.password = Base64(mac.data(), length);
    return c;
}

bool ReadSecretFile(const std::string& path, std::string& secret, std::string& error) {
    // O_NOFOLLOW rejects a symlink as the last path component; O_NONBLOCK keeps a FIFO without a
    // writer from hanging the open before the type check.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot open the TURN secret file " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        error = "the TURN secret file " + path + " is not a regular file";
        ok = false;
    } else if (ok && (st.st_mode & S_IRWXO)) {
        error = "the TURN secret file " + path + " is open to every user (chmod o-rwx)";
        ok = false;
    } else if (ok && st.st_size > 4096) {
        error = "the TURN secret file " + path + " is larger than 4 KiB";
        ok = false;
    }
    std::string text;
    if (ok) {
        text.resize(size_t(st.st_size));
        size_t got = 0;
        while (got < text.size()) {
            ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        // Drops the zero padding if the read ended before the size fstat gave.
        text.resize(got);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (text.empty()) {
            error = "the TURN secret file " + path + " is empty";
            ok = false;
        }
    }
    ::close(fd);
    // On failure the caller's `secret` keeps its old value.
    if (ok) secret = std::move(text);
    return ok;
}

}  // namespace gin::lobby
