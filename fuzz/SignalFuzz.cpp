// The client's readers of the lobby's answers for meeting with ICE: the
// pairing answer, the signalling answers and the peer's description; and
// the answers to a side that comes back through the lobby. Any
// bytes go in; whatever a reader takes must be well-formed again when written
// back out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/Rejoin.h"
#include "net/Signalling.h"

using namespace gin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);

    StartAnswer start = ParseStartAnswer(line);
    if (start.ice && !IsSignalToken(start.token)) std::abort();
    if (!start.inviteCode.empty() && NormalizeInviteCode(start.inviteCode) != start.inviteCode) std::abort();
    // Servers come only with the ability, and only after the line's ICE tail.
    if (start.servers) {
        if (!start.ice || line.find(" Ice") == std::string_view::npos) std::abort();
        for (const auto* hp : {&start.servers->stun, &start.servers->turn})
            if (*hp && !ParseHostPort(FormatHostPort(**hp))) std::abort();
    }

    if (auto servers = ParseIceConfig(line)) {
        for (const auto* hp : {&servers->stun, &servers->turn})
            if (*hp && !ParseHostPort(FormatHostPort(**hp))) std::abort();
    }

    // A server to come back to is named by an address literal and a port,
    // never a name to look up; nothing else is taken from an answer.
    RejoinAnswer rejoin = ParseRejoinAnswer(line);
    if (rejoin.kind == RejoinAnswer::Kind::Found) {
        if (rejoin.port == 0 || rejoin.address.empty() || rejoin.address.size() > 45 ||
            rejoin.address.find_first_not_of("0123456789abcdefABCDEF.:") != std::string::npos)
            std::abort();
    } else if (!rejoin.address.empty() || rejoin.port != 0) {
        std::abort();
    }

    PeerAnswer peer = ParsePeerAnswer(line);
    if (peer.kind == PeerAnswerKind::Peer) DecodeDescription(peer.desc);

    // The input as a description, straight and as its base64url form.
    if (auto d = ParseDescription(line)) {
        auto again = ParseDescription(FormatDescription(*d));
        if (!again || again->candidates != d->candidates || again->ufrag != d->ufrag) std::abort();
    }
    if (auto bytes = Base64UrlDecode(line)) {
        if (Base64UrlEncode(*bytes) != line) std::abort();
    }
    return 0;
}
