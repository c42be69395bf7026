// GLib's headers first: they use names that Qt's keyword macros take.
#include <nice/agent.h>

#include "platform/qt/IceAgent.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

namespace gin::qt {

// The tests run from the most basic condition to the most particular, and the first that fails
// gives the reason. On success `why` is left untouched, so a caller that passes an empty string
// can read "still empty" as yes.
bool QtRunsGlibDefaultContext(std::string* why) {
    auto refuse = [why](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    if (!QCoreApplication::instance()) return refuse("there is no Qt application");
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        return refuse("ICE runs only on the program's main thread");
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) return refuse("Qt has no event loop on this thread");
    // Matched by class name through the meta-object, so a dispatcher derived from GLib's passes
    // too.
    if (!dispatcher->inherits("QEventDispatcherGlib"))
        return refuse(std::string("Qt's event loop is not GLib's here (") +
                      dispatcher->metaObject()->className() +
                      "; is QT_NO_GLIB set?), so the ICE agent would never run");
    return true;
}

// The costlier end decides: srflx here and relay there gives "relay", host and prflx gives
// "srflx". Before a pair is chosen both types are empty, which gives "host".
std::string IcePath::Route() const {
    if (localType == "relay" || remoteType == "relay") return "relay";
    if (localType == "srflx" || remoteType == "srflx" || localType == "prflx" || remoteType == "prflx")
        return "srflx";
    return "host";
}

namespace {

const char* TypeWord(NiceCandidateType type) {
    switch (type) {
        case NICE_CANDIDATE_TYPE_HOST:
            return "host";
        case NICE_CANDIDATE_TYPE_SERVER_REFLEXIVE:
            return "srflx";
        case NICE_CANDIDATE_TYPE_PEER_REFLEXIVE:
            return "prflx";
        case NICE_CANDIDATE_TYPE_RELAYED:
            return "relay";
    }
    // Reached only by a value the switch does not list.
    return "host";
}

std::string AddressText(const NiceAddress& address) {
    char text[NICE_ADDRESS_STRING_LEN] = {};
    nice_address_to_string(&address, text);
    return text;
}

}  // namespace

// The agent's state, shared by libnice's callbacks and IceAgent's methods. The callbacks hold its
// raw address, so it must stay at one place on the heap from Create until its destructor has
// detached them.
struct IceAgent::Impl {
    NiceAgent* agent = nullptr;
    guint stream = 0;
    Handlers handlers;
    bool gathered = false;
    bool connected = false;
    bool failed = false;
    // Set by the component's state alone; MarkConnected also wants a selected pair.
    bool usable = false;
    IcePath path;
    // The TURN server, when it is given to the agent only once gathering
    // has begun (see Gather), and the source that will give it.
    std::optional<HostPort> laterTurn;
    std::string turnUser;
    std::string turnPass;
    // Nonzero only while the idle source is pending, so the destructor knows whether there is one
    // to remove.
    guint turnSource = 0;
    // Receives the queued reports; gone with the agent, so that a report
    // still queued at destruction is dropped.
    QObject context;

    // Whatever could still call back with this address goes first: the idle source, the signal
    // handlers, the receive callback. Only then are the stream and the agent given up. `context`
    // is declared last and so destroyed first, while the fields its queued reports use still
    // exist.
    ~Impl() {
        if (turnSource) g_source_remove(turnSource);
        if (agent) {
            g_signal_handlers_disconnect_matched(agent, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
            nice_agent_attach_recv(agent, stream, 1, g_main_context_default(), nullptr, nullptr);
            nice_agent_remove_stream(agent, stream);
            g_object_unref(agent);
        }
    }

    // Queued even on the same thread, so a report runs in a later turn of the event loop. Reports
    // run in the order they were posted.
    void Post(std::function<void()> report) {
        QMetaObject::invokeMethod(&context, std::move(report), Qt::QueuedConnection);
    }

    static void OnGathered(NiceAgent*, guint, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->Post([self] {
            // Set before the handler runs, so that GatheringDone() already holds inside it.
            self->gathered = true;
            if (self->handlers.gathered) self->handlers.gathered();
        });
    }
    // The candidate itself is not passed on: the owner asks HasLocalCandidate or LocalDescription,
    // which read libnice's current list. By the time a report runs, that list may hold more than
    // the candidate that caused it.
    static void OnCandidate(NiceAgent*, NiceCandidate*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->Post([self] {
            if (self->handlers.candidate) self->handlers.candidate();
        });
    }
    static void OnState(NiceAgent*, guint, guint, guint state, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (state == NICE_COMPONENT_STATE_FAILED) {
            self->Post([self] {
                if (self->connected || self->failed) return;
                self->failed = true;
                if (self->handlers.failed) self->handlers.failed();
            });
        } else if (state == NICE_COMPONENT_STATE_CONNECTED || state == NICE_COMPONENT_STATE_READY) {
            // Both states can come in turn; the second changes nothing, because MarkConnected
            // reports only once.
            self->Post([self] {
                self->usable = true;
                self->MarkConnected();
            });
        }
    }
    // The pair's details are copied into a path of our own here, since the queued report runs
    // after libnice's call has returned and must not touch its candidates.
    static void OnSelected(NiceAgent*, guint, guint, NiceCandidate* local, NiceCandidate* remote,
                           gpointer data) {
        auto* self = static_cast<Impl*>(data);
        IcePath path;
        path.localType = TypeWord(local->type);
        path.remoteType = TypeWord(remote->type);
        path.remoteAddress = AddressText(remote->addr);
        path.remotePort = static_cast<uint16_t>(nice_address_get_port(&remote->addr));
        self->Post([self, path] {
            // The first pair names the peer for good; a later one only
            // changes the route the datagrams take.
            std::string address = self->path.remoteAddress;
            uint16_t port = self->path.remotePort;
            self->path = path;
            // With a first pair host/host at port 5000 and a later one relay/relay at port 6000,
            // the path ends with the relay types but still port 5000. On the first pair the saved
            // address is empty and the new one stays.
            if (!address.empty()) {
                self->path.remoteAddress = address;
                self->path.remotePort = port;
            }
            self->MarkConnected();
        });
    }
    // Not queued, unlike the other reports: the bytes are libnice's and hold only for this call,
    // so the handler must copy what it keeps. A datagram can therefore arrive ahead of the queued
    // `connected` report.
    static void OnReceive(NiceAgent*, guint, guint, guint size, gchar* bytes, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (self->handlers.datagram) self->handlers.datagram(reinterpret_cast<const uint8_t*>(bytes), size);
    }

    void AddTurn(const HostPort& turn, const std::string& user, const std::string& pass) {
        nice_agent_set_relay_info(agent, stream, 1, turn.host.c_str(), turn.port, user.c_str(), pass.c_str(),
                                  NICE_RELAY_TYPE_TURN_UDP);
    }

    // Connected once a check succeeded and a pair was chosen, in whichever
    // order libnice reports them.
    void MarkConnected() {
        // If READY comes first, `usable` is set but the address is still empty, so nothing happens
        // until the pair's report calls again. If the pair comes first, the state's report
        // completes it.
        if (connected || failed || !usable || path.remoteAddress.empty()) return;
        // Set before the handler runs, because Send refuses until then and the owner may send from
        // inside the handler.
        connected = true;
        if (handlers.connected) handlers.connected();
    }
};

IceAgent::IceAgent(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
IceAgent::~IceAgent() = default;

// Agent, properties, addresses and stream are set up before any callback is attached, and
// gathering is left to Gather. An early return drops `impl`, whose destructor releases the agent.
std::unique_ptr<IceAgent> IceAgent::Create(const IceAgentOptions& options, Handlers handlers,
                                           std::string* why) {
    if (!QtRunsGlibDefaultContext(why)) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->handlers = std::move(handlers);
    impl->agent = nice_agent_new(g_main_context_default(), NICE_COMPATIBILITY_RFC5245);
    if (!impl->agent) {
        if (why) *why = "libnice made no agent";
        return nullptr;
    }
    // UDP only, no router port mapping (its discovery holds gathering for
    // seconds).
    g_object_set(impl->agent, "controlling-mode", gboolean(options.controlling), "ice-tcp", FALSE, "upnp",
                 FALSE, "force-relay", gboolean(options.forceRelay), nullptr);
    if (const char* ta = std::getenv("GIN_ICE_TA_MS"))
        g_object_set(impl->agent, "stun-pacing-timer", guint(std::atoi(ta)), nullptr);
    if (options.stun)
        g_object_set(impl->agent, "stun-server", options.stun->host.c_str(), "stun-server-port",
                     guint(options.stun->port), nullptr);
    // A text that is not an address literal is passed over.
    for (const std::string& text : options.localAddresses) {
        NiceAddress address;
        nice_address_init(&address);
        if (nice_address_set_from_string(&address, text.c_str()))
            nice_agent_add_local_address(impl->agent, &address);
    }
    // One stream with a single component, which libnice numbers from 1; hence the 1 in the later
    // calls.
    impl->stream = nice_agent_add_stream(impl->agent, 1);
    if (impl->stream == 0) {
        if (why) *why = "libnice made no stream";
        return nullptr;
    }
    // Without a user name the TURN server is not used at all. With STUN named as well it waits for
    // Gather; with no STUN server, or with the relay forced, there is no reflexive candidate to
    // protect and it is given at once.
    if (options.turn && !options.turnUser.empty()) {
        if (options.stun && !options.forceRelay) {
            impl->laterTurn = options.turn;
            impl->turnUser = options.turnUser;
            impl->turnPass = options.turnPass;
        } else {
            impl->AddTurn(*options.turn, options.turnUser, options.turnPass);
        }
    }
    // Stays valid when `impl` is moved into the IceAgent: the ownership moves, the object does
    // not.
    Impl* raw = impl.get();
    g_signal_connect(impl->agent, "candidate-gathering-done", G_CALLBACK(&Impl::OnGathered), raw);
    g_signal_connect(impl->agent, "component-state-changed", G_CALLBACK(&Impl::OnState), raw);
    g_signal_connect(impl->agent, "new-candidate-full", G_CALLBACK(&Impl::OnCandidate), raw);
    g_signal_connect(impl->agent, "new-selected-pair-full", G_CALLBACK(&Impl::OnSelected), raw);
    // Needed for more than the peer's data: libnice reads the component's sockets, and so the
    // answers to its own checks, through this context.
    nice_agent_attach_recv(impl->agent, impl->stream, 1, g_main_context_default(), &Impl::OnReceive, raw);
    return std::unique_ptr<IceAgent>(new IceAgent(std::move(impl)));
}

// True means only that gathering has begun. To be called once per agent, as turnSource keeps track
// of a single idle source.
bool IceAgent::Gather() {
    if (!nice_agent_gather_candidates(impl_->agent, impl_->stream)) return false;
    if (impl_->laterTurn) {
        // libnice hands an answer from the STUN server to the first of the
        // socket's pending requests, and drops it when that is the TURN
        // server's Allocate: with a TURN server that does not answer, the
        // reflexive candidate would then be lost too. Its STUN request is
        // made once the server's address has been looked up in the main
        // context (ready at once, default priority), so the TURN server is
        // given after that, at idle priority.
        impl_->turnSource = g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer data) -> gboolean {
                auto* impl = static_cast<Impl*>(data);
                // Cleared because returning G_SOURCE_REMOVE ends the source; the destructor must
                // not remove its id again.
                impl->turnSource = 0;
                impl->AddTurn(*impl->laterTurn, impl->turnUser, impl->turnPass);
                return G_SOURCE_REMOVE;
            },
            impl_.get(), nullptr);
    }
    return true;
}

// Follows the queued report, so it can turn true slightly after libnice itself has finished.
bool IceAgent::GatheringDone() const {
    return impl_->gathered;
}

// A snapshot: candidates gathered after the call are not in it. If libnice gives no credentials,
// both stay empty.
IceDescription IceAgent::LocalDescription() const {
    IceDescription d;
    gchar* ufrag = nullptr;
    gchar* pwd = nullptr;
    if (nice_agent_get_local_credentials(impl_->agent, impl_->stream, &ufrag, &pwd)) {
        d.ufrag = ufrag;
        d.pwd = pwd;
    }
    g_free(ufrag);
    g_free(pwd);
    GSList* candidates = nice_agent_get_local_candidates(impl_->agent, impl_->stream, 1);
    for (GSList* at = candidates; at; at = at->next) {
        auto* candidate = static_cast<NiceCandidate*>(at->data);
        gchar* line = nice_agent_generate_local_candidate_sdp(impl_->agent, candidate);
        // An empty result from CheckCandidateLine means the line is accepted. Once
        // kMaxIceCandidates lines are in, the rest are left out in libnice's order.
        if (line && d.candidates.size() < kMaxIceCandidates && CheckCandidateLine(line).empty())
            d.candidates.emplace_back(line);
        g_free(line);
    }
    // The list and the candidates in it are copies that belong to the caller.
    g_slist_free_full(candidates, reinterpret_cast<GDestroyNotify>(&nice_candidate_free));
    return d;
}

// Reads libnice's list directly, so it can see a candidate before its queued report has run.
bool IceAgent::HasLocalCandidate(const std::string& type) const {
    bool found = false;
    GSList* candidates = nice_agent_get_local_candidates(impl_->agent, impl_->stream, 1);
    for (GSList* at = candidates; at; at = at->next)
        if (type == TypeWord(static_cast<NiceCandidate*>(at->data)->type)) found = true;
    g_slist_free_full(candidates, reinterpret_cast<GDestroyNotify>(&nice_candidate_free));
    return found;
}

// The credentials go first, since the checks are authenticated with them.
bool IceAgent::SetRemote(const IceDescription& remote) {
    if (!nice_agent_set_remote_credentials(impl_->agent, impl_->stream, remote.ufrag.c_str(),
                                           remote.pwd.c_str()))
        return false;
    GSList* list = nullptr;
    for (const std::string& line : remote.candidates) {
        NiceCandidate* candidate =
            nice_agent_parse_remote_candidate_sdp(impl_->agent, impl_->stream, line.c_str());
        // A line libnice cannot parse is dropped without failing the rest: of three lines with one
        // unreadable, two are handed over.
        if (candidate) list = g_slist_append(list, candidate);
    }
    // The result is the number of candidates taken, or negative on error; an empty list counts as
    // 0, so both make SetRemote return false.
    int added = list ? nice_agent_set_remote_candidates(impl_->agent, impl_->stream, 1, list) : 0;
    // libnice keeps its own copies, so these are freed whatever the result.
    g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(&nice_candidate_free));
    return added > 0;
}

// Once true it stays true; a later change of pair does not reset it.
bool IceAgent::Connected() const {
    return impl_->connected;
}

// A reference to the live path, which a later pair can change; copy it to keep a value.
const IcePath& IceAgent::Path() const {
    return impl_->path;
}

// Goes by the reported connection, so it returns -1 until the queued report has run, even if
// libnice already has a pair.
long IceAgent::Send(const uint8_t* data, size_t size) {
    if (!impl_->connected) return -1;
    return nice_agent_send(impl_->agent, impl_->stream, 1, guint(size), reinterpret_cast<const gchar*>(data));
}

}  // namespace gin::qt
