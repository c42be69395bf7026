#pragma once
// The list of game servers that wait for a client, behind one interface: in
// this process's memory, or in Redis so that several lobbies share it.
//
// Pairing: a seeker is sent to the oldest waiting server of its game type,
// which is taken off the list in the same step (it will have its client);
// when none waits, the seeker itself is entered as a waiting server. A side
// that asks again is first taken off the list (it is not waiting any more),
// so a seeker that reports its offered server busy or silent is offered the
// next one, or made a server. A waiting server is forgotten when it ends its
// session or after a time to live.
//
// Additions (docs/SIGNALLING.md), all off unless asked for: a seeker that can
// do ICE gets a signalling seat (one session of two seats per pairing); a
// server may wait for one friend with an invite code instead of the next
// seeker; an entry from an IPv6 address, or one that can do ICE, is offered
// only to a seeker that can do ICE. With `PairingRules::verify` an entry is
// offered only after it proved that it receives at its address (the lobby's
// probe answered, or, for ICE, its seat's description), and each address
// prefix may hold only so many waiting entries. So several servers of one
// game type may wait at once (with codes, unproven, or of other abilities).
// The memory and Redis stores have them all; a store without them pairs
// only requests without additions and answers the rest Unavailable.
//
// Every call is asynchronous and never blocks its caller: it returns at once
// and its completion runs exactly once, within the store's deadline (an
// answer of Unavailable when the store could not be asked in time). The
// memory store completes inside the call; a remote store completes on a
// thread of its own, so the caller moves the result to its own executor
// (Lobby.cpp posts it to the connection's strand). A completion must not
// block either.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace gin::lobby {

struct WaitingServer {
    std::string address;
    uint16_t port = 0;
    int type = 0;
    std::string id;
    bool ice = false;  // has a signalling seat
};

struct SeekRequest {
    std::string address;
    uint16_t port = 0;
    int type = 0;
    bool ice = false;  // can do ICE and reads IPv6 literals
    std::string seat;  // ice: this side's seat key (SeatKey of its token)
    enum class Invite { None, New, Code } invite = Invite::None;
    std::string code;  // New: the code to give this entry; Code: the code to find
    // Answer Pending rather than Serve while an entry that would do is still
    // unproven, so that the caller may ask again in a moment.
    bool holdIfPending = false;
    // A server coming back for its one client (Invite::New with the code
    // kRejoinCodeMark + lock): the lock is held by whoever claimed it first;
    // a later claim must show a `proof` among whose SHA-256 images
    // (`proofImages`: one application, two, ...) is the proof held, and then
    // holds it with its own. Such a claim replaces the entry that waits with
    // the code (the same server, at its old address). The entry lives for
    // `life` (0: as an invite code's).
    std::string proof;
    std::vector<std::string> proofImages;
    std::chrono::milliseconds life{0};
};

// The code of a server that waits for its client to come back: this mark
// and the lock (64 hex digits), never an invite code's form.
constexpr char kRejoinCodeMark = 'r';
// A lock's claim is kept this long after its last use (a match's length).
constexpr std::chrono::hours kRejoinClaimLife{6};
// Most locks a memory store holds at once.
constexpr size_t kMaxRejoinClaims = 100000;

struct SeekResult {
    enum Kind {
        Serve,          // wait; `server` is this side, with its id (and `code`)
        Join,           // `server` is the server to join
        Unavailable,    // the store cannot be reached
        InviteUnknown,  // no waiting server has that code
        CodeTaken,      // invite=new: the code is in use; ask again with another
        Pending,        // only unproven entries would do: ask again soon
        PrefixFull,     // this address prefix has its most waiting entries
        InviteLimit,    // this address prefix has tried too many codes
        Forbidden,      // a claim of a lock without the proof it needs
    } kind = Unavailable;
    WaitingServer server;
    std::string code;
};

// The rules of the additions, the same for every store.
struct PairingRules {
    bool verify = false;                      // offer only entries that proved their address
    size_t maxWaitingPerPrefix = 0;           // 0: no limit; IPv4 /24, IPv6 /64
    std::chrono::seconds session{120};        // a signalling session after its pairing
    std::chrono::seconds inviteMax{600};      // an entry with a code waits at most this
    std::chrono::milliseconds pending{1000};  // an unproven entry may hold seekers this long
    // Codes an address prefix may try in a store that several lobbies share:
    // `inviteBurst` at once, then one every `inviteRefill` (0: no budget of
    // the store's own; a lobby keeps its own budget beside it).
    int inviteBurst = 0;
    std::chrono::milliseconds inviteRefill{60000};
};

// Signalling seats.
enum class SeatStatus { Ok, Unknown, Conflict, Unavailable };
struct PeerState {
    enum Kind { Desc, Wait, Gone, Unknown, Unavailable } kind = Unavailable;
    std::string desc;
};
struct SeatInfo {
    SeatStatus status = SeatStatus::Unavailable;  // Ok or Unknown when reachable
    std::string name;                             // not secret: session id and seat letter
};

// Limits of input that goes into the list (and into Redis keys).
constexpr size_t kMaxAddressLength = 64;
bool ValidEntry(const std::string& address, uint16_t port, int type);

class PairingStore {
  public:
    using SeekDone = std::function<void(SeekResult)>;
    using EndDone = std::function<void(bool)>;  // false: the store cannot be reached

    virtual ~PairingStore() = default;
    virtual void Seek(const std::string& address, uint16_t port, int type, SeekDone done) = 0;
    // The server at (address, port) ended its session.
    virtual void End(const std::string& address, uint16_t port, EndDone done) = 0;
    // Whether the store answers, as last seen: never waits for it.
    virtual bool Reachable() = 0;

    // The additions. A store without them pairs a request that asks for none
    // as Seek above and completes everything else as Unavailable.
    using SeatDone = std::function<void(SeatStatus)>;
    using PeerDone = std::function<void(PeerState)>;
    using InfoDone = std::function<void(SeatInfo)>;
    virtual void Seek(const SeekRequest& r, SeekDone done);
    // The entry (address, port) with this id answered the lobby's probe.
    virtual void Verify(const std::string& address, uint16_t port, const std::string& id, EndDone done);
    // A seat's own description, once.
    virtual void Offer(const std::string& seat, const std::string& desc, SeatDone done);
    // The other seat's description, if it has offered.
    virtual void Peer(const std::string& seat, PeerDone done);
    // The seat leaves; a waiting server's entry goes with it.
    virtual void EndSeat(const std::string& seat, SeatDone done);
    virtual void Seat(const std::string& seat, InfoDone done);
    // end.asp: the seats that (address, port) holds end.
    virtual void EndSeatsOf(const std::string& address, uint16_t port, EndDone done);
    // A request held for a seat (a long poll) asks the store again every
    // PollMs milliseconds. A store that can tell when a seat's session
    // changed (the other seat offered or left) also calls `wake` once on a
    // thread of its own, at once when that happened after `since`; it
    // forgets `wake` uncalled after `until`.
    virtual void WatchSeat(const std::string& seat, std::chrono::steady_clock::time_point since,
                           std::chrono::steady_clock::time_point until, std::function<void()> wake) {
        (void)seat, (void)since, (void)until, (void)wake;
    }
    virtual int PollMs() { return 100; }

    void SetRules(const PairingRules& rules) { rules_ = rules; }
    const PairingRules& Rules() const { return rules_; }

  protected:
    PairingRules rules_;
};

// The calls above, waiting for their completion: for tests and tools only,
// never on an event loop's thread.
SeekResult SeekAndWait(PairingStore& store, const std::string& address, uint16_t port, int type);
bool EndAndWait(PairingStore& store, const std::string& address, uint16_t port);

class MemoryStore : public PairingStore {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit MemoryStore(
        std::chrono::milliseconds ttl = std::chrono::minutes(30),
        Clock clock = [] { return std::chrono::steady_clock::now(); });
    void Seek(const std::string& address, uint16_t port, int type, SeekDone done) override;
    void End(const std::string& address, uint16_t port, EndDone done) override;
    bool Reachable() override { return true; }
    void Seek(const SeekRequest& r, SeekDone done) override { done(SeekNow(r)); }
    void Verify(const std::string& address, uint16_t port, const std::string& id, EndDone done) override {
        done(VerifyNow(address, port, id));
    }
    void Offer(const std::string& seat, const std::string& desc, SeatDone done) override {
        done(OfferNow(seat, desc));
    }
    void Peer(const std::string& seat, PeerDone done) override { done(PeerNow(seat)); }
    void EndSeat(const std::string& seat, SeatDone done) override { done(EndSeatNow(seat)); }
    void Seat(const std::string& seat, InfoDone done) override { done(SeatNow(seat)); }
    void EndSeatsOf(const std::string& address, uint16_t port, EndDone done) override {
        done(EndSeatsOfNow(address, port));
    }
    // A held poll is woken at once when the other seat offers or leaves;
    // its timer only catches what that does not tell (an expiry).
    void WatchSeat(const std::string& seat, std::chrono::steady_clock::time_point since,
                   std::chrono::steady_clock::time_point until, std::function<void()> wake) override;
    int PollMs() override { return 1000; }
    SeekResult SeekNow(const std::string& address, uint16_t port, int type);
    SeekResult SeekNow(const SeekRequest& request);
    bool VerifyNow(const std::string& address, uint16_t port, const std::string& id);
    SeatStatus OfferNow(const std::string& seat, const std::string& desc);
    PeerState PeerNow(const std::string& seat);
    SeatStatus EndSeatNow(const std::string& seat);
    SeatInfo SeatNow(const std::string& seat);
    bool EndSeatsOfNow(const std::string& address, uint16_t port);
    size_t WaitingCount();
    size_t SessionCount();

  private:
    using Time = std::chrono::steady_clock::time_point;
    struct Entry {
        WaitingServer server;
        Time since;
        Time expires;
        bool verified = false;
        std::string code;
        std::string prefix;
        std::string session;  // ice: the session of its seat
    };
    struct Claim {
        std::string proof;
        Time expires;
    };
    struct Session {
        std::string seats[2];  // seat keys: server, client ("" until paired)
        std::string desc[2];
        bool ended[2] = {false, false};
        std::string where[2];  // "address/port" of each seat, for end.asp
        Time expires;          // then Gone for a minute, then forgotten
        bool waiting = true;   // the server's entry still waits
        // When a seat last offered or left, on the steady clock that
        // WatchSeat's times are on (not `clock_`, which tests may set).
        std::chrono::steady_clock::time_point changed{};
    };
    struct Watcher {
        std::chrono::steady_clock::time_point until;
        std::function<void()> wake;
    };
    // Called once the lock is released: a wake-up may ask the store again.
    struct Wakes {
        std::vector<std::function<void()>> list;
        ~Wakes() {
            for (auto& wake : list) wake();
        }
    };
    void ChangedLocked(const std::string& seat, Wakes& wakes);
    void ForgetLocked(const std::string& address, uint16_t port);
    void ExpireLocked(Time now);
    void DropSessionLocked(const std::string& id);
    Session* SessionOfLocked(const std::string& seat, int& index, Time now);

    std::mutex mutex_;
    std::chrono::milliseconds ttl_;
    Clock clock_;
    std::deque<Entry> waiting_;  // oldest first
    std::unordered_map<std::string, Session> sessions_;
    std::unordered_map<std::string, std::pair<std::string, int>> seats_;  // seat key -> session, index
    std::unordered_map<std::string, std::vector<std::string>> seatsAt_;   // "address/port" -> seat keys
    std::unordered_map<std::string, std::vector<Watcher>> watchers_;      // session -> held polls
    std::unordered_map<std::string, Claim> claims_;                       // rejoin code -> its claim
    uint64_t nextId_ = 1;
    Time nextSweep_{};
};

}  // namespace gin::lobby
