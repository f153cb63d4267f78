#pragma once

#include <QString>

#include <curl/curl.h>

// libcurl, loaded when the first transfer needs it rather than at start: a program that fetches
// no URL and sends no mail never maps it, nor the TLS, Kerberos, LDAP and SSH libraries it
// brings, nor runs their start-up code. The members are libcurl's own functions.
struct TCurlLibrary
{
    CURL *(*easy_init)();
    void (*easy_cleanup)(CURL *);
    CURLcode (*easy_setopt)(CURL *, CURLoption, ...);
    CURLcode (*easy_perform)(CURL *);
    CURLcode (*easy_getinfo)(CURL *, CURLINFO, ...);
    const char *(*easy_strerror)(CURLcode);
    curl_slist *(*slist_append)(curl_slist *, const char *);
    void (*slist_free_all)(curl_slist *);
};

// The library, loaded and initialised on the first call from any thread; nullptr when it
// cannot be loaded (every later call too), with the reason in `error`.
const TCurlLibrary *CurlLibrary(QString *error = nullptr);

// A transfer handle freed with the library's own cleanup.
struct TCurlHandle
{
    TCurlHandle(const TCurlLibrary &lib) : m_lib(lib), m_handle(lib.easy_init()) {}
    ~TCurlHandle()
    {
        if (m_handle)
            m_lib.easy_cleanup(m_handle);
    }
    TCurlHandle(const TCurlHandle &) = delete;
    TCurlHandle &operator=(const TCurlHandle &) = delete;
    CURL *get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

private:
    const TCurlLibrary &m_lib;
    CURL *m_handle;
};
