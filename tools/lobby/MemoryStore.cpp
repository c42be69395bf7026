/*
 * Pairs waiting servers with seekers in process memory, then passes one description each way
 * between the two seats of their session. SeekNow either joins the caller to a waiting entry or
 * lists it as a new one; OfferNow, PeerNow and EndSeatNow then find the session through the seat
 * key, and WatchSeat keeps callbacks for the next change. The maps and the waiting list refer to
 * each other by session id and seat key and are guarded by mutex_; methods ending in Locked expect
 * the caller to hold it. No timer runs here: expiry happens inside the calls. The blocking helpers
 * and PairingStore defaults come first.
 */
#include <algorithm>
#include <future>

#include "tools/lobby/Signalling.h"
#include "tools/lobby/Store.h"

namespace gin::lobby {

namespace {

constexpr auto kGoneGrace = std::chrono::seconds(60);  // a finished session answers Gone this long

// The key of seatsAt_. ValidEntry admits no '/', so address and port cannot run together into
// another pair's key.
std::string Where(const std::string& address, uint16_t port) {
    return address + "/" + std::to_string(port);
}

}  // namespace

// Port 0 and an empty or overlong address are refused, and type must fit one byte (0 to 255).
bool ValidEntry(const std::string& address, uint16_t port, int type) {
    if (address.empty() || address.size() > kMaxAddressLength || port == 0 || type < 0 || type > 255)
        return false;
    // Dotted IPv4 or IPv6 text as a socket reports it (a link-local one with
    // its "%scope"): never a separator of the stored records, never a blank
    // or control character.
    return std::all_of(address.begin(), address.end(), [](char c) {
        // Plain ranges do not depend on the locale, as isalnum would.
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
               c == ':' || c == '%' || c == '-' || c == '_';
    });
}

// Blocks until the store runs the completion. The lambda refers to the promise on this stack,
// which lives until get() returns. Calling this on the thread that has to run the completion would
// wait forever.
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

// A store without the additions.
void PairingStore::Seek(const SeekRequest& r, SeekDone done) {
    // A seeker that can do ICE is paired as one that cannot (no seat): its
    // answer then says so. Codes need the additions.
    if (r.invite != SeekRequest::Invite::None || rules_.verify || rules_.maxWaitingPerPrefix > 0)
        return done(SeekResult{});
    // Reached without an invite and with neither verify nor a prefix limit set: this overload
    // passes on just address, port and type, so a store behind it could not apply those rules.
    Seek(r.address, r.port, r.type, std::move(done));
}
// Like the defaults below, it completes inside the call and records nothing.
void PairingStore::Verify(const std::string&, uint16_t, const std::string&, EndDone done) {
    done(true);
}
void PairingStore::Offer(const std::string&, const std::string&, SeatDone done) {
    done(SeatStatus::Unavailable);
}
void PairingStore::Peer(const std::string&, PeerDone done) {
    done(PeerState{});
}
void PairingStore::EndSeat(const std::string&, SeatDone done) {
    done(SeatStatus::Unavailable);
}
void PairingStore::Seat(const std::string&, InfoDone done) {
    done(SeatInfo{});
}
void PairingStore::EndSeatsOf(const std::string&, uint16_t, EndDone done) {
    done(true);
}

// Expiry goes by clock_, so a caller can supply its own time. The watchers and a session's
// `changed` use steady_clock instead.
MemoryStore::MemoryStore(std::chrono::milliseconds ttl, Clock clock) : ttl_(ttl), clock_(std::move(clock)) {}

void MemoryStore::Seek(const std::string& address, uint16_t port, int type, SeekDone done) {
    done(SeekNow(address, port, type));
}

SeekResult MemoryStore::SeekNow(const std::string& address, uint16_t port, int type) {
    SeekRequest r;
    r.address = address;
    r.port = port;
    r.type = type;
    return SeekNow(r);
}

void MemoryStore::End(const std::string& address, uint16_t port, EndDone done) {
    {
        std::lock_guard lock(mutex_);
        ForgetLocked(address, port);
    }
    // Called after the lock's scope has closed, so the completion may call the store again. The
    // answer is true even when nothing was waiting there.
    done(true);
}

// Removes a session with its seat keys, its entries in seatsAt_ and its watchers. A seat that was
// never taken has an empty key and is skipped.
void MemoryStore::DropSessionLocked(const std::string& id) {
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    for (int i = 0; i < 2; ++i) {
        if (it->second.seats[i].empty()) continue;
        seats_.erase(it->second.seats[i]);
        auto at = seatsAt_.find(it->second.where[i]);
        if (at != seatsAt_.end()) {
            auto& list = at->second;
            list.erase(std::remove(list.begin(), list.end(), it->second.seats[i]), list.end());
            if (list.empty()) seatsAt_.erase(at);
        }
    }
    watchers_.erase(id);
    // Last, because `id` may be a reference to this very key, as when ExpireLocked passes
    // it->first.
    sessions_.erase(it);
}

// Takes all waiting entries of this address and port off the list. Their sessions are closed
// rather than dropped, so that a seat still asking hears Gone for the grace time. An entry without
// ICE has an empty session id, which matches no session.
void MemoryStore::ForgetLocked(const std::string& address, uint16_t port) {
    auto now = clock_();
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (it->server.address == address && it->server.port == port) {
            // A server that is not waiting any more leaves its seat.
            auto s = sessions_.find(it->session);
            if (s != sessions_.end()) {
                s->second.waiting = false;
                s->second.ended[0] = true;
                // Only ever moved earlier: the grace time counts from now instead of from the end
                // of the original wait.
                s->second.expires = std::min(s->second.expires, now);
            }
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
}

void MemoryStore::ExpireLocked(Time now) {
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (now >= it->expires) {
            auto s = sessions_.find(it->session);
            // The session was given the same expiry as its entry, so once it no longer counts as
            // waiting it is already over and PeerNow answers Gone.
            if (s != sessions_.end()) s->second.waiting = false;
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
    // Waiting entries are checked on every call, claims and sessions at most once a second. A
    // claim can therefore still count for up to a second after its expiry.
    if (now < nextSweep_) return;
    nextSweep_ = now + std::chrono::seconds(1);
    for (auto it = claims_.begin(); it != claims_.end();)
        it = now >= it->second.expires ? claims_.erase(it) : std::next(it);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        auto next = std::next(it);
        // A session whose time ended at second 120 is kept until second 180; the first sweep from
        // then on drops it, and its seats become Unknown.
        if (!it->second.waiting && now >= it->second.expires + kGoneGrace) DropSessionLocked(it->first);
        it = next;
    }
}

// Decides in this order: join by code, join the first suitable open entry, hold for an unproven
// one, or list the caller as a waiting server. A plain `return result` leaves the result's default
// kind.
SeekResult MemoryStore::SeekNow(const SeekRequest& r) {
    SeekResult result;
    if (!ValidEntry(r.address, r.port, r.type) || (r.ice && r.seat.empty())) return result;
    std::lock_guard lock(mutex_);
    auto now = clock_();
    ExpireLocked(now);
    // A seeker that asks again is not waiting any more; it is taken off the
    // list only once the answer is sure, so that a refusal changes nothing.
    auto mine = [&](const Entry& e) { return e.server.address == r.address && e.server.port == r.port; };
    // A seeker that asks from an IPv6 address reads one; the others only if
    // they said so (ice=1).
    const bool v6Seeker = IsIpv6(r.address);

    // Completes a pairing with the entry at `it`. The server is copied out first, and the entry is
    // erased before ForgetLocked, which erases from the same deque and would invalidate `it`.
    auto join = [&](std::deque<Entry>::iterator it) {
        result.kind = SeekResult::Join;
        result.server = it->server;
        auto s = sessions_.find(it->session);
        if (s != sessions_.end()) {
            // The client's seat; the session now lives for its own time.
            Session& session = s->second;
            session.waiting = false;
            session.expires = now + rules_.session;
            if (r.ice) {
                session.seats[1] = r.seat;
                session.where[1] = Where(r.address, r.port);
                seats_[r.seat] = {it->session, 1};
                seatsAt_[session.where[1]].push_back(r.seat);
            } else {
                session.ended[1] = true;  // nobody will offer: the server hears Gone
            }
        }
        waiting_.erase(it);
        ForgetLocked(r.address, r.port);
        return result;
    };

    if (r.invite == SeekRequest::Invite::Code) {
        auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const Entry& e) {
            return !e.code.empty() && e.code == r.code && e.server.type == r.type && !mine(e);
        });
        // A seeker without ICE cannot take an entry that needs it, nor an IPv6 server unless it
        // came from IPv6 itself. It hears the same answer as for an unknown code, and the entry
        // stays listed.
        if (it == waiting_.end() ||
            (!r.ice && (it->server.ice || (IsIpv6(it->server.address) && !v6Seeker)))) {
            result.kind = SeekResult::InviteUnknown;
            return result;
        }
        return join(it);
    }
    if (r.invite == SeekRequest::Invite::None) {
        size_t pending = 0;
        // New entries are appended, so the scan from the front joins the longest-waiting suitable
        // one. Entries with a code are passed over; they are reached by that code alone.
        for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
            const Entry& e = *it;
            if (e.server.type != r.type || !e.code.empty() || mine(e)) continue;
            if (!r.ice && (e.server.ice || (IsIpv6(e.server.address) && !v6Seeker))) continue;
            // An unproven entry is not joined. It counts towards holding the seeker only while
            // younger than rules_.pending; after that it is skipped until something verifies it.
            if (rules_.verify && !e.verified) {
                if (now - e.since < rules_.pending) ++pending;
                continue;
            }
            return join(it);
        }
        // Held for one or two unproven entries (two players who came at
        // once); many of them are not a reason to keep every seeker waiting.
        if (pending > 0 && pending <= 2 && r.holdIfPending) {
            result.kind = SeekResult::Pending;
            return result;
        }
    }

    Entry entry;
    entry.prefix = AddressPrefix(r.address);
    // The caller's own old entry is not counted, as it will be replaced. With a limit of 8, seven
    // others and the caller's own entry still pass, while eight others are refused. Zero turns the
    // limit off.
    if (rules_.maxWaitingPerPrefix > 0) {
        size_t same = size_t(std::count_if(waiting_.begin(), waiting_.end(), [&](const Entry& e) {
            return e.prefix == entry.prefix && !mine(e);
        }));
        if (same >= rules_.maxWaitingPerPrefix) {
            result.kind = SeekResult::PrefixFull;
            return result;
        }
    }
    auto life = ttl_;
    const bool claim = r.invite == SeekRequest::Invite::New && !r.proof.empty();
    if (r.invite == SeekRequest::Invite::New) {
        if (r.code.empty()) return result;
        // A claim is a server coming back for a code it held. The proof stored by its last claim
        // must be among the images sent now, otherwise it is Forbidden. A code without a stored
        // claim is accepted while the table has room; renewing an existing claim is not subject to
        // that limit.
        if (claim) {
            auto held = claims_.find(r.code);
            if (held != claims_.end() && std::find(r.proofImages.begin(), r.proofImages.end(),
                                                   held->second.proof) == r.proofImages.end()) {
                result.kind = SeekResult::Forbidden;
                return result;
            }
            if (held == claims_.end() && claims_.size() >= kMaxRejoinClaims) return result;
        }
        // A claim is exempt from CodeTaken because the older wait under its code is removed
        // further down.
        for (const Entry& e : waiting_)
            if (e.code == r.code && !mine(e) && !claim) {
                result.kind = SeekResult::CodeTaken;
                return result;
            }
        entry.code = r.code;
        // The requested life can shorten the wait but not extend it past the ttl: with a ttl of
        // 1800 seconds, a request for 3600 gives 1800.
        life = std::min<std::chrono::milliseconds>(life, r.life.count() > 0 ? r.life : rules_.inviteMax);
    }
    // Closed sessions keep their seat keys until they are dropped, so a server that asks again
    // needs a fresh key even though its old entry is about to go.
    if (r.ice && seats_.count(r.seat)) return result;  // a seat key is never given twice
    // All refusals lie above this line; from here on the state changes and the call ends in Serve.
    ForgetLocked(r.address, r.port);
    if (claim) {
        // The same server's older wait, wherever it was, gives way.
        for (;;) {
            auto it = std::find_if(waiting_.begin(), waiting_.end(),
                                   [&](const Entry& e) { return e.code == r.code; });
            if (it == waiting_.end()) break;
            // A copy, since ForgetLocked erases the entry that the address would otherwise refer
            // to. Each round removes at least the entry found, so the loop ends.
            const WaitingServer old = it->server;
            ForgetLocked(old.address, old.port);
        }
        claims_[r.code] = Claim{r.proof, now + kRejoinClaimLife};
    }
    // The id comes from a counter and doubles as the session id, so a new entry at the same
    // address and port is told apart from an older one.
    entry.server = WaitingServer{r.address, r.port, r.type, std::to_string(nextId_++), r.ice};
    entry.since = now;
    entry.expires = now + life;
    entry.verified = !entry.code.empty();  // the code is the proof
    if (r.ice) {
        entry.session = entry.server.id;
        Session& s = sessions_[entry.session];
        s.seats[0] = r.seat;
        s.where[0] = Where(r.address, r.port);
        s.expires = entry.expires;
        seats_[r.seat] = {entry.session, 0};
        seatsAt_[s.where[0]].push_back(r.seat);
    }
    // Copied before the entry is moved into the list below.
    result.kind = SeekResult::Serve;
    result.server = entry.server;
    result.code = entry.code;
    waiting_.push_back(std::move(entry));
    return result;
}

// The id must match too, so that a late probe result for an earlier entry does not prove the one
// now waiting at the same place. No match is still answered true.
bool MemoryStore::VerifyNow(const std::string& address, uint16_t port, const std::string& id) {
    std::lock_guard lock(mutex_);
    for (Entry& e : waiting_)
        if (e.server.address == address && e.server.port == port && e.server.id == id) e.verified = true;
    return true;
}

// Expires first and looks up afterwards, because the sweep may drop the very session asked for.
// The pointer is good only while the caller holds the mutex. `index` is 0 for the server's seat
// and 1 for the client's, and is left alone on null.
MemoryStore::Session* MemoryStore::SessionOfLocked(const std::string& seat, int& index, Time now) {
    ExpireLocked(now);
    auto it = seats_.find(seat);
    if (it == seats_.end()) return nullptr;
    auto s = sessions_.find(it->second.first);
    if (s == sessions_.end()) return nullptr;
    index = it->second.second;
    return &s->second;
}

void MemoryStore::WatchSeat(const std::string& seat, std::chrono::steady_clock::time_point since,
                            std::chrono::steady_clock::time_point until, std::function<void()> wake) {
    // Declared before the lock, hence destroyed after the mutex is released; the callbacks
    // collected in it must not be dealt with under the lock. OfferNow and EndSeatNow keep the same
    // order.
    Wakes wakes;
    std::lock_guard lock(mutex_);
    auto it = seats_.find(seat);
    if (it == seats_.end()) return;
    auto s = sessions_.find(it->second.first);
    // Catches a change that fell between the caller's last look (`since`) and this call; without
    // it the watcher would sleep through that change. An unknown seat returns above without
    // keeping the callback.
    if (s != sessions_.end() && s->second.changed > since) {
        wakes.list.push_back(std::move(wake));
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    auto& list = watchers_[it->second.first];
    // Watchers past their time are cleared when another one registers for the same session.
    list.erase(std::remove_if(list.begin(), list.end(), [now](const Watcher& w) { return w.until < now; }),
               list.end());
    list.push_back(Watcher{until, std::move(wake)});
}

// Notes the time of the change and hands over all watchers of the session, of both seats. Each is
// woken once and has to register again. The time is from steady_clock because WatchSeat compares
// it with the caller's `since`.
void MemoryStore::ChangedLocked(const std::string& seat, Wakes& wakes) {
    auto it = seats_.find(seat);
    if (it == seats_.end()) return;
    auto s = sessions_.find(it->second.first);
    if (s != sessions_.end()) s->second.changed = std::chrono::steady_clock::now();
    auto w = watchers_.find(it->second.first);
    if (w == watchers_.end()) return;
    for (Watcher& watcher : w->second) wakes.list.push_back(std::move(watcher.wake));
    watchers_.erase(w);
}

SeatStatus MemoryStore::OfferNow(const std::string& seat, const std::string& desc) {
    Wakes wakes;
    std::lock_guard lock(mutex_);
    auto now = clock_();
    int i = 0;
    Session* s = SessionOfLocked(seat, i, now);
    // While the server waits, expiry is left to ExpireLocked, which has just run and clears
    // `waiting` when the time is up.
    if (!s || s->ended[i] || (!s->waiting && now >= s->expires)) return SeatStatus::Unknown;
    // A seat offers once; a second description is refused even if it is identical, so the peer
    // cannot read two different ones.
    if (!s->desc[i].empty()) return SeatStatus::Conflict;
    s->desc[i] = desc;
    ChangedLocked(seat, wakes);
    if (i == 0 && s->waiting) {
        // A waiting server that offers has shown, over its own connection,
        // that it is there.
        const std::string& id = seats_[seat].first;
        for (Entry& e : waiting_)
            if (e.session == id) e.verified = true;
    }
    return SeatStatus::Ok;
}

// Reading consumes nothing: until the session ends, asking again returns the same description.
PeerState MemoryStore::PeerNow(const std::string& seat) {
    std::lock_guard lock(mutex_);
    auto now = clock_();
    int i = 0;
    PeerState p;
    Session* s = SessionOfLocked(seat, i, now);
    if (!s) {
        p.kind = PeerState::Unknown;
        return p;
    }
    if (s->waiting) {
        p.kind = PeerState::Wait;
        return p;
    }
    int other = 1 - i;
    // Checked before the description, so one left by a seat that has since ended is not handed
    // out.
    if (s->ended[other] || s->ended[i] || now >= s->expires) {
        p.kind = PeerState::Gone;
        return p;
    }
    if (s->desc[other].empty()) {
        p.kind = PeerState::Wait;
        return p;
    }
    p.kind = PeerState::Desc;
    p.desc = s->desc[other];
    return p;
}

SeatStatus MemoryStore::EndSeatNow(const std::string& seat) {
    Wakes wakes;
    std::lock_guard lock(mutex_);
    auto now = clock_();
    int i = 0;
    Session* s = SessionOfLocked(seat, i, now);
    if (!s) return SeatStatus::Unknown;
    // Ending twice is harmless and answers Ok as long as the session is kept. The other seat then
    // hears Gone.
    s->ended[i] = true;
    ChangedLocked(seat, wakes);
    // A server that leaves before anyone joined also takes its entry off the list, or a seeker
    // could still be paired with it.
    if (i == 0 && s->waiting) {
        std::string id = seats_[seat].first;
        waiting_.erase(
            std::remove_if(waiting_.begin(), waiting_.end(), [&](const Entry& e) { return e.session == id; }),
            waiting_.end());
        s->waiting = false;
        s->expires = std::min(s->expires, now);
    }
    return SeatStatus::Ok;
}

SeatInfo MemoryStore::SeatNow(const std::string& seat) {
    std::lock_guard lock(mutex_);
    auto now = clock_();
    int i = 0;
    SeatInfo info;
    Session* s = SessionOfLocked(seat, i, now);
    if (!s || s->ended[i] || (!s->waiting && now >= s->expires)) {
        info.status = SeatStatus::Unknown;
        return info;
    }
    info.status = SeatStatus::Ok;
    // Session id plus the side: in session 7 the server is "7s" and the client "7c".
    info.name = seats_[seat].first + (i == 0 ? "s" : "c");
    return info;
}

bool MemoryStore::EndSeatsOfNow(const std::string& address, uint16_t port) {
    std::vector<std::string> seats;
    {
        std::lock_guard lock(mutex_);
        auto it = seatsAt_.find(Where(address, port));
        if (it == seatsAt_.end()) return true;
        // Copied because EndSeatNow takes the mutex itself, and its sweep may erase this list
        // while the loop runs.
        seats = it->second;
    }
    for (const auto& seat : seats) EndSeatNow(seat);
    return true;
}

size_t MemoryStore::WaitingCount() {
    std::lock_guard lock(mutex_);
    ExpireLocked(clock_());
    return waiting_.size();
}

// Includes finished sessions still within their grace time, and those that the once-a-second sweep
// has yet to reach.
size_t MemoryStore::SessionCount() {
    std::lock_guard lock(mutex_);
    ExpireLocked(clock_());
    return sessions_.size();
}

}  // namespace gin::lobby
