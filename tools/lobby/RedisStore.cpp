/*
 * Runs each pairing step as a Lua script inside Redis, over a small pool of connections. Seek and
 * End go through Run, which borrows a connection with Acquire, calls the script by its digest and
 * gives the connection back with Release. When a connection cannot be saved, MarkLost clears up_
 * and wakes the Reconnect thread, which rebuilds the whole pool. Open has to succeed before
 * requests are served. mutex_ guards idle_, up_, stopping_ and sha_, and is not held while waiting
 * for Redis.
 */
#include "tools/lobby/RedisStore.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <chrono>

namespace gin::lobby {

namespace {

// ARGV: prefix, "seek" or "end", address, port, [type, ttl seconds].
// Answers {0} (ended), {1, "address/port", id} (join), {2, id} (serve).
constexpr const char* kScript = R"lua(
local prefix, op, addr, port = ARGV[1], ARGV[2], ARGV[3], ARGV[4]
if type(prefix) ~= 'string' or #prefix > 64 or type(addr) ~= 'string' or #addr < 1 or #addr > 64
   or string.find(addr, '[^%w%.:%%%-_]') or type(port) ~= 'string'
   or not string.match(port, '^%d%d?%d?%d?%d?$') or tonumber(port) < 1 or tonumber(port) > 65535 then
  return redis.error_reply('ERR bad lobby arguments')
end
local me = addr .. '/' .. port
local mine = prefix .. 's:' .. me
local old = redis.call('GET', mine)
if old then
  local oldType = string.match(old, '^(%d+)/')
  if oldType then redis.call('ZREM', prefix .. 'q:' .. oldType, me) end
  redis.call('DEL', mine)
end
if op == 'end' then return {0} end
local typ, ttl = ARGV[5], ARGV[6]
if op ~= 'seek' or type(typ) ~= 'string' or not string.match(typ, '^%d%d?%d?$') or tonumber(typ) > 255
   or type(ttl) ~= 'string' or not string.match(ttl, '^%d%d?%d?%d?%d?%d?%d?%d?$') or tonumber(ttl) < 1 then
  return redis.error_reply('ERR bad lobby arguments')
end
local q = prefix .. 'q:' .. typ
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
redis.call('ZREMRANGEBYSCORE', q, '-inf', '(' .. string.format('%.0f', now - tonumber(ttl) * 1000))
while true do
  local first = redis.call('ZRANGE', q, 0, 0)
  if #first == 0 then break end
  local m = first[1]
  redis.call('ZREM', q, m)
  local rec = redis.call('GET', prefix .. 's:' .. m)
  if rec then
    redis.call('DEL', prefix .. 's:' .. m)
    return {1, m, string.match(rec, '^%d+/(.*)$') or ''}
  end
end
local id = redis.call('INCR', prefix .. 'id')
redis.call('SET', mine, typ .. '/' .. id, 'EX', ttl)
redis.call('ZADD', q, string.format('%.0f', now), me)
redis.call('EXPIRE', q, ttl)
return {2, tostring(id)}
)lua";

// Takes plain decimal digits only: no sign, no blanks, not empty. `out` is left alone on failure,
// so a default in it survives.
bool ParseInt(const std::string& text, int max, int& out) {
    // Nine digits give at most 999999999, which fits even a 32-bit long, so the sum below cannot
    // overflow.
    if (text.empty() || text.size() > 9) return false;
    long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > max) return false;
    out = int(v);
    return true;
}

// Integers become decimal text, so the script's {2, id} and its string parts can be handled alike.
// A null reply or another type gives an empty string.
std::string ReplyText(const redisReply* r) {
    if (!r) return "";
    if (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS || r->type == REDIS_REPLY_ERROR)
        return std::string(r->str, r->len);
    if (r->type == REDIS_REPLY_INTEGER) return std::to_string(r->integer);
    return "";
}

struct ReplyFree {
    void operator()(redisReply* r) const {
        if (r) freeReplyObject(r);
    }
};
using ReplyPtr = std::unique_ptr<redisReply, ReplyFree>;

// Passes each argument with its length, so blanks or special characters in one cannot split it or
// start another. A null result means that the connection failed, and hiredis then allows no
// further use of this context.
ReplyPtr Command(redisContext* c, const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    for (const auto& a : args) {
        argv.push_back(a.data());
        lengths.push_back(a.size());
    }
    return ReplyPtr(
        static_cast<redisReply*>(redisCommandArgv(c, int(argv.size()), argv.data(), lengths.data())));
}

}  // namespace

const char* RedisStore::Script() {
    return kScript;
}

bool ParseRedisUrl(const std::string& url, RedisAddress& out, std::string& error) {
    const std::string scheme = "redis://";
    // Set in advance for the early returns below, and cleared on success.
    error = "not a redis://HOST:PORT[/DB] address: " + url;
    if (url.compare(0, scheme.size(), scheme) != 0) return false;
    std::string rest = url.substr(scheme.size());
    RedisAddress a;
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        if (!ParseInt(rest.substr(slash + 1), 65535, a.db)) return false;
        rest.resize(slash);
    }
    if (auto colon = rest.rfind(':'); colon != std::string::npos) {
        if (!ParseInt(rest.substr(colon + 1), 65535, a.port) || a.port == 0) return false;
        rest.resize(colon);
    }
    if (rest.empty() || rest.size() > 253 || !std::all_of(rest.begin(), rest.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                   c == '-';
        }))
        return false;
    a.host = rest;
    // Written only here, so a refused address leaves the caller's value unchanged.
    out = a;
    error.clear();
    return true;
}

RedisStore::RedisStore(Config config) : config_(std::move(config)) {
    // With no connection at all, Open would succeed with an empty pool and every Acquire would
    // wait in vain.
    config_.connections = std::max(1, config_.connections);
}

RedisStore::~RedisStore() {
    {
        // Set under the lock, so that the reconnect thread cannot miss it between testing its
        // condition and going to sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Joined before idle_ is freed, because the thread may still replace the pool. It is not
    // joinable when Open never succeeded. Connections on loan are not in idle_, so requests must
    // have finished before destruction.
    if (reconnector_.joinable()) reconnector_.join();
    for (redisContext* c : idle_) redisFree(c);
}

// Gives a connection that is ready for Run: database selected, script loaded, digest stored. It
// takes mutex_ at the end, so a caller must not hold it. On failure the half-made context is freed
// and null returned.
redisContext* RedisStore::Connect(std::string& error) {
    const auto& a = config_.address;
    timeval connectTimeout{1, 0};
    redisContext* c = redisConnectWithTimeout(a.host.c_str(), a.port, connectTimeout);
    auto fail = [&](const std::string& why) -> redisContext* {
        error = "cannot use Redis at " + a.host + ":" + std::to_string(a.port) + ": " + why;
        if (c) redisFree(c);
        return nullptr;
    };
    if (!c) return fail("out of memory");
    if (c->err) return fail(c->errstr);
    // Bounds each later read and write, so a silent Redis ends in a null reply instead of blocking
    // a request for good.
    timeval commandTimeout{2, 0};
    redisSetTimeout(c, commandTimeout);
    if (a.db != 0) {
        ReplyPtr r = Command(c, {"SELECT", std::to_string(a.db)});
        if (!r || r->type == REDIS_REPLY_ERROR) return fail(r ? ReplyText(r.get()) : c->errstr);
    }
    ReplyPtr r = Command(c, {"SCRIPT", "LOAD", kScript});
    if (!r || r->type != REDIS_REPLY_STRING) return fail(r ? ReplyText(r.get()) : c->errstr);
    std::lock_guard lock(mutex_);
    sha_ = ReplyText(r.get());
    return c;
}

// All connections or none: one failure frees those already opened. The reconnect thread starts
// only on success, so a failed Open is not retried in the background. Call it once, since
// assigning to a running std::thread ends the program.
bool RedisStore::Open(std::string& error) {
    std::vector<redisContext*> opened;
    for (int i = 0; i < config_.connections; ++i) {
        redisContext* c = Connect(error);
        if (!c) {
            for (redisContext* o : opened) redisFree(o);
            return false;
        }
        opened.push_back(c);
    }
    {
        std::lock_guard lock(mutex_);
        idle_ = std::move(opened);
        up_ = true;
    }
    reconnector_ = std::thread([this] { Reconnect(); });
    return true;
}

bool RedisStore::Reachable() {
    // Asks Redis itself, so that a Redis that went away is noticed before the
    // next pairing needs it.
    redisContext* c = Acquire();
    if (!c) return false;
    ReplyPtr r = Command(c, {"PING"});
    bool ok = r && r->type == REDIS_REPLY_STATUS;
    // Any reply, even an error, shows that the connection works; only a null one marks it broken
    // and starts the reconnecting.
    Release(c, !r);
    return ok;
}

// Waits up to three seconds for a free connection, but returns null at once while Redis is marked
// lost. The caller owns the result until it passes it to Release or frees it.
redisContext* RedisStore::Acquire() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(3), [&] { return stopping_ || !up_ || !idle_.empty(); });
    if (!up_ || idle_.empty()) return nullptr;
    redisContext* c = idle_.back();
    idle_.pop_back();
    return c;
}

void RedisStore::Release(redisContext* c, bool broken) {
    std::unique_lock lock(mutex_);
    if (!broken) {
        idle_.push_back(c);
        lock.unlock();
        changed_.notify_one();
        return;
    }
    redisFree(c);
    // MarkLost locks the same mutex, which is not recursive.
    lock.unlock();
    MarkLost();
}

void RedisStore::MarkLost() {
    std::unique_lock lock(mutex_);
    // Several requests can fail together; only the one that finds up_ still true writes the log
    // line.
    bool wasUp = up_;
    up_ = false;
    lock.unlock();
    if (wasUp) config_.log("Redis lost; requests are answered 503 until it is back");
    // Wakes the reconnect thread, and also the requests waiting in Acquire, which then give up at
    // once.
    changed_.notify_all();
}

void RedisStore::Reconnect() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !up_; });
        if (stopping_) return;
        // The remaining idle connections went down with the one that broke.
        for (redisContext* c : idle_) redisFree(c);
        idle_.clear();
        auto pause = std::chrono::milliseconds(50);
        while (!stopping_ && !up_) {
            // Connect can block for seconds and locks mutex_ itself, so the lock is released
            // around it.
            lock.unlock();
            std::vector<redisContext*> opened;
            std::string error;
            for (int i = 0; i < config_.connections; ++i) {
                redisContext* c = Connect(error);
                if (!c) break;
                opened.push_back(c);
            }
            lock.lock();
            // Only a full pool counts as recovery; a partial one is freed and tried again.
            if (int(opened.size()) == config_.connections) {
                idle_ = std::move(opened);
                up_ = true;
                lock.unlock();
                config_.log("Redis reachable again");
                changed_.notify_all();
                lock.lock();
                break;
            }
            for (redisContext* c : opened) redisFree(c);
            // Only stopping_ cuts the pause short. The pauses run 50, 100, 200, 400, 800, 1600 and
            // then 2000 ms for each further try.
            changed_.wait_for(lock, pause, [&] { return stopping_; });
            pause = std::min(pause * 2, std::chrono::milliseconds(2000));
        }
    }
}

bool RedisStore::Run(const std::vector<std::string>& args, std::vector<std::string>& out) {
    redisContext* c = Acquire();
    if (!c) return false;
    // Copied under the lock, since Connect may write sha_ from another thread meanwhile.
    std::string sha;
    {
        std::lock_guard lock(mutex_);
        sha = sha_;
    }
    std::vector<std::string> command{"EVALSHA", sha, "0"};
    command.insert(command.end(), args.begin(), args.end());
    ReplyPtr r = Command(c, command);
    if (!r) {
        // The connection broke (Redis restarted, say): one fresh one at once,
        // before the request is given up.
        redisFree(c);
        std::string error;
        c = Connect(error);
        // The context is already freed, so MarkLost is called directly instead of Release.
        if (!c) {
            MarkLost();
            return false;
        }
        // The digest in `command` still fits: it depends only on the script's text, which Connect
        // has just loaded again.
        r = Command(c, command);
    }
    if (r && r->type == REDIS_REPLY_ERROR && ReplyText(r.get()).rfind("NOSCRIPT", 0) == 0) {
        // Redis restarted and forgot the script.
        command[0] = "EVAL";
        // Only the first two words change; the key count "0" and the arguments keep their places.
        command[1] = kScript;
        r = Command(c, command);
    }
    if (!r) {
        Release(c, true);
        return false;
    }
    bool ok = r->type == REDIS_REPLY_ARRAY;
    if (ok) {
        for (size_t i = 0; i < r->elements; ++i) out.push_back(ReplyText(r->element[i]));
    } else if (r->type == REDIS_REPLY_ERROR) {
        config_.log("Redis refused the pairing step: " + ReplyText(r.get()));
    }
    // An error reply still came over a working connection, so it goes back to the pool.
    Release(c, false);
    return ok;
}

SeekResult RedisStore::Seek(const std::string& address, uint16_t port, int type) {
    SeekResult result;
    // `result` starts as Unavailable, so refused input, a lost Redis and an answer of unexpected
    // shape all return that.
    if (!ValidEntry(address, port, type)) return result;
    std::vector<std::string> out;
    if (!Run({config_.prefix, "seek", address, std::to_string(port), std::to_string(type),
              std::to_string(config_.ttlSeconds)},
             out) ||
        out.empty())
        return result;
    if (out[0] == "1" && out.size() == 3) {
        auto slash = out[1].rfind('/');
        int joinPort = 0;
        if (slash == std::string::npos || !ParseInt(out[1].substr(slash + 1), 65535, joinPort)) return result;
        result.kind = SeekResult::Join;
        result.server = WaitingServer{out[1].substr(0, slash), uint16_t(joinPort), type, out[2]};
    } else if (out[0] == "2" && out.size() == 2) {
        result.kind = SeekResult::Serve;
        result.server = WaitingServer{address, port, type, out[1]};
    }
    return result;
}

bool RedisStore::End(const std::string& address, uint16_t port) {
    // Seek never enters such a side, so there is nothing to remove and Redis is not asked.
    if (address.empty() || address.size() > kMaxAddressLength || port == 0) return true;
    std::vector<std::string> out;
    return Run({config_.prefix, "end", address, std::to_string(port)}, out);
}

}  // namespace gin::lobby
