/*
 * Runs the data server's event loops: each loop thread owns an epoll set holding every listening
 * socket, the shared wake eventfd and its own connections, plus a TConnectionQueues that gives
 * each connection's phase deadline and the order for shedding. A connection goes from FirstLine to
 * Head to Writing to Lingering: ReadRequest does the TLS handshake and reads until
 * ParseRequestHead completes, Answer calls the handler, WriteAnswer sends, FinishAnswer shuts down
 * writing and Linger drains until the client ends. Close unregisters and closes the descriptor at
 * once but defers deleting the object to the end of the pass. Stop writes to the eventfd, which
 * every loop sees, then joins the threads.
 */
#include "exchange/ServerLoops.h"

#include "core/DescriptorLimit.h"
#include "core/Logging.h"
#include "core/SystemError.h"
#include "exchange/ServerConnection.h"

#include "exchange/OpenSslLibrary.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Events taken per epoll_wait; any further ready ones are reported on the next pass.
constexpr int MaxEvents = 128;
// Connections taken from one listening socket per wake-up, so that one busy port does not
// keep a loop from its open connections.
constexpr int AcceptsPerWake = 64;
// Accepting rests this long when it fails for want of memory or descriptors with nothing to
// close (instead of spinning on a socket that stays readable).
constexpr std::chrono::milliseconds AcceptPause{100};
// At a stop, answers being written get this long to finish.
constexpr std::chrono::milliseconds StopGrace{500};
// Warnings about closed or refused connections are summed up at most this often.
constexpr std::chrono::seconds WarnEvery{60};
// What a client may still send after its answer before it is cut off.
constexpr std::size_t MaxLingerBytes = 1024 * 1024;
// Read buffer size; the buffer lives on the loop thread's stack in ReadRequest.
constexpr std::size_t ReadChunk = 16 * 1024;

const QString LogName = QStringLiteral("DataServer.Connections");

// Lets an epoll event name the listening socket it came from; Kind tells Run which cast applies.
struct TListenerTarget : TPollTarget
{
    explicit TListenerTarget(const TListenSocket &s) : TPollTarget{TTargetKind::Listener}, Socket(&s) {}
    const TListenSocket *Socket;
};

// Line ends that may come before the request line; they are dropped until the request line is
// complete.
bool IsBlankPrefix(char c)
{
    return c == '\r' || c == '\n';
}

// Turns a deadline into an epoll_wait timeout, rounded up so the loop does not wake just before
// the deadline and then spin with 0; for example 1.2 ms left gives 2. It is capped at one minute,
// which keeps the value in an int; the loop simply recomputes after such a wake.
int MillisecondsUntil(TServerClock::time_point when, TServerClock::time_point now)
{
    if (when <= now)
        return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
    return int(std::min<decltype(ms)>(ms, 60 * 1000));
}
} // namespace

class TServerLoops::TLoop
{
public:
    // Each listening socket gets its target here, once: epoll keeps pointers into m_listenTargets,
    // so that vector must not grow afterwards.
    TLoop(TServerLoops &owner, std::size_t capacity) : m_owner(owner), m_queues(owner.m_limits, capacity)
    {
        for (const TListenSocket &s : owner.m_listeners)
            m_listenTargets.emplace_back(s);
    }
    ~TLoop()
    {
        if (m_epoll >= 0)
            ::close(m_epoll);
    }

    // The wake eventfd is shared by every loop and added to each one's epoll; its counter is never
    // read, so one write makes it readable for all loops at once.
    bool Init(QString &error)
    {
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.ptr = &m_wakeTarget;
        if (m_epoll < 0 || ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_owner.m_wake, &ev) != 0 || !WatchListeners()) {
            error = SystemErrorMessage();
            return false;
        }
        return true;
    }

    void Run();

    std::thread Thread;

private:
    bool WatchListeners()
    {
        for (TListenerTarget &t : m_listenTargets) {
            epoll_event ev{};
            // Each connection wakes one loop only.
            ev.events = EPOLLIN | EPOLLEXCLUSIVE;
            ev.data.ptr = static_cast<TPollTarget *>(&t);
            if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, t.Socket->Fd, &ev) != 0)
                return false;
        }
        m_listening = true;
        return true;
    }
    // Listeners are removed while accepting is paused or stopping; m_listening keeps a second call
    // from deleting them twice and tells Run whether to add them again.
    void UnwatchListeners()
    {
        if (!m_listening)
            return;
        for (const TListenerTarget &t : m_listenTargets)
            ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, t.Socket->Fd, nullptr);
        m_listening = false;
    }

    // Sleeps until the earliest of the next connection deadline, the end of the stop grace or the
    // resumption of accepting, and the next warning time when there is something to warn about; -1
    // waits for events only.
    int WaitMs(TServerClock::time_point now) const
    {
        std::optional<TServerClock::time_point> next = m_queues.NextDeadline();
        auto consider = [&](TServerClock::time_point t) {
            if (!next || t < *next)
                next = t;
        };
        if (m_stopping)
            consider(m_stopUntil);
        else if (!m_listening)
            consider(m_resumeAt);
        if (m_shedForRoom || m_shedForDescriptors || m_refused)
            consider(m_lastWarn + WarnEvery);
        return next ? MillisecondsUntil(*next, now) : -1;
    }

    void Accept(const TListenSocket &l, TServerClock::time_point now);
    void Adopt(int fd, const sockaddr_storage &peer, const TListenSocket &l, TServerClock::time_point now);
    void PauseAccepting(TServerClock::time_point now, int err);
    void Serve(TServerConnection &c, TServerClock::time_point now);
    void ReadRequest(TServerConnection &c, TServerClock::time_point now);
    void Answer(TServerConnection &c, const THttpRequestHead &head, TServerClock::time_point now);
    void Respond(TServerConnection &c, QByteArray response, TServerClock::time_point now);
    void WriteAnswer(TServerConnection &c, TServerClock::time_point now);
    void FinishAnswer(TServerConnection &c, TServerClock::time_point now);
    void Linger(TServerConnection &c);
    void Watch(TServerConnection &c, uint32_t events);
    void Close(TServerConnection &c);
    void Expire(TServerClock::time_point now);
    void BeginStop(TServerClock::time_point now);
    void Warn(TServerClock::time_point now);

    TServerLoops &m_owner;
    TConnectionQueues m_queues;
    std::vector<TListenerTarget> m_listenTargets;
    TPollTarget m_wakeTarget{TTargetKind::Wake};
    int m_epoll = -1;
    bool m_listening = false;
    bool m_stopping = false;
    TServerClock::time_point m_stopUntil;
    TServerClock::time_point m_resumeAt;
    // Connections closed this pass; freed once no event of the pass can point to them.
    std::vector<std::unique_ptr<TServerConnection>> m_closed;
    // Counts for the next Warn, reset after each warning.
    std::size_t m_shedForRoom = 0;
    std::size_t m_shedForDescriptors = 0;
    std::size_t m_refused = 0;
    QString m_refusedWhy;
    TServerClock::time_point m_lastWarn;
};

void TServerLoops::TLoop::Run()
{
    // A write to a connection the client has closed must fail, not end the process; SIGPIPE
    // stays blocked on this thread only.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    pthread_setname_np(pthread_self(), "orvane-server");
    // Set one period back so the first warning can be written at once.
    m_lastWarn = TServerClock::now() - WarnEvery;

    epoll_event events[MaxEvents];
    for (;;) {
        // On EINTR n stays negative, so the pass skips the events and still runs the timeouts
        // below.
        const int n = ::epoll_wait(m_epoll, events, MaxEvents, WaitMs(TServerClock::now()));
        if (n < 0 && errno != EINTR) {
            WriteLog(LogName, QStringLiteral("epoll_wait: %1").arg(SystemErrorMessage()), logError);
            break;
        }
        const TServerClock::time_point now = TServerClock::now();
        for (int i = 0; i < n; ++i) {
            auto *target = static_cast<TPollTarget *>(events[i].data.ptr);
            switch (target->Kind) {
            case TTargetKind::Wake:
                BeginStop(now);
                break;
            case TTargetKind::Listener:
                // A listener event already in this pass's array is ignored once accepting has been
                // paused.
                if (m_listening)
                    Accept(*static_cast<TListenerTarget *>(target)->Socket, now);
                break;
            case TTargetKind::Connection: {
                auto *c = static_cast<TServerConnection *>(target);
                // A connection closed earlier in this pass may still have an event in the array;
                // its object lives until m_closed is cleared below.
                if (!c->Closed)
                    Serve(*c, now);
                break;
            }
            }
        }
        Expire(now);
        // Only after every event and expiration of the pass is handled can the closed connections
        // be deleted.
        m_closed.clear();
        // The loop ends once no connection remains or the stop grace has run out.
        if (m_stopping && (m_queues.Count() == 0 || now >= m_stopUntil))
            break;
        // Adds the listeners again after an accept pause of AcceptPause.
        if (!m_stopping && !m_listening && now >= m_resumeAt)
            WatchListeners();
        Warn(now);
    }
    // Connections left at the end, such as answers not finished within StopGrace, are closed here
    // before the thread returns.
    while (TQueuedConnection *q = m_queues.ToShed())
        Close(static_cast<TServerConnection &>(*q));
    m_closed.clear();
}

// Takes up to AcceptsPerWake connections; the listener's EPOLLIN is level-triggered, so any that
// are left wake the loop again.
void TServerLoops::TLoop::Accept(const TListenSocket &l, TServerClock::time_point now)
{
    for (int i = 0; i < AcceptsPerWake; ++i) {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        const int fd = ::accept4(l.Fd, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            switch (err) {
            case EAGAIN:
                return;
            // The connection failed before it was taken, or a network error of its own.
            case EINTR: case ECONNABORTED: case EPROTO: case ENETDOWN: case ENOPROTOOPT: case EHOSTDOWN:
            case ENONET: case EHOSTUNREACH: case EOPNOTSUPP: case ENETUNREACH:
                // Each skipped failure still counts toward AcceptsPerWake, so a run of them cannot
                // hold the loop.
                continue;
            case EMFILE:
            case ENFILE:
                // Out of descriptors: the oldest connection still waiting for its request makes
                // room for the new one.
                if (TQueuedConnection *old = m_queues.ToShed()) {
                    ++m_shedForDescriptors;
                    Close(static_cast<TServerConnection &>(*old));
                    continue;
                }
                // With nothing waiting that could be closed, the shortage is handled like other
                // failures: accepting pauses.
                [[fallthrough]];
            default:
                PauseAccepting(now, err);
                return;
            }
        }
        // At capacity the connection ToShed gives is closed before the new one enters, keeping the
        // loop at its share of connections.
        if (m_queues.Full()) {
            ++m_shedForRoom;
            Close(static_cast<TServerConnection &>(*m_queues.ToShed()));
        }
        Adopt(fd, peer, l, now);
    }
}

// Any failure here closes the new descriptor and drops the connection without telling the client.
void TServerLoops::TLoop::Adopt(int fd, const sockaddr_storage &peer, const TListenSocket &l, TServerClock::time_point now)
{
    std::unique_ptr<TServerConnection> c;
    try {
        c = std::make_unique<TServerConnection>();
    } catch (const std::bad_alloc &) {
        ::close(fd);
        return;
    }
    // The TLS handshake's last message (the session ticket) and the answer are separate
    // writes: without this the answer waits for the client's delayed acknowledgement.
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    c->Fd = fd;
    c->Listener = &l;
    c->Peer = peer;
    epoll_event ev{};
    ev.events = EPOLLIN;
    // Stored as a TPollTarget pointer, the type Run reads back; the cast matters because
    // TServerConnection has two bases.
    ev.data.ptr = static_cast<TPollTarget *>(c.get());
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev) != 0) {
        ::close(fd);
        return;
    }
    c->Events = ev.events;
    // Ownership passes to the queues here; from now on Close ends the connection and m_closed
    // deletes it.
    m_queues.Enter(*c.release(), TConnectionPhase::FirstLine, now);
}

// Counts the refusal for Warn, keeps the latest reason, and stops watching the listeners until
// m_resumeAt, when Run adds them again.
void TServerLoops::TLoop::PauseAccepting(TServerClock::time_point now, int err)
{
    ++m_refused;
    m_refusedWhy = SystemErrorMessage(err);
    UnwatchListeners();
    m_resumeAt = now + AcceptPause;
}

void TServerLoops::TLoop::Serve(TServerConnection &c, TServerClock::time_point now)
{
    // The phase decides what a readiness event means: more request bytes, room to send, or data to
    // drain.
    switch (c.Phase) {
    case TConnectionPhase::FirstLine:
    case TConnectionPhase::Head: ReadRequest(c, now); break;
    case TConnectionPhase::Writing: WriteAnswer(c, now); break;
    case TConnectionPhase::Lingering: Linger(c); break;
    }
}

void TServerLoops::TLoop::ReadRequest(TServerConnection &c, TServerClock::time_point now)
{
    // On a TLS listener no request byte is read before the handshake is done; the handshake may
    // span several events, each resuming it through SSL_do_handshake.
    if (c.Listener->Tls && !c.HandshakeDone) {
        if (!c.Ssl) {
            // Made at the first byte, so that a silent connection costs no TLS state.
            c.Ssl = OpenSsl().SSL_new(m_owner.m_tls.get());
            if (!c.Ssl || OpenSsl().SSL_set_fd(c.Ssl, c.Fd) != 1) {
                OpenSsl().ERR_clear_error();
                Close(c);
                return;
            }
            OpenSsl().SSL_set_accept_state(c.Ssl);
            // Partial writes let WriteAnswer advance c.Sent by what each call sent; released
            // buffers keep an idle connection's TLS memory small.
            OpenSsl().SSL_ctrl(c.Ssl, SSL_CTRL_MODE,
                               SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS,
                               nullptr);
        }
        // Cleared first so that SSL_get_error judges only this call.
        OpenSsl().ERR_clear_error();
        const int rc = OpenSsl().SSL_do_handshake(c.Ssl);
        if (rc != 1) {
            switch (TlsOutcome(c.Ssl, rc)) {
            case TIo::WaitRead: Watch(c, EPOLLIN); return;
            case TIo::WaitWrite: Watch(c, EPOLLOUT); return;
            default: Close(c); return; // not TLS, an old version, or gone
            }
        }
        c.HandshakeDone = true;
    }
    char buf[ReadChunk];
    for (;;) {
        std::size_t got = 0;
        const TIo io = ReadSome(c, buf, sizeof buf, got);
        if (io == TIo::WaitRead || io == TIo::WaitWrite) {
            Watch(c, io == TIo::WaitRead ? EPOLLIN : EPOLLOUT);
            return;
        }
        if (io != TIo::Done) {
            // An end or a failure means the client will send nothing more; FinishAnswer checks
            // this to close instead of lingering.
            c.PeerClosed = true;
            // Closed in the middle of a request: it is told so, as far as it still listens.
            if (io == TIo::End && !c.In.empty())
                Respond(c, ErrorResponse(400), now);
            else
                Close(c);
            return;
        }
        // Only the new chunk is searched; an earlier newline was already seen by the parse that
        // followed it.
        const bool lineEnd = std::memchr(buf, '\n', got) != nullptr;
        c.In.append(buf, got);
        if (!c.LineRead) {
            // Until the request line is complete, CR and LF bytes before it are dropped, so In
            // starts at the method; a leading CR LF pair before GET leaves In starting with GET.
            const auto first = std::find_if_not(c.In.begin(), c.In.end(), IsBlankPrefix);
            c.In.erase(c.In.begin(), first);
        }
        // The head is read again only when a line may have ended or a limit may be passed.
        if (!lineEnd && c.In.size() <= (c.LineRead ? MaxRequestHead : MaxRequestLine))
            continue;
        THttpRequestHead head;
        // The whole of In is parsed each time, not just the new part.
        const THeadResult r = ParseRequestHead(c.In, head);
        switch (r.State) {
        case THeadState::Complete:
            Answer(c, head, now);
            return;
        case THeadState::Invalid:
            Respond(c, ErrorResponse(r.Status), now);
            return;
        case THeadState::Incomplete:
            // Once the request line is in, the connection moves to the Head phase with a fresh
            // deadline; LineRead also switches the size limit to MaxRequestHead and stops the
            // trimming of line ends.
            if (r.RequestLineRead && !c.LineRead) {
                c.LineRead = true;
                m_queues.Enter(c, TConnectionPhase::Head, now);
            }
            // Incomplete: reading goes on; a would-block read returns above.
            break;
        }
    }
}

// Any exception from the handler becomes a 500 answer, so one request cannot end the loop thread;
// std::exception ones are also logged.
void TServerLoops::TLoop::Answer(TServerConnection &c, const THttpRequestHead &head, TServerClock::time_point now)
{
    QByteArray response;
    try {
        response = m_owner.m_handler(head, TRequestPeer{PeerAddressText(c.Peer), c.Listener->Port});
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("CommandGet"), QString(), e, logError);
        response = ErrorResponse(500);
    } catch (...) {
        response = ErrorResponse(500);
    }
    Respond(c, std::move(response), now);
}

void TServerLoops::TLoop::Respond(TServerConnection &c, QByteArray response, TServerClock::time_point now)
{
    // Swapping with an empty string frees the request buffer's memory, which clear would keep.
    std::string().swap(c.In);
    c.Out = std::move(response);
    c.Sent = 0;
    // Entering Writing gives the answer its own deadline; WriteAnswer is then tried at once, so an
    // answer that fits the socket buffer goes out without waiting for an event.
    m_queues.Enter(c, TConnectionPhase::Writing, now);
    WriteAnswer(c, now);
}

void TServerLoops::TLoop::WriteAnswer(TServerConnection &c, TServerClock::time_point now)
{
    bool progress = false;
    while (c.Sent < c.Out.size()) {
        std::size_t put = 0;
        const TIo io = WriteSome(c, c.Out.constData() + c.Sent, std::size_t(c.Out.size() - c.Sent), put);
        if (io == TIo::Done) {
            c.Sent += qsizetype(put);
            progress = true;
            continue;
        }
        // A TLS write can need the client's data first, hence WaitRead here as well.
        if (io == TIo::WaitRead || io == TIo::WaitWrite) {
            // Only progress restarts the deadline, so a client that reads nothing is still cut off
            // in time.
            if (progress)
                m_queues.Enter(c, TConnectionPhase::Writing, now); // its time starts again
            Watch(c, io == TIo::WaitRead ? EPOLLIN : EPOLLOUT);
            return;
        }
        Close(c);
        return;
    }
    FinishAnswer(c, now);
}

void TServerLoops::TLoop::FinishAnswer(TServerConnection &c, TServerClock::time_point now)
{
    c.Out = QByteArray();
    // The TLS state is freed since nothing more is sent; Linger then reads the raw socket and
    // discards any TLS records the client still sends.
    if (c.Ssl) {
        OpenSsl().ERR_clear_error();
        OpenSsl().SSL_shutdown(c.Ssl); // close_notify, as far as it can be sent now
        OpenSsl().ERR_clear_error();
        OpenSsl().SSL_free(c.Ssl);
        c.Ssl = nullptr;
    }
    ::shutdown(c.Fd, SHUT_WR);
    // A client that has already ended needs no lingering.
    if (c.PeerClosed) {
        Close(c);
        return;
    }
    m_queues.Enter(c, TConnectionPhase::Lingering, now);
    Watch(c, EPOLLIN);
    Linger(c);
}

// Drains and discards what the client still sends until it ends (recv returns 0), fails, or passes
// MaxLingerBytes in total; each of these closes. Closing with unread input would make TCP reset
// the connection, which can discard the answer before the client has read it.
void TServerLoops::TLoop::Linger(TServerConnection &c)
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(c.Fd, buf, sizeof buf, 0);
        if (n > 0) {
            c.Drained += std::size_t(n);
            if (c.Drained <= MaxLingerBytes)
                continue;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        Close(c);
        return;
    }
}

// Skips the system call when the watched events are unchanged; a failed change closes the
// connection rather than leave it watched for the wrong event.
void TServerLoops::TLoop::Watch(TServerConnection &c, uint32_t events)
{
    if (c.Events == events)
        return;
    epoll_event ev{};
    ev.events = events;
    ev.data.ptr = static_cast<TPollTarget *>(&c);
    if (::epoll_ctl(m_epoll, EPOLL_CTL_MOD, c.Fd, &ev) != 0) {
        Close(c);
        return;
    }
    c.Events = events;
}

// Repeated calls do nothing once Closed is set.
void TServerLoops::TLoop::Close(TServerConnection &c)
{
    if (c.Closed)
        return;
    // Removed explicitly: a copy of the descriptor in a child process between fork and exec
    // would otherwise keep reporting events for it.
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, c.Fd, nullptr);
    if (c.Ssl) {
        OpenSsl().SSL_free(c.Ssl);
        c.Ssl = nullptr;
    }
    ::close(c.Fd);
    c.Fd = -1;
    c.Closed = true;
    // The object is not deleted here: events later in this pass may still point to it, so it stays
    // in m_closed until Run clears that.
    m_queues.Remove(c);
    m_closed.emplace_back(&c);
}

// Handles each connection whose phase deadline has passed; one in the Head phase gets a 408
// through Respond, which moves it to Writing with a fresh deadline, while others are closed.
void TServerLoops::TLoop::Expire(TServerClock::time_point now)
{
    while (TQueuedConnection *q = m_queues.Expired(now)) {
        auto &c = static_cast<TServerConnection &>(*q);
        // A client that began a request but did not finish it in time is told so.
        if (c.Phase == TConnectionPhase::Head)
            Respond(c, ErrorResponse(408), now);
        else
            Close(c);
    }
}

// Runs in each loop when the wake eventfd is readable. The eventfd is removed from this epoll
// because it is never read and would otherwise wake every pass; leaving it unread lets the other
// loops still see it.
void TServerLoops::TLoop::BeginStop(TServerClock::time_point now)
{
    if (m_stopping)
        return;
    m_stopping = true;
    m_stopUntil = now + StopGrace;
    UnwatchListeners();
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, m_owner.m_wake, nullptr);
    // Only answers under way are given their moment.
    for (;;) {
        // Closes what ToShed gives until it gives none or a connection that is writing;
        // connections that are writing keep StopGrace to finish.
        TQueuedConnection *q = m_queues.ToShed();
        if (!q || q->Phase == TConnectionPhase::Writing)
            break;
        Close(static_cast<TServerConnection &>(*q));
    }
}

// At most once per WarnEvery, writes the counts gathered since the last warning and resets them;
// nothing is written while all of them are zero.
void TServerLoops::TLoop::Warn(TServerClock::time_point now)
{
    if (now - m_lastWarn < WarnEvery || !(m_shedForRoom || m_shedForDescriptors || m_refused))
        return;
    m_lastWarn = now;
    if (m_shedForRoom)
        WriteLog(LogName,
                 QStringLiteral("%1 idle connections closed to make room for new ones (at most %2 open per thread)")
                     .arg(m_shedForRoom)
                     .arg(m_queues.Capacity()),
                 logWarn);
    if (m_shedForDescriptors)
        WriteLog(LogName,
                 QStringLiteral("out of descriptors: %1 idle connections closed to make room for new ones").arg(m_shedForDescriptors),
                 logWarn);
    if (m_refused)
        WriteLog(LogName, QStringLiteral("new connections not taken for a moment (%1 times): %2").arg(m_refused).arg(m_refusedWhy),
                 logWarn);
    m_shedForRoom = m_shedForDescriptors = m_refused = 0;
}

TServerLoops::TServerLoops(std::vector<TListenSocket> listeners, std::shared_ptr<SSL_CTX> tls, TRequestHandler handler,
                           const TServerLimits &limits)
    : m_listeners(std::move(listeners)), m_tls(std::move(tls)), m_handler(std::move(handler)), m_limits(limits)
{
}

TServerLoops::~TServerLoops()
{
    Stop();
}

// Builds and initializes every loop before any thread starts, so a failure only needs Stop to
// close what exists; each thread gets a raw pointer to its loop, which m_loops owns until Stop has
// joined it.
bool TServerLoops::Start(QString &error)
{
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0) {
        error = SystemErrorMessage();
        return false;
    }
    // At least four loops even on a machine with fewer processors: a loop waiting for the
    // processor while other programs run holds up its connections, and TLS handshakes make
    // the work processor-bound.
    const int processors = int(std::thread::hardware_concurrency());
    // With no configured count the loops follow the processors, kept within 4 to 8; a
    // hardware_concurrency of 0 gives 4.
    const std::size_t loops = std::size_t(m_limits.Loops > 0 ? m_limits.Loops : std::clamp(processors, 4, 8));
    // Half of the descriptors stay for the rest of the program.
    const std::size_t connections = std::min(m_limits.MaxConnections, std::max<std::size_t>(DescriptorLimit() / 2, 16));
    try {
        for (std::size_t i = 0; i < loops; ++i) {
            auto loop = std::make_unique<TLoop>(*this, std::max<std::size_t>(connections / loops, 1));
            if (!loop->Init(error)) {
                Stop();
                return false;
            }
            m_loops.push_back(std::move(loop));
        }
        for (auto &loop : m_loops)
            loop->Thread = std::thread([l = loop.get()] { l->Run(); });
    } catch (const std::exception &e) {
        error = ExceptionText(e);
        Stop();
        return false;
    }
    return true;
}

// Can run twice, from Start's failure path and then from the destructor: after the first call
// m_loops is empty and m_wake is -1.
void TServerLoops::Stop()
{
    if (m_wake >= 0) {
        // Any nonzero count makes the eventfd readable for all loops; the write's result is
        // ignored.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
    }
    for (auto &loop : m_loops)
        if (loop->Thread.joinable())
            loop->Thread.join();
    m_loops.clear();
    // The listening sockets are closed only after the threads are joined, so no loop still uses
    // them.
    for (TListenSocket &l : m_listeners)
        if (l.Fd >= 0) {
            ::close(l.Fd);
            l.Fd = -1;
        }
    if (m_wake >= 0) {
        ::close(m_wake);
        m_wake = -1;
    }
}
