/*
 * Provides host names, user names and firmware (DMI) vendor data for the running system.
 * ReadHostNames resolves the canonical host name on a detached thread and waits at most waitMs for
 * the answer. A process-wide cache, keyed on the host name, holds an unfinished look-up so that
 * later calls reuse it rather than start another. The cache also keeps the last finished answer as
 * a fallback while a new look-up is slow. HostNamesFrom derives the short, NetBIOS, domain and
 * fully qualified names from the host name and the canonical name.
 */
#include "platform/Identity.h"

#include "platform/linux/PseudoFile.h"

#include <QByteArray>
#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <climits>
#include <netdb.h>
#include <pwd.h>
#include <sys/socket.h>
#include <systemd/sd-login.h>
#include <unistd.h>

namespace {

// One resolver look-up shared between the caller and the helper thread, which may outlive
// the caller's wait.
struct TLookup
{
    // Guards Finished and Canonical, and is the mutex that waits on Done use.
    std::mutex Mutex;
    std::condition_variable Done;
    bool Finished = false;
    QString Canonical;
};

QString CanonicalNameOf(const QByteArray &host)
{
    struct addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_CANONNAME;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *res = nullptr;
    // AI_CANONNAME asks for the canonical name in the first result. Any failure, or a result
    // without a name, gives an empty string.
    if (::getaddrinfo(host.constData(), nullptr, &hints, &res) != 0 || !res)
        return QString();
    const QString name = res->ai_canonname ? QString::fromUtf8(res->ai_canonname) : QString();
    ::freeaddrinfo(res);
    return name;
}

// The last answer per host name, so that a slow resolver is asked again only when its
// previous look-up has finished.
struct TResolverCache
{
    std::mutex Mutex;
    QByteArray Host;
    std::shared_ptr<TLookup> Pending;
    QString Canonical;
};

TResolverCache &ResolverCache()
{
    // A function-local static, built once on first use, even when several threads call this
    // together.
    static TResolverCache cache;
    return cache;
}

} // namespace

THostNames HostNamesFrom(const QString &hostName, const QString &canonicalName)
{
    THostNames n;
    const QString host = hostName.trimmed();
    // The first label, so "pc1.example.org" gives "pc1".
    n.DnsHost = host.section(QLatin1Char('.'), 0, 0);
    // Upper case and cut to 15 characters.
    n.NetBios = n.DnsHost.toUpper().left(15);
    QString domain;
    const QString canonical = canonicalName.trimmed();
    // The canonical name counts only when it names this host: a resolver that answers with
    // an alias or with "localhost" says nothing about the domain.
    if (canonical.contains(QLatin1Char('.')) && canonical.section(QLatin1Char('.'), 0, 0).compare(n.DnsHost, Qt::CaseInsensitive) == 0)
        domain = canonical.section(QLatin1Char('.'), 1);
    else if (host.contains(QLatin1Char('.')))
        domain = host.section(QLatin1Char('.'), 1);
    // Trailing dots of an absolute name are removed, so "example.org." gives "example.org".
    while (domain.endsWith(QLatin1Char('.')))
        domain.chop(1);
    // With host "pc1" and canonical "PC1.corp.example", the domain is "corp.example" and the fully
    // qualified name is "pc1.corp.example".
    n.DnsDomain = domain;
    n.DnsFullyQualified = domain.isEmpty() ? n.DnsHost : n.DnsHost + QLatin1Char('.') + domain;
    return n;
}

THostNames ReadHostNames(int waitMs)
{
    char buf[HOST_NAME_MAX + 1] = {};
    // One byte is held back so the buffer stays terminated even if the name is cut short.
    if (::gethostname(buf, sizeof buf - 1) != 0)
        buf[0] = 0;
    const QByteArray host(buf);
    if (host.isEmpty())
        return THostNames();

    TResolverCache &cache = ResolverCache();
    std::shared_ptr<TLookup> lookup;
    QString canonical;
    {
        std::lock_guard<std::mutex> lock(cache.Mutex);
        // A changed host name drops the previous look-up and its answer. The old thread still
        // finishes into its own TLookup, which is no longer read.
        if (cache.Host != host) {
            cache.Host = host;
            cache.Pending.reset();
            cache.Canonical.clear();
        }
        if (!cache.Pending) {
            cache.Pending = std::make_shared<TLookup>();
            // The thread holds its own shared_ptr and a copy of the host, so it can outlive this
            // call and its wait.
            std::thread([l = cache.Pending, host] {
                const QString name = CanonicalNameOf(host);
                std::lock_guard<std::mutex> g(l->Mutex);
                l->Canonical = name;
                l->Finished = true;
                l->Done.notify_all();
            }).detach();
        }
        lookup = cache.Pending;
        // The previous answer, read under the cache lock, is what a timed-out wait returns.
        canonical = cache.Canonical;
    }
    {
        std::unique_lock<std::mutex> lock(lookup->Mutex);
        // The predicate checks Finished, so a look-up that has already finished returns at once
        // and spurious wake-ups are ignored. A waitMs of 0 only checks.
        if (lookup->Done.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return lookup->Finished; }))
            canonical = lookup->Canonical;
        else
            lookup.reset();
    }
    if (lookup) {
        // Finished: the next call starts a fresh look-up, and remembers this answer for the
        // case that one is slow.
        std::lock_guard<std::mutex> lock(cache.Mutex);
        // Only a call whose look-up is still the pending one clears it. If the host changed
        // meanwhile, or another call already cleared it, the cache is left as it is.
        if (cache.Pending == lookup) {
            cache.Pending.reset();
            cache.Canonical = canonical;
        }
    }
    return HostNamesFrom(QString::fromUtf8(host), canonical);
}

namespace {

QString UserNameOf(uid_t uid)
{
    // When sysconf reports no size, 16384 bytes is the starting buffer.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    QByteArray buf(size, Qt::Uninitialized);
    struct passwd pw;
    struct passwd *result = nullptr;
    for (;;) {
        const int rc = ::getpwuid_r(uid, &pw, buf.data(), size_t(buf.size()), &result);
        // ERANGE means the buffer was too small. It doubles until it reaches 1 MiB, after which
        // the call gives up with an empty name.
        if (rc == ERANGE && buf.size() < (1 << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (rc != 0 || !result || !result->pw_name)
            return QString();
        // The name is decoded with the local 8-bit encoding.
        return QString::fromLocal8Bit(result->pw_name);
    }
}

} // namespace

QString EffectiveUserName()
{
    return UserNameOf(::geteuid());
}

QString SessionUserName()
{
    uid_t uid = 0;
    char *session = nullptr;
    // The user of the active session on seat0 is preferred; otherwise the calling process's own
    // session is used. The sd_ calls return a negative value on failure, and the session string is
    // freed in both cases.
    bool known = ::sd_seat_get_active("seat0", &session, &uid) >= 0;
    ::free(session);
    if (!known) {
        session = nullptr;
        known = ::sd_pid_get_session(0, &session) >= 0 && ::sd_session_get_uid(session, &uid) >= 0;
        ::free(session);
    }
    return known ? UserNameOf(uid) : QString();
}

bool HasDmiTable(const QString &root)
{
    return QFileInfo(RootedPath(root, "/sys/class/dmi/id")).isDir();
}

std::optional<QString> ReadDmiField(const char *field, const QString &root)
{
    std::optional<QString> value = ReadFirstLine(RootedPath(root, "/sys/class/dmi/id/") + QString::fromLatin1(field));
    // An empty file is treated like a missing one, so callers get nullopt in both cases.
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

bool ReadOemInfo(TOemInfo &out, const QString &root)
{
    out = TOemInfo();
    const std::optional<QString> vendor = ReadDmiField("sys_vendor", root);
    const std::optional<QString> product = ReadDmiField("product_name", root);
    // Returns false only when both fields are missing or empty. Either field alone fills its own
    // member and leaves the other empty.
    if (!vendor && !product)
        return false;
    out.Manufacturer = vendor.value_or(QString());
    out.Model = product.value_or(QString());
    return true;
}
