/*
 * Keeps the lobby's waiting servers and signalling seats in Redis, where one Lua script takes each
 * pairing step as a whole, so that several lobbies can share the same data. The public methods
 * check their arguments, lay out the script's argument list and post a Call to the store's own
 * thread, where an Asio loop drives hiredis; the reply comes back there through the Call's finish
 * function. A second connection listens for the seats the script reports as changed and wakes
 * their watchers. Until Open has started the thread, the methods answer without reaching Redis. A
 * Seek or Offer whose caller was already told it failed is undone under its call id.
 */
#include "tools/lobby/RedisStore.h"

#include "tools/lobby/Signalling.h"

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

// ARGV: prefix, then one of
//   "seek", address, port, type, ttl s, call id, keep ms[, options, seat,
//       invite, code, most per prefix, address prefix, session ms,
//       invite ms, pending ms, invite burst, invite refill ms[, proof,
//       claim ms, images of the proof...]]
//       options: letters i (the seeker can do ICE; `seat` is its seat key),
//       h (answer Pending while one or two unproven entries would do), v
//       (an entry is offered only once proven); invite "", "new" or "code"
//       -> {1, "address/port", id[, "i"]} join (an entry that can do ICE),
//          {2, id, code} serve, {3} the call was undone, {4} no entry has
//          that code, {5} pending, {6} the prefix has its most entries,
//          {7} the code is taken, {8} the prefix tried too many codes,
//          {9} a claim without the proof the lock needs, {0} refused
//   "end", address, port -> {0}
//   "verify", address, port, id -> {0}: the entry answered the probe
//   "endseats", address, port -> {0}: the seats that side holds end
//   "offer", seat, description, call id, keep ms -> {0} ok, {1} unknown, {2} offered already
//   "peer", seat -> {0, description}, {1} wait, {2} gone, {3} unknown
//   "endseat", seat -> {0} ok, {1} unknown
//   "seat", seat -> {0, name} or {1} unknown
//   "undo", call id, keep ms -> {1} (undone) or {0} (nothing to undo)
// A seek or offer records what it did under its call id for `keep` ms: the
// same id again answers the same, and "undo" puts back the entry a seek
// took, takes off the one it entered, or forgets an offered description.
//
// Keys (P the prefix; every one expires):
//   P s:<address>/<port>  the entry: "type id flags code since prefix"
//                         (flags i ICE, 6 IPv6, v proven, "." none; code "." none)
//   P q:<type>:<class>    offered entries by time of entry (class 4, 6 or i)
//   P u:<type>:<class>    unproven entries by time of entry
//   P c:<code>            the entry waiting with that invite code
//   P j:<code>            the proof that holds a rejoin code's lock
//   P p:<prefix>          the entries of an address prefix, by their end
//   P b:<prefix>          the codes an address prefix may still try: level, last
//   P x:<session>         a signalling session: seats s0 s1, descriptions
//                         d0 d1, ended e0 e1, where w0 w1, exp, waiting
//   P t:<seat>            "session index" of a seat key
//   P a:<address>/<port>  the seat keys that side holds
//   P r:<call>            what a call did
//   P id                  the counter of session ids
// A change of a session is published on P wake as the seat keys it concerns.
constexpr const char* kScript = R"lua(
local prefix, op = ARGV[1], ARGV[2]
local function bad() return redis.error_reply('ERR bad lobby arguments') end
local function ms(v) return type(v) == 'string' and string.match(v, '^%d%d?%d?%d?%d?%d?%d?%d?%d?$') and tonumber(v) >= 1 end
local function count(v) return type(v) == 'string' and string.match(v, '^%d%d?%d?%d?%d?%d?$') end
local function callId(v) return type(v) == 'string' and #v >= 1 and #v <= 64 and not string.find(v, '[^%w:]') end
local function seatKey(v) return type(v) == 'string' and #v >= 1 and #v <= 64 and not string.find(v, '[^0-9a-f]') end
if type(prefix) ~= 'string' or #prefix > 64 then return bad() end
local GRACE = 60000
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
local function fmt(n) return string.format('%.0f', n) end

local function parse(rec)
  if not rec then return nil end
  local typ, id, flags, code, since, pfx = string.match(rec, '^(%d+) (%d+) (%S+) (%S+) (%d+) (%S+)$')
  if not typ then return nil end
  return {typ = typ, id = id, code = code ~= '.' and code or nil, since = tonumber(since), prefix = pfx,
          ice = string.find(flags, 'i', 1, true) ~= nil, v6 = string.find(flags, '6', 1, true) ~= nil,
          proven = string.find(flags, 'v', 1, true) ~= nil}
end
local function format(e)
  local flags = (e.ice and 'i' or '') .. (e.v6 and '6' or '') .. (e.proven and 'v' or '')
  if flags == '' then flags = '.' end
  return e.typ .. ' ' .. e.id .. ' ' .. flags .. ' ' .. (e.code or '.') .. ' ' .. fmt(e.since) .. ' ' .. e.prefix
end
local function class(e) if e.ice then return 'i' elseif e.v6 then return '6' end return '4' end
local function qkey(typ, c) return prefix .. 'q:' .. typ .. ':' .. c end
local function ukey(typ, c) return prefix .. 'u:' .. typ .. ':' .. c end
local function ekey(m) return prefix .. 's:' .. m end
local function xkey(sid) return prefix .. 'x:' .. sid end
local function tkey(seat) return prefix .. 't:' .. seat end
local function akey(m) return prefix .. 'a:' .. m end
local function atLeast(key, life)
  if redis.call('PTTL', key) < life then redis.call('PEXPIRE', key, fmt(life)) end
end

-- The lists an entry is found by.
local function unindex(m, e)
  redis.call('ZREM', qkey(e.typ, class(e)), m)
  redis.call('ZREM', ukey(e.typ, class(e)), m)
  if e.code and redis.call('GET', prefix .. 'c:' .. e.code) == m then redis.call('DEL', prefix .. 'c:' .. e.code) end
  redis.call('ZREM', prefix .. 'p:' .. e.prefix, m)
end
local function index(m, e, life)
  if e.code then
    redis.call('SET', prefix .. 'c:' .. e.code, m, 'PX', fmt(life))
  else
    local k = e.proven and qkey(e.typ, class(e)) or ukey(e.typ, class(e))
    redis.call('ZADD', k, fmt(e.since), m)
    atLeast(k, life)
  end
  local pk = prefix .. 'p:' .. e.prefix
  redis.call('ZADD', pk, fmt(now + life), m)
  atLeast(pk, life)
end

-- Sessions.
local function session(sid)
  local v = redis.call('HMGET', xkey(sid), 's0', 's1', 'd0', 'd1', 'e0', 'e1', 'w0', 'w1', 'exp', 'waiting')
  if not v[9] then return nil end
  return {sid = sid, seat = {v[1], v[2]}, desc = {v[3], v[4]}, ended = {v[5] == '1', v[6] == '1'},
          where = {v[7], v[8]}, exp = tonumber(v[9]), waiting = v[10] == '1'}
end
local function waits(s) return s.waiting and now < s.exp end
-- Every key of a session lives until its end and then a minute of Gone.
local function keep(s)
  local at = fmt(s.exp + GRACE)
  redis.call('PEXPIREAT', xkey(s.sid), at)
  for i = 1, 2 do
    if s.seat[i] then redis.call('PEXPIREAT', tkey(s.seat[i]), at) end
    if s.where[i] then atLeast(akey(s.where[i]), s.exp + GRACE - now) end
  end
end
local function wake(s)
  for i = 1, 2 do
    if s.seat[i] then redis.call('PUBLISH', prefix .. 'wake', s.seat[i]) end
  end
end
local function seatOf(seat)
  local v = redis.call('GET', tkey(seat))
  if not v then return nil end
  local sid, i = string.match(v, '^(%d+) ([01])$')
  if not sid then return nil end
  local s = session(sid)
  if not s then return nil end
  return s, tonumber(i) + 1
end

-- The entry at m is not waiting any more; its seat leaves.
local function forget(m)
  local rec = redis.call('GET', ekey(m))
  if not rec then return end
  redis.call('DEL', ekey(m))
  local e = parse(rec)
  if not e then return end
  unindex(m, e)
  if e.ice then
    local s = session(e.id)
    if s and s.waiting then
      s.exp = math.min(s.exp, now)
      redis.call('HSET', xkey(s.sid), 'waiting', '0', 'e0', '1', 'exp', fmt(s.exp))
      keep(s)
      wake(s)
    end
  end
end
-- The entry at m has shown that it receives at its address.
local function prove(m, id)
  local rec = redis.call('GET', ekey(m))
  local e = parse(rec)
  if not e or e.id ~= id or e.proven then return end
  e.proven = true
  redis.call('SET', ekey(m), format(e), 'KEEPTTL')
  if not e.code then
    redis.call('ZREM', ukey(e.typ, class(e)), m)
    local q = qkey(e.typ, class(e))
    redis.call('ZADD', q, fmt(e.since), m)
    atLeast(q, redis.call('PTTL', ekey(m)))
  end
end
local function endSeat(s, i)
  s.ended[i] = true
  local fields = {'e' .. (i - 1), '1'}
  if i == 1 and waits(s) then
    -- A waiting server's entry goes with its seat.
    local m = s.where[1]
    local e = m and parse(redis.call('GET', ekey(m)))
    if e and e.id == s.sid then
      redis.call('DEL', ekey(m))
      unindex(m, e)
    end
    s.exp = math.min(s.exp, now)
    table.insert(fields, 'waiting')
    table.insert(fields, '0')
    table.insert(fields, 'exp')
    table.insert(fields, fmt(s.exp))
  end
  redis.call('HSET', xkey(s.sid), unpack(fields))
  keep(s)
  wake(s)
end

if op == 'undo' then
  local call, keepMs = ARGV[3], ARGV[4]
  if not callId(call) or not ms(keepMs) then return bad() end
  local rkey = prefix .. 'r:' .. call
  local did = redis.call('GET', rkey)
  redis.call('SET', rkey, 'U', 'PX', keepMs)
  if not did then return {0} end
  local f = {}
  for part in string.gmatch(did .. '|', '([^|]*)|') do table.insert(f, part) end
  if f[1] == 'J' and #f == 7 then
    local m, rec, left, me, seat = f[2], f[3], tonumber(f[5]), f[6], f[7]
    local e = parse(rec)
    if not e or not left or left <= 0 or redis.call('EXISTS', ekey(m)) == 1 then return {0} end
    redis.call('SET', ekey(m), rec, 'PX', fmt(left))
    index(m, e, left)
    local s = e.ice and session(e.id)
    if s then
      -- The server waits again, without its client.
      s.exp = now + left
      redis.call('HSET', xkey(s.sid), 'waiting', '1', 'exp', fmt(s.exp))
      redis.call('HDEL', xkey(s.sid), 's1', 'w1', 'd1', 'e1')
      if seat ~= '' then
        redis.call('DEL', tkey(seat))
        redis.call('SREM', akey(me), seat)
      end
      s.seat[2], s.where[2] = nil, nil
      keep(s)
      wake(s)
    end
    return {1}
  elseif f[1] == 'S' and #f == 3 then
    local m, rec = f[2], f[3]
    if redis.call('GET', ekey(m)) ~= rec then return {0} end
    redis.call('DEL', ekey(m))
    local e = parse(rec)
    unindex(m, e)
    local s = e.ice and session(e.id)
    if s then
      if s.seat[1] then
        redis.call('DEL', tkey(s.seat[1]))
        redis.call('SREM', akey(m), s.seat[1])
      end
      redis.call('DEL', xkey(s.sid))
    end
    return {1}
  elseif f[1] == 'O' and #f == 3 then
    redis.call('HDEL', xkey(f[2]), 'd' .. (tonumber(f[3]) - 1))
    return {1}
  end
  return {0}
end

if op == 'offer' or op == 'peer' or op == 'endseat' or op == 'seat' then
  local seat = ARGV[3]
  if not seatKey(seat) then return bad() end
  if op == 'offer' then
    local desc, call, keepMs = ARGV[4], ARGV[5], ARGV[6]
    if type(desc) ~= 'string' or #desc < 1 or #desc > 8192 or string.find(desc, '[^%w%-_]')
       or not callId(call) or not ms(keepMs) then
      return bad()
    end
    local rkey = prefix .. 'r:' .. call
    local did = redis.call('GET', rkey)
    if did then return did == 'U' and {1} or {0} end
    local s, i = seatOf(seat)
    if not s or s.ended[i] or (not waits(s) and now >= s.exp) then return {1} end
    if s.desc[i] then return {2} end
    redis.call('HSET', xkey(s.sid), 'd' .. (i - 1), desc)
    -- A waiting server that offers has shown, over its own connection, that it is there.
    if i == 1 and waits(s) and s.where[1] then prove(s.where[1], s.sid) end
    wake(s)
    redis.call('SET', rkey, 'O|' .. s.sid .. '|' .. i, 'PX', keepMs)
    return {0}
  end
  local s, i = seatOf(seat)
  if op == 'peer' then
    if not s then return {3} end
    if waits(s) then return {1} end
    local other = 3 - i
    if s.ended[other] or s.ended[i] or now >= s.exp then return {2} end
    if not s.desc[other] then return {1} end
    return {0, s.desc[other]}
  elseif op == 'endseat' then
    if not s then return {1} end
    endSeat(s, i)
    return {0}
  end
  if not s or s.ended[i] or (not waits(s) and now >= s.exp) then return {1} end
  return {0, s.sid .. (i == 1 and 's' or 'c')}
end

local addr, port = ARGV[3], ARGV[4]
if type(addr) ~= 'string' or #addr < 1 or #addr > 64
   or string.find(addr, '[^%w%.:%%%-_]') or type(port) ~= 'string'
   or not string.match(port, '^%d%d?%d?%d?%d?$') or tonumber(port) < 1 or tonumber(port) > 65535 then
  return bad()
end
local me = addr .. '/' .. tostring(tonumber(port))
if op == 'end' then
  forget(me)
  return {0}
elseif op == 'verify' then
  local id = ARGV[5]
  if type(id) ~= 'string' or not string.match(id, '^%d+$') or #id > 18 then return bad() end
  prove(me, id)
  return {0}
elseif op == 'endseats' then
  for _, seat in ipairs(redis.call('SMEMBERS', akey(me))) do
    local s, i = seatOf(seat)
    if s then endSeat(s, i) end
  end
  return {0}
end

local typ, ttl, call, keepMs = ARGV[5], ARGV[6], ARGV[7], ARGV[8]
if op ~= 'seek' or type(typ) ~= 'string' or not string.match(typ, '^%d%d?%d?$') or tonumber(typ) > 255
   or type(ttl) ~= 'string' or not string.match(ttl, '^%d%d?%d?%d?%d?%d?%d?%d?$') or tonumber(ttl) < 1
   or not callId(call) or not ms(keepMs) then
  return bad()
end
typ = tostring(tonumber(typ))
local opts, seat, invite, code = ARGV[9] or '', ARGV[10] or '', ARGV[11] or '', ARGV[12] or ''
local most, pfx = ARGV[13] or '0', ARGV[14] or ''
local sessionMs, inviteMs, pendingMs = ARGV[15] or '120000', ARGV[16] or '600000', ARGV[17] or '1000'
local burst, refill = ARGV[18] or '0', ARGV[19] or '60000'
local proof, claimMs = ARGV[20] or '', ARGV[21] or '1'
if type(opts) ~= 'string' or string.find(opts, '[^ihv]') or (seat ~= '' and not seatKey(seat))
   or (invite ~= '' and invite ~= 'new' and invite ~= 'code')
   or type(code) ~= 'string' or #code > 72 or string.find(code, '[^%w%-]') or ((invite == '') ~= (code == ''))
   or (proof ~= '' and (invite ~= 'new' or not seatKey(proof))) or not ms(claimMs)
   or not count(most) or type(pfx) ~= 'string' or #pfx > 72 or string.find(pfx, '[^%w%.:%%%-_/]')
   or not ms(sessionMs) or not ms(inviteMs) or not ms(pendingMs) or not count(burst) or not ms(refill) then
  return bad()
end
local ice, hold, verify = string.find(opts, 'i', 1, true) ~= nil, string.find(opts, 'h', 1, true) ~= nil,
                          string.find(opts, 'v', 1, true) ~= nil
if ice and seat == '' then return bad() end
if pfx == '' then pfx = addr end
sessionMs, inviteMs, pendingMs, most = tonumber(sessionMs), tonumber(inviteMs), tonumber(pendingMs), tonumber(most)
burst, refill = tonumber(burst), tonumber(refill)
local v6 = string.find(addr, ':', 1, true) ~= nil

-- A call seen before (sent again after a broken connection) gets its first answer.
local rkey = prefix .. 'r:' .. call
local did = redis.call('GET', rkey)
if did then
  local kind, m, rec = string.match(did, '^(%u)|([^|]*)|([^|]*)')
  local e = parse(rec)
  if kind == 'J' and e then return {1, m, e.id, e.ice and 'i' or nil} end
  if kind == 'S' and e then return {2, e.id, e.code} end
  return {3}
end

-- A seeker asking again is not waiting any more: its own entry is taken
-- off once the answer is sure, so that a refusal changes nothing.
local function join(m, rec)
  local e = parse(rec)
  local left = redis.call('PTTL', ekey(m))
  redis.call('DEL', ekey(m))
  unindex(m, e)
  local given = ''
  local s = e.ice and session(e.id)
  if s then
    s.waiting = false
    s.exp = now + sessionMs
    local fields = {'waiting', '0', 'exp', fmt(s.exp)}
    if ice then
      -- The client's seat; the session now lives for its own time.
      s.seat[2], s.where[2], given = seat, me, seat
      redis.call('SET', tkey(seat), s.sid .. ' 1')
      redis.call('SADD', akey(me), seat)
      for _, v in ipairs({'s1', seat, 'w1', me}) do table.insert(fields, v) end
    else
      -- Nobody will offer: the server hears Gone.
      s.ended[2] = true
      table.insert(fields, 'e1')
      table.insert(fields, '1')
    end
    redis.call('HSET', xkey(s.sid), unpack(fields))
    keep(s)
    wake(s)
  end
  forget(me)
  redis.call('SET', rkey, table.concat({'J', m, rec, fmt(e.since), tostring(left), me, given}, '|'), 'PX', keepMs)
  return {1, m, e.id, e.ice and 'i' or nil}
end

if invite == 'code' then
  if burst > 0 then
    -- Each try takes one from the prefix's budget, whichever lobby it came to.
    local bk = prefix .. 'b:' .. pfx
    local v = redis.call('HMGET', bk, 'level', 'last')
    local level, last = tonumber(v[1]) or burst, tonumber(v[2]) or now
    if now > last then level = math.min(burst, level + (now - last) / refill) end
    local tried = level >= 1
    if tried then level = level - 1 end
    redis.call('HSET', bk, 'level', string.format('%.6f', level), 'last', fmt(now))
    redis.call('PEXPIRE', bk, fmt(math.ceil((burst - level) * refill) + 1000))
    if not tried then return {8} end
  end
  local m = redis.call('GET', prefix .. 'c:' .. code)
  local rec = m and redis.call('GET', ekey(m))
  local e = parse(rec)
  if not e or e.typ ~= typ or e.code ~= code or m == me or (not ice and (e.ice or (e.v6 and not v6))) then
    return {4}
  end
  return join(m, rec)
end

local classes = {'4'}
if v6 or ice then table.insert(classes, '6') end
if ice then table.insert(classes, 'i') end
local cutoff = '(' .. fmt(now - tonumber(ttl) * 1000)
if invite == '' then
  -- The oldest offered entry this seeker can read, but its own.
  local best, bestRec, bestSince
  for _, c in ipairs(classes) do
    local q = qkey(typ, c)
    redis.call('ZREMRANGEBYSCORE', q, '-inf', cutoff)
    while true do
      local first = redis.call('ZRANGE', q, 0, 1, 'WITHSCORES')
      local pick = first[1] == me and 3 or 1
      local m = first[pick]
      if not m then break end
      local rec = redis.call('GET', ekey(m))
      local e = parse(rec)
      if e and e.typ == typ and class(e) == c and e.proven and not e.code then
        if not best or e.since < bestSince then best, bestRec, bestSince = m, rec, e.since end
        break
      end
      redis.call('ZREM', q, m)  -- gone, or no longer in this list
    end
  end
  if best then return join(best, bestRec) end
  if hold and verify then
    -- Held for one or two unproven entries (two players who came at once);
    -- many of them are not a reason to keep every seeker waiting.
    local pending = 0
    local recent = '(' .. fmt(now - pendingMs)
    for _, c in ipairs(classes) do
      local u = ukey(typ, c)
      redis.call('ZREMRANGEBYSCORE', u, '-inf', cutoff)
      pending = pending + redis.call('ZCOUNT', u, recent, '+inf')
      local mine = redis.call('ZSCORE', u, me)
      if mine and tonumber(mine) > now - pendingMs then pending = pending - 1 end
    end
    if pending > 0 and pending <= 2 then return {5} end
  end
end

if most > 0 then
  local pk = prefix .. 'p:' .. pfx
  redis.call('ZREMRANGEBYSCORE', pk, '-inf', fmt(now))
  local n = redis.call('ZCOUNT', pk, '(' .. fmt(now), '+inf')
  local mine = redis.call('ZSCORE', pk, me)
  if mine and tonumber(mine) > now then n = n - 1 end
  if n >= most then return {6} end
end
local life = tonumber(ttl) * 1000
local jkey = prefix .. 'j:' .. code
if invite == 'new' then
  if proof ~= '' then
    -- A claim of a lock: the first holds it, a later one shows the proof
    -- held among the images of its own (ARGV 22 on).
    local owner = redis.call('GET', jkey)
    if owner then
      local shown = false
      for n = 22, #ARGV do if ARGV[n] == owner then shown = true end end
      if not shown then return {9} end
    end
  end
  local held = redis.call('GET', prefix .. 'c:' .. code)
  if held and held ~= me then
    if proof == '' then return {7} end
    forget(held)  -- the same server's older wait, at its old address
  end
  life = math.min(life, inviteMs)
end
-- A seat key is never given twice.
if ice and redis.call('EXISTS', tkey(seat)) == 1 then return {0} end
forget(me)
local id = tostring(redis.call('INCR', prefix .. 'id'))
local e = {typ = typ, id = id, code = invite == 'new' and code or nil, since = now, prefix = pfx, ice = ice,
           v6 = v6, proven = invite == 'new' or not verify}  -- the code is the proof
local rec = format(e)
redis.call('SET', ekey(me), rec, 'PX', fmt(life))
index(me, e, life)
if ice then
  local s = {sid = id, seat = {seat, nil}, where = {me, nil}, exp = now + life}
  redis.call('HSET', xkey(id), 's0', seat, 'w0', me, 'exp', fmt(s.exp), 'waiting', '1')
  redis.call('SET', tkey(seat), id .. ' 0')
  redis.call('SADD', akey(me), seat)
  keep(s)
end
if proof ~= '' then redis.call('SET', jkey, proof, 'PX', claimMs) end
redis.call('SET', rkey, 'S|' .. me .. '|' .. rec, 'PX', keepMs)
return {2, id, e.code}
)lua";

// Accepts plain decimal digits only, so a sign, a space or an empty text fails. Nine characters at
// most keep the value at or below 999999999, which fits an int, so the sum cannot overflow.
// Leading zeros pass ("0080" gives 80), and so does 0: a caller that needs a real port tests for
// that itself. `out` is written only on success.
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

// Integers come back as decimal text, which lets Answered() compare a result code as "1" or "2". A
// null reply, a nil and an array all give "", so an empty text does not tell a missing value from
// an empty one.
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

// Blocks until the answer or the context's timeout, so it serves Open's first connection and not
// the store's thread. Lengths are passed beside the pointers, so no argument needs a terminator or
// escaping. The result is null when the connection itself failed; the reason is then in the
// context's errstr.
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

// Keeps fractions, which a cast to whole seconds would lose: 0.5 becomes 500 ms on the steady
// clock.
Clock::duration Seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// hiredis's event hooks on an Asio descriptor: hiredis says when it wants to
// read or write, the descriptor waits for that and calls hiredis back. The
// descriptor never owns the socket (hiredis closes it).
struct Watch : std::enable_shared_from_this<Watch> {
    // Takes the descriptor number out of the hiredis context, so the context must have come
    // through redisAsyncConnect without an error before this is built.
    Watch(net::io_context& ioc, redisAsyncContext* c) : fd(ioc, c->c.fd), ac(c) {}
    net::posix::stream_descriptor fd;
    redisAsyncContext* ac;
    // The want flags are what hiredis last asked for; the armed flags say that a wait is
    // outstanding on the descriptor. Keeping them apart allows one wait at most per direction,
    // however often hiredis repeats its request.
    bool wantRead = false, wantWrite = false, readArmed = false, writeArmed = false;
    // A deliberate cycle: hiredis holds only the raw pointer in ev.data, so the object has to own
    // itself until Cleanup breaks the ring.
    std::shared_ptr<Watch> self;  // kept until hiredis cleans up

    void ArmRead() {
        if (!ac || !wantRead || readArmed) return;
        readArmed = true;
        fd.async_wait(net::posix::stream_descriptor::wait_read,
                      [w = shared_from_this()](boost::system::error_code ec) {
                          // Cleared before any return, or a later AddRead would believe that a
                          // wait is still pending and never arm another.
                          w->readArmed = false;
                          // Both may have changed during the wait: DelRead only lowers the flag
                          // and leaves the wait standing, and Cleanup sets ac to null.
                          if (ec || !w->ac || !w->wantRead) return;
                          redisAsyncHandleRead(w->ac);  // may end the context (cleanup below)
                          // A wait fires once, so it is armed again for as long as hiredis still
                          // wants to read. If the call above ended the context, ac is null by now
                          // and ArmRead does nothing.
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
                          // May also end the context, in which case ArmWrite below finds ac null.
                          // The captured shared pointer keeps this object valid through that.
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
    // The order matters. With ac set to null first, waits that end later touch no freed context.
    // The cancel ends those waits, and release gives the descriptor up without closing it, since
    // hiredis closes the socket itself and a second close could hit a number already in use again.
    // Dropping `self` comes last, because it may destroy this object.
    static void Cleanup(void* p) {
        auto* w = static_cast<Watch*>(p);
        w->ac = nullptr;
        w->wantRead = w->wantWrite = false;
        boost::system::error_code ignored;
        w->fd.cancel(ignored);
        w->fd.release();
        w->self.reset();  // the waits still pending hold it until they end
    }
    // The object must be owned by a shared pointer before hiredis can call a hook, as ArmRead and
    // ArmWrite use shared_from_this(). Nothing is returned: the context reaches the object through
    // ev.data, and its cleanup hook ends it.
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
    // Seek and Offer change what Redis holds and are recorded under their
    // call id, so that a late answer can be undone; Other calls need no undo.
    enum class Kind { Seek, Offer, Other, Undo, Ping };
    using Finish = std::function<void(const redisReply*)>;  // null: Unavailable
    // One request on its way through the store, kept in `calls` from NewCall to Forget.
    // `completed` concerns the caller, `inFlight` and `sent` concern Redis, and they move
    // separately: a call can be completed by its deadline while Redis still works on it, and a
    // call that is sent but no longer in flight has an unknown fate.
    struct Call {
        Call(net::io_context& ioc) : timer(ioc) {}
        // The key in `calls`, and what hiredis carries as its private data. Serials only go up, so
        // sorting by them gives the order in which the calls were made.
        uint64_t serial = 0;
        Kind kind = Kind::Seek;
        std::string callId;  // Seek, Offer and Undo
        std::vector<std::string> args;
        // Makes Send() pass the whole script instead of its hash. Answered() sets it after a
        // NOSCRIPT error, and it also stops a second such error from sending the call round again.
        bool useEval = false;  // Redis forgot the script
        Finish finish;
        bool completed = false;  // the caller has its answer
        bool inFlight = false;   // sent on the current connection, no answer yet
        // Stays true after the connection breaks, unlike inFlight. Dropped() and Late() use it to
        // tell a call that Redis may have run from one that never left and needs no undo.
        bool sent = false;       // sent on some connection: Redis may have run it
        net::steady_timer timer;
    };

    // Only prepares state: no connection is made and no thread started before Open. The io_context
    // is told to expect one thread, which is why the members here can do without locks, but for
    // the atomics and what openMutex guards.
    explicit Impl(Config c)
        : config(std::move(c)),
          ioc(1),
          work(net::make_work_guard(ioc)),
          health(ioc),
          reconnect(ioc),
          connectDeadline(ioc) {
        std::random_device random;
        // Sixteen hex digits and the terminator. This random part keeps the call ids of several
        // processes on one Redis apart, as each of them counts its serials from 1.
        char text[17];
        std::snprintf(text, sizeof text, "%08x%08x", unsigned(random()), unsigned(random()));
        idBase = text;
        // How long Redis remembers what a call did. A call sent again after a broken connection
        // finds its first answer in that record, and an undo finds what to put back, so it has to
        // outlast the deadlines and the silence allowed. With a timeout of 1 s and a silence of 5
        // s it is 1000 * (2 + 5 + 5) = 12000 ms.
        keepMs = std::to_string(int64_t(1000 * (2 * config.timeoutSeconds + config.silentSeconds + 5)));
    }

    Config config;
    net::io_context ioc;
    // Keeps run() from returning while no timer or socket is pending; the destructor resets it.
    net::executor_work_guard<net::io_context::executor_type> work;
    std::thread thread;
    net::steady_timer health, reconnect, connectDeadline;

    // Null whenever no connection is ours. Callbacks compare their context with it, so an event
    // from a connection already given up is recognised and ignored.
    redisAsyncContext* ac = nullptr;
    // Goes from Down through Connecting and Loading to Ready, and any failure leads back to Down.
    // Calls are sent only in Ready; the commands of Load() go through Raw(), which does not look
    // at the state.
    enum class State { Down, Connecting, Loading, Ready } state = State::Down;
    std::string sha;
    bool everUp = false;  // the first connection was made (Open)
    bool reportedLost = false;
    bool reportedSlow = false;
    // The wait before the next reconnect. Dropped() doubles it after each use and Ready() sets it
    // back to 50 ms.
    Clock::duration pause = std::chrono::milliseconds(50);
    Clock::time_point lastHeard = Clock::now();
    std::string idBase;
    std::string keepMs;
    uint64_t nextSerial = 1;
    std::unordered_map<uint64_t, std::unique_ptr<Call>> calls;
    bool stopping = false;

    std::atomic<bool> up{false};       // connected, script loaded
    std::atomic<bool> stalled{false};  // a call passed its deadline with no word from Redis since
    // The size of `calls`, copied after each insert and erase so that other threads can read it
    // without touching the map.
    std::atomic<size_t> outstanding{0};

    // Open's wait for the first connection.
    std::mutex openMutex;
    std::condition_variable openChanged;
    int openResult = 0;  // 0 waiting, 1 up, -1 failed

    void Log(const std::string& line) { config.log(line); }

    // --- connection ------------------------------------------------------

    void Connect() {
        // Does nothing while a connection exists, so there is never more than one for commands.
        // The connect does not block: a failure known at once shows in c->err, a later one comes
        // to OnConnect. Both end in Dropped(), which decides about another try.
        if (stopping || ac) return;
        state = State::Connecting;
        redisAsyncContext* c = redisAsyncConnect(config.address.host.c_str(), config.address.port);
        if (!c) return Dropped("out of memory");
        if (c->err) {
            std::string why = c->errstr;
            // At this point nothing is attached and no callback is set, so the context is ours to
            // free. The error text is copied first, as it lives in the context.
            redisAsyncFree(c);
            return Dropped(why);
        }
        c->data = this;
        ac = c;
        // Attached before the callbacks are set, because setting the connect callback makes
        // hiredis ask for a write event, and that needs the hooks in place.
        Watch::Attach(ioc, c);
        redisAsyncSetConnectCallback(c, OnConnect);
        redisAsyncSetDisconnectCallback(c, OnDisconnect);
        connectDeadline.expires_after(std::chrono::seconds(2));
        // Covers the connect, the SELECT and the script load together, since only Ready() and
        // Dropped() cancel it. Comparing with c keeps a timer that was already queued from closing
        // a newer connection.
        connectDeadline.async_wait([this, c](boost::system::error_code ec) {
            if (ec || ac != c || state == State::Ready) return;
            Close("no answer within 2 s");
        });
    }

    static void OnConnect(const redisAsyncContext* c, int status) {
        auto* self = static_cast<Impl*>(c->data);
        if (self->ac != c) return;
        // The context must not be freed here as well. Setting ac to null before Dropped() also
        // lets the later Connect() pass its guard.
        if (status != REDIS_OK) {
            // hiredis frees the context after this.
            self->ac = nullptr;
            return self->Dropped(c->errstr ? c->errstr : "cannot connect");
        }
        self->Load();
    }

    // Reached when the server or the network ends the connection. hiredis frees the context after
    // this returns, so the pointer is only forgotten here.
    static void OnDisconnect(const redisAsyncContext* c, int) {
        auto* self = static_cast<Impl*>(c->data);
        if (self->ac != c) return;  // closed by us
        self->ac = nullptr;
        self->Dropped(c->errstr && c->err ? c->errstr : "connection closed");
    }

    // Chooses the database and loads the script, pipelined.
    void Load() {
        state = State::Loading;
        // The chosen database belongs to the connection, so it is selected anew on each one. Both
        // commands are sent without waiting in between, and Redis answers them in order: a refused
        // SELECT therefore closes the connection before the script's reply could make it Ready.
        if (config.address.db != 0)
            Raw({"SELECT", std::to_string(config.address.db)}, [this](redisReply* r) {
                if (r && r->type == REDIS_REPLY_ERROR) Close("SELECT: " + ReplyText(r));
            });
        Raw({"SCRIPT", "LOAD", kScript}, [this](redisReply* r) {
            // A null reply means that the connection is going away. Its end is handled by Close()
            // or OnDisconnect(), so nothing is decided here.
            if (!r) return;
            if (r->type != REDIS_REPLY_STRING) return Close("SCRIPT LOAD: " + ReplyText(r));
            sha = ReplyText(r);
            Ready();
        });
    }

    void Ready() {
        // Set before the loop at the end, as Send() refuses to work in any other state.
        state = State::Ready;
        connectDeadline.cancel();
        pause = std::chrono::milliseconds(50);
        // Starts the silence afresh. With the old time left in place, Health() could close the new
        // connection for the quiet of the one before.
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
        // Begin() turns calls away unless the state is Ready, so what stands here was accepted
        // earlier: calls whose callers still wait, and undos. They go out oldest first, as the map
        // itself has no order. A seek that Redis had already run finds its record under the same
        // id and gets the same answer instead of a second entry.
        for (auto& [serial, call] : calls)
            if (!call->inFlight) again.push_back(call.get());
        std::sort(again.begin(), again.end(), [](Call* a, Call* b) { return a->serial < b->serial; });
        for (Call* call : again) Send(*call);
    }

    // Our own end of a connection (a timeout, a refusal): hiredis calls no
    // disconnect callback for it.
    void Close(const std::string& why) {
        // ac is cleared before the free, so that callbacks hiredis runs from within it see a
        // connection that is no longer ours. Calls still pending get a null reply there, which
        // only takes them out of flight; what becomes of them is decided by Dropped() afterwards.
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
        // A failure before the first success is reported to Open and starts no retry. Once Ready()
        // has run, each loss leads to a reconnect.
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
            // An undo has no caller and must still reach Redis, so it stays as it is and Ready()
            // sends it again.
            if (call->kind == Kind::Undo) continue;
            if (call->completed && Recorded(*call) && call->sent) {
                // Its fate is unknown: undone, under its id, once Redis is back.
                ToUndo(*call);
            } else if (call->completed || call->kind == Kind::Ping) {
                // Only noted here, because erasing from the map inside this loop would invalidate
                // its iterator.
                gone.push_back(serial);
            }
            // Calls not yet answered go again, under their ids, when Redis is back.
        }
        for (uint64_t s : gone) Forget(s);
        reconnect.expires_after(pause);
        // The waits run 50, 100, 200, 400, 800 and 1600 ms and then stay at 2 s.
        pause = std::min(pause * 2, Clock::duration(std::chrono::seconds(2)));
        reconnect.async_wait([this](boost::system::error_code ec) {
            if (!ec) Connect();
        });
    }

    // --- calls -----------------------------------------------------------

    using RawDone = std::function<void(redisReply*)>;
    static void OnRaw(redisAsyncContext* c, void* reply, void* privdata) {
        // Takes back the function that Raw() allocated, so it is freed on this path even when the
        // reply is null.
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
            // hiredis did not take the command, so OnRaw will not run for it and the holder has to
            // be freed here. `done` is then not called.
            delete holder;
        }
    }

    // A reply of any kind proves that Redis is working, so one late answer is enough to make
    // Reachable() true again. The log line appears only if the stall itself was logged.
    void Heard() {
        lastHeard = Clock::now();
        if (stalled.exchange(false) && reportedSlow) Log("Redis answers again");
        reportedSlow = false;
    }

    Call& NewCall(Kind kind) {
        auto call = std::make_unique<Call>(ioc);
        call->serial = nextSerial++;
        call->kind = kind;
        // The reference is taken before the pointer moves into the map. It stays good until
        // Forget() erases the entry.
        Call& c = *call;
        calls.emplace(c.serial, std::move(call));
        outstanding = calls.size();
        return c;
    }

    // Destroys the Call together with its timer, so a reference to it is dead afterwards. The
    // callers do nothing more with the call once this returns.
    void Forget(uint64_t serial) {
        calls.erase(serial);
        outstanding = calls.size();
    }

    // A call from a caller: answered Unavailable at once when Redis is not
    // there, else sent with a deadline.
    void Begin(Call& call) {
        // New calls are not queued for a Redis that is away: the caller gets its answer now, and
        // nothing was sent that would need undoing. Only calls accepted while Ready can wait out a
        // reconnect.
        if (state != State::Ready) {
            Complete(call, nullptr);
            return Forget(call.serial);
        }
        call.timer.expires_after(Seconds(config.timeoutSeconds));
        // Carries the serial and not a pointer, because the call may have been answered and
        // forgotten by the time this runs. Late() then finds nothing under it.
        call.timer.async_wait([this, serial = call.serial](boost::system::error_code ec) {
            if (!ec) Late(serial);
        });
        Send(call);
    }

    void Send(Call& call) {
        // Leaving quietly loses nothing: the call stays in `calls`, and Ready() sends whatever is
        // not in flight.
        if (state != State::Ready || !ac) return;
        std::vector<const char*> argv;
        std::vector<size_t> lengths;
        // Collects pointers without copying. The strings outlive the send, being statics, the
        // member `sha` or the call's own arguments, and hiredis copies them into its output buffer
        // before it returns.
        auto push = [&](const std::string& s) {
            argv.push_back(s.data());
            lengths.push_back(s.size());
        };
        static const std::string kEvalSha = "EVALSHA", kEval = "EVAL", kNoKeys = "0", kPing = "PING";
        static const std::string kText = kScript;
        if (call.kind == Kind::Ping) {
            push(kPing);
        } else {
            // The line reads EVALSHA, hash, 0, arguments. Zero keys are declared, so that all the
            // arguments reach the script as ARGV, and it builds its key names from the prefix in
            // ARGV[1].
            push(call.useEval ? kEval : kEvalSha);
            push(call.useEval ? kText : sha);
            push(kNoKeys);
            for (const auto& a : call.args) push(a);
        }
        // The serial travels in the pointer itself. A Call* could dangle by the time of the reply,
        // while a serial that is gone is simply not found in OnReply.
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
        // hiredis hands out null replies while it tears a connection down. The call is out of
        // flight but kept, so it can be sent again or turned into an undo.
        if (!reply) return;  // the connection went; Dropped() decides
        self->Heard();
        self->Answered(call, static_cast<redisReply*>(reply));
    }

    void Answered(Call& call, redisReply* r) {
        // The text has to begin with NOSCRIPT. Since nothing was run, sending again cannot apply
        // the step twice, and EVAL puts the script back into Redis's cache, so that later calls by
        // hash work again.
        if (r->type == REDIS_REPLY_ERROR && ReplyText(r).rfind("NOSCRIPT", 0) == 0 && !call.useEval) {
            // Redis restarted and forgot the script: it ran nothing.
            call.useEval = true;
            return Send(call);
        }
        if (r->type == REDIS_REPLY_ERROR) Log("Redis refused a pairing step: " + ReplyText(r));
        // The script answers with arrays and a PING with a status. Anything else, an error above
        // all, reaches the caller as null, which means Unavailable.
        bool ok = r->type == REDIS_REPLY_ARRAY || (call.kind == Kind::Ping && r->type == REDIS_REPLY_STATUS);
        if (call.completed && ok && Recorded(call) && r->elements >= 1) {
            std::string what = ReplyText(r->element[0]);
            // Only these codes left something to put back: 1 and 2 are a seek that joined or
            // entered, 0 an offer that was stored. A late seek answered with 5, say, changed no
            // entry and is just forgotten.
            if (call.kind == Kind::Seek ? (what == "1" || what == "2") : what == "0") {
                // Answered after its deadline: its client was told 503.
                Log(call.kind == Kind::Seek ? "Redis answered a pairing after its deadline; undone"
                                            : "Redis answered an offer after its deadline; undone");
                // The same Call goes on as the undo. When the reply to that arrives, its kind is
                // no longer a recorded one, so it falls through to Complete(), which does nothing
                // the second time, and to Forget().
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
        // The timer may have been due already when the answer cancelled it; the caller must not be
        // answered twice.
        if (call.completed) return;
        Complete(call, nullptr);
        // Logs once for each stall: exchange() tells whether the flag was already up, and
        // reportedSlow holds the line back until Redis has been heard again.
        if (!stalled.exchange(true) && !reportedSlow) {
            Log("Redis did not answer within " + std::to_string(config.timeoutSeconds) +
                " s; requests are answered 503 meanwhile");
            reportedSlow = true;
        }
        // A call on its way is kept for its answer (a seek's is undone); a
        // seek sent on a connection that broke is undone once Redis is back;
        // the rest needs nothing more.
        if (call.inFlight) return;
        // Not in flight but sent means that the connection broke under it. The undo is only
        // prepared here, and Ready() sends it. Take a seek with a 1 s timeout whose connection
        // breaks after 0.4 s: if Redis is back at 0.7 s the seek itself is sent again, if it is
        // back at 1.5 s the undo goes instead.
        if (Recorded(call) && call.sent) return ToUndo(call);
        Forget(serial);
    }

    static bool Recorded(const Call& call) { return call.kind == Kind::Seek || call.kind == Kind::Offer; }

    // Used only after the caller has its answer. The id stays that of the original call, which is
    // how the script finds what to put back. The script also marks the id as undone for keepMs, so
    // the same seek or offer arriving after its undo changes nothing.
    void ToUndo(Call& call) {
        call.kind = Kind::Undo;
        call.useEval = false;
        call.args = {config.prefix, "undo", call.callId, keepMs};
    }

    // Gives the caller its one answer, on the store's thread; the deadline and a late reply can
    // both get here, and only the first counts.
    void Complete(Call& call, redisReply* r) {
        if (call.completed) return;
        call.completed = true;
        call.timer.cancel();
        if (!call.finish) return;
        // Moved out before it is called, so that whatever the function captured is released when
        // this returns, even if the Call itself is kept for an undo.
        Finish finish = std::move(call.finish);
        call.finish = nullptr;
        finish(r);
    }

    // A call of the script from any thread: `slot`, when not negative, is
    // the argument that gets the call's id.
    void Run(Kind kind, std::vector<std::string> args, int slot, Finish finish) {
        // The serial and the map belong to the store's thread, so a call gets its id only after
        // the post. Calls posted by one thread keep their order.
        net::post(ioc, [this, kind, args = std::move(args), slot, finish = std::move(finish)]() mutable {
            Call& call = NewCall(kind);
            if (slot >= 0) {
                // Sixteen hex digits, a colon and the serial stay well below the 64 characters the
                // script allows, and use only the letters, digits and colon it accepts.
                call.callId = idBase + ":" + std::to_string(call.serial);
                args[size_t(slot)] = call.callId;
            }
            call.args = std::move(args);
            call.finish = std::move(finish);
            Begin(call);
        });
    }

    // --- wake-ups ----------------------------------------------------------

    // A second connection, subscribed to the seats' changes. Without it
    // (connecting, lost) nothing is woken, and held requests ask again on
    // their own timer.
    redisAsyncContext* sub = nullptr;
    std::atomic<bool> subscribed{false};
    net::steady_timer subRetry{ioc};
    struct Watcher {
        Clock::time_point until;
        std::function<void()> wake;
    };
    // A multimap, as several requests may wait for the same seat at once; one wake-up calls them
    // all.
    std::unordered_multimap<std::string, Watcher> watchers;
    std::unordered_map<std::string, Clock::time_point> woken;  // seat -> when it was last woken

    std::string Channel() const { return config.prefix + "wake"; }

    void Subscribe() {
        // Needs no SELECT, since channels in Redis are not divided by database. The command is
        // given to hiredis at once and goes out when the connection stands; OnMessage is then
        // called for the confirmation and for each message.
        if (stopping || sub) return;
        redisAsyncContext* c = redisAsyncConnect(config.address.host.c_str(), config.address.port);
        if (!c || c->err) {
            if (c) redisAsyncFree(c);
            return SubscribeLater();
        }
        c->data = this;
        sub = c;
        Watch::Attach(ioc, c);
        redisAsyncSetConnectCallback(c, OnSubConnect);
        redisAsyncSetDisconnectCallback(c, OnSubDisconnect);
        const std::string channel = Channel();
        const char* argv[] = {"SUBSCRIBE", channel.data()};
        size_t lengths[] = {9, channel.size()};
        redisAsyncCommandArgv(c, OnMessage, nullptr, 2, argv, lengths);
    }
    void SubscribeLater() {
        subscribed = false;
        if (stopping) return;
        // A steady second without growth. Pairing does not depend on this connection, and PollMs()
        // shortens the polling while it is away.
        subRetry.expires_after(std::chrono::seconds(1));
        subRetry.async_wait([this](boost::system::error_code ec) {
            if (!ec) Subscribe();
        });
    }
    static void OnSubConnect(const redisAsyncContext* c, int status) {
        auto* self = static_cast<Impl*>(c->data);
        // A connect that succeeds changes nothing yet. `subscribed` turns true only when Redis
        // confirms the subscription in OnMessage.
        if (self->sub != c || status == REDIS_OK) return;
        self->sub = nullptr;  // hiredis frees the context after this
        self->SubscribeLater();
    }
    static void OnSubDisconnect(const redisAsyncContext* c, int) {
        auto* self = static_cast<Impl*>(c->data);
        if (self->sub != c) return;  // closed by us
        self->sub = nullptr;
        self->WakeAll();  // what was missed meanwhile is asked again
        self->SubscribeLater();
    }
    static void OnMessage(redisAsyncContext* c, void* reply, void*) {
        auto* self = static_cast<Impl*>(c->data);
        auto* r = static_cast<redisReply*>(reply);
        // Messages are triples of kind, channel and payload, for instance {"message", channel,
        // seat key}. A null reply comes when the connection ends, which OnSubDisconnect deals
        // with.
        if (!r || self->sub != c || r->type != REDIS_REPLY_ARRAY || r->elements != 3) return;
        std::string kind = ReplyText(r->element[0]);
        if (kind == "subscribe") {
            {
                // An atomic alone would not do: without the lock, Open could test the flag, find
                // it false and miss the notification sent just before it goes to sleep.
                std::lock_guard lock(self->openMutex);
                self->subscribed = true;
            }
            self->openChanged.notify_all();
            // What was published before the subscription took hold is lost to this process, so
            // every held request is made to ask again.
            self->WakeAll();
        } else if (kind == "message") {
            self->Wake(ReplyText(r->element[2]));
        }
    }

    // The time is noted even when nobody watches, because a watcher may be on its way here through
    // the loop. The callbacks are moved out and their entries erased before the first one runs, so
    // no iterator is in use while foreign code executes, and each watcher fires once.
    void Wake(const std::string& seat) {
        auto now = Clock::now();
        woken[seat] = now;
        auto [from, to] = watchers.equal_range(seat);
        std::vector<std::function<void()>> wakes;
        for (auto it = from; it != to; ++it) wakes.push_back(std::move(it->second.wake));
        watchers.erase(from, to);
        for (auto& w : wakes) w();
    }
    void WakeAll() {
        auto all = std::move(watchers);
        // A moved-from container may hold anything valid, so it is emptied explicitly before the
        // callbacks run.
        watchers.clear();
        for (auto& [seat, w] : all) w.wake();
    }
    void AddWatcher(const std::string& seat, Clock::time_point since, Clock::time_point until,
                    std::function<void()> wake) {
        // Closes the gap between asking Redis and starting to watch. With `since` at 10.0 s and a
        // wake-up noted at 10.2 s, a watcher that arrives at 10.3 s is called at once; a wake-up
        // noted at 9.8 s is older than the question and the watcher is stored.
        if (auto it = woken.find(seat); it != woken.end() && it->second >= since) return wake();
        watchers.emplace(seat, Watcher{until, std::move(wake)});
    }
    // Watchers past their time and wake-ups nobody can still ask about.
    void SweepWatchers() {
        // Expired watchers are dropped without being called, so a caller needs a timer of its own.
        // Wake-ups are kept for a little over five seconds, which limits how far back the `since`
        // of AddWatcher can usefully reach.
        auto now = Clock::now();
        for (auto it = watchers.begin(); it != watchers.end();)
            it = it->second.until < now ? watchers.erase(it) : std::next(it);
        for (auto it = woken.begin(); it != woken.end();)
            it = now - it->second > std::chrono::seconds(5) ? woken.erase(it) : std::next(it);
    }

    // Every second: a PING when nothing else is asked, so that a Redis that
    // went away or stalls is seen before a pairing needs it; a connection
    // that stays silent far beyond the deadline is replaced.
    void Health() {
        // Arms itself again at the end of each run, so the checks are a second apart plus their
        // own time. A cancelled timer or `stopping` ends the chain.
        health.expires_after(std::chrono::seconds(1));
        health.async_wait([this](boost::system::error_code ec) {
            if (ec || stopping) return;
            if (state == State::Ready) {
                bool asked =
                    std::any_of(calls.begin(), calls.end(), [](auto& c) { return c.second->inFlight; });
                // Silence counts only while something is in flight. An idle connection gets a PING
                // each second, which makes the next check have something to judge by. The PING has
                // the usual deadline, so a stalled Redis raises `stalled` through Late() even when
                // no player is asking.
                if (asked && Clock::now() - lastHeard > Seconds(config.silentSeconds)) {
                    Close("silent for " + std::to_string(int(config.silentSeconds)) + " s");
                } else if (!asked) {
                    Call& ping = NewCall(Kind::Ping);
                    Begin(ping);
                }
            }
            SweepWatchers();
            Health();
        });
    }

    void SetOpen(int result, const std::string& why = "") {
        std::lock_guard lock(openMutex);
        // The first outcome stands. Ready() calls this after each reconnect too, and those later
        // results must not change what Open was told.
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
    // Filled in ahead of the checks, so that each early return already carries its message;
    // cleared at the end.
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
    // Letters, digits, dots and hyphens only. That also turns away a user and password before an
    // @, and IPv6 addresses in brackets.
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

// Everything is taken down on the store's own thread, as the contexts and timers may be touched
// only there. If Open never started the thread, there is nothing to close.
RedisStore::~RedisStore() {
    Impl& i = *impl_;
    if (i.thread.joinable()) {
        net::post(i.ioc, [&i] {
            // Comes first: Close() runs Dropped(), which would otherwise log a loss and schedule a
            // reconnect.
            i.stopping = true;
            i.health.cancel();
            i.reconnect.cancel();
            i.connectDeadline.cancel();
            i.Close("stopping");
            i.subRetry.cancel();
            if (i.sub) {
                redisAsyncContext* c = i.sub;
                // Cleared before the free, so that OnSubDisconnect takes the end for our own and
                // neither wakes the watchers nor tries again.
                i.sub = nullptr;
                redisAsyncFree(c);
            }
            i.watchers.clear();
            for (auto& [serial, call] : i.calls) call->timer.cancel();
            i.work.reset();
            // run() returns without working through what is still queued, so callbacks not yet
            // called by now stay uncalled.
            i.ioc.stop();
        });
        i.thread.join();
    }
    // Completions never called now: what they hold is let go here.
    i.calls.clear();
}

// Works in two steps: a blocking connection proves that the address, the database and the script
// are accepted, then the thread starts and makes the lasting connections. If the second step
// fails, the thread keeps running until the destructor ends it.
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
        // Frees the context on each return below. The error text is safe to pass to fail(), which
        // builds its message before this goes out of scope.
        std::unique_ptr<redisContext, void (*)(redisContext*)> hold(c, redisFree);
        if (c->err) return fail(c->errstr);
        timeval commandTimeout{2, 0};
        redisSetTimeout(c, commandTimeout);
        if (a.db != 0) {
            ReplyPtr r = Command(c, {"SELECT", std::to_string(a.db)});
            // A null reply is a broken or timed-out connection, whose reason is in the context; an
            // error reply carries its own text.
            if (!r || r->type == REDIS_REPLY_ERROR) return fail(r ? ReplyText(r.get()) : c->errstr);
        }
        ReplyPtr r = Command(c, {"SCRIPT", "LOAD", kScript});
        if (!r || r->type != REDIS_REPLY_STRING) return fail(r ? ReplyText(r.get()) : c->errstr);
    }
    i.thread = std::thread([&i] { i.ioc.run(); });
    // Posted, because these three set up state that belongs to the store's thread from here on.
    // Health() starts with its timer, so the first check comes a second later.
    net::post(i.ioc, [&i] {
        i.Connect();
        i.Subscribe();
        i.Health();
    });
    std::unique_lock lock(i.openMutex);
    // Woken by SetOpen(), for a success as for a failure. The condition is tested before sleeping,
    // so a result that came in before this line is not missed. If openResult is still 0 after five
    // seconds, the outcome is "no answer".
    i.openChanged.wait_for(lock, std::chrono::seconds(5), [&] { return i.openResult != 0; });
    if (i.openResult == 1) {
        // The wake-ups too, as far as they come soon (the store works
        // without them, polling).
        i.openChanged.wait_for(lock, std::chrono::seconds(2), [&] { return i.subscribed.load(); });
        return true;
    }
    return fail(i.openResult == 0 ? "no answer" : i.openError);
}

namespace {

// The script puts its result code first. A null reply, one of another shape or an empty one gives
// -1, which no script result uses, so the switches below send it to their default.
int First(const redisReply* r) {
    if (!r || r->type != REDIS_REPLY_ARRAY || r->elements < 1 || r->element[0]->type != REDIS_REPLY_INTEGER)
        return -1;
    return int(r->element[0]->integer);
}
// Asking past the end gives "" and not an error, and the callers count on it: a Lua table ends at
// its first nil, so {1, member, id, nil} arrives with three elements and reads as a join without
// ICE.
std::string Element(const redisReply* r, size_t i) {
    return r && r->type == REDIS_REPLY_ARRAY && i < r->elements ? ReplyText(r->element[i]) : std::string();
}
// The same rule as seatKey in the script: 1 to 64 lower-case hex digits. Tested here, a bad key is
// answered without a trip to Redis.
bool ValidSeat(const std::string& seat) {
    return !seat.empty() && seat.size() <= 64 && std::all_of(seat.begin(), seat.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}
// Never less than 1, as the script refuses a time of 0 with an error: a rule of 0 ms is sent as
// "1".
std::string Ms(std::chrono::milliseconds ms) {
    return std::to_string(std::max<int64_t>(1, ms.count()));
}

}  // namespace

// Short form for a plain seek: everything not set here keeps the defaults of SeekRequest.
void RedisStore::Seek(const std::string& address, uint16_t port, int type, SeekDone done) {
    SeekRequest r;
    r.address = address;
    r.port = port;
    r.type = type;
    Seek(r, std::move(done));
}

void RedisStore::Seek(const SeekRequest& r, SeekDone done) {
    // On these early returns `done` runs at once, on the caller's thread and before Seek returns.
    // Otherwise it runs later, on the store's thread. A caller must be ready for both, and for
    // locks it may hold meanwhile.
    if (!ValidEntry(r.address, r.port, r.type) || (r.ice && !ValidSeat(r.seat)) ||
        (r.invite != SeekRequest::Invite::None && r.code.empty()) || !impl_->thread.joinable())
        return done(SeekResult{});
    Impl& i = *impl_;
    // One letter for each wish, in the form the script searches for: a seeker with ICE under a
    // rule to verify sends "iv".
    std::string options =
        std::string(r.ice ? "i" : "") + (r.holdIfPending ? "h" : "") + (rules_.verify ? "v" : "");
    // Recognised by the first character of the code alone. Such a seek is sent with a burst of 0,
    // which makes the script skip the budget of tries for the address prefix.
    const bool rejoin = !r.code.empty() && r.code[0] == kRejoinCodeMark;
    if (r.proofImages.size() > 16) return done(SeekResult{});
    const char* invite = r.invite == SeekRequest::Invite::New    ? "new"
                         : r.invite == SeekRequest::Invite::Code ? "code"
                                                                 : "";
    // The order is fixed by the script, which counts from 1: index 6 here is its ARGV[7]. The call
    // id there stays empty until Run() fills it in. The life given for an invite is an upper
    // bound, since the script takes the smaller of it and the entry's ttl. An address prefix is
    // sent along, so that limits hold for neighbours together.
    std::vector<std::string> args{
        i.config.prefix, "seek", r.address, std::to_string(r.port), std::to_string(r.type),
        std::to_string(i.config.ttlSeconds), "", i.keepMs, options, r.ice ? r.seat : "", invite,
        r.invite == SeekRequest::Invite::None ? "" : r.code, std::to_string(rules_.maxWaitingPerPrefix),
        AddressPrefix(r.address), Ms(rules_.session), Ms(r.life.count() > 0 ? r.life : rules_.inviteMax),
        Ms(rules_.pending),
        // A returning client's lookups are not invite codes tried.
        std::to_string(rejoin ? 0 : std::max(0, rules_.inviteBurst)), Ms(rules_.inviteRefill), r.proof,
        Ms(kRejoinClaimLife)};
    // These follow as ARGV[22] and on. The script compares them with the proof that holds the
    // code's lock, and does so only for a claim that brings a proof itself.
    if (!r.proof.empty())
        for (const std::string& image : r.proofImages) args.push_back(image);
    // The request is captured by value, because the caller's object may be gone when the reply
    // arrives.
    i.Run(Impl::Kind::Seek, std::move(args), 6, [r, done = std::move(done)](const redisReply* reply) {
        SeekResult result;
        switch (First(reply)) {
            case 1: {
                std::string member = Element(reply, 1);
                auto slash = member.rfind('/');
                int joinPort = 0;
                if (slash != std::string::npos && ParseInt(member.substr(slash + 1), 65535, joinPort)) {
                    result.kind = SeekResult::Join;
                    // The request's own type is right for the other side too, as the script joins
                    // only entries of the same type.
                    result.server = WaitingServer{member.substr(0, slash), uint16_t(joinPort), r.type,
                                                  Element(reply, 2), Element(reply, 3) == "i"};
                }
                break;
            }
            case 2:
                result.kind = SeekResult::Serve;
                // The server described here is the caller itself, now waiting. Only the id, and
                // the invite code if there is one, come from Redis.
                result.server = WaitingServer{r.address, r.port, r.type, Element(reply, 1), r.ice};
                result.code = Element(reply, 2);
                break;
            case 4:
                result.kind = SeekResult::InviteUnknown;
                break;
            case 5:
                result.kind = SeekResult::Pending;
                break;
            case 6:
                result.kind = SeekResult::PrefixFull;
                break;
            case 7:
                result.kind = SeekResult::CodeTaken;
                break;
            case 8:
                result.kind = SeekResult::InviteLimit;
                break;
            case 9:
                result.kind = SeekResult::Forbidden;
                break;
            // Takes in -1 for a missing or refused reply, 0 for a seat key already in use and 3
            // for a call that was undone. All leave the SeekResult as constructed.
            default:
                break;
        }
        done(std::move(result));
    });
}

// An address or port that no entry can have counts as ended, hence true. False means that Redis
// could not be asked or did not answer in time, and the entry may still be there.
void RedisStore::End(const std::string& address, uint16_t port, EndDone done) {
    if (address.empty() || address.size() > kMaxAddressLength || port == 0) return done(true);
    if (!impl_->thread.joinable()) return done(false);
    impl_->Run(Impl::Kind::Other, {impl_->config.prefix, "end", address, std::to_string(port)}, -1,
               [done = std::move(done)](const redisReply* r) { done(r != nullptr); });
}

// The id ties the proof to one entry. The script marks the entry at this address only if it still
// carries that id, so an answer to an older entry's probe cannot prove the one that replaced it.
// True says that the step ran, not that an entry was marked.
void RedisStore::Verify(const std::string& address, uint16_t port, const std::string& id, EndDone done) {
    if (!ValidEntry(address, port, 0) || id.empty() || id.size() > 18 ||
        !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return done(true);
    if (!impl_->thread.joinable()) return done(false);
    impl_->Run(Impl::Kind::Other, {impl_->config.prefix, "verify", address, std::to_string(port), id}, -1,
               [done = std::move(done)](const redisReply* r) { done(r != nullptr); });
}

// Ends all the seats recorded for this address and port, whichever sessions they belong to. The
// script publishes each change, so the watchers on the other side are woken.
void RedisStore::EndSeatsOf(const std::string& address, uint16_t port, EndDone done) {
    if (!ValidEntry(address, port, 0)) return done(true);
    if (!impl_->thread.joinable()) return done(false);
    impl_->Run(Impl::Kind::Other, {impl_->config.prefix, "endseats", address, std::to_string(port)}, -1,
               [done = std::move(done)](const redisReply* r) { done(r != nullptr); });
}

namespace {
// Follows the codes of "offer", where 2 means that the seat has given a description before. A
// reply that never came is -1 and becomes Unavailable.
SeatStatus StatusOf(const redisReply* r) {
    switch (First(r)) {
        case 0:
            return SeatStatus::Ok;
        case 1:
            return SeatStatus::Unknown;
        case 2:
            return SeatStatus::Conflict;
        default:
            return SeatStatus::Unavailable;
    }
}
}  // namespace

// Recorded under a call id at index 4, the script's ARGV[5], so that an offer stored after its
// caller was told it failed can be taken back. The description is not tested here: the script
// refuses one that is empty, longer than 8192 bytes or holds characters beyond letters, digits, -
// and _, and that error comes back as Unavailable.
void RedisStore::Offer(const std::string& seat, const std::string& desc, SeatDone done) {
    if (!ValidSeat(seat)) return done(SeatStatus::Unknown);
    if (!impl_->thread.joinable()) return done(SeatStatus::Unavailable);
    impl_->Run(Impl::Kind::Offer, {impl_->config.prefix, "offer", seat, desc, "", impl_->keepMs}, 4,
               [done = std::move(done)](const redisReply* r) { done(StatusOf(r)); });
}

// Only reads, so it needs no call id and can be repeated freely. Wait stands for two cases: no
// client has joined yet, or one has but its description is still to come. Gone means that either
// side has ended or the session's time is over.
void RedisStore::Peer(const std::string& seat, PeerDone done) {
    if (!ValidSeat(seat)) return done(PeerState{PeerState::Unknown, {}});
    if (!impl_->thread.joinable()) return done(PeerState{});
    impl_->Run(Impl::Kind::Other, {impl_->config.prefix, "peer", seat}, -1,
               [done = std::move(done)](const redisReply* r) {
                   PeerState p;
                   switch (First(r)) {
                       case 0:
                           p.kind = PeerState::Desc;
                           p.desc = Element(r, 1);
                           break;
                       case 1:
                           p.kind = PeerState::Wait;
                           break;
                       case 2:
                           p.kind = PeerState::Gone;
                           break;
                       case 3:
                           p.kind = PeerState::Unknown;
                           break;
                       default:
                           break;
                   }
                   done(std::move(p));
               });
}

void RedisStore::EndSeat(const std::string& seat, SeatDone done) {
    if (!ValidSeat(seat)) return done(SeatStatus::Unknown);
    if (!impl_->thread.joinable()) return done(SeatStatus::Unavailable);
    impl_->Run(Impl::Kind::Other, {impl_->config.prefix, "endseat", seat}, -1,
               [done = std::move(done)](const redisReply* r) {
                   SeatStatus s = StatusOf(r);
                   // "endseat" answers 0 or 1 only, so a 2 would not be an answer to this question
                   // and is treated as none.
                   done(s == SeatStatus::Conflict ? SeatStatus::Unavailable : s);
               });
}

// Tells whether a seat is still in use, and its name: the session id with s for the server's side
// or c for the client's, such as "42s". If no usable reply comes, the SeatInfo stays as
// constructed.
void RedisStore::Seat(const std::string& seat, InfoDone done) {
    if (!ValidSeat(seat)) return done(SeatInfo{SeatStatus::Unknown, {}});
    if (!impl_->thread.joinable()) return done(SeatInfo{});
    impl_->Run(Impl::Kind::Other, {impl_->config.prefix, "seat", seat}, -1,
               [done = std::move(done)](const redisReply* r) {
                   SeatInfo info;
                   int what = First(r);
                   if (what == 0) {
                       info.status = SeatStatus::Ok;
                       info.name = Element(r, 1);
                   } else if (what == 1) {
                       info.status = SeatStatus::Unknown;
                   }
                   done(std::move(info));
               });
}

// Calls `wake` once at most, on the store's thread, when the seat changes or when changes may have
// been missed. It may also never be called, as after `until` or when the thread is not running, so
// the caller keeps its own timer of PollMs().
void RedisStore::WatchSeat(const std::string& seat, std::chrono::steady_clock::time_point since,
                           std::chrono::steady_clock::time_point until, std::function<void()> wake) {
    if (!impl_->thread.joinable()) return;
    Impl& i = *impl_;
    net::post(i.ioc, [&i, seat, since, until, wake = std::move(wake)]() mutable {
        i.AddWatcher(seat, since, until, std::move(wake));
    });
}

// With the subscription up, one question a second is enough; without it, polling is the only way
// to notice a change, so it runs ten times as often.
int RedisStore::PollMs() {
    // Woken by Redis: the timer only catches what a lost message missed.
    return impl_->subscribed ? 1000 : 100;
}

// Reads two atomics and can be called from any thread. Both are needed: a connection can be up
// while Redis answers nothing.
bool RedisStore::Reachable() {
    return impl_->up && !impl_->stalled;
}

// Counts undos and health PINGs along with the callers' requests, so it need not be 0 when no
// player is waiting.
size_t RedisStore::Outstanding() {
    return impl_->outstanding;
}

}  // namespace gin::lobby
