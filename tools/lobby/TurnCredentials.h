#pragma once
// Short-lived TURN credentials made per seat from a secret shared with the
// TURN server: coturn's time-limited scheme (`use-auth-secret`). The user
// name is "EXPIRY:SEAT" (EXPIRY in seconds since 1970), the password
// base64(HMAC-SHA1(secret, user)); the TURN server computes the same and
// refuses a user name whose EXPIRY has passed. The secret never leaves the
// lobby: it is read from a file, never from the command line, never logged.

#include <cstdint>
#include <string>

namespace gin::lobby {

struct TurnCredential {
    std::string user;
    std::string password;
    int64_t expires = 0;  // seconds since 1970
};

TurnCredential MakeTurnCredential(const std::string& secret, const std::string& seat, int64_t expires);

// The secret from `path`: a regular file of at most 4 KiB that others than
// its owner and group cannot read, without its final line end. False with
// `error` set (never the secret's text) otherwise.
bool ReadSecretFile(const std::string& path, std::string& secret, std::string& error);

}  // namespace gin::lobby
