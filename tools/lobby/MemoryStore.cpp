#include <algorithm>
#include <future>

#include "tools/lobby/Store.h"

namespace gin::lobby {

bool ValidEntry(const std::string& address, uint16_t port, int type) {
    if (address.empty() || address.size() > kMaxAddressLength || port == 0 || type < 0 || type > 255)
        return false;
    // Dotted IPv4 or IPv6 text as a socket reports it (a link-local one with
    // its "%scope"): never a separator of the stored records, never a blank
    // or control character.
    return std::all_of(address.begin(), address.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
               c == ':' || c == '%' || c == '-' || c == '_';
    });
}

MemoryStore::MemoryStore(std::chrono::milliseconds ttl, Clock clock) : ttl_(ttl), clock_(std::move(clock)) {}

void MemoryStore::ForgetLocked(const std::string& address, uint16_t port) {
    waiting_.erase(
        std::remove_if(waiting_.begin(), waiting_.end(),
                       [&](const Entry& e) { return e.server.address == address && e.server.port == port; }),
        waiting_.end());
}

void MemoryStore::ExpireLocked(std::chrono::steady_clock::time_point now) {
    // Every entry has the same lifetime, so the oldest expire first.
    while (!waiting_.empty() && now - waiting_.front().since >= ttl_) waiting_.pop_front();
}

SeekResult SeekAndWait(PairingStore& store, const std::string& address, uint16_t port, int type) {
    std::promise<SeekResult> result;
    auto future = result.get_future();
    store.Seek(address, port, type, [&result](SeekResult r) { result.set_value(std::move(r)); });
    return future.get();
}

bool EndAndWait(PairingStore& store, const std::string& address, uint16_t port) {
    std::promise<bool> result;
    auto future = result.get_future();
    store.End(address, port, [&result](bool ok) { result.set_value(ok); });
    return future.get();
}

void MemoryStore::Seek(const std::string& address, uint16_t port, int type, SeekDone done) {
    done(SeekNow(address, port, type));
}

SeekResult MemoryStore::SeekNow(const std::string& address, uint16_t port, int type) {
    SeekResult result;
    if (!ValidEntry(address, port, type)) return result;
    std::lock_guard lock(mutex_);
    auto now = clock_();
    ExpireLocked(now);
    ForgetLocked(address, port);
    auto it =
        std::find_if(waiting_.begin(), waiting_.end(), [&](const Entry& e) { return e.server.type == type; });
    if (it != waiting_.end()) {
        result.kind = SeekResult::Join;
        result.server = it->server;
        waiting_.erase(it);
        return result;
    }
    result.kind = SeekResult::Serve;
    result.server = WaitingServer{address, port, type, std::to_string(nextId_++)};
    waiting_.push_back(Entry{result.server, now});
    return result;
}

void MemoryStore::End(const std::string& address, uint16_t port, EndDone done) {
    {
        std::lock_guard lock(mutex_);
        ForgetLocked(address, port);
    }
    done(true);
}

size_t MemoryStore::WaitingCount() {
    std::lock_guard lock(mutex_);
    ExpireLocked(clock_());
    return waiting_.size();
}

}  // namespace gin::lobby
