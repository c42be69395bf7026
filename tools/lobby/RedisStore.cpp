#include "tools/lobby/RedisStore.h"

#include <hiredis/async.h>
#include <hiredis/hiredis.h>

#include <utility>  // before Asio, whose C++20 parts need std::exchange

#include <boost/asio.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

namespace gin::lobby {

namespace {

namespace net = boost::asio;
using Clock = std::chrono::steady_clock;

// ARGV: prefix, then
//   "seek", address, port, type, ttl seconds, call id, keep ms
//       -> {1, "address/port", id} (join), {2, id} (serve), {3} (the call was undone)
//   "end", address, port -> {0}
//   "undo", call id, keep ms -> {1} (undone) or {0} (nothing to undo)
// A seek records what it did under its call id for `keep` ms: the same id
// again answers the same, and "undo" puts back the server it took or takes
// off the seeker it entered.
constexpr const char* kScript = R"lua(
local prefix, op = ARGV[1], ARGV[2]
local function bad() return redis.error_reply('ERR bad lobby arguments') end
local function ms(v) return type(v) == 'string' and string.match(v, '^%d%d?%d?%d?%d?%d?%d?%d?%d?$') and tonumber(v) >= 1 end
local function callId(v) return type(v) == 'string' and #v >= 1 and #v <= 64 and not string.find(v, '[^%w:]') end
if type(prefix) ~= 'string' or #prefix > 64 then return bad() end
if op == 'undo' then
  local call, keep = ARGV[3], ARGV[4]
  if not callId(call) or not ms(keep) then return bad() end
  local rkey = prefix .. 'r:' .. call
  local did = redis.call('GET', rkey)
  redis.call('SET', rkey, 'U', 'PX', keep)
  if not did then return {0} end
  local kind, m, rec, score, left = string.match(did, '^(%u)|([^|]*)|([^|]*)|([^|]*)|([^|]*)$')
  if not kind then return {0} end
  local skey = prefix .. 's:' .. m
  local typ = string.match(rec, '^(%d+)/')
  if kind == 'J' and typ and tonumber(left) and tonumber(left) > 0 and redis.call('EXISTS', skey) == 0 then
    redis.call('SET', skey, rec, 'PX', left)
    redis.call('ZADD', prefix .. 'q:' .. typ, score, m)
    return {1}
  elseif kind == 'S' and typ and redis.call('GET', skey) == rec then
    redis.call('DEL', skey)
    redis.call('ZREM', prefix .. 'q:' .. typ, m)
    return {1}
  end
  return {0}
end
local addr, port = ARGV[3], ARGV[4]
if type(addr) ~= 'string' or #addr < 1 or #addr > 64
   or string.find(addr, '[^%w%.:%%%-_]') or type(port) ~= 'string'
   or not string.match(port, '^%d%d?%d?%d?%d?$') or tonumber(port) < 1 or tonumber(port) > 65535 then
  return bad()
end
local me = addr .. '/' .. port
local mine = prefix .. 's:' .. me
if op == 'end' then
  local old = redis.call('GET', mine)
  if old then
    local oldType = string.match(old, '^(%d+)/')
    if oldType then redis.call('ZREM', prefix .. 'q:' .. oldType, me) end
    redis.call('DEL', mine)
  end
  return {0}
end
local typ, ttl, call, keep = ARGV[5], ARGV[6], ARGV[7], ARGV[8]
if op ~= 'seek' or type(typ) ~= 'string' or not string.match(typ, '^%d%d?%d?$') or tonumber(typ) > 255
   or type(ttl) ~= 'string' or not string.match(ttl, '^%d%d?%d?%d?%d?%d?%d?%d?$') or tonumber(ttl) < 1
   or not callId(call) or not ms(keep) then
  return bad()
end
-- A call seen before (sent again after a broken connection) gets its first answer.
local rkey = prefix .. 'r:' .. call
local did = redis.call('GET', rkey)
if did then
  local kind, m, rec = string.match(did, '^(%u)|([^|]*)|([^|]*)|')
  if kind == 'J' then return {1, m, string.match(rec, '^%d+/(.*)$') or ''} end
  if kind == 'S' then return {2, string.match(rec, '^%d+/(.*)$') or ''} end
  return {3}
end
local old = redis.call('GET', mine)
if old then
  local oldType = string.match(old, '^(%d+)/')
  if oldType then redis.call('ZREM', prefix .. 'q:' .. oldType, me) end
  redis.call('DEL', mine)
end
local q = prefix .. 'q:' .. typ
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
redis.call('ZREMRANGEBYSCORE', q, '-inf', '(' .. string.format('%.0f', now - tonumber(ttl) * 1000))
while true do
  local first = redis.call('ZRANGE', q, 0, 0, 'WITHSCORES')
  if #first == 0 then break end
  local m = first[1]
  redis.call('ZREM', q, m)
  local skey = prefix .. 's:' .. m
  local rec = redis.call('GET', skey)
  if rec then
    local left = redis.call('PTTL', skey)
    redis.call('DEL', skey)
    redis.call('SET', rkey, 'J|' .. m .. '|' .. rec .. '|' .. first[2] .. '|' .. left, 'PX', keep)
    return {1, m, string.match(rec, '^%d+/(.*)$') or ''}
  end
end
local id = redis.call('INCR', prefix .. 'id')
local rec = typ .. '/' .. id
redis.call('SET', mine, rec, 'EX', ttl)
redis.call('ZADD', q, string.format('%.0f', now), me)
redis.call('EXPIRE', q, ttl)
redis.call('SET', rkey, 'S|' .. me .. '|' .. rec .. '||', 'PX', keep)
return {2, tostring(id)}
)lua";

bool ParseInt(const std::string& text, int max, int& out) {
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

Clock::duration Seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// hiredis's event hooks on an Asio descriptor: hiredis says when it wants to
// read or write, the descriptor waits for that and calls hiredis back. The
// descriptor never owns the socket (hiredis closes it).
struct Watch : std::enable_shared_from_this<Watch> {
    Watch(net::io_context& ioc, redisAsyncContext* c) : fd(ioc, c->c.fd), ac(c) {}
    net::posix::stream_descriptor fd;
    redisAsyncContext* ac;
    bool wantRead = false, wantWrite = false, readArmed = false, writeArmed = false;
    std::shared_ptr<Watch> self;  // kept until hiredis cleans up

    void ArmRead() {
        if (!ac || !wantRead || readArmed) return;
        readArmed = true;
        fd.async_wait(net::posix::stream_descriptor::wait_read,
                      [w = shared_from_this()](boost::system::error_code ec) {
                          w->readArmed = false;
                          if (ec || !w->ac || !w->wantRead) return;
                          redisAsyncHandleRead(w->ac);  // may end the context (cleanup below)
                          w->ArmRead();
                      });
    }
    void ArmWrite() {
        if (!ac || !wantWrite || writeArmed) return;
        writeArmed = true;
        fd.async_wait(net::posix::stream_descriptor::wait_write,
                      [w = shared_from_this()](boost::system::error_code ec) {
                          w->writeArmed = false;
                          if (ec || !w->ac || !w->wantWrite) return;
                          redisAsyncHandleWrite(w->ac);
                          w->ArmWrite();
                      });
    }
    static void AddRead(void* p) {
        auto* w = static_cast<Watch*>(p);
        w->wantRead = true;
        w->ArmRead();
    }
    static void DelRead(void* p) { static_cast<Watch*>(p)->wantRead = false; }
    static void AddWrite(void* p) {
        auto* w = static_cast<Watch*>(p);
        w->wantWrite = true;
        w->ArmWrite();
    }
    static void DelWrite(void* p) { static_cast<Watch*>(p)->wantWrite = false; }
    static void Cleanup(void* p) {
        auto* w = static_cast<Watch*>(p);
        w->ac = nullptr;
        w->wantRead = w->wantWrite = false;
        boost::system::error_code ignored;
        w->fd.cancel(ignored);
        w->fd.release();
        w->self.reset();  // the waits still pending hold it until they end
    }
    static void Attach(net::io_context& ioc, redisAsyncContext* c) {
        auto w = std::make_shared<Watch>(ioc, c);
        w->self = w;
        c->ev.data = w.get();
        c->ev.addRead = AddRead;
        c->ev.delRead = DelRead;
        c->ev.addWrite = AddWrite;
        c->ev.delWrite = DelWrite;
        c->ev.cleanup = Cleanup;
    }
};

}  // namespace

// Everything below runs on the store's own thread, but for the calls'
// entry (posted to it) and the two flags read by Reachable().
struct RedisStore::Impl {
    enum class Kind { Seek, End, Undo, Ping };
    struct Call {
        Call(net::io_context& ioc) : timer(ioc) {}
        uint64_t serial = 0;
        Kind kind = Kind::Seek;
        std::string callId;  // Seek and Undo
        std::vector<std::string> args;
        bool useEval = false;  // Redis forgot the script
        std::string address;
        uint16_t port = 0;
        int type = 0;
        SeekDone seekDone;
        EndDone endDone;
        bool completed = false;  // the caller has its answer
        bool inFlight = false;   // sent on the current connection, no answer yet
        bool sent = false;       // sent on some connection: Redis may have run it
        net::steady_timer timer;
    };

    explicit Impl(Config c)
        : config(std::move(c)),
          ioc(1),
          work(net::make_work_guard(ioc)),
          health(ioc),
          reconnect(ioc),
          connectDeadline(ioc) {
        std::random_device random;
        char text[17];
        std::snprintf(text, sizeof text, "%08x%08x", unsigned(random()), unsigned(random()));
        idBase = text;
        keepMs = std::to_string(int64_t(1000 * (2 * config.timeoutSeconds + config.silentSeconds + 5)));
    }

    Config config;
    net::io_context ioc;
    net::executor_work_guard<net::io_context::executor_type> work;
    std::thread thread;
    net::steady_timer health, reconnect, connectDeadline;

    redisAsyncContext* ac = nullptr;
    enum class State { Down, Connecting, Loading, Ready } state = State::Down;
    std::string sha;
    bool everUp = false;  // the first connection was made (Open)
    bool reportedLost = false;
    bool reportedSlow = false;
    Clock::duration pause = std::chrono::milliseconds(50);
    Clock::time_point lastHeard = Clock::now();
    std::string idBase;
    std::string keepMs;
    uint64_t nextSerial = 1;
    std::unordered_map<uint64_t, std::unique_ptr<Call>> calls;
    bool stopping = false;

    std::atomic<bool> up{false};       // connected, script loaded
    std::atomic<bool> stalled{false};  // a call passed its deadline with no word from Redis since
    std::atomic<size_t> outstanding{0};

    // Open's wait for the first connection.
    std::mutex openMutex;
    std::condition_variable openChanged;
    int openResult = 0;  // 0 waiting, 1 up, -1 failed

    void Log(const std::string& line) { config.log(line); }

    // --- connection ------------------------------------------------------

    void Connect() {
        if (stopping || ac) return;
        state = State::Connecting;
        redisAsyncContext* c = redisAsyncConnect(config.address.host.c_str(), config.address.port);
        if (!c) return Dropped("out of memory");
        if (c->err) {
            std::string why = c->errstr;
            redisAsyncFree(c);
            return Dropped(why);
        }
        c->data = this;
        ac = c;
        Watch::Attach(ioc, c);
        redisAsyncSetConnectCallback(c, OnConnect);
        redisAsyncSetDisconnectCallback(c, OnDisconnect);
        connectDeadline.expires_after(std::chrono::seconds(2));
        connectDeadline.async_wait([this, c](boost::system::error_code ec) {
            if (ec || ac != c || state == State::Ready) return;
            Close("no answer within 2 s");
        });
    }

    static void OnConnect(const redisAsyncContext* c, int status) {
        auto* self = static_cast<Impl*>(c->data);
        if (self->ac != c) return;
        if (status != REDIS_OK) {
            // hiredis frees the context after this.
            self->ac = nullptr;
            return self->Dropped(c->errstr ? c->errstr : "cannot connect");
        }
        self->Load();
    }

    static void OnDisconnect(const redisAsyncContext* c, int) {
        auto* self = static_cast<Impl*>(c->data);
        if (self->ac != c) return;  // closed by us
        self->ac = nullptr;
        self->Dropped(c->errstr && c->err ? c->errstr : "connection closed");
    }

    // Chooses the database and loads the script, pipelined.
    void Load() {
        state = State::Loading;
        if (config.address.db != 0)
            Raw({"SELECT", std::to_string(config.address.db)}, [this](redisReply* r) {
                if (r && r->type == REDIS_REPLY_ERROR) Close("SELECT: " + ReplyText(r));
            });
        Raw({"SCRIPT", "LOAD", kScript}, [this](redisReply* r) {
            if (!r) return;
            if (r->type != REDIS_REPLY_STRING) return Close("SCRIPT LOAD: " + ReplyText(r));
            sha = ReplyText(r);
            Ready();
        });
    }

    void Ready() {
        state = State::Ready;
        connectDeadline.cancel();
        pause = std::chrono::milliseconds(50);
        lastHeard = Clock::now();
        up = true;
        stalled = false;
        if (reportedLost) Log("Redis reachable again");
        reportedLost = false;
        reportedSlow = false;
        SetOpen(1);
        everUp = true;
        // What was sent on a connection that broke goes again, under its id.
        std::vector<Call*> again;
        for (auto& [serial, call] : calls)
            if (!call->inFlight) again.push_back(call.get());
        std::sort(again.begin(), again.end(), [](Call* a, Call* b) { return a->serial < b->serial; });
        for (Call* call : again) Send(*call);
    }

    // Our own end of a connection (a timeout, a refusal): hiredis calls no
    // disconnect callback for it.
    void Close(const std::string& why) {
        if (!ac) return;
        redisAsyncContext* c = ac;
        ac = nullptr;
        redisAsyncFree(c);
        Dropped(why);
    }

    void Dropped(const std::string& why) {
        ac = nullptr;
        up = false;
        connectDeadline.cancel();
        state = State::Down;
        if (!everUp) {
            SetOpen(-1, why);
            return;
        }
        if (stopping) return;
        if (!reportedLost) Log("Redis lost (" + why + "); requests are answered 503 until it is back");
        reportedLost = true;
        std::vector<uint64_t> gone;
        for (auto& [serial, call] : calls) {
            call->inFlight = false;
            if (call->kind == Kind::Undo) continue;
            if (call->completed && call->kind == Kind::Seek && call->sent) {
                // Its fate is unknown: undone, under its id, once Redis is back.
                ToUndo(*call);
            } else if (call->completed || call->kind == Kind::Ping) {
                gone.push_back(serial);
            }
            // Calls not yet answered go again, under their ids, when Redis is back.
        }
        for (uint64_t s : gone) Forget(s);
        reconnect.expires_after(pause);
        pause = std::min(pause * 2, Clock::duration(std::chrono::seconds(2)));
        reconnect.async_wait([this](boost::system::error_code ec) {
            if (!ec) Connect();
        });
    }

    // --- calls -----------------------------------------------------------

    using RawDone = std::function<void(redisReply*)>;
    static void OnRaw(redisAsyncContext* c, void* reply, void* privdata) {
        std::unique_ptr<RawDone> done(static_cast<RawDone*>(privdata));
        auto* self = static_cast<Impl*>(c->data);
        if (reply) self->Heard();
        (*done)(static_cast<redisReply*>(reply));
    }
    void Raw(const std::vector<std::string>& args, RawDone done) {
        std::vector<const char*> argv;
        std::vector<size_t> lengths;
        for (const auto& a : args) {
            argv.push_back(a.data());
            lengths.push_back(a.size());
        }
        auto* holder = new RawDone(std::move(done));
        if (redisAsyncCommandArgv(ac, OnRaw, holder, int(argv.size()), argv.data(), lengths.data()) !=
            REDIS_OK) {
            delete holder;
        }
    }

    void Heard() {
        lastHeard = Clock::now();
        if (stalled.exchange(false) && reportedSlow) Log("Redis answers again");
        reportedSlow = false;
    }

    Call& NewCall(Kind kind) {
        auto call = std::make_unique<Call>(ioc);
        call->serial = nextSerial++;
        call->kind = kind;
        Call& c = *call;
        calls.emplace(c.serial, std::move(call));
        outstanding = calls.size();
        return c;
    }

    void Forget(uint64_t serial) {
        calls.erase(serial);
        outstanding = calls.size();
    }

    // A call from a caller: answered Unavailable at once when Redis is not
    // there, else sent with a deadline.
    void Begin(Call& call) {
        if (state != State::Ready) {
            Complete(call, nullptr);
            return Forget(call.serial);
        }
        call.timer.expires_after(Seconds(config.timeoutSeconds));
        call.timer.async_wait([this, serial = call.serial](boost::system::error_code ec) {
            if (!ec) Late(serial);
        });
        Send(call);
    }

    void Send(Call& call) {
        if (state != State::Ready || !ac) return;
        std::vector<const char*> argv;
        std::vector<size_t> lengths;
        auto push = [&](const std::string& s) {
            argv.push_back(s.data());
            lengths.push_back(s.size());
        };
        static const std::string kEvalSha = "EVALSHA", kEval = "EVAL", kNoKeys = "0", kPing = "PING";
        static const std::string kText = kScript;
        if (call.kind == Kind::Ping) {
            push(kPing);
        } else {
            push(call.useEval ? kEval : kEvalSha);
            push(call.useEval ? kText : sha);
            push(kNoKeys);
            for (const auto& a : call.args) push(a);
        }
        if (redisAsyncCommandArgv(ac, OnReply, reinterpret_cast<void*>(uintptr_t(call.serial)),
                                  int(argv.size()), argv.data(), lengths.data()) == REDIS_OK)
            call.inFlight = call.sent = true;
    }

    static void OnReply(redisAsyncContext* c, void* reply, void* privdata) {
        auto* self = static_cast<Impl*>(c->data);
        auto it = self->calls.find(uint64_t(reinterpret_cast<uintptr_t>(privdata)));
        if (it == self->calls.end()) return;
        Call& call = *it->second;
        call.inFlight = false;
        if (!reply) return;  // the connection went; Dropped() decides
        self->Heard();
        self->Answered(call, static_cast<redisReply*>(reply));
    }

    void Answered(Call& call, redisReply* r) {
        if (r->type == REDIS_REPLY_ERROR && ReplyText(r).rfind("NOSCRIPT", 0) == 0 && !call.useEval) {
            // Redis restarted and forgot the script: it ran nothing.
            call.useEval = true;
            return Send(call);
        }
        if (r->type == REDIS_REPLY_ERROR) Log("Redis refused a pairing step: " + ReplyText(r));
        bool ok = r->type == REDIS_REPLY_ARRAY || (call.kind == Kind::Ping && r->type == REDIS_REPLY_STATUS);
        if (call.kind == Kind::Seek && call.completed && ok && r->elements >= 1) {
            std::string what = ReplyText(r->element[0]);
            if (what == "1" || what == "2") {
                // Answered after its deadline: its client was told 503.
                Log("Redis answered a pairing after its deadline; undone");
                ToUndo(call);
                return Send(call);
            }
        }
        Complete(call, ok ? r : nullptr);
        Forget(call.serial);
    }

    // The call's deadline passed without an answer.
    void Late(uint64_t serial) {
        auto it = calls.find(serial);
        if (it == calls.end()) return;
        Call& call = *it->second;
        if (call.completed) return;
        Complete(call, nullptr);
        if (!stalled.exchange(true) && !reportedSlow) {
            Log("Redis did not answer within " + std::to_string(config.timeoutSeconds) +
                " s; requests are answered 503 meanwhile");
            reportedSlow = true;
        }
        // A call on its way is kept for its answer (a seek's is undone); a
        // seek sent on a connection that broke is undone once Redis is back;
        // the rest needs nothing more.
        if (call.inFlight) return;
        if (call.kind == Kind::Seek && call.sent) return ToUndo(call);
        Forget(serial);
    }

    void ToUndo(Call& call) {
        call.kind = Kind::Undo;
        call.useEval = false;
        call.args = {config.prefix, "undo", call.callId, keepMs};
    }

    void Complete(Call& call, redisReply* r) {
        if (call.completed) return;
        call.completed = true;
        call.timer.cancel();
        switch (call.kind) {
            case Kind::Seek: {
                SeekResult result;
                if (r && r->elements >= 1) {
                    std::string what = ReplyText(r->element[0]);
                    if (what == "1" && r->elements == 3) {
                        std::string member = ReplyText(r->element[1]);
                        auto slash = member.rfind('/');
                        int joinPort = 0;
                        if (slash != std::string::npos &&
                            ParseInt(member.substr(slash + 1), 65535, joinPort)) {
                            result.kind = SeekResult::Join;
                            result.server = WaitingServer{member.substr(0, slash), uint16_t(joinPort),
                                                          call.type, ReplyText(r->element[2])};
                        }
                    } else if (what == "2" && r->elements == 2) {
                        result.kind = SeekResult::Serve;
                        result.server =
                            WaitingServer{call.address, call.port, call.type, ReplyText(r->element[1])};
                    }
                }
                if (call.seekDone) call.seekDone(std::move(result));
                call.seekDone = nullptr;
                break;
            }
            case Kind::End:
                if (call.endDone) call.endDone(r != nullptr);
                call.endDone = nullptr;
                break;
            case Kind::Undo:
            case Kind::Ping:
                break;
        }
    }

    // Every second: a PING when nothing else is asked, so that a Redis that
    // went away or stalls is seen before a pairing needs it; a connection
    // that stays silent far beyond the deadline is replaced.
    void Health() {
        health.expires_after(std::chrono::seconds(1));
        health.async_wait([this](boost::system::error_code ec) {
            if (ec || stopping) return;
            if (state == State::Ready) {
                bool asked =
                    std::any_of(calls.begin(), calls.end(), [](auto& c) { return c.second->inFlight; });
                if (asked && Clock::now() - lastHeard > Seconds(config.silentSeconds)) {
                    Close("silent for " + std::to_string(int(config.silentSeconds)) + " s");
                } else if (!asked) {
                    Call& ping = NewCall(Kind::Ping);
                    Begin(ping);
                }
            }
            Health();
        });
    }

    void SetOpen(int result, const std::string& why = "") {
        std::lock_guard lock(openMutex);
        if (openResult != 0) return;
        openResult = result;
        openError = why;
        openChanged.notify_all();
    }
    std::string openError;
};

const char* RedisStore::Script() {
    return kScript;
}

bool ParseRedisUrl(const std::string& url, RedisAddress& out, std::string& error) {
    const std::string scheme = "redis://";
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
    out = a;
    error.clear();
    return true;
}

RedisStore::RedisStore(Config config) : impl_(std::make_unique<Impl>(std::move(config))) {}

RedisStore::~RedisStore() {
    Impl& i = *impl_;
    if (i.thread.joinable()) {
        net::post(i.ioc, [&i] {
            i.stopping = true;
            i.health.cancel();
            i.reconnect.cancel();
            i.connectDeadline.cancel();
            i.Close("stopping");
            for (auto& [serial, call] : i.calls) call->timer.cancel();
            i.work.reset();
            i.ioc.stop();
        });
        i.thread.join();
    }
    // Completions never called now: what they hold is let go here.
    i.calls.clear();
}

bool RedisStore::Open(std::string& error) {
    Impl& i = *impl_;
    const auto& a = i.config.address;
    auto fail = [&](const std::string& why) {
        error = "cannot use Redis at " + a.host + ":" + std::to_string(a.port) + ": " + why;
        return false;
    };
    // A first connection of its own, so that a refusal is told plainly.
    {
        timeval connectTimeout{1, 0};
        redisContext* c = redisConnectWithTimeout(a.host.c_str(), a.port, connectTimeout);
        if (!c) return fail("out of memory");
        std::unique_ptr<redisContext, void (*)(redisContext*)> hold(c, redisFree);
        if (c->err) return fail(c->errstr);
        timeval commandTimeout{2, 0};
        redisSetTimeout(c, commandTimeout);
        if (a.db != 0) {
            ReplyPtr r = Command(c, {"SELECT", std::to_string(a.db)});
            if (!r || r->type == REDIS_REPLY_ERROR) return fail(r ? ReplyText(r.get()) : c->errstr);
        }
        ReplyPtr r = Command(c, {"SCRIPT", "LOAD", kScript});
        if (!r || r->type != REDIS_REPLY_STRING) return fail(r ? ReplyText(r.get()) : c->errstr);
    }
    i.thread = std::thread([&i] { i.ioc.run(); });
    net::post(i.ioc, [&i] {
        i.Connect();
        i.Health();
    });
    std::unique_lock lock(i.openMutex);
    i.openChanged.wait_for(lock, std::chrono::seconds(5), [&] { return i.openResult != 0; });
    if (i.openResult == 1) return true;
    return fail(i.openResult == 0 ? "no answer" : i.openError);
}

void RedisStore::Seek(const std::string& address, uint16_t port, int type, SeekDone done) {
    if (!ValidEntry(address, port, type) || !impl_->thread.joinable()) return done(SeekResult{});
    Impl& i = *impl_;
    net::post(i.ioc, [&i, address, port, type, done = std::move(done)]() mutable {
        Impl::Call& call = i.NewCall(Impl::Kind::Seek);
        call.callId = i.idBase + ":" + std::to_string(call.serial);
        call.args = {i.config.prefix,
                     "seek",
                     address,
                     std::to_string(port),
                     std::to_string(type),
                     std::to_string(i.config.ttlSeconds),
                     call.callId,
                     i.keepMs};
        call.address = address;
        call.port = port;
        call.type = type;
        call.seekDone = std::move(done);
        i.Begin(call);
    });
}

void RedisStore::End(const std::string& address, uint16_t port, EndDone done) {
    if (address.empty() || address.size() > kMaxAddressLength || port == 0) return done(true);
    if (!impl_->thread.joinable()) return done(false);
    Impl& i = *impl_;
    net::post(i.ioc, [&i, address, port, done = std::move(done)]() mutable {
        Impl::Call& call = i.NewCall(Impl::Kind::End);
        call.args = {i.config.prefix, "end", address, std::to_string(port)};
        call.endDone = std::move(done);
        i.Begin(call);
    });
}

bool RedisStore::Reachable() {
    return impl_->up && !impl_->stalled;
}

size_t RedisStore::Outstanding() {
    return impl_->outstanding;
}

}  // namespace gin::lobby
