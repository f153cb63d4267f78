#include "core/CurlLibrary.h"

#include <dlfcn.h>

namespace {

struct TLoaded
{
    TCurlLibrary lib{};
    bool ok = false;
    QString error;
};

template <typename F>
bool Bind(void *handle, const char *name, F &target, QString &error)
{
    void *p = dlsym(handle, name);
    if (!p) {
        error = QStringLiteral("libcurl has no %1").arg(QString::fromLatin1(name));
        return false;
    }
    target = reinterpret_cast<F>(p);
    return true;
}

TLoaded Load()
{
    TLoaded l;
    // The run-time name of the library the program is built against (ABI 4).
    void *handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        l.error = QStringLiteral("cannot load libcurl.so.4: %1").arg(QString::fromLocal8Bit(why ? why : "unknown reason"));
        return l;
    }
    CURLcode (*globalInit)(long) = nullptr;
    TCurlLibrary &c = l.lib;
    if (!Bind(handle, "curl_global_init", globalInit, l.error) || !Bind(handle, "curl_easy_init", c.easy_init, l.error)
        || !Bind(handle, "curl_easy_cleanup", c.easy_cleanup, l.error)
        || !Bind(handle, "curl_easy_setopt", c.easy_setopt, l.error)
        || !Bind(handle, "curl_easy_perform", c.easy_perform, l.error)
        || !Bind(handle, "curl_easy_getinfo", c.easy_getinfo, l.error)
        || !Bind(handle, "curl_easy_strerror", c.easy_strerror, l.error)
        || !Bind(handle, "curl_slist_append", c.slist_append, l.error)
        || !Bind(handle, "curl_slist_free_all", c.slist_free_all, l.error))
        return l; // the handle stays open: nothing of it is used, and closing gains nothing
    // Thread-safe in the libcurl this program needs (7.84 and later), and done once here.
    const CURLcode rc = globalInit(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) {
        l.error = QStringLiteral("libcurl could not start (%1)").arg(QString::fromLatin1(c.easy_strerror(rc)));
        return l;
    }
    l.ok = true;
    return l;
}

} // namespace

const TCurlLibrary *CurlLibrary(QString *error)
{
    static const TLoaded loaded = Load(); // once, whichever thread comes first
    if (!loaded.ok) {
        if (error)
            *error = loaded.error;
        return nullptr;
    }
    return &loaded.lib;
}
