// libFuzzer target of the lobby's own parsing and pairing: request targets of
// both pages (and any other), UDP datagrams, end requests, all on one memory
// store. A model of the waiting list checks every answer: a server is
// offered only while it waits, to one seeker, never to itself, and a seeker
// is made a server only when none of its game type waits.
//
// Input: records of [kind byte][client byte][length byte][length bytes].
//
// The same records are read a second time as signalling requests (pairing
// with ice=1 and invite codes, /ice/ offer, peer, end, config, any /ice/
// target) on a store of their own with the lobby's rules for strangers:
// every refusal is a 4xx that changes nothing, a description handed on
// passes the lobby's checks and comes from the other seat, never from the
// asking one. Among them servers wait for a returning client under a few
// locks, showing elements of their chains or bytes of the input, and
// clients ask with the keys or bytes of the input: a wait is taken only
// with the first claim of a lock or the next elements of the chain that
// holds it, and a client finds only a server that waits under its key's
// lock, at the address it waited from.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "net/Signalling.h"
#include "tools/lobby/Invite.h"
#include "tools/lobby/LobbyCore.h"
#include "tools/lobby/Signalling.h"

namespace {

using namespace gin::lobby;

struct Model {
    // (address, port) -> game type, of every server told to wait.
    std::map<std::pair<std::string, uint16_t>, int> waiting;

    void Forget(const std::string& a, uint16_t p) { waiting.erase({a, p}); }
    void Seen(const std::string& a, uint16_t p, int type, bool serve, const std::string& joinA,
              uint16_t joinP) {
        Forget(a, p);
        if (serve) {
            // A server of this type was waiting where this seeker can read
            // its address (an IPv6 one only for a seeker from IPv6).
            for (auto& [key, t] : waiting)
                if (t == type &&
                    (a.find(':') != std::string::npos || key.first.find(':') == std::string::npos))
                    std::abort();
            waiting[{a, p}] = type;
            return;
        }
        auto it = waiting.find({joinA, joinP});
        if (it == waiting.end() || it->second != type) std::abort();  // offered one that does not wait
        if (joinA == a && joinP == p) std::abort();
        waiting.erase(it);
    }
};

bool Number(const std::string& s, uint32_t max, uint32_t& out) {
    if (s.empty() || s.size() > 10) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v > max) return false;
    out = uint32_t(v);
    return true;
}

const char* kRemotes[] = {"10.0.0.1", "10.0.0.2", "127.0.0.1", "::1", "fe80::1"};
const char* kMethods[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "get", ""};

// The input as a run of steps: an operation byte, a client byte, and a
// payload as long as the third byte says (cut at the end of the input).
struct Step {
    uint8_t op = 0;
    uint8_t client = 0;
    std::string payload;
};

bool NextStep(const uint8_t* data, size_t size, size_t& at, Step& step) {
    if (at + 3 > size) return false;
    step.op = data[at];
    step.client = data[at + 1];
    size_t length = data[at + 2];
    at += 3;
    if (length > size - at) length = size - at;
    step.payload.assign(reinterpret_cast<const char*>(data + at), length);
    at += length;
    return true;
}

HttpAnswer Ask(PairingStore& store, const std::string& target, const std::string& remote,
               const DispatchContext& context) {
    HttpAnswer a;
    int completions = 0;
    Dispatch(
        store, "GET", target, remote,
        [&](HttpAnswer answer) {
            a = std::move(answer);
            ++completions;
        },
        context);
    if (completions != 1) std::abort();
    return a;
}

void Signalling(const uint8_t* data, size_t size) {
    MemoryStore store(std::chrono::hours(24));
    PairingRules rules;
    rules.verify = true;
    rules.maxWaitingPerPrefix = 3;
    store.SetRules(rules);
    InviteBudget invites(4);
    IceConfig ice;
    ice.stun = "192.0.2.1:3478";
    ice.turn = "192.0.2.1:3478";
    ice.turnSecret = "fuzz";
    DispatchContext context;
    context.ice = &ice;
    context.invites = &invites;
    std::vector<std::string> tokens;                       // every token handed out
    std::map<std::string, std::set<std::string>> offered;  // desc -> the tokens that offered it
    std::string lastCode;
    // Returning clients: four keys, their locks, and each lock's chain
    // (element n is shown with the nth wait, the image of element n+1).
    // Made once for the whole run.
    constexpr int kChain = 24;
    struct Rejoiners {
        std::string keys[4], locks[4], chains[4][kChain];
        Rejoiners() {
            for (int i = 0; i < 4; ++i) {
                keys[i] = SeatKey("key " + std::to_string(i));
                locks[i] = SeatKey(keys[i]);
                std::string element = SeatKey("seed " + std::to_string(i));
                for (int n = kChain - 1; n >= 1; --n) chains[i][n] = element = SeatKey(element);
            }
        }
    };
    static const Rejoiners rejoiners;
    const auto& keys = rejoiners.keys;
    const auto& locks = rejoiners.locks;
    const auto& chains = rejoiners.chains;
    std::string held[4];         // the proof that holds each lock, "" before its first wait
    std::string waitingFrom[4];  // the address of the lock's wait, "" when none is known to wait
    size_t at = 0;
    for (Step step; NextStep(data, size, at, step);) {
        const uint8_t op = step.op;
        const uint8_t client = step.client;
        const std::string& payload = step.payload;
        std::string remote = kRemotes[client % 5];
        std::string token = tokens.empty() ? std::string(32, '0') : tokens[client % tokens.size()];
        std::string target;
        const int which = client % 4;
        std::string proof;
        switch (op % 9) {
            case 0:
                target = "/start.asp?type=9&port=" + std::to_string(1 + client % 7) +
                         "&mode=WANT_CONNECT&ID=&ice=1" + (client & 0x40 ? "&invite=new" : "") +
                         (client & 0x20 ? "&invite=" + lastCode : "") + payload;
                break;
            case 1:
                target = "/ice/offer?token=" + token +
                         "&desc=" + (client & 0x80 ? gin::Base64UrlEncode(payload) : payload);
                break;
            case 2:
                target = "/ice/peer?token=" + token;
                break;
            case 3:
                target = "/ice/end?token=" + token;
                break;
            case 4:
                target = "/ice/config?token=" + token;
                break;
            case 5:
                target = "/end.asp?port=" + std::to_string(1 + client % 7) +
                         "&mode=" + (client & 1 ? "Server" : "Client");
                break;
            case 7:
                proof = client & 0x80 ? SeatKey(payload) : chains[which][1 + payload.size() % (kChain - 1)];
                target = "/rejoin.asp?type=9&port=" + std::to_string(1 + client % 7) +
                         "&lock=" + locks[which] + "&proof=" + proof +
                         "&grace=" + std::to_string(1 + client % 30) + (client & 0x40 ? "&ice=1" : "") +
                         (client & 0x20 ? payload : "");
                break;
            case 8:
                target = "/rejoin.asp?type=9&port=" + std::to_string(1 + client % 7) +
                         "&key=" + (client & 0x80 ? payload : keys[which]) + (client & 0x40 ? "&ice=1" : "");
                break;
            default:
                target = "/ice/" + payload;
                break;
        }
        size_t waiting = store.WaitingCount(), sessions = store.SessionCount();
        HttpAnswer a = Ask(store, target, remote, context);
        static const int kAllowed[] = {200, 400, 403, 404, 405, 409, 410, 413, 429};
        if (std::find(std::begin(kAllowed), std::end(kAllowed), a.status) == std::end(kAllowed)) std::abort();
        if (a.status != 200 && (store.WaitingCount() != waiting || store.SessionCount() != sessions))
            std::abort();
        if (a.body.find("fuzz") != std::string::npos && a.body.rfind("Ice", 0) != 0) std::abort();
        if (op % 9 == 7 && a.status == 200 && a.body.rfind("Server", 0) == 0 &&
            QueryValue(target.substr(target.find('?') + 1), "lock") == locks[which]) {
            // Taken: the first claim, or the held proof is an image of this one.
            bool shown = held[which].empty();
            std::string image = proof;
            for (int k = 0; k < kRejoinProofSteps && !shown; ++k)
                shown = (image = SeatKey(image)) == held[which];
            if (!shown) std::abort();
            held[which] = proof;
            waitingFrom[which] = remote;
        }
        if (a.body.rfind("Client/", 0) == 0 && op % 9 == 8) {
            const std::string key = QueryValue(target.substr(target.find('?') + 1), "key");
            int found = -1;
            for (int i = 0; i < 4; ++i)
                if (key == keys[i]) found = i;
            if (found < 0 || waitingFrom[found].empty()) std::abort();
            if (a.body.compare(7, waitingFrom[found].size() + 1, waitingFrom[found] + "/") != 0) std::abort();
            waitingFrom[found].clear();
        }
        auto parsed = gin::ParseStartAnswer(a.body);
        if (parsed.ice && tokens.size() < 64) tokens.push_back(parsed.token);
        if (!parsed.inviteCode.empty()) lastCode = parsed.inviteCode;
        if (op % 9 == 1 && a.status == 200)
            offered[QueryValue(target.substr(target.find('?') + 1), "desc")].insert(token);
        if (a.body.rfind("Peer desc=", 0) == 0) {
            std::string desc = a.body.substr(10);
            if (!CheckEncodedDescription(desc, true).ok)
                std::abort();  // the lobby hands on only what it took
            auto it = offered.find(desc);
            // From the other seat only.
            if (it == offered.end() || (it->second.size() == 1 && it->second.count(token))) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryStore store(std::chrono::hours(24));
    Model model;
    size_t at = 0;
    for (Step step; NextStep(data, size, at, step);) {
        const uint8_t kind = step.op;
        const uint8_t client = step.client;
        const std::string& payload = step.payload;
        std::string remote = kRemotes[client % 5];

        if (kind % 4 == 3) {
            // A datagram: as given, or made a lookup of the right size.
            Frame raw{};
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(payload.data());
            size_t n = payload.size();
            if (client & 0x80) {
                for (size_t i = 0; i < payload.size() && i < kFrameSize; ++i) raw[i] = uint8_t(payload[i]);
                raw[0] = 250;
                bytes = raw.data();
                n = kFrameSize;
            }
            uint16_t port = uint16_t(1 + (client >> 3));
            Frame reply{};
            bool answered = false;
            int completions = 0;
            MatchmakerAnswer(store, bytes, n, remote, port, [&](bool a, const Frame& r, const std::string&) {
                answered = a;
                reply = r;
                ++completions;
            });
            if (completions != 1) std::abort();  // the memory store answers inside the call, once
            if (answered != (n == kFrameSize && bytes[0] == 250)) std::abort();
            if (!answered) continue;
            if (reply[0] == 253) {
                model.Seen(remote, port, bytes[1], true, "", 0);
            } else if (reply[0] == 254) {
                uint16_t p = uint16_t(reply[1] | reply[2] << 8);
                if (reply[3] || reply[4] || reply[kFrameSize - 1]) std::abort();
                model.Seen(remote, port, bytes[1], false, reinterpret_cast<const char*>(&reply[5]), p);
            } else {
                std::abort();
            }
            continue;
        }

        // An HTTP request: the payload is the target, or the query of one of
        // the pages.
        std::string target = payload;
        if (kind % 4 == 1) target = "/lobby/start.asp?" + payload;
        if (kind % 4 == 2) target = "/end.asp?" + payload;
        std::string method = kMethods[(kind >> 2) % 8];
        if ((kind >> 5) == 0) method = "GET";
        {
            // The additions (pairing with ice=1 or a code) are the signalling
            // pass's: the model here knows the list of the specified pairing.
            std::string q = target.find('?') == std::string::npos ? "" : target.substr(target.find('?') + 1);
            if (!QueryValue(q, "ice").empty() || !QueryValue(q, "invite").empty()) continue;
        }
        HttpAnswer a;
        int completions = 0;
        Dispatch(store, method, target, remote, [&](HttpAnswer answer) {
            a = std::move(answer);
            ++completions;
        });
        if (completions != 1) std::abort();
        std::string path = target.substr(0, target.find('?'));
        std::string query = target.find('?') == std::string::npos ? "" : target.substr(target.find('?') + 1);
        bool start =
            path.size() >= 10 && path[0] == '/' && path.compare(path.size() - 10, 10, "/start.asp") == 0;
        bool end = path.size() >= 8 && path[0] == '/' && path.compare(path.size() - 8, 8, "/end.asp") == 0;
        if (path == "/health") {
            if ((method == "GET" || method == "HEAD") != (a.status == 200)) std::abort();
            continue;
        }
        bool icePage = false;
        for (const char* page : {"/ice/config", "/ice/offer", "/ice/peer", "/ice/end"}) {
            size_t n = std::strlen(page);
            icePage |= path.size() >= n && path[0] == '/' && path.compare(path.size() - n, n, page) == 0;
        }
        if (icePage) {
            if (a.status == 500 || a.status == 503) std::abort();  // the signalling pass checks the rest
            continue;
        }
        if (!start && !end) {
            if (a.status != 404) std::abort();
            continue;
        }
        if (method != "GET") {
            if (a.status != 405) std::abort();
            continue;
        }
        if (a.status != 200) std::abort();
        uint32_t type = 0, port = 0;
        bool goodPort = Number(QueryValue(query, "port"), 65535, port);
        if (end) {
            if (a.body != (goodPort ? "OK" : "Error")) std::abort();
            if (goodPort && QueryValue(query, "mode") == "Server") model.Forget(remote, uint16_t(port));
            continue;
        }
        std::string mode = QueryValue(query, "mode");
        bool good = Number(QueryValue(query, "type"), 255, type) && goodPort && port != 0 &&
                    (mode == "WANT_CONNECT" || mode == "SERVER_BUSY" || mode == "SERVER_NORESPONSE");
        if (!good) {
            if (a.body != "Error") std::abort();
            continue;
        }
        if (a.body == "Server") {
            model.Seen(remote, uint16_t(port), int(type), true, "", 0);
        } else if (a.body.rfind("Client/", 0) == 0) {
            // Client/address/port/id
            size_t s1 = a.body.find('/', 7);
            size_t s2 = a.body.find('/', s1 + 1);
            if (s1 == std::string::npos || s2 == std::string::npos) std::abort();
            uint32_t joinPort = 0;
            if (!Number(a.body.substr(s1 + 1, s2 - s1 - 1), 65535, joinPort)) std::abort();
            model.Seen(remote, uint16_t(port), int(type), false, a.body.substr(7, s1 - 7),
                       uint16_t(joinPort));
        } else {
            std::abort();
        }
    }
    // The store holds exactly the model's waiting servers.
    if (store.WaitingCount() != model.waiting.size()) std::abort();
    Signalling(data, size);
    return 0;
}
