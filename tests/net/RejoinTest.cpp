// The values both sides derive from a match's token to come back through the
// lobby, and the reader of the lobby's answers.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/Rejoin.h"
#include "tests/net/SimSides.h"

namespace gin::test {
namespace {

// SHA-256 pads with one byte 0x80 and an 8-byte length to fill 64-byte blocks. So 55 bytes just
// fit one block (55 + 1 + 8 = 64), 56 spill into a second, 64 need a block of padding alone, and
// 119 just fill two.
TEST(Rejoin, Sha256OfEveryPaddingCase) {
    struct Case {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    // The size names the failing case, except that two cases are 56 bytes long: the run of 'a' and
    // the last text.
    for (const Case& c : cases) EXPECT_EQ(Sha256Hex(c.text), c.digest) << c.text.size() << " bytes";
}

// The lock is what the lobby computes from the key; each proof is the image
// of the next one, so the lobby can check a proof against the one it holds.
TEST(Rejoin, KeyLockAndChain) {
    RejoinToken token{}, other{};
    // The two tokens differ in their bytes from the start (1, 8, 15 against 0, 1, 2), so a value
    // that ignored the token would come out equal for both.
    for (size_t i = 0; i < token.size(); ++i) token[i] = uint8_t(i * 7 + 1), other[i] = uint8_t(i);
    const std::string key = RejoinKey(token);
    EXPECT_EQ(key.size(), 64u);
    EXPECT_NE(key, RejoinKey(other));
    EXPECT_EQ(RejoinLock(key), Sha256Hex(key));
    EXPECT_NE(RejoinLock(key), key);
    // The check reads proof n + 1, so n stops at the chain length less 2. Since hashing proof n +
    // 1 gives proof n, proofs must be shown in rising order: whoever holds one can check the next
    // but not work it out.
    for (uint32_t n : {1u, 2u, 500u, kRejoinChainLength - 2}) {
        EXPECT_EQ(Sha256Hex(RejoinProof(token, n + 1)), RejoinProof(token, n)) << n;
        EXPECT_NE(RejoinProof(token, n), RejoinProof(other, n));
    }
    // Proofs exist for 1 up to the chain length less 1; a number outside that yields an empty
    // string.
    EXPECT_EQ(RejoinProof(token, 0), "");
    EXPECT_EQ(RejoinProof(token, kRejoinChainLength), "");
    EXPECT_NE(RejoinProof(token, 1), key);
}

TEST(Rejoin, AnswersAndAddresses) {
    struct Case {
        const char* line;
        RejoinAnswer::Kind kind;
        const char* address;
        uint16_t port;
    } cases[] = {
        {"Server", RejoinAnswer::Kind::Waiting, "", 0},
        {"Client/192.0.2.7/5000/12", RejoinAnswer::Kind::Found, "192.0.2.7", 5000},
        {"Client/2001:db8::5/5000/12", RejoinAnswer::Kind::Found, "2001:db8::5", 5000},
        {"Client/lobby.example/5000/12", RejoinAnswer::Kind::Refused, "", 0},  // never a name to look up
        {"Client/192.0.2.7/0/12", RejoinAnswer::Kind::Refused, "", 0},
        {"Client/192.0.2.7/99999/12", RejoinAnswer::Kind::Refused, "", 0},
        {"Client//5000/1", RejoinAnswer::Kind::Refused, "", 0},
        {"Rejoin unknown", RejoinAnswer::Kind::Unknown, "", 0},
        {"Forbidden", RejoinAnswer::Kind::Refused, "", 0},
        {"Rejoin limit", RejoinAnswer::Kind::Refused, "", 0},
        {"Service Unavailable", RejoinAnswer::Kind::Refused, "", 0},
        {"Not Found", RejoinAnswer::Kind::NoAbility, "", 0},
        {"Not found", RejoinAnswer::Kind::NoAbility, "", 0},
        {"<html>", RejoinAnswer::Kind::NoAbility, "", 0},
    };
    // Address and port are compared for refused answers too, so a bad line must leave them empty
    // and 0. Port 99999 must not be cut to 16 bits, which would turn it into 34463.
    for (const Case& c : cases) {
        RejoinAnswer a = ParseRejoinAnswer(c.line);
        EXPECT_EQ(int(a.kind), int(c.kind)) << c.line;
        EXPECT_EQ(a.address, c.address) << c.line;
        EXPECT_EQ(a.port, c.port) << c.line;
    }
    // The seeking side sends the key itself, the waiting side only its lock with a proof and the
    // grace time. The tests below tell the two requests apart by "&lock=" and "&key=".
    EXPECT_EQ(RejoinSeekAddress("http://l:8080/g", 9, 4000, "ab"),
              "http://l:8080/g/rejoin.asp?type=9&port=4000&key=ab");
    EXPECT_EQ(RejoinWaitAddress("http://l", 9, 4000, "ab", "cd", 180),
              "http://l/rejoin.asp?type=9&port=4000&lock=ab&proof=cd&grace=180");
}

// A lobby that pairs at once and holds its answers to rejoin.asp until the
// test gives them, as a real client's asynchronous requests do.
struct HeldLobby : HttpClient {
    struct Request {
        std::string url;
        LineDone done;
    };
    // The first start request is told to serve and later ones are sent to that server, so the
    // server must connect first and its port be stored before the client asks.
    std::optional<std::string> GetFirstLine(const std::string& url) override {
        if (url.find("/end.asp?") != std::string::npos) return "OK";
        if (url.find("/start.asp?") == std::string::npos) return std::nullopt;
        return starts++ == 0 ? std::string("Server") : "Client/10.0.0.1/" + std::to_string(serverPort) + "/1";
    }
    // Only rejoin requests are held; others are answered before the call returns.
    void GetFirstLineAsync(const std::string& url, LineDone done) override {
        if (url.find("/rejoin.asp?") == std::string::npos) return done(GetFirstLine(url));
        held.push_back(Request{url, std::move(done)});
    }
    // Nothing is taken out of `held`, so this counts requests ever made, not just those still
    // open.
    size_t HeldFor(const char* part) const {
        size_t n = 0;
        for (const auto& h : held) n += h.url.find(part) != std::string::npos;
        return n;
    }
    int starts = 0;
    uint16_t serverPort = 0;
    std::vector<Request> held;
};

struct LobbyLink {
    LobbyLink(sim::SimWorld& world, const char* address, HttpClient& http)
        : host(world, address), platform{world, world, host, http, &world}, link(platform) {
        // The grace of 120 s outlasts the 60 s cut below, so both sides are still waiting when
        // each ending is played.
        link.SetResumeGrace(120000);
        link.SetResendInterval(200);
        link.SetAttemptLimit(3);
        link.SetNotify([this](NotifyCode code) {
            if (code == NOTIFY_FRAME) link.AdvanceDelivery();
        });
    }
    // The link is built from the platform and the platform from the host, so this order of members
    // must stay.
    sim::SimHost host;
    Platform platform;
    NetLink link;
};

// Each side has one request out while it waits, however long the lobby
// takes; an answer that comes after the wait ended (given up, come back,
// left, or the link gone) changes nothing, and one that comes in time is
// taken.
TEST(RejoinAnswers, OneAtATimeAndLateOnesAreDropped) {
    enum class End { StillWaiting, GiveUp, Resumed, Left, Destroyed };
    for (End end : {End::StillWaiting, End::GiveUp, End::Resumed, End::Left, End::Destroyed}) {
        SCOPED_TRACE(int(end));
        sim::SimWorld world{3};
        world.SetDefaultLink(Instant());
        // Declared before the links, so the lobby and the callbacks it holds outlive them.
        HeldLobby lobby;
        auto server = std::make_unique<LobbyLink>(world, "10.0.0.1", lobby);
        auto client = std::make_unique<LobbyLink>(world, "10.0.0.2", lobby);
        ASSERT_TRUE(server->link.Connect(1, "http://lobby.example", CONNECT_LOOKUP, kGameType));
        lobby.serverPort = server->link.LocalPort();
        ASSERT_TRUE(client->link.Connect(1, "http://lobby.example", CONNECT_LOOKUP, kGameType));
        world.RunFor(1000);
        ASSERT_TRUE(client->link.ResumeAgreed() && server->link.ResumeAgreed());
        RawPeer moved{world, "10.0.0.9", 7000};  // where the late answer says the server is

        auto cut = [&](double loss) {
            sim::LinkParams p = Instant();
            p.loss = loss;
            world.SetLink("10.0.0.1", "10.0.0.2", p);
            world.SetLink("10.0.0.2", "10.0.0.1", p);
        };
        cut(1.0);
        // Each side gets a frame of its own that goes unanswered, so both notice the loss and
        // suspend.
        client->link.SendChat("in the cut");
        server->link.SendChat("also in the cut");
        world.RunFor(60000);  // four renewals, many rounds
        ASSERT_TRUE(client->link.Suspended() && server->link.Suspended());
        // A count of one after the whole cut shows that no renewal added a second request while
        // the first was unanswered.
        EXPECT_EQ(lobby.HeldFor("&lock="), 1u);
        EXPECT_EQ(lobby.HeldFor("&key="), 1u);
        EXPECT_TRUE(client->link.RejoinAsking() && server->link.RejoinAsking());

        switch (end) {
            case End::StillWaiting:
                break;
            case End::GiveUp:
                client->link.GiveUp();
                server->link.GiveUp();
                break;
            case End::Resumed:
                // The direct path returns here, so both sides resume without the lobby having said
                // anything.
                cut(0.0);
                world.RunFor(5000);
                ASSERT_FALSE(client->link.Suspended() || server->link.Suspended());
                break;
            case End::Left:
                client->link.Leave();
                server->link.Leave();
                break;
            case End::Destroyed:
                // The held callbacks remain and are still called below, after their links are
                // gone.
                client.reset();
                server.reset();
                break;
        }
        const size_t sentToMoved = moved.got.size();
        for (auto& h : lobby.held)
            h.done(h.url.find("&lock=") != std::string::npos ? "Server" : "Client/10.0.0.9/7000/1");
        world.RunFor(1000);
        const bool taken = end == End::StillWaiting;
        EXPECT_EQ(moved.got.size() > sentToMoved, taken);
        // Both links are destroyed together, so testing the client covers the server as well.
        if (client) {
            EXPECT_EQ(client->link.RejoinStats().found, taken ? 1u : 0u);
            EXPECT_EQ(server->link.RejoinStats().waitsTaken, taken ? 1u : 0u);
        }
    }
}

}  // namespace
}  // namespace gin::test
