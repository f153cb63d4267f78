#include "exchange/OpenSslLibrary.h"

#include <dlfcn.h>

#include <cstdlib>

namespace {

struct TLoaded
{
    TOpenSsl lib;
    bool ok = false;
    QString error;
};

TLoaded Load()
{
    TLoaded l;
    // The run-time name of the library the program is built against (OpenSSL 3); libcrypto
    // comes with it, and its functions are found through the same handle.
    void *handle = dlopen("libssl.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        l.error = QStringLiteral("cannot load libssl.so.3: %1").arg(QString::fromLocal8Bit(why ? why : "unknown reason"));
        return l;
    }
#define ORVANE_OPENSSL_BIND(name)                                                                                      \
    if (!(l.lib.name = reinterpret_cast<decltype(l.lib.name)>(dlsym(handle, #name)))) {                               \
        l.error = QStringLiteral("OpenSSL has no %1").arg(QLatin1String(#name));                                      \
        return l;                                                                                                      \
    }
    ORVANE_OPENSSL_FUNCTIONS(ORVANE_OPENSSL_BIND)
#undef ORVANE_OPENSSL_BIND
    l.ok = true;
    return l;
}

const TLoaded &Loaded()
{
    static const TLoaded loaded = Load(); // once, whichever thread comes first
    return loaded;
}

} // namespace

const TOpenSsl *OpenSslLibrary(QString *error)
{
    const TLoaded &l = Loaded();
    if (!l.ok) {
        if (error)
            *error = l.error;
        return nullptr;
    }
    return &l.lib;
}

const TOpenSsl &OpenSsl()
{
    const TLoaded &l = Loaded();
    // Only code holding an OpenSSL object calls this, and such an object exists only once the
    // library has been opened.
    if (!l.ok)
        std::abort();
    return l.lib;
}
