/*
 * Parses the lobby's command line, answers its HTTP pages and turns UDP lookup frames into
 * replies, all against one PairingStore. Dispatch picks the handler from the path. StartCore,
 * RejoinPageAnswer and MatchmakerAnswer each build a SeekRequest, pass it to the store's Seek and
 * translate the SeekResult into a page body or a frame. Results arrive through callbacks, so
 * handlers copy what they need from the request and context and report through `done`, while the
 * store itself must outlive the callbacks. A seat is known to the store by SeatKey(token) and to
 * its client by the token. Token buckets at the end limit clients and log lines.
 */
#include "tools/lobby/LobbyCore.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>

#include "tools/lobby/Invite.h"
#include "tools/lobby/Signalling.h"
#include "tools/lobby/TurnCredentials.h"

namespace gin::lobby {

namespace {

// The first byte of a matchmaker frame gives its kind: kLookup is the one accepted from a client,
// the other two are what MatchmakerAnswer writes into its reply.
constexpr uint8_t kLookup = 250;
constexpr uint8_t kBecomeServer = 253;
constexpr uint8_t kRedirect = 254;

// Accepts plain decimal digits only, so signs, blanks and an empty text fail. `value` is written
// only on success: "65536" with a max of 65535 returns false and leaves it as it was.
bool ParseNumber(std::string_view text, uint64_t max, uint64_t& value) {
    // Ten digits at most keep the sum far below the range of uint64_t, so the loop needs no
    // overflow test. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v > max) return false;
    value = v;
    return true;
}

// Port 0 passes, because the listening options use it to ask for a free port. Handlers that need a
// real game port test for 0 themselves.
bool ParsePort(std::string_view text, uint16_t& port) {
    uint64_t v = 0;
    if (!ParseNumber(text, 65535, v)) return false;
    port = uint16_t(v);
    return true;
}

// Reads a finite number between min and max, both included, and leaves `out` alone on failure. A
// caller that must exclude the lower bound has to test for it afterwards.
bool ParseDecimal(const std::string& text, double min, double max, double& out) {
    if (text.empty() || text.size() > 20) return false;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // The end pointer must reach the end of the text, or "1.5s" would pass as 1.5. strtod also
    // accepts "inf" and "nan", and a NaN would slip through both range comparisons, hence the
    // isfinite test.
    if (end != text.c_str() + text.size() || !std::isfinite(v) || v < min || v > max) return false;
    out = v;
    return true;
}

// Returns -1 for a character that is no hex digit; Decode relies on that to tell a real escape
// from a stray percent sign.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes URL encoding for one key or value: "a+b%2Fc" becomes "a b/c". An incomplete or malformed
// escape such as "%4" at the end or "%zz" is kept literally instead of failing. The result can
// hold control characters ("%0A" is a newline), so text from here goes through LogSafe before it
// is logged unless it was validated.
std::string Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            // For "%2F" this is 2 * 16 + 15 = 47, the slash. The loop's own ++i steps over the
            // percent sign, so only the two digits are skipped here.
            out += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// "/start.asp" itself or under any folder, so that a base address may name one.
bool IsPage(std::string_view path, std::string_view page) {
    // The size test must come before the subtraction, which would wrap around for a path shorter
    // than the page. The page's own leading slash takes part in the match, so "/lobby/start.asp"
    // fits "/start.asp" but "/restart.asp" does not.
    return !path.empty() && path[0] == '/' && path.size() >= page.size() &&
           path.substr(path.size() - page.size()) == page;
}

}  // namespace

// The defaults quoted here are plain text, not taken from Options, and the accepted ranges are set
// in ParseOptions. A change to either has to be carried over by hand.
const char* Usage() {
    return "usage: lobby [OPTION]...\n"
           "\n"
           "A matchmaking service for gin: the HTTP dispatcher (GET /start.asp, /end.asp,\n"
           "under any folder) and the UDP matchmaker, on an event loop per thread. The list\n"
           "of waiting game servers lives in this process, or in Redis so that several\n"
           "lobbies behind one address share it.\n"
           "\n"
           "  --listen ADDRESS      address to listen on (default 127.0.0.1; 0.0.0.0 for all)\n"
           "  --http-port PORT      dispatcher port (default 8080; 0 picks a free one)\n"
           "  --udp-port PORT       matchmaker port (default 8100; 0 picks a free one)\n"
           "  --threads N           threads, each with an event loop of its own (default 2)\n"
           "\n"
           "Limits (a client is one address):\n"
           "  --max-header-bytes N  request line and header fields, at most (default 8192;\n"
           "                        more is answered 431)\n"
           "  --max-body-bytes N    a request body larger than this is answered 413\n"
           "                        (default 1024)\n"
           "  --request-timeout S   seconds to receive one whole request (default 10)\n"
           "  --idle-timeout S      seconds a kept-alive connection may wait between\n"
           "                        requests (default 30)\n"
           "  --max-connections N   concurrent connections in all (default 10000); past nine\n"
           "                        tenths of it, each new connection closes the one that\n"
           "                        has waited longest for its client (idle, or its\n"
           "                        request not complete)\n"
           "  --max-connections-per-address N\n"
           "                        concurrent connections of one client (default 64)\n"
           "  --max-connections-per-network N\n"
           "                        concurrent connections of the clients of one network,\n"
           "                        an IPv4 /24 or an IPv6 /64 (default 256)\n"
           "  --rate N              requests per second per client, HTTP and UDP lookups\n"
           "                        each (default 50; more is answered 429, or dropped)\n"
           "  --burst N             requests a client may make at once (default 100)\n"
           "\n"
           "Waiting list:\n"
           "  --redis URL           keep it in Redis at redis://HOST:PORT[/DB]; without this\n"
           "                        it lives in this process. Unreachable at start: exit 1;\n"
           "                        lost later: requests are answered 503 until it is back\n"
           "  --key-prefix TEXT     prefix of the Redis keys, so that one Redis serves\n"
           "                        several lobbies (default gin:lobby:)\n"
           "  --ttl S               seconds after which a waiting server that never ended\n"
           "                        is forgotten; asking again starts it anew (default 1800)\n"
           "  --redis-timeout S     seconds Redis may take for one pairing step before the\n"
           "                        request is answered 503 (default 2); what Redis does\n"
           "                        with it later is undone\n"
           "\n"
           "Meeting across home routers (ICE; docs/SIGNALLING.md):\n"
           "  --stun HOST:PORT      STUN server the clients are told to use\n"
           "  --turn HOST:PORT      TURN server the clients are told to use, with\n"
           "  --turn-secret-file FILE\n"
           "                        the secret shared with it (coturn's use-auth-secret);\n"
           "                        each seat gets its own time-limited credential\n"
           "  --turn-credential-ttl S\n"
           "                        seconds a TURN credential stays valid (default 21600)\n"
           "  --session-ttl S       seconds a signalling session lives after its pairing\n"
           "                        (default 120)\n"
           "  --no-probe            offer waiting servers at once, without first checking\n"
           "                        with a UDP echo that they receive at their address\n"
           "  --max-waiting-per-prefix N\n"
           "                        waiting servers of one IPv4 /24 or IPv6 /64 at once\n"
           "                        (default 8; 0 for no limit)\n"
           "  -h, --help            this text\n"
           "\n"
           "GET /rejoin.asp lets a game server whose client lost the link wait for that\n"
           "client alone, and the client find it again (docs/SIGNALLING.md).\n"
           "GET /health answers 200 \"OK\" while the waiting list can be reached, else 503.\n"
           "Only GET is served on the two pages (405 otherwise). UDP datagrams that are\n"
           "not 350-byte lookups are dropped. Each pairing and each refused client is\n"
           "logged on standard error, at most 20 lines a second.\n";
}

// Walks the arguments once; an option given twice keeps its last value. Returns nothing in two
// cases that the caller tells apart by `error`: it is empty when help was asked for and holds a
// message when an argument was refused.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string v;
        // Fetches the option's argument into `v` and advances the loop's own `i`, so it may run
        // only once per option. The next word is taken whatever it looks like, even when it starts
        // with dashes.
        auto value = [&] {
            if (i + 1 >= argc) {
                error = "missing value after " + arg;
                return false;
            }
            v = argv[++i];
            return true;
        };
        // Takes a whole number from min to max, both included. With 256 and 1 << 20, "255" is
        // refused and "256" up to "1048576" pass. `out` is written only on success.
        auto count = [&](size_t min, size_t max, size_t& out) {
            uint64_t n = 0;
            if (!value()) return false;
            if (!ParseNumber(v, max, n) || n < min) {
                error = arg + " takes a number from " + std::to_string(min) + " to " + std::to_string(max);
                return false;
            }
            out = size_t(n);
            return true;
        };
        // The bounds include 0 for ParseDecimal, so the extra test refuses it: a timeout of 0
        // would leave no time at all. The message prints max as an integer, so callers should pass
        // whole maxima.
        auto decimal = [&](double min, double max, double& out) {
            if (!value()) return false;
            if (!ParseDecimal(v, min, max, out) || out <= 0) {
                error = arg + " takes a number above 0, at most " + std::to_string(int64_t(max));
                return false;
            }
            return true;
        };
        size_t n = 0;
        if (arg == "-h" || arg == "--help") {
            // The empty error is what marks this return as a request for help and not a mistake.
            error.clear();
            return std::nullopt;
        } else if (arg == "--listen") {
            if (!value()) return std::nullopt;
            in_addr probe4{};
            in6_addr probe6{};
            // inet_pton takes numeric addresses only, so a host name is refused here and no name
            // lookup is needed. IPv6 is tried only when the text is no IPv4 address.
            if (inet_pton(AF_INET, v.c_str(), &probe4) != 1 && inet_pton(AF_INET6, v.c_str(), &probe6) != 1) {
                error = "not an IP address: " + v;
                return std::nullopt;
            }
            options.listenAddress = v;
        } else if (arg == "--http-port" || arg == "--udp-port") {
            if (!value()) return std::nullopt;
            uint16_t port = 0;
            if (!ParsePort(v, port)) {
                error = "not a port: " + v;
                return std::nullopt;
            }
            (arg == "--http-port" ? options.httpPort : options.udpPort) = port;
        } else if (arg == "--threads") {
            if (!count(1, 64, n)) return std::nullopt;
            options.threads = int(n);
        } else if (arg == "--max-header-bytes") {
            if (!count(256, 1 << 20, options.limits.headerBytes)) return std::nullopt;
        } else if (arg == "--max-body-bytes") {
            if (!count(0, 1 << 20, options.limits.bodyBytes)) return std::nullopt;
        } else if (arg == "--request-timeout") {
            if (!decimal(0, 3600, options.limits.requestSeconds)) return std::nullopt;
        } else if (arg == "--idle-timeout") {
            if (!decimal(0, 3600, options.limits.idleSeconds)) return std::nullopt;
        } else if (arg == "--max-connections") {
            if (!count(1, 1000000, options.limits.maxConnections)) return std::nullopt;
        } else if (arg == "--max-connections-per-address") {
            if (!count(1, 1000000, options.limits.maxPerAddress)) return std::nullopt;
        } else if (arg == "--max-connections-per-network") {
            if (!count(1, 1000000, options.limits.maxPerPrefix)) return std::nullopt;
        } else if (arg == "--rate") {
            if (!count(1, 1000000, n)) return std::nullopt;
            options.limits.rate = uint32_t(n);
        } else if (arg == "--burst") {
            if (!count(1, 1000000, n)) return std::nullopt;
            options.limits.burst = uint32_t(n);
        } else if (arg == "--redis") {
            if (!value()) return std::nullopt;
            options.redisUrl = v;
        } else if (arg == "--key-prefix") {
            if (!value()) return std::nullopt;
            // Bytes above 127 are refused whether char is signed or not: as negative values they
            // fail the first comparison, as large ones the second. An empty prefix passes, since
            // all_of is true for no characters.
            bool printable = std::all_of(v.begin(), v.end(), [](char c) { return c > ' ' && c < 127; });
            if (v.size() > 64 || !printable) {
                error = "--key-prefix takes at most 64 printable characters without blanks";
                return std::nullopt;
            }
            options.keyPrefix = v;
        } else if (arg == "--redis-timeout") {
            if (!decimal(0, 60, options.redisTimeoutSeconds)) return std::nullopt;
        } else if (arg == "--ttl") {
            if (!count(1, 30 * 86400, n)) return std::nullopt;
            options.ttlSeconds = int(n);
        } else if (arg == "--stun" || arg == "--turn") {
            if (!value()) return std::nullopt;
            if (!ValidHostPort(v)) {
                error = arg + " takes HOST:PORT (an IPv6 address in brackets)";
                return std::nullopt;
            }
            (arg == "--stun" ? options.stun : options.turn) = v;
        } else if (arg == "--turn-secret-file") {
            if (!value()) return std::nullopt;
            // Only the path is kept at this point; the file is not opened while options are
            // parsed.
            options.turnSecretFile = v;
        } else if (arg == "--turn-credential-ttl") {
            if (!count(60, 7 * 86400, n)) return std::nullopt;
            options.turnCredentialSeconds = int(n);
        } else if (arg == "--session-ttl") {
            if (!count(10, 3600, n)) return std::nullopt;
            options.sessionSeconds = int(n);
        } else if (arg == "--no-probe") {
            options.probe = false;
        } else if (arg == "--max-waiting-per-prefix") {
            if (!count(0, 1000000, options.maxWaitingPerPrefix)) return std::nullopt;
        } else {
            error = "unknown option: " + arg;
            return std::nullopt;
        }
    }
    // Checked after the loop because the two options may come in either order. The comparison is
    // true exactly when one of them is set and the other is not.
    if (options.turn.empty() != options.turnSecretFile.empty()) {
        error = "--turn and --turn-secret-file go together";
        return std::nullopt;
    }
    return options;
}

// Returns the decoded value of the first pair with this key. The split on '&' and '=' happens
// before decoding, so "mode=a%26b" gives "a&b" and not two pairs. A missing key, "key" and "key="
// all give an empty string, so callers cannot tell them apart and treat empty as not given.
std::string QueryValue(std::string_view query, std::string_view key) {
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        size_t eq = pair.find('=');
        if (Decode(pair.substr(0, eq)) == key)
            return eq == std::string_view::npos ? std::string() : Decode(pair.substr(eq + 1));
    }
    return {};
}

// Makes client text fit for one log line: bytes outside printable ASCII become '?', so an encoded
// newline cannot start a line of its own. Longer text is cut at `max` and marked, which makes the
// result up to three characters longer than `max`.
std::string LogSafe(std::string_view text, size_t max) {
    std::string out;
    for (char c : text.substr(0, max)) out += (c >= ' ' && c < 127) ? c : '?';
    if (text.size() > max) out += "...";
    return out;
}

namespace {

constexpr int kPeerPollMs = 25000;  // the long poll of /ice/peer

// Builds an answer with an error status. `log` stays empty for refusals that are not worth a log
// line.
HttpAnswer Refuse(int status, const char* body, std::string log = {}) {
    HttpAnswer a;
    a.status = status;
    a.body = body;
    a.log = std::move(log);
    return a;
}

// The "Ice" line of /ice/config for the seat of that name: the servers this
// lobby names, with a TURN credential made for the seat.
std::string IceServersLine(const IceConfig& ice, const std::string& seatName) {
    // With no server configured the line is the bare word "Ice". A TURN server without a secret is
    // named without user, password and expiry.
    std::string line = "Ice";
    if (!ice.stun.empty()) line += " stun=" + PercentEncode(ice.stun, true);
    if (!ice.turn.empty()) {
        line += " turn=" + PercentEncode(ice.turn, true);
        if (!ice.turnSecret.empty()) {
            // The clock can be replaced through wallClock. The credential carries an absolute end
            // time: at second 1000 with a lifetime of 21600 the value passed on is 22600. A fresh
            // one is made on each call, so asking /ice/config again later yields a later expiry.
            int64_t now = ice.wallClock ? ice.wallClock() : int64_t(std::time(nullptr));
            TurnCredential c = MakeTurnCredential(ice.turnSecret, seatName, now + ice.turnCredentialSeconds);
            line += " user=" + PercentEncode(c.user) + " pass=" + PercentEncode(c.password) +
                    " expires=" + std::to_string(c.expires);
        }
    }
    return line;
}

// A request for the store from this address and game port; with ICE, the
// seat's new token in `token` (its key in the request). Nothing when no
// random bytes could be had for the token.
std::shared_ptr<SeekRequest> NewSeekRequest(const std::string& remote, uint16_t gamePort, int gameType,
                                            bool ice, std::string& token) {
    // Shared, because the store may answer after the handler has returned and the callbacks still
    // read the request.
    auto request = std::make_shared<SeekRequest>();
    request->address = remote;
    request->port = gamePort;
    request->type = gameType;
    if (ice) {
        token = NewToken();
        if (token.empty()) return nullptr;
        request->ice = true;
        // The store is given only the key derived from the token. The client gets the token itself
        // and sends it back to the /ice/ pages, where IceAnswer derives the same key to find the
        // seat.
        request->seat = SeatKey(token);
    }
    return request;
}

// Validates a start request, asks the store to pair it and turns the result into "Server...",
// "Client/..." or a refusal. Each path ends in one call of `done`. `mode` and `id` are checked or
// logged but never reach the store, so they do not influence the pairing. `context` is valid only
// during this call; whatever a callback needs from it is copied first.
void StartCore(PairingStore& store, const std::string& remote, const std::string& type,
               const std::string& port, const std::string& mode, const std::string& id,
               const std::string& ice, const std::string& invite, bool servers,
               const DispatchContext& context, AnswerDone done) {
    uint64_t gameType = 0;
    uint16_t gamePort = 0;
    // The type is held to one byte, the same range a UDP lookup can carry in its second byte, so
    // both ways in can name the same types. Port 0 passes ParsePort and has to be refused
    // separately, as nobody could be reached there.
    if (!ParseNumber(type, 255, gameType) || !ParsePort(port, gamePort) || gamePort == 0 ||
        (mode != "WANT_CONNECT" && mode != "SERVER_BUSY" && mode != "SERVER_NORESPONSE") ||
        (!ice.empty() && ice != "1")) {
        // Malformed parameters are answered with the body "Error" at the default status, unlike
        // the refusals below, which carry a status of their own.
        HttpAnswer a;
        a.body = "Error";
        return done(std::move(a));
    }
    std::string token;
    auto request = NewSeekRequest(remote, gamePort, int(gameType), ice == "1", token);
    if (!request) return done(Refuse(503, "Service Unavailable", "no random bytes for a token"));
    request->holdIfPending = context.mayHold;
    // The raw port text can go into the log because ParsePort has already accepted it, so it holds
    // nothing but digits.
    std::string from = "http " + remote + ":" + port;
    // "new" asks for a private wait under a fresh code, any other non-empty value is a code to
    // join with, and an empty one means open pairing.
    if (invite == "new") {
        request->invite = SeekRequest::Invite::New;
    } else if (!invite.empty()) {
        request->invite = SeekRequest::Invite::Code;
        // The attempt is charged before the code is looked at, so malformed codes use up the
        // client's allowance as well. Without a limiter in the context there is no limit at this
        // point.
        if (context.invites && !context.invites->Take(remote, std::chrono::steady_clock::now()))
            return done(Refuse(429, "Invite limit", from + " refused: too many invite codes tried"));
        request->code = NormalizeInviteCode(invite);
        if (request->code.empty())
            return done(Refuse(404, "Invite unknown", from + " tried a malformed invite code"));
    }
    // The session id is whatever the client sent, hence LogSafe. `mode` has been matched against
    // the three known words above.
    std::string why = id.empty() ? mode : mode + " about session " + LogSafe(id);
    std::string seat = request->ice ? "/ice/" + token : "";
    int pendingMs = int(store.Rules().pending.count());
    // Asked with "servers=1": a pairing with the ability carries the STUN
    // and TURN servers after a blank, as /ice/config would answer them.
    std::shared_ptr<const IceConfig> iceServers;
    // Copied because `context` may be gone when the store answers; the short StartAnswer, for one,
    // passes a temporary. A null pointer later means that no server line was asked for.
    if (servers && request->ice)
        iceServers = std::make_shared<IceConfig>(context.ice ? *context.ice : IceConfig{});
    // Adds the server line to a finished pairing and then calls `done`. It looks the seat's name
    // up in the store, so it has to run after Seek has answered. If the lookup fails, the answer
    // goes out without the line.
    auto withServers = [&store, request, iceServers](HttpAnswer a, AnswerDone done) {
        if (!iceServers) return done(std::move(a));
        store.Seat(request->seat,
                   [a = std::move(a), iceServers, done = std::move(done)](SeatInfo info) mutable {
                       // Without the seat's name the pairing stands; /ice/config is asked then.
                       if (info.status == SeatStatus::Ok)
                           a.body += " " + IceServersLine(*iceServers, info.name);
                       done(std::move(a));
                   });
    };
    // Turns the store's final result into the answer. `request` is captured so that it stays alive
    // until then and its ice and invite settings can be read here.
    auto finish = [request, from, why, seat, pendingMs, withServers,
                   done = std::move(done)](SeekResult answer) {
        HttpAnswer a;
        switch (answer.kind) {
            case SeekResult::Serve:
                a.log = from + " waits as server (session " + answer.server.id + ", " + why +
                        (answer.code.empty() ? "" : ", with an invite code") + (request->ice ? ", ice" : "") +
                        ")";
                // Builds, for example, "Server/ice/TOKEN/CODE" for a wait with ICE and an invite
                // code, "Server/CODE" without ICE, or plain "Server".
                a.body = "Server" + (answer.server.ice ? seat : std::string()) +
                         (answer.code.empty() ? "" : "/" + answer.code);
                // Only an open wait is handed on for the probe; a server that waits under an
                // invite code is not.
                if (answer.code.empty()) a.probe = answer.server;
                if (answer.server.ice) return withServers(std::move(a), done);
                return done(std::move(a));
            case SeekResult::Join:
                a.log = from + " paired with server " + answer.server.address + ":" +
                        std::to_string(answer.server.port) + " (session " + answer.server.id + ", " + why +
                        (request->invite == SeekRequest::Invite::Code ? ", by invite code" : "") +
                        (answer.server.ice && request->ice ? ", ice" : "") + ")";
                // For example "Client/ADDRESS/5000/ID/ice/TOKEN". The seat part appears only when
                // both the waiting server and this client asked for ICE; otherwise the client gets
                // the plain address to connect to directly.
                a.body = "Client/" + answer.server.address + "/" + std::to_string(answer.server.port) + "/" +
                         answer.server.id + (answer.server.ice && request->ice ? seat : "");
                if (answer.server.ice && request->ice) return withServers(std::move(a), done);
                return done(std::move(a));
            case SeekResult::InviteUnknown:
                return done(
                    Refuse(404, "Invite unknown", from + " gave an invite code that no server waits with"));
            case SeekResult::Pending:
                // The body is "Wait" together with a repeat interval of 100 ms and the store's own
                // pending period as the longest hold, so the hold follows the store's rule when
                // that changes.
                a.againMs = 100;
                a.holdMs = pendingMs;
                a.body = "Wait";
                return done(std::move(a));
            case SeekResult::PrefixFull:
                return done(Refuse(429, "Too Many Requests",
                                   from + " refused: its address prefix has the most waiting servers"));
            case SeekResult::InviteLimit:
                return done(Refuse(429, "Invite limit", from + " refused: too many invite codes tried"));
            // These have no answer of their own and fall through to the 503 below. CodeTaken gets
            // here only after Attempt has used up its tries.
            case SeekResult::CodeTaken:
            case SeekResult::Forbidden:
            case SeekResult::Unavailable:
                break;
        }
        done(Refuse(503, "Service Unavailable"));
    };
    // A fresh code while the one drawn is in use (a few tries).
    struct Attempt {
        PairingStore& store;
        std::shared_ptr<SeekRequest> request;
        std::function<void(SeekResult)> finish;
        // Counts the first try too. Each CodeTaken lowers it before the test, so the eighth one
        // brings it to 0 and goes to `finish`: at most eight calls of Seek per request.
        int left = 8;
        void Go(std::shared_ptr<Attempt> self) {
            // Drawn anew on every round, since the previous code was found to be in use. A code
            // the client typed in is left as it is.
            if (request->invite == SeekRequest::Invite::New) request->code = NewInviteCode();
            store.Seek(*request, [self](SeekResult r) {
                if (r.kind == SeekResult::CodeTaken && --self->left > 0) return self->Go(self);
                self->finish(std::move(r));
            });
        }
    };
    // The attempt is kept alive by the `self` copy in the pending callback and holds no pointer to
    // itself, so it is freed once the last callback is released.
    auto attempt = std::make_shared<Attempt>(Attempt{store, request, std::move(finish)});
    attempt->Go(attempt);
}

}  // namespace

namespace {
// Takes lower-case digits only. Locks and keys are compared and hashed as text, so accepting upper
// case as well would give one value several spellings that do not match each other.
bool Hex64(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}
}  // namespace

// Handles both sides of a reconnect. A server sends `lock`, `proof` and `grace` and waits; its
// client sends `key` and looks for that wait. They meet because SeatKey(key) equals the lock,
// which makes the code passed to the store the same for both. As in StartCore, each path ends in
// one call of `done`.
void RejoinPageAnswer(PairingStore& store, const std::string& remote, std::string_view query,
                      const DispatchContext& context, AnswerDone done) {
    const std::string type = QueryValue(query, "type"), port = QueryValue(query, "port");
    const std::string lock = QueryValue(query, "lock"), proof = QueryValue(query, "proof");
    const std::string key = QueryValue(query, "key"), grace = QueryValue(query, "grace");
    const std::string ice = QueryValue(query, "ice");
    uint64_t gameType = 0, graceSeconds = 0;
    uint16_t gamePort = 0;
    const bool serving = !lock.empty();
    // Built before anything is validated, so the port is still raw client text and is cut to five
    // printable characters.
    const std::string from = "http " + remote + ":" + LogSafe(port, 5);
    // `serving == !key.empty()` refuses a request with both lock and key as well as one with
    // neither. A server needs a lock, a proof and a grace from 1 to the maximum; a client needs
    // just the key.
    if (!ParseNumber(type, 255, gameType) || !ParsePort(port, gamePort) || gamePort == 0 ||
        (!ice.empty() && ice != "1") || serving == !key.empty() ||
        (serving ? !Hex64(lock) || !Hex64(proof) ||
                       !ParseNumber(grace, kMaxRejoinGraceSeconds, graceSeconds) || graceSeconds == 0
                 : !Hex64(key)))
        return done(Refuse(400, "Bad Request", from + " refused: a malformed rejoin request"));
    // Only lookups are charged, not waits, and only after the format check, so a malformed request
    // costs the client nothing here.
    if (!serving && context.rejoins && !context.rejoins->Take(remote, std::chrono::steady_clock::now()))
        return done(Refuse(429, "Rejoin limit", from + " refused: too many rejoin lookups"));
    std::string token;
    auto request = NewSeekRequest(remote, gamePort, int(gameType), ice == "1", token);
    if (!request) return done(Refuse(503, "Service Unavailable", "no random bytes for a token"));
    // The lobby keeps the lock a key opens, never the key.
    request->code = std::string(1, kRejoinCodeMark) + (serving ? lock : SeatKey(key));
    if (serving) {
        request->invite = SeekRequest::Invite::New;
        request->proof = proof;
        std::string image = proof;
        // Each step hashes the result of the one before: the list holds SeatKey(proof), then
        // SeatKey of that, and so on for kRejoinProofSteps entries. The order is part of the data,
        // and the bare proof is not in the list but in `request->proof`.
        for (int i = 0; i < kRejoinProofSteps; ++i) request->proofImages.push_back(image = SeatKey(image));
        // This wait lives for the grace the server asked for.
        request->life = std::chrono::seconds(graceSeconds);
    } else {
        request->invite = SeekRequest::Invite::Code;
    }
    const std::string seat = request->ice ? "/ice/" + token : "";
    store.Seek(*request, [request, from, seat, serving, done = std::move(done)](SeekResult answer) {
        HttpAnswer a;
        switch (answer.kind) {
            case SeekResult::Serve:
                // A client that came with a key must not be told to act as server, so such a
                // result ends in the 503 below.
                if (!serving) break;
                a.log = from + " waits for its client to come back (session " + answer.server.id +
                        (answer.server.ice ? ", ice" : "") + ")";
                a.body = "Server" + (answer.server.ice ? seat : std::string());
                return done(std::move(a));
            case SeekResult::Join:
                a.log = from + " comes back to server " + answer.server.address + ":" +
                        std::to_string(answer.server.port) + " (session " + answer.server.id + ")";
                a.body = "Client/" + answer.server.address + "/" + std::to_string(answer.server.port) + "/" +
                         answer.server.id + (answer.server.ice && request->ice ? seat : "");
                return done(std::move(a));
            case SeekResult::InviteUnknown:
                return done(
                    Refuse(404, "Rejoin unknown", from + " asked for a server that does not wait for it"));
            case SeekResult::Forbidden:
                return done(Refuse(403, "Forbidden", from + " refused: a wait under a lock held by another"));
            case SeekResult::PrefixFull:
                return done(Refuse(429, "Too Many Requests",
                                   from + " refused: its address prefix has the most waiting servers"));
            // No second try here, unlike in StartCore: the code follows from the lock or key, so
            // there is no other one to draw.
            default:
                break;
        }
        done(Refuse(503, "Service Unavailable"));
    });
}

// The plain form without ICE, invite code or server line. It runs with a default context, a
// temporary that ends with this statement.
void StartAnswer(PairingStore& store, const std::string& remote, const std::string& type,
                 const std::string& port, const std::string& mode, const std::string& id, AnswerDone done) {
    StartCore(store, remote, type, port, mode, id, "", "", false, {}, std::move(done));
}

// Decodes the parameters into strings of their own, so `query` need not outlive the call. Only the
// exact value "1" for "servers" asks for the server line.
void StartAnswer(PairingStore& store, const std::string& remote, std::string_view query,
                 const DispatchContext& context, AnswerDone done) {
    StartCore(store, remote, QueryValue(query, "type"), QueryValue(query, "port"), QueryValue(query, "mode"),
              QueryValue(query, "ID"), QueryValue(query, "ice"), QueryValue(query, "invite"),
              QueryValue(query, "servers") == "1", context, std::move(done));
}

// Serves the pages a seat's holder uses after pairing: config, offer, peer and end. The token is
// the only proof of who is asking; the remote address serves for the log alone.
void IceAnswer(PairingStore& store, const std::string& remote, std::string_view page, std::string_view query,
               const DispatchContext& context, AnswerDone done) {
    const std::string from = "http " + remote + " ice " + std::string(page);
    std::string token = QueryValue(query, "token");
    if (!ValidToken(token)) return done(Refuse(400, "Bad Request", from + " refused: malformed token"));
    // The same derivation as in NewSeekRequest, so the key matches the one the store was given
    // when the seat was asked for.
    const std::string seat = SeatKey(token);
    auto unknown = [from] { return Refuse(403, "Forbidden", from + " refused: unknown or expired token"); };
    auto unavailable = [] { return Refuse(503, "Service Unavailable"); };
    // Shared by the offer and end pages. It captures by value because it runs from the store's
    // callback, after this function may have returned.
    auto statusAnswer = [unknown, unavailable, from](SeatStatus status) {
        HttpAnswer a;
        switch (status) {
            case SeatStatus::Ok:
                a.body = "OK";
                return a;
            case SeatStatus::Conflict:
                return Refuse(409, "Conflict", from + " refused: the seat has offered already");
            case SeatStatus::Unknown:
                return unknown();
            case SeatStatus::Unavailable:
                break;
        }
        return unavailable();
    };
    if (page == "offer") {
        std::string desc = QueryValue(query, "desc");
        // Checked before the store sees it, because the text is later passed on to the other seat.
        // Too large gives 413, any other fault 400. Loopback addresses are let through only when
        // the ICE settings allow them.
        DescriptionCheck check = CheckEncodedDescription(desc, context.ice && context.ice->allowLoopback);
        if (!check.ok)
            return done(check.tooLarge ? Refuse(413, "Payload Too Large", from + " refused: " + check.why)
                                       : Refuse(400, "Bad Request", from + " refused: " + check.why));
        return store.Offer(seat, desc,
                           [statusAnswer, done = std::move(done)](SeatStatus s) { done(statusAnswer(s)); });
    }
    if (page == "end")
        return store.EndSeat(seat,
                             [statusAnswer, done = std::move(done)](SeatStatus s) { done(statusAnswer(s)); });
    if (page == "peer") {
        // Read out now, since `context` must not be touched from the callback.
        bool mayHold = context.mayHold;
        int pollMs = store.PollMs();
        return store.Peer(seat,
                          [unknown, unavailable, mayHold, pollMs, seat, done = std::move(done)](PeerState p) {
                              HttpAnswer a;
                              switch (p.kind) {
                                  case PeerState::Desc:
                                      a.body = "Peer desc=" + PercentEncode(p.desc);
                                      return done(std::move(a));
                                  case PeerState::Wait:
                                      a.body = "Wait";
                                      // Only a caller that can keep the request open gets the
                                      // repeat interval, the hold time and the seat to watch. For
                                      // any other the "Wait" is the whole answer and the client
                                      // has to ask again.
                                      if (mayHold) {
                                          a.againMs = pollMs;
                                          a.holdMs = kPeerPollMs;
                                          a.watch = seat;
                                      }
                                      return done(std::move(a));
                                  case PeerState::Gone:
                                      // 410 tells the client that the other side is gone, as
                                      // distinct from the 403 for a token the store does not know.
                                      return done(Refuse(410, "Gone"));
                                  case PeerState::Unknown:
                                      return done(unknown());
                                  case PeerState::Unavailable:
                                      break;
                              }
                              done(unavailable());
                          });
    }
    if (page == "config") {
        IceConfig ice = context.ice ? *context.ice : IceConfig{};
        // The seat is looked up first because the TURN credential is made for its name, and so
        // that an unknown or expired token gets no credential.
        return store.Seat(
            seat, [ice = std::move(ice), unknown, unavailable, done = std::move(done)](SeatInfo info) {
                if (info.status == SeatStatus::Unknown) return done(unknown());
                if (info.status != SeatStatus::Ok) return done(unavailable());
                HttpAnswer a;
                a.body = IceServersLine(ice, info.name);
                done(std::move(a));
            });
    }
    done(Refuse(404, "Not Found"));
}

// Ends a session for one address and game port. Only the exact mode "Server" also removes a
// waiting entry; any other value is treated as a client.
void EndAnswer(PairingStore& store, const std::string& remote, const std::string& port,
               const std::string& mode, AnswerDone done) {
    HttpAnswer a;
    uint16_t gamePort = 0;
    if (!ParsePort(port, gamePort)) {
        a.body = "Error";
        return done(std::move(a));
    }
    // The seats this side holds end too, then (a server) its waiting entry.
    // A client's answer never waits for the store: its seats are ended as
    // well as the store can (they expire with their session anyway).
    bool server = mode == "Server";
    if (!server) {
        store.EndSeatsOf(remote, gamePort, [](bool) {});
        a.body = "OK";
        return done(std::move(a));
    }
    store.EndSeatsOf(remote, gamePort,
                     [&store, remote, port, gamePort, done = std::move(done)](bool seatsOk) {
                         // Runs after the seats are done, whether or not that worked, so a failure
                         // there does not leave the server in the waiting list. "OK" needs both
                         // steps to succeed; otherwise the 503 tells the server that its end is
                         // not confirmed.
                         store.End(remote, gamePort, [remote, port, seatsOk, done](bool ok) {
                             HttpAnswer a;
                             if (ok && seatsOk) {
                                 a.body = "OK";
                                 a.log = "http " + remote + ":" + port + " ended its session as server";
                             } else {
                                 a.status = 503;
                                 a.body = "Service Unavailable";
                             }
                             done(std::move(a));
                         });
                     });
}

// Picks the handler from the path and checks the method. `method` and `target` are only views, but
// the parameters are decoded into strings before the store is asked, so they need not live until
// the answer.
void Dispatch(PairingStore& store, std::string_view method, std::string_view target, const std::string& from,
              AnswerDone done, const DispatchContext& context) {
    // MatchmakerAnswer uses PlainAddress too, so one client has the same spelling over HTTP and
    // UDP, and an end request names the same address as the start before it.
    const std::string remote = PlainAddress(from);
    HttpAnswer a;
    size_t q = target.find('?');
    // Without a '?' the position is npos and substr returns the whole target as the path.
    std::string_view path = target.substr(0, q);
    std::string_view query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
    bool start = IsPage(path, "/start.asp");
    bool end = IsPage(path, "/end.asp");
    if (IsPage(path, "/rejoin.asp")) {
        if (method != "GET") {
            a.status = 405;
            a.allow = "GET";
            a.body = "Method Not Allowed";
            return done(std::move(a));
        }
        return RejoinPageAnswer(store, remote, query, context, std::move(done));
    }
    // An exact match, unlike the other pages, which are also found under a folder.
    if (path == "/health") {
        if (method != "GET" && method != "HEAD") {
            a.status = 405;
            a.allow = "GET, HEAD";
            a.body = "Method Not Allowed";
            return done(std::move(a));
        }
        bool up = store.Reachable();
        a.status = up ? 200 : 503;
        a.body = up ? "OK" : "Service Unavailable";
        return done(std::move(a));
    }
    static constexpr std::string_view kIcePages[] = {"config", "offer", "peer", "end"};
    std::string_view icePage;
    // `icePage` ends up as one of the four names or stays empty; the empty view means that the
    // path is no ICE page.
    for (auto page : kIcePages)
        if (IsPage(path, "/ice/" + std::string(page))) icePage = page;
    if (!icePage.empty()) {
        if (method != "GET") {
            a.status = 405;
            a.allow = "GET";
            a.body = "Method Not Allowed";
            return done(std::move(a));
        }
        return IceAnswer(store, remote, icePage, query, context, std::move(done));
    }
    if (!start && !end) {
        a.status = 404;
        a.body = "Not Found";
        return done(std::move(a));
    }
    if (method != "GET") {
        a.status = 405;
        a.allow = "GET";
        a.body = "Method Not Allowed";
        // Method and path come straight from the client, so both are made printable and the method
        // is cut to 16 characters.
        a.log = "http " + remote + " refused: " + LogSafe(method, 16) + " " + LogSafe(path);
        return done(std::move(a));
    }
    if (start) {
        StartAnswer(store, remote, query, context, std::move(done));
    } else {
        EndAnswer(store, remote, QueryValue(query, "port"), QueryValue(query, "mode"), std::move(done));
    }
}

// Answers one UDP lookup. The first argument of `done` says whether a reply is to be sent.
// `serving`, if given, is called with the new waiting entry before `done`. A lookup carries only a
// game type, so pairings made here use neither ICE nor invite codes.
void MatchmakerAnswer(PairingStore& store, const uint8_t* data, size_t size, const std::string& source,
                      uint16_t port, FrameDone done, std::function<void(const WaitingServer&)> serving) {
    static const Frame kNone{};
    // The size is tested first, so data[0] is not read from an empty datagram. Anything that is
    // not a lookup gets no reply and no log text.
    if (size != kFrameSize || data[0] != kLookup || port == 0) return done(false, kNone, std::string());
    const std::string remote = PlainAddress(source);
    SeekRequest request;
    request.address = remote;
    request.port = port;
    request.type = data[1];
    store.Seek(
        request, [remote, port, done = std::move(done), serving = std::move(serving)](SeekResult answer) {
            // Zeroed, so the bytes that are not set below go out as 0 and the address ends in a
            // NUL.
            Frame reply{};
            std::string from = "udp " + remote + ":" + std::to_string(port);
            switch (answer.kind) {
                case SeekResult::Serve:
                    reply[0] = kBecomeServer;
                    if (serving) serving(answer.server);
                    return done(true, reply, from + " waits as server (session " + answer.server.id + ")");
                case SeekResult::Join: {
                    reply[0] = kRedirect;
                    uint32_t p = answer.server.port;
                    // The port goes out as four bytes, lowest first: 8100 is 0x1FA4 and becomes A4
                    // 1F 00 00 in bytes 1 to 4.
                    for (int i = 0; i < 4; ++i) reply[1 + i] = uint8_t(p >> (8 * i));
                    // Bytes 5 to 345, NUL-terminated; an address is far shorter.
                    std::string a = answer.server.address.substr(0, kMaxAddressLength);
                    std::memcpy(reply.data() + 5, a.data(), a.size());
                    return done(true, reply,
                                from + " paired with server " + answer.server.address + ":" +
                                    std::to_string(p) + " (session " + answer.server.id + ")");
                }
                case SeekResult::PrefixFull:
                    return done(false, reply,
                                from + " not answered: its address prefix has the most waiting servers");
                // UDP has no way to say why, so these results are logged and the client simply
                // gets no reply.
                default:
                    break;
            }
            done(false, reply, from + " not answered: waiting list unreachable");
        });
}

TokenBuckets::TokenBuckets(uint32_t rate, uint32_t burst, size_t maxEntries)
    : rate_(rate), burst_(burst), maxEntries_(maxEntries) {}

uint64_t TokenBuckets::Ms(Time t) {
    // The origin of this count does not matter as long as the times passed in come from one clock;
    // the buckets work with the difference between two of them.
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

// Charges one request to `key` and returns false when its bucket is empty. The table never grows
// past maxEntries_.
bool TokenBuckets::Take(const std::string& key, Time now) {
    auto it = buckets_.find(key);
    if (it == buckets_.end()) {
        // Pruning walks the whole table, so it is done only when a new key finds no room. If no
        // entry can be dropped, the new key is refused and the clients already counted keep their
        // buckets.
        if (buckets_.size() >= maxEntries_) Prune(now);
        if (buckets_.size() >= maxEntries_) return false;
        it = buckets_.emplace(key, TokenBucket(rate_, burst_, Ms(now))).first;
    }
    return it->second.Take(Ms(now));
}

void TokenBuckets::Prune(Time now) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        // Only a bucket that is full again is dropped. A client that still owes tokens keeps its
        // entry and cannot get a new allowance by filling the table.
        if (it->second.Full(Ms(now)))
            it = buckets_.erase(it);
        else
            ++it;
    }
}

// Starts with a full bucket, so the first `burst` lines pass at once. After that, lines pass at
// `perSecond` on average.
RateLimitedLog::RateLimitedLog(double perSecond, double burst, Sink sink)
    : rate_(perSecond),
      burst_(burst),
      tokens_(burst),
      last_(std::chrono::steady_clock::now()),
      sink_(std::move(sink)) {}

void RateLimitedLog::Line(const std::string& text) {
    // Held while the sink runs too, so lines from several threads reach it one at a time.
    std::lock_guard lock(mutex_);
    auto now = std::chrono::steady_clock::now();
    // Earns tokens for the time since the last call, up to burst_. At 20 lines a second, 50 ms
    // bring back one token. Fractions are kept, and since last_ moves on even when a line is
    // dropped, frequent calls neither lose nor double-count time.
    tokens_ = std::min(burst_, tokens_ + std::chrono::duration<double>(now - last_).count() * rate_);
    last_ = now;
    if (tokens_ < 1) {
        ++dropped_;
        return;
    }
    tokens_ -= 1;
    // The count of dropped lines is reported just before the next line that passes, so the gap
    // shows at its place in the log. This extra line costs no token.
    if (dropped_) {
        sink_("(" + std::to_string(dropped_) + " log lines left out)");
        dropped_ = 0;
    }
    sink_(text);
}

// Bypasses the bucket: it takes no token and leaves the count of dropped lines for the next call
// of Line. It still takes the lock to keep its text apart from other lines.
void RateLimitedLog::Always(const std::string& text) {
    std::lock_guard lock(mutex_);
    sink_(text);
}

}  // namespace gin::lobby
