// The readers of the lobby's answers for meeting with ICE, and the ICE
// description: what they take, what they refuse.
#include <gtest/gtest.h>

#include "net/Signalling.h"

using namespace gin;

namespace {

// 32 characters long. The tests also put a four-character token and this one with an extra digit
// in the same place, and both cost the answer its ICE ability.
const std::string kToken = "0123456789abcdef0123456789abcdef";

// The optional tail is taken whole or not at all. If the token, the invite code or the number of
// fields is wrong, `ice` stays false and `plainLine` keeps the complete line, tail included.
TEST(Signalling, StartAnswers) {
    // `plain` is what remains for the old reader once a good tail is cut off. `invite` is the code
    // in its normal form, not as it stood in the line.
    struct Case {
        std::string line;
        StartAnswerKind kind;
        bool ice;
        std::string plain;
        std::string invite;
    };
    // Keywords are case-sensitive: "server" is Other, and "/ICE/" does not begin a tail. Fields
    // are split at slashes, so the colons of an IPv6 address do no harm. The code "k7x2qf" comes
    // out as "K7X-2QF".
    const Case cases[] = {
        {"Server", StartAnswerKind::Server, false, "Server", ""},
        {"Server/ice/" + kToken, StartAnswerKind::Server, true, "Server", ""},
        {"Server/ice/" + kToken + "/k7x2qf", StartAnswerKind::Server, true, "Server", "K7X-2QF"},
        // A token of the wrong form, or trailing fields: no ability, the line stays for the old reader.
        {"Server/ice/0123", StartAnswerKind::Server, false, "Server/ice/0123", ""},
        {"Server/ice/" + kToken + "/K7X-2QF/x", StartAnswerKind::Server, false,
         "Server/ice/" + kToken + "/K7X-2QF/x", ""},
        {"Server/ice/" + kToken + "/K7?", StartAnswerKind::Server, false, "Server/ice/" + kToken + "/K7?",
         ""},
        {"Client/10.0.0.5/4000/77", StartAnswerKind::Client, false, "Client/10.0.0.5/4000/77", ""},
        {"Client/10.0.0.5/4000/77/ice/" + kToken, StartAnswerKind::Client, true, "Client/10.0.0.5/4000/77",
         ""},
        {"Client/2001:db8::5/4000/77/ice/" + kToken, StartAnswerKind::Client, true,
         "Client/2001:db8::5/4000/77", ""},
        {"Client/10.0.0.5/4000/77/ice/" + kToken + "0", StartAnswerKind::Client, false,
         "Client/10.0.0.5/4000/77/ice/" + kToken + "0", ""},
        {"Client/10.0.0.5/4000/77/ICE/" + kToken, StartAnswerKind::Client, false,
         "Client/10.0.0.5/4000/77/ICE/" + kToken, ""},
        {"Invite unknown", StartAnswerKind::InviteUnknown, false, "", ""},
        {"Invite limit", StartAnswerKind::InviteLimit, false, "", ""},
        {"server", StartAnswerKind::Other, false, "server", ""},
        {"", StartAnswerKind::Other, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        StartAnswer a = ParseStartAnswer(c.line);
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.ice, c.ice);
        EXPECT_EQ(a.plainLine, c.plain);
        EXPECT_EQ(a.inviteCode, c.invite);
        // The token is compared only where the ability is expected; for the other lines the table
        // says nothing about it.
        if (c.ice) {
            EXPECT_EQ(a.token, kToken);
        }
    }
}

// The servers after the ICE tail: read, and kept from the plain line; a
// malformed part leaves the pairing as it is (they are asked for apart).
TEST(Signalling, StartAnswersWithServers) {
    // The leading blank parts this from the token or invite code before it. Values are
    // percent-encoded: "%5B2001:db8::5%5D:3478" reads as "[2001:db8::5]:3478", and "1%3A2c" as
    // "1:2c", because an escape takes exactly two digits.
    const std::string servers =
        " Ice stun=203.0.113.5:3478 turn=%5B2001:db8::5%5D:3478 user=1%3A2c pass=a%2Fb";
    StartAnswer client = ParseStartAnswer("Client/2001:db8::7/4000/77/ice/" + kToken + servers);
    EXPECT_TRUE(client.ice);
    EXPECT_EQ(client.token, kToken);
    EXPECT_EQ(client.plainLine, "Client/2001:db8::7/4000/77");
    ASSERT_TRUE(client.servers);
    EXPECT_EQ(FormatHostPort(*client.servers->turn), "[2001:db8::5]:3478");
    EXPECT_EQ(client.servers->user, "1:2c");
    EXPECT_EQ(client.servers->pass, "a/b");
    // Here the invite code stands between the token and the servers, so it has to end at the blank
    // and not at the end of the line.
    StartAnswer server = ParseStartAnswer("Server/ice/" + kToken + "/K7X-2QF" + servers);
    EXPECT_TRUE(server.ice);
    EXPECT_EQ(server.inviteCode, "K7X-2QF");
    EXPECT_EQ(server.plainLine, "Server");
    EXPECT_TRUE(server.servers);
    StartAnswer malformed = ParseStartAnswer("Server/ice/" + kToken + " Ice stun=%zz");
    EXPECT_TRUE(malformed.ice);
    // "%zz" is no valid escape, so the server list is dropped while the pairing and its token
    // remain usable.
    EXPECT_FALSE(malformed.servers);
    // Without the ability the line is the old reader's, blank and all.
    StartAnswer plain = ParseStartAnswer("Client/10.0.0.5/4000/my id Ice");
    // The last field may itself contain blanks and even end in "Ice". That word starts a server
    // list only after a valid ICE tail, so here it stays part of the id.
    EXPECT_FALSE(plain.ice);
    EXPECT_FALSE(plain.servers);
    EXPECT_EQ(plain.plainLine, "Client/10.0.0.5/4000/my id Ice");
}

// Blanks before a field are skipped and the port is read from its leading digits, so " 4000x"
// gives 4000. A port above 65535 becomes 0 instead of wrapping: 70000 must not turn into 4464.
TEST(Signalling, ClientAnswerNamesTheServerAsTheDispatcherReaderDoes) {
    StartAnswer a = ParseStartAnswer("Client/ 10.0.0.5/ 4000x/77/ice/" + kToken);
    EXPECT_TRUE(a.ice);
    EXPECT_EQ(a.serverAddress, "10.0.0.5");
    EXPECT_EQ(a.serverPort, 4000);
    EXPECT_EQ(ParseStartAnswer("Client/::1/70000/7").serverPort, 0);
}

// Case, outer blanks and the separator are forgiven, and six characters are grouped as three and
// three. The eight-character code gets no dash. Two characters are too few and seventeen too many,
// and a slash would collide with the field separator of the start answers.
TEST(Signalling, InviteCodesAsTyped) {
    EXPECT_EQ(NormalizeInviteCode("k7x-2qf"), "K7X-2QF");
    EXPECT_EQ(NormalizeInviteCode(" K7X 2QF "), "K7X-2QF");
    EXPECT_EQ(NormalizeInviteCode("k7x2qf"), "K7X-2QF");
    EXPECT_EQ(NormalizeInviteCode("ABCD1234"), "ABCD1234");
    EXPECT_FALSE(NormalizeInviteCode("K7"));
    EXPECT_FALSE(NormalizeInviteCode("K7X/2QF"));
    EXPECT_FALSE(NormalizeInviteCode("K7X&2QF"));
    EXPECT_FALSE(NormalizeInviteCode(std::string(17, 'A')));
}

TEST(Signalling, IceConfig) {
    // Keys may be unknown: "later" is skipped, so a lobby can add fields without breaking this
    // reader.
    auto all = ParseIceConfig(
        "Ice stun=203.0.113.5:3478 turn=%5B2001:db8::5%5D:3479 user=1766131200%3A3f9a pass=Zm9v%2Bx "
        "expires=1766131200 later=whatever");
    ASSERT_TRUE(all);
    ASSERT_TRUE(all->stun);
    EXPECT_EQ(all->stun->host, "203.0.113.5");
    EXPECT_EQ(all->stun->port, 3478);
    ASSERT_TRUE(all->turn);
    EXPECT_EQ(all->turn->host, "2001:db8::5");
    EXPECT_EQ(all->turn->port, 3479);
    EXPECT_EQ(all->user, "1766131200:3f9a");
    EXPECT_EQ(all->pass, "Zm9v+x");
    EXPECT_EQ(all->expires, 1766131200u);

    // The bare word is a valid answer that offers no servers, which callers can tell from a
    // refused line, where the result itself is empty.
    auto none = ParseIceConfig("Ice");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->stun);
    EXPECT_FALSE(none->turn);
    // A relay without its credential is of no use and is dropped.
    auto bare = ParseIceConfig("Ice turn=192.0.2.1:3478");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->turn);

    // One malformed field refuses the whole line, not just that field. Among the cases are "%0A",
    // which would put a line feed into the user name, and a negative expiry, which must not wrap
    // to a huge unsigned number.
    for (const char* bad : {"Ice stun=203.0.113.5", "Ice stun=203.0.113.5:0", "Ice stun=[::1:3478",
                            "Ice stun=a%2", "Ice stun=a%zz:1", "Ice user=a%0Ab", "ice stun=1.2.3.4:5",
                            "Ice =x", "Ice stun=1.2.3.4:70000", "Ice expires=-1", "OK", "Ice st*n=1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseIceConfig(bad));
    }
}

TEST(Signalling, PeerAnswers) {
    EXPECT_EQ(ParsePeerAnswer("Wait").kind, PeerAnswerKind::Wait);
    EXPECT_EQ(ParsePeerAnswer("Gone").kind, PeerAnswerKind::Gone);
    PeerAnswer p = ParsePeerAnswer("Peer desc=YWJj");
    EXPECT_EQ(p.kind, PeerAnswerKind::Peer);
    EXPECT_EQ(p.desc, "YWJj");
    EXPECT_EQ(ParsePeerAnswer("Peer").kind, PeerAnswerKind::Bad);
    // 6000 Base64 characters stand for 4500 bytes, more than the 4097 at which a description is
    // already too long.
    EXPECT_EQ(ParsePeerAnswer("Peer desc=" + std::string(6000, 'A')).kind, PeerAnswerKind::Bad);
    EXPECT_EQ(ParsePeerAnswer("<html>").kind, PeerAnswerKind::Bad);
}

TEST(Signalling, Base64UrlRoundTripsAndRefusesOtherText) {
    // Lengths 0 to 3 cover every remainder of a division by three, where the encoder's last group
    // differs. The last string needs its explicit length because it contains a zero byte.
    for (std::string bytes : {std::string(), std::string("a"), std::string("ab"), std::string("abc"),
                              std::string("\xff\xfe\x00\x01", 4)}) {
        auto back = Base64UrlDecode(Base64UrlEncode(bytes));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, bytes);
    }
    // The 16 bits split into 62, 63 and, filled up with two zero bits, 60: the characters "-", "_"
    // and "8".
    EXPECT_EQ(Base64UrlEncode("\xfb\xff"), "-_8");
    EXPECT_FALSE(Base64UrlDecode("YWJ="));  // no padding
    // One character carries six bits, too few for a byte.
    EXPECT_FALSE(Base64UrlDecode("Y"));
    EXPECT_FALSE(Base64UrlDecode("YR"));  // bits left over that are not zero
    EXPECT_FALSE(Base64UrlDecode("a+b/"));
}

TEST(Signalling, Descriptions) {
    const std::string head = "a=ice-ufrag:abcd\na=ice-pwd:0123456789abcdefghijkl\n";
    const std::string host = "a=candidate:1 1 UDP 2015363327 192.168.1.4 50123 typ host";
    const std::string srflx =
        "a=candidate:2 1 UDP 1679819007 203.0.113.9 40000 typ srflx raddr 192.168.1.4 rport 50123";
    const std::string v6 = "a=candidate:3 1 UDP 2015363583 2001:db8::1:2 50124 typ host";
    auto d = ParseDescription(head + host + "\n" + srflx + "\n" + v6 + "\n");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->ufrag, "abcd");
    EXPECT_EQ(d->candidates.size(), 3u);
    // Formatting must give back the same text, with the candidates in their order and a line feed
    // after each line.
    EXPECT_EQ(FormatDescription(*d), head + host + "\n" + srflx + "\n" + v6 + "\n");
    auto decoded = DecodeDescription(Base64UrlEncode(FormatDescription(*d)));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->candidates, d->candidates);

    struct Bad {
        std::string text;
        std::string why;
    };
    std::string many = head;
    // The text comes to 1964 bytes, well below the length that is refused, so it is the number of
    // candidates that fails.
    for (int i = 0; i < 33; ++i) many += host + "\n";
    // The reason must match exactly, so the order of checks matters: 4097 line feeds are reported
    // as too long before any line is read. A repeated ice-ufrag counts as a bad one. Priority
    // 4294967296 is one more than 32 bits hold.
    const Bad bad[] = {
        {head + host, "not ended by a line end"},
        {"a=ice-ufrag:abc\na=ice-pwd:0123456789abcdefghijkl\n", "bad ice-ufrag"},
        {"a=ice-ufrag:abcd\na=ice-pwd:short\n", "bad ice-pwd"},
        {"a=ice-ufrag:abcd\n", "no credentials"},
        {head + head, "bad ice-ufrag"},
        {head + "m=audio 9 RTP 0\n", "unknown line"},
        {many, "too many candidates"},
        {head + "a=candidate:1 2 UDP 1 192.168.1.4 5 typ host\n", "not component 1"},
        {head + "a=candidate:1 1 TCP 1 192.168.1.4 5 typ host\n", "not UDP"},
        {head + "a=candidate:1 1 UDP 1 example.org 5 typ host\n", "bad address"},
        {head + "a=candidate:1 1 UDP 1 0.0.0.0 5 typ host\n", "bad address"},
        {head + "a=candidate:1 1 UDP 1 239.1.2.3 5 typ host\n", "bad address"},
        {head + "a=candidate:1 1 UDP 1 255.255.255.255 5 typ host\n", "bad address"},
        {head + "a=candidate:1 1 UDP 1 :: 5 typ host\n", "bad address"},
        {head + "a=candidate:1 1 UDP 1 ff02::1 5 typ host\n", "bad address"},
        {head + "a=candidate:1 1 UDP 1 1:2:3:4:5:6:7:8:9 5 typ host\n", "bad address"},
        {head + "a=candidate:1 1 UDP 1 1::2::3 5 typ host\n", "bad address"},
        {head + "a=candidate:1 1 UDP 1 192.168.1.4 0 typ host\n", "bad port"},
        {head + "a=candidate:1 1 UDP 4294967296 192.168.1.4 5 typ host\n", "bad priority"},
        {head + "a=candidate:1 1 UDP 1 192.168.1.4 5 typ stun\n", "bad type"},
        {head + "a=candidate:1 1 UDP 1 192.168.1.4 5 typ srflx raddr x rport 1\n", "bad related address"},
        {std::string(4097, '\n'), "too long"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text.substr(0, 200));
        std::string why;
        EXPECT_FALSE(ParseDescription(b.text, &why));
        EXPECT_EQ(why, b.why);
    }
}

// An IPv6 host needs brackets, since in "2001:db8::5:3478" the port could be part of the address.
// They are removed from `host` and put back when formatting, and they may enclose only an address,
// so "[x]:1" is refused.
TEST(Signalling, HostPorts) {
    auto v6 = ParseHostPort("[::ffff:192.0.2.1]:3478");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host, "::ffff:192.0.2.1");
    EXPECT_EQ(FormatHostPort(*v6), "[::ffff:192.0.2.1]:3478");
    auto name = ParseHostPort("turn.example.org:3478");
    ASSERT_TRUE(name);
    EXPECT_EQ(FormatHostPort(*name), "turn.example.org:3478");
    for (const char* bad :
         {"2001:db8::5:3478", "[2001:db8::5]", "[2001:db8::5]x3478", ":3478", "a b:1", "[x]:1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseHostPort(bad));
    }
}

}  // namespace
