// The values both sides derive from a match's token to come back through the
// lobby, and the reader of the lobby's answers.

#include <gtest/gtest.h>

#include <string>

#include "net/Rejoin.h"

namespace gin::test {
namespace {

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
    for (const Case& c : cases) EXPECT_EQ(Sha256Hex(c.text), c.digest) << c.text.size() << " bytes";
}

// The lock is what the lobby computes from the key; each proof is the image
// of the next one, so the lobby can check a proof against the one it holds.
TEST(Rejoin, KeyLockAndChain) {
    RejoinToken token{}, other{};
    for (size_t i = 0; i < token.size(); ++i) token[i] = uint8_t(i * 7 + 1), other[i] = uint8_t(i);
    const std::string key = RejoinKey(token);
    EXPECT_EQ(key.size(), 64u);
    EXPECT_NE(key, RejoinKey(other));
    EXPECT_EQ(RejoinLock(key), Sha256Hex(key));
    EXPECT_NE(RejoinLock(key), key);
    for (uint32_t n : {1u, 2u, 500u, kRejoinChainLength - 2}) {
        EXPECT_EQ(Sha256Hex(RejoinProof(token, n + 1)), RejoinProof(token, n)) << n;
        EXPECT_NE(RejoinProof(token, n), RejoinProof(other, n));
    }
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
    for (const Case& c : cases) {
        RejoinAnswer a = ParseRejoinAnswer(c.line);
        EXPECT_EQ(int(a.kind), int(c.kind)) << c.line;
        EXPECT_EQ(a.address, c.address) << c.line;
        EXPECT_EQ(a.port, c.port) << c.line;
    }
    EXPECT_EQ(RejoinSeekAddress("http://l:8080/g", 9, 4000, "ab"),
              "http://l:8080/g/rejoin.asp?type=9&port=4000&key=ab");
    EXPECT_EQ(RejoinWaitAddress("http://l", 9, 4000, "ab", "cd", 180),
              "http://l/rejoin.asp?type=9&port=4000&lock=ab&proof=cd&grace=180");
}

}  // namespace
}  // namespace gin::test
