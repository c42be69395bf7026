#pragma once
// Many HTTP clients at once on one event loop: each client sends its
// requests one after another over a kept-alive connection (a new one when
// the server closed it) and records each answer and its latency.

#include <utility>  // before Asio, whose C++20 parts need std::exchange

#include <boost/asio.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace gin::test {

struct LoadClient {
    uint16_t port = 0;                 // lobby's HTTP port on 127.0.0.1
    std::string source = "127.0.0.1";  // local address the client binds
    std::vector<std::string> targets;  // GET these, in order
};

struct LoadAnswer {
    int status = 0;    // 0: no answer
    std::string line;  // first line of the body
    double ms = 0;
};

namespace load_detail {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

inline net::awaitable<void> Client(const LoadClient& c, std::vector<LoadAnswer>& out, double timeoutSeconds) {
    auto executor = co_await net::this_coro::executor;
    std::optional<beast::tcp_stream> stream;
    beast::flat_buffer buffer;
    auto timeout = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(timeoutSeconds));
    for (const auto& target : c.targets) {
        LoadAnswer a;
        auto t0 = std::chrono::steady_clock::now();
        try {
            if (!stream) {
                stream.emplace(executor);
                auto& s = stream->socket();
                s.open(net::ip::tcp::v4());
                s.bind({net::ip::make_address(c.source), 0});
                stream->expires_after(timeout);
                co_await stream->async_connect({net::ip::make_address("127.0.0.1"), c.port},
                                               net::use_awaitable);
            }
            http::request<http::empty_body> request{http::verb::get, target, 11};
            request.set(http::field::host, "127.0.0.1");
            request.keep_alive(true);
            stream->expires_after(timeout);
            co_await http::async_write(*stream, request, net::use_awaitable);
            http::response<http::string_body> response;
            co_await http::async_read(*stream, buffer, response, net::use_awaitable);
            a.status = response.result_int();
            a.line = response.body().substr(0, response.body().find("\r\n"));
            if (!response.keep_alive()) {
                stream.reset();
                buffer.clear();
            }
        } catch (const std::exception&) {
            stream.reset();
            buffer.clear();
        }
        a.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        out.push_back(a);
    }
}
}  // namespace load_detail

// Runs every client at once; answers[i] belong to clients[i].
inline std::vector<std::vector<LoadAnswer>> RunLoad(const std::vector<LoadClient>& clients,
                                                    double timeoutSeconds = 30, int threads = 1) {
    namespace net = boost::asio;
    std::vector<std::vector<LoadAnswer>> answers(clients.size());
    net::io_context ioc;
    for (size_t i = 0; i < clients.size(); ++i)
        net::co_spawn(ioc, load_detail::Client(clients[i], answers[i], timeoutSeconds), net::detached);
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i) pool.emplace_back([&] { ioc.run(); });
    ioc.run();
    for (auto& t : pool) t.join();
    return answers;
}

// Source addresses 127.0.0.<first>.. spread over `count` clients.
inline std::string SourceAddress(size_t client, size_t addresses, int first = 10) {
    size_t n = client % addresses;
    return "127.0." + std::to_string((first + n) / 250) + "." + std::to_string(1 + (first + n) % 250);
}

}  // namespace gin::test
