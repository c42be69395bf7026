// Two libnice agents on loopback, driven from Qt's event loop: they gather
// host candidates, exchange their descriptions in the form the lobby
// carries, find a path and carry datagrams both ways.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QUdpSocket>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/IceAgent.h"
#include "platform/qt/QtPlatform.h"
#include "tests/net/RealSides.h"

namespace gin::test {
namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    return PumpUntil(done, ms);
}

struct Side {
    Side(bool controlling, std::vector<std::string> addresses) {
        qt::IceAgentOptions options;
        options.controlling = controlling;
        options.localAddresses = std::move(addresses);
        qt::IceAgent::Handlers handlers;
        handlers.gathered = [this] { ++gathered; };
        handlers.connected = [this] { ++connected; };
        handlers.failed = [this] { ++failed; };
        handlers.datagram = [this](const uint8_t* data, size_t size) {
            received.emplace_back(reinterpret_cast<const char*>(data), size);
        };
        std::string why;
        agent = qt::IceAgent::Create(options, handlers, &why);
        EXPECT_TRUE(agent) << why;
    }
    std::unique_ptr<qt::IceAgent> agent;
    int gathered = 0;
    int connected = 0;
    int failed = 0;
    std::vector<std::string> received;
};

// The description as the other side gets it: base64url through the grammar.
IceDescription Carried(const qt::IceAgent& agent) {
    std::string why;
    auto d = DecodeDescription(Base64UrlEncode(FormatDescription(agent.LocalDescription())), &why);
    EXPECT_TRUE(d) << why;
    return d.value_or(IceDescription{});
}

void Meet(const std::vector<std::string>& addresses, const std::string& family) {
    Side client(true, addresses);
    Side server(false, addresses);
    ASSERT_TRUE(client.agent && server.agent);
    ASSERT_TRUE(client.agent->Gather());
    ASSERT_TRUE(server.agent->Gather());
    ASSERT_TRUE(WaitFor([&] { return client.gathered && server.gathered; }));
    IceDescription fromClient = Carried(*client.agent);
    IceDescription fromServer = Carried(*server.agent);
    ASSERT_FALSE(fromClient.candidates.empty());
    for (const std::string& line : fromClient.candidates) {
        EXPECT_NE(line.find(" typ host"), std::string::npos) << line;
        EXPECT_NE(line.find(family), std::string::npos) << line;
    }
    ASSERT_TRUE(server.agent->SetRemote(fromClient));
    ASSERT_TRUE(client.agent->SetRemote(fromServer));
    ASSERT_TRUE(WaitFor([&] { return client.connected && server.connected; }));
    EXPECT_EQ(client.failed + server.failed, 0);
    EXPECT_EQ(client.agent->Path().Route(), "host");
    EXPECT_NE(server.agent->Path().remotePort, 0);

    const std::string frame(350, 'x');
    EXPECT_EQ(client.agent->Send(reinterpret_cast<const uint8_t*>(frame.data()), frame.size()), 350);
    EXPECT_EQ(server.agent->Send(reinterpret_cast<const uint8_t*>("back"), 4), 4);
    ASSERT_TRUE(WaitFor([&] { return !server.received.empty() && !client.received.empty(); }));
    EXPECT_EQ(server.received[0], frame);
    EXPECT_EQ(client.received[0], "back");
}

TEST(IceAgent, QtRunsGlibsMainContext) {
    std::string why;
    EXPECT_TRUE(qt::QtRunsGlibDefaultContext(&why)) << why;
}

TEST(IceAgent, TwoAgentsMeetOnIpv4Loopback) {
    Meet({"127.0.0.1"}, " 127.0.0.1 ");
}

TEST(IceAgent, TwoAgentsMeetOnIpv6Loopback) {
    Meet({"::1"}, " ::1 ");
}

// Without the peer's candidates reaching it, the checks cannot succeed and
// a sending side is refused.
TEST(IceAgent, NothingIsSentBeforeAPathIsFound) {
    Side client(true, {"127.0.0.1"});
    ASSERT_TRUE(client.agent);
    EXPECT_EQ(client.agent->Send(reinterpret_cast<const uint8_t*>("x"), 1), -1);
}

// A STUN server on loopback that answers every Binding request in the form
// libnice asks for it (RFC 3489: no magic cookie, MAPPED-ADDRESS), naming a
// public address so that the reflexive candidate is not dropped as equal
// to the host one.
struct FakeStun {
    FakeStun() {
        socket.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
            while (socket.hasPendingDatagrams()) {
                char request[548];
                QHostAddress from;
                quint16 port = 0;
                qint64 size = socket.readDatagram(request, sizeof request, &from, &port);
                if (size < 20 || request[0] != 0x00 || request[1] != 0x01) continue;
                unsigned char answer[32] = {0x01, 0x01, 0x00, 0x0c};
                std::memcpy(answer + 4, request + 4, 16);
                const unsigned char mapped[12] = {0x00, 0x01, 0x00, 0x08, 0x00, 0x01,
                                                  0x10, 0x92, 192,  0,    2,    77};
                std::memcpy(answer + 20, mapped, sizeof mapped);
                socket.writeDatagram(reinterpret_cast<const char*>(answer), sizeof answer, from, port);
                ++answered;
            }
        });
    }
    QUdpSocket socket;
    int answered = 0;
};

// A TURN server that is named but never answers (its port is bound, so
// nothing answers for it either) must not cost the reflexive candidate
// that the STUN server gives.
TEST(IceAgent, SilentTurnServerLeavesTheReflexiveCandidate) {
    FakeStun stun;
    QUdpSocket silent;
    ASSERT_TRUE(silent.bind(QHostAddress::LocalHost, 0));
    qt::IceAgentOptions options;
    options.localAddresses = {"127.0.0.1"};
    options.stun = HostPort{"127.0.0.1", stun.socket.localPort()};
    options.turn = HostPort{"127.0.0.1", silent.localPort()};
    options.turnUser = "1766131200:1s";
    options.turnPass = "c2VjcmV0";
    std::string why;
    auto agent = qt::IceAgent::Create(options, {}, &why);
    ASSERT_TRUE(agent) << why;
    ASSERT_TRUE(agent->Gather());
    EXPECT_TRUE(WaitFor([&] { return agent->HasLocalCandidate("srflx"); }, 5000))
        << stun.answered << " Binding requests answered";
    EXPECT_GT(stun.answered, 0);
    EXPECT_FALSE(agent->HasLocalCandidate("relay"));
}

}  // namespace
}  // namespace gin::test
