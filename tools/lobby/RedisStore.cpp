#include "tools/lobby/RedisStore.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <chrono>

#include "tools/lobby/Signalling.h"

namespace gin::lobby {

namespace {

// ARGV: prefix, op, then the op's own arguments (see each op below). Every
// value is checked here too, so that no argument can name a key outside the
// prefix or break a record.
//
// Keys (P the prefix):
//   P q:<type>        sorted set of open entries "address/port" by time of entry
//   P s:<addr>/<port> hash of a waiting entry: t type, id, ice, v proven, c code,
//                     since (ms), pfx its address prefix, sid its session
//   P c:<code>        "address/port" of the entry waiting with this invite code
//   P p:<prefix>      sorted set of the prefix's waiting entries by expiry (ms)
//   P id              the counter of session ids
//   P k:<seat key>    "sid/n": seat n (0 server, 1 client) of session sid
//   P e:<sid>         hash of a session: k0 k1 seat keys, d0 d1 descriptions,
//                     e0 e1 ended, w its server still waits, x expiry (ms),
//                     a0 a1 "address/port" of each seat
//   P a:<addr>/<port> set of the seat keys that address/port holds (end.asp)
//
// Answers: seek {2, id, code} serve, {1, "address/port", id, ice} join,
// {3} invite unknown, {4} code taken, {5} pending, {6} prefix full; end,
// verify, endat {0}; offer, endseat {0, status}; peer {0, kind, desc};
// seat {0, status, name}.
constexpr const char* kScript = R"lua(
local prefix, op = ARGV[1], ARGV[2]
local function bad() return redis.error_reply('ERR bad lobby arguments') end
if type(prefix) ~= 'string' or #prefix > 64 or type(op) ~= 'string' then return bad() end
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
local GRACE = 60000

local function validWhere(addr, port)
  return type(addr) == 'string' and #addr >= 1 and #addr <= 64 and not string.find(addr, '[^%w%.:%%%-_]')
     and type(port) == 'string' and string.match(port, '^%d%d?%d?%d?%d?$') and tonumber(port) >= 1
     and tonumber(port) <= 65535
end
local function validSeat(seat)
  return type(seat) == 'string' and #seat == 64 and not string.find(seat, '[^0-9a-f]')
end
local function num(text, digits)
  return type(text) == 'string' and #text >= 1 and #text <= digits and not string.find(text, '[^0-9]')
end

-- The waiting entry `me` is no more; its server's seat leaves.
local function forget(me)
  local mine = prefix .. 's:' .. me
  local f = redis.call('HMGET', mine, 't', 'c', 'pfx', 'sid')
  if not f[1] then return end
  redis.call('ZREM', prefix .. 'q:' .. f[1], me)
  if f[2] and f[2] ~= '' then redis.call('DEL', prefix .. 'c:' .. f[2]) end
  if f[3] then redis.call('ZREM', prefix .. 'p:' .. f[3], me) end
  if f[4] and f[4] ~= '' then
    local e = prefix .. 'e:' .. f[4]
    if redis.call('EXISTS', e) == 1 then
      local x = tonumber(redis.call('HGET', e, 'x') or '0')
      redis.call('HSET', e, 'w', '0', 'e0', '1', 'x', string.format('%.0f', math.min(x, now)))
      redis.call('PEXPIRE', e, GRACE)
    end
  end
  redis.call('DEL', mine)
end

-- The seat's session, or nil.
local function seatOf(seat)
  local rec = redis.call('GET', prefix .. 'k:' .. seat)
  if not rec then return nil end
  local sid, n = string.match(rec, '^(%d+)/([01])$')
  if not sid then return nil end
  local e = prefix .. 'e:' .. sid
  local f = redis.call('HMGET', e, 'w', 'x', 'e0', 'e1', 'd0', 'd1', 'a0')
  if not f[1] then return nil end
  return {sid = sid, n = tonumber(n), key = e, waiting = f[1] == '1', x = tonumber(f[2] or '0'),
          ended = {f[3] == '1', f[4] == '1'}, desc = {f[5], f[6]}, a0 = f[7]}
end
local function live(s)
  return s and not s.ended[s.n + 1] and (s.waiting or now < s.x)
end
local function endSeat(seat)
  local s = seatOf(seat)
  if not s then return 'unknown' end
  redis.call('HSET', s.key, 'e' .. s.n, '1')
  if s.n == 0 and s.waiting and s.a0 then forget(s.a0) end
  return 'ok'
end

if op == 'end' or op == 'verify' or op == 'endat' then
  local addr, port = ARGV[3], ARGV[4]
  if not validWhere(addr, port) then return bad() end
  local me = addr .. '/' .. port
  if op == 'end' then forget(me) return {0} end
  if op == 'verify' then
    local id = ARGV[5]
    if not num(id, 20) then return bad() end
    if redis.call('HGET', prefix .. 's:' .. me, 'id') == id then redis.call('HSET', prefix .. 's:' .. me, 'v', '1') end
    return {0}
  end
  for _, seat in ipairs(redis.call('SMEMBERS', prefix .. 'a:' .. me)) do endSeat(seat) end
  return {0}
end

if op == 'offer' or op == 'peer' or op == 'endseat' or op == 'seat' then
  local seat = ARGV[3]
  if not validSeat(seat) then return bad() end
  if op == 'endseat' then return {0, endSeat(seat)} end
  local s = seatOf(seat)
  if op == 'seat' then
    if not live(s) then return {0, 'unknown', ''} end
    return {0, 'ok', s.sid .. (s.n == 0 and 's' or 'c')}
  end
  if op == 'offer' then
    local desc = ARGV[4]
    if type(desc) ~= 'string' or #desc < 1 or #desc > 8192 then return bad() end
    if not live(s) then return {0, 'unknown'} end
    if s.desc[s.n + 1] and s.desc[s.n + 1] ~= '' then return {0, 'conflict'} end
    redis.call('HSET', s.key, 'd' .. s.n, desc)
    if s.n == 0 and s.waiting and s.a0 then
      -- A waiting server that offers has shown, over its own connection, that it is there.
      local entry = prefix .. 's:' .. s.a0
      if redis.call('HGET', entry, 'sid') == s.sid then redis.call('HSET', entry, 'v', '1') end
    end
    return {0, 'ok'}
  end
  if not s then return {0, 'unknown', ''} end
  if s.waiting then return {0, 'wait', ''} end
  local other = 2 - s.n
  if s.ended[other] or s.ended[s.n + 1] or now >= s.x then return {0, 'gone', ''} end
  if not s.desc[other] or s.desc[other] == '' then return {0, 'wait', ''} end
  return {0, 'desc', s.desc[other]}
end

if op ~= 'seek' then return bad() end
-- seek: address, port, type, ttl s, ice 0|1, seat, invite n|new|code, code,
-- hold 0|1, verify 0|1, pending ms, most per prefix, session s, invite most s,
-- address prefix, ipv6 0|1
local addr, port, typ, ttl, ice, seat, invite, code, hold, verify, pending, most, session, inviteMost, pfx, v6 =
  ARGV[3], ARGV[4], ARGV[5], ARGV[6], ARGV[7], ARGV[8], ARGV[9], ARGV[10], ARGV[11], ARGV[12], ARGV[13],
  ARGV[14], ARGV[15], ARGV[16], ARGV[17], ARGV[18]
if not validWhere(addr, port) or not num(typ, 3) or tonumber(typ) > 255 or not num(ttl, 8) or tonumber(ttl) < 1
   or (ice ~= '0' and ice ~= '1') or (ice == '1' and not validSeat(seat))
   or (invite ~= 'n' and invite ~= 'new' and invite ~= 'code')
   or type(code) ~= 'string' or (invite ~= 'n' and not string.match(code, '^[2-9A-HJKMNP-Z][2-9A-HJKMNP-Z][2-9A-HJKMNP-Z]%-[2-9A-HJKMNP-Z][2-9A-HJKMNP-Z][2-9A-HJKMNP-Z]$'))
   or (hold ~= '0' and hold ~= '1') or (verify ~= '0' and verify ~= '1') or not num(pending, 8)
   or not num(most, 8) or not num(session, 6) or not num(inviteMost, 8)
   or type(pfx) ~= 'string' or #pfx < 1 or #pfx > 64 or string.find(pfx, '[^%w%.:/%%%-_]') or (v6 ~= '0' and v6 ~= '1') then
  return bad()
end
local me = addr .. '/' .. port
forget(me)
local q = prefix .. 'q:' .. typ

local function join(m, rec)
  redis.call('DEL', prefix .. 's:' .. m)
  redis.call('ZREM', q, m)
  if rec.pfx then redis.call('ZREM', prefix .. 'p:' .. rec.pfx, m) end
  if rec.c and rec.c ~= '' then redis.call('DEL', prefix .. 'c:' .. rec.c) end
  if rec.sid and rec.sid ~= '' then
    local e = prefix .. 'e:' .. rec.sid
    local x = now + tonumber(session) * 1000
    redis.call('HSET', e, 'w', '0', 'x', string.format('%.0f', x))
    if ice == '1' then
      redis.call('HSET', e, 'k1', seat, 'a1', me)
      redis.call('SET', prefix .. 'k:' .. seat, rec.sid .. '/1', 'PX', x - now + GRACE)
      redis.call('SADD', prefix .. 'a:' .. me, seat)
      redis.call('PEXPIRE', prefix .. 'a:' .. me, x - now + GRACE)
    else
      redis.call('HSET', e, 'e1', '1')
    end
    redis.call('PEXPIRE', e, x - now + GRACE)
    local k0 = redis.call('HGET', e, 'k0')
    if k0 then redis.call('PEXPIRE', prefix .. 'k:' .. k0, x - now + GRACE) end
  end
  return {1, m, rec.id, (rec.sid and rec.sid ~= '') and '1' or '0'}
end
local function record(m)
  local f = redis.call('HMGET', prefix .. 's:' .. m, 't', 'id', 'ice', 'v', 'c', 'since', 'pfx', 'sid', 'v6')
  if not f[1] then return nil end
  return {t = f[1], id = f[2], ice = f[3], v = f[4], c = f[5], since = tonumber(f[6] or '0'), pfx = f[7],
          sid = f[8], v6 = f[9]}
end

if invite == 'code' then
  local m = redis.call('GET', prefix .. 'c:' .. code)
  local rec = m and record(m)
  if not rec or rec.t ~= typ or rec.c ~= code or (ice ~= '1' and (rec.ice == '1' or rec.v6 == '1')) then return {3} end
  return join(m, rec)
end
if invite == 'n' then
  redis.call('ZREMRANGEBYSCORE', q, '-inf', '(' .. string.format('%.0f', now - tonumber(ttl) * 1000))
  local held = false
  for _, m in ipairs(redis.call('ZRANGE', q, 0, 63)) do
    local rec = record(m)
    if not rec then
      redis.call('ZREM', q, m)
    elseif ice ~= '1' and (rec.ice == '1' or rec.v6 == '1') then
    elseif verify == '1' and rec.v ~= '1' then
      if now - rec.since < tonumber(pending) then held = true end
    else
      return join(m, rec)
    end
  end
  if held and hold == '1' then return {5} end
end

local pk = prefix .. 'p:' .. pfx
redis.call('ZREMRANGEBYSCORE', pk, '-inf', string.format('%.0f', now))
if tonumber(most) > 0 and redis.call('ZCARD', pk) >= tonumber(most) then return {6} end
local life = tonumber(ttl)
if invite == 'new' then
  life = math.min(life, tonumber(inviteMost))
  if not redis.call('SET', prefix .. 'c:' .. code, me, 'NX', 'EX', life) then return {4} end
else
  code = ''
end
local id = tostring(redis.call('INCR', prefix .. 'id'))
local mine = prefix .. 's:' .. me
redis.call('HSET', mine, 't', typ, 'id', id, 'ice', ice, 'v', code ~= '' and '1' or '0', 'c', code,
           'since', string.format('%.0f', now), 'pfx', pfx, 'sid', ice == '1' and id or '', 'v6', v6)
redis.call('EXPIRE', mine, life)
if code == '' then
  redis.call('ZADD', q, string.format('%.0f', now), me)
  redis.call('EXPIRE', q, ttl)
end
redis.call('ZADD', pk, string.format('%.0f', now + life * 1000), me)
redis.call('EXPIRE', pk, life)
if ice == '1' then
  local e = prefix .. 'e:' .. id
  redis.call('HSET', e, 'k0', seat, 'a0', me, 'w', '1', 'x', string.format('%.0f', now + life * 1000))
  redis.call('PEXPIRE', e, life * 1000 + GRACE)
  redis.call('SET', prefix .. 'k:' .. seat, id .. '/0', 'PX', life * 1000 + GRACE)
  redis.call('SADD', prefix .. 'a:' .. me, seat)
  redis.call('PEXPIRE', prefix .. 'a:' .. me, life * 1000 + GRACE)
end
return {2, id, code}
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

}  // namespace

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

RedisStore::RedisStore(Config config) : config_(std::move(config)) {
    config_.connections = std::max(1, config_.connections);
}

RedisStore::~RedisStore() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (reconnector_.joinable()) reconnector_.join();
    for (redisContext* c : idle_) redisFree(c);
}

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
    Release(c, !r);
    return ok;
}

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
    lock.unlock();
    MarkLost();
}

void RedisStore::MarkLost() {
    std::unique_lock lock(mutex_);
    bool wasUp = up_;
    up_ = false;
    lock.unlock();
    if (wasUp) config_.log("Redis lost; requests are answered 503 until it is back");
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
            lock.unlock();
            std::vector<redisContext*> opened;
            std::string error;
            for (int i = 0; i < config_.connections; ++i) {
                redisContext* c = Connect(error);
                if (!c) break;
                opened.push_back(c);
            }
            lock.lock();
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
            changed_.wait_for(lock, pause, [&] { return stopping_; });
            pause = std::min(pause * 2, std::chrono::milliseconds(2000));
        }
    }
}

bool RedisStore::Run(const std::vector<std::string>& args, std::vector<std::string>& out) {
    redisContext* c = Acquire();
    if (!c) return false;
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
        if (!c) {
            MarkLost();
            return false;
        }
        r = Command(c, command);
    }
    if (r && r->type == REDIS_REPLY_ERROR && ReplyText(r.get()).rfind("NOSCRIPT", 0) == 0) {
        // Redis restarted and forgot the script.
        command[0] = "EVAL";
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
    Release(c, false);
    return ok;
}

SeekResult RedisStore::Seek(const SeekRequest& r) {
    SeekResult result;
    if (!ValidEntry(r.address, r.port, r.type) || (r.ice && r.seat.empty())) return result;
    const char* invite = r.invite == SeekRequest::Invite::New    ? "new"
                         : r.invite == SeekRequest::Invite::Code ? "code"
                                                                 : "n";
    std::vector<std::string> out;
    if (!Run({config_.prefix, "seek", r.address, std::to_string(r.port), std::to_string(r.type),
              std::to_string(config_.ttlSeconds), r.ice ? "1" : "0", r.seat, invite, r.code,
              r.holdIfPending ? "1" : "0", rules_.verify ? "1" : "0", std::to_string(rules_.pending.count()),
              std::to_string(rules_.maxWaitingPerPrefix), std::to_string(rules_.session.count()),
              std::to_string(rules_.inviteMax.count()), AddressPrefix(r.address),
              IsIpv6(r.address) ? "1" : "0"},
             out) ||
        out.empty())
        return result;
    if (out[0] == "1" && out.size() == 4) {
        auto slash = out[1].rfind('/');
        int joinPort = 0;
        if (slash == std::string::npos || !ParseInt(out[1].substr(slash + 1), 65535, joinPort)) return result;
        result.kind = SeekResult::Join;
        result.server =
            WaitingServer{out[1].substr(0, slash), uint16_t(joinPort), r.type, out[2], out[3] == "1"};
    } else if (out[0] == "2" && out.size() == 3) {
        result.kind = SeekResult::Serve;
        result.server = WaitingServer{r.address, r.port, r.type, out[1], r.ice};
        result.code = out[2];
    } else if (out[0] == "3") {
        result.kind = SeekResult::InviteUnknown;
    } else if (out[0] == "4") {
        result.kind = SeekResult::CodeTaken;
    } else if (out[0] == "5") {
        result.kind = SeekResult::Pending;
    } else if (out[0] == "6") {
        result.kind = SeekResult::PrefixFull;
    }
    return result;
}

bool RedisStore::End(const std::string& address, uint16_t port) {
    if (address.empty() || address.size() > kMaxAddressLength || port == 0) return true;
    std::vector<std::string> out;
    return Run({config_.prefix, "end", address, std::to_string(port)}, out);
}

bool RedisStore::Verify(const std::string& address, uint16_t port, const std::string& id) {
    if (!ValidEntry(address, port, 0) || id.empty() || id.size() > 20) return true;
    std::vector<std::string> out;
    return Run({config_.prefix, "verify", address, std::to_string(port), id}, out);
}

bool RedisStore::EndSeatsOf(const std::string& address, uint16_t port) {
    if (!ValidEntry(address, port, 0)) return true;
    std::vector<std::string> out;
    return Run({config_.prefix, "endat", address, std::to_string(port)}, out);
}

namespace {

SeatStatus SeatStatusOf(const std::vector<std::string>& out) {
    if (out.size() < 2) return SeatStatus::Unavailable;
    if (out[1] == "ok") return SeatStatus::Ok;
    if (out[1] == "conflict") return SeatStatus::Conflict;
    if (out[1] == "unknown") return SeatStatus::Unknown;
    return SeatStatus::Unavailable;
}

}  // namespace

SeatStatus RedisStore::Offer(const std::string& seat, const std::string& desc) {
    std::vector<std::string> out;
    if (!Run({config_.prefix, "offer", seat, desc}, out)) return SeatStatus::Unavailable;
    return SeatStatusOf(out);
}

SeatStatus RedisStore::EndSeat(const std::string& seat) {
    std::vector<std::string> out;
    if (!Run({config_.prefix, "endseat", seat}, out)) return SeatStatus::Unavailable;
    return SeatStatusOf(out);
}

PeerState RedisStore::Peer(const std::string& seat) {
    std::vector<std::string> out;
    PeerState p;
    if (!Run({config_.prefix, "peer", seat}, out) || out.size() < 3) return p;
    if (out[1] == "desc") {
        p.kind = PeerState::Desc;
        p.desc = out[2];
    } else if (out[1] == "wait") {
        p.kind = PeerState::Wait;
    } else if (out[1] == "gone") {
        p.kind = PeerState::Gone;
    } else if (out[1] == "unknown") {
        p.kind = PeerState::Unknown;
    }
    return p;
}

SeatInfo RedisStore::Seat(const std::string& seat) {
    std::vector<std::string> out;
    SeatInfo info;
    if (!Run({config_.prefix, "seat", seat}, out) || out.size() < 3) return info;
    info.status = SeatStatusOf(out);
    info.name = out[2];
    return info;
}

}  // namespace gin::lobby
