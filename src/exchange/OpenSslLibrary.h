#pragma once

#include <QString>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

// OpenSSL (libssl and the libcrypto it brings), opened when the data server first needs TLS
// rather than at start: a program that serves nothing never maps it nor runs its start-up
// code. The members are OpenSSL's own functions, under their own names; where OpenSSL offers
// only a macro, the function behind it (SSL_CTX_ctrl, SSL_ctrl, BIO_ctrl, EVP_PKEY_Q_keygen).
#define ORVANE_OPENSSL_FUNCTIONS(F)                                                                                    \
    F(ERR_get_error) F(ERR_clear_error) F(ERR_error_string_n)                                                          \
    F(BIO_new) F(BIO_s_mem) F(BIO_new_mem_buf) F(BIO_ctrl) F(BIO_free)                                                 \
    F(BN_new) F(BN_free) F(BN_rand) F(BN_to_ASN1_INTEGER)                                                              \
    F(EVP_PKEY_Q_keygen) F(EVP_PKEY_free) F(EVP_sha256) F(OPENSSL_cleanse)                                             \
    F(PEM_read_bio_PrivateKey) F(PEM_read_bio_X509) F(PEM_write_bio_PrivateKey) F(PEM_write_bio_X509)                  \
    F(X509_new) F(X509_free) F(X509_up_ref) F(X509_set_version) F(X509_get_serialNumber) F(X509_gmtime_adj)            \
    F(X509_getm_notBefore) F(X509_getm_notAfter) F(X509_set_pubkey) F(X509_get_subject_name)                           \
    F(X509_NAME_add_entry_by_txt) F(X509_set_issuer_name) F(X509_sign) F(X509_check_private_key)                       \
    F(X509_add_ext) F(X509_EXTENSION_free) F(X509V3_set_ctx) F(X509V3_EXT_conf_nid)                                    \
    F(TLS_server_method) F(SSL_CTX_new) F(SSL_CTX_free) F(SSL_CTX_ctrl) F(SSL_CTX_set_options) F(SSL_CTX_set_verify)   \
    F(SSL_CTX_set_session_id_context) F(SSL_CTX_set_num_tickets) F(SSL_CTX_use_certificate)                            \
    F(SSL_CTX_use_PrivateKey) F(SSL_CTX_check_private_key)                                                             \
    F(SSL_new) F(SSL_free) F(SSL_set_fd) F(SSL_set_accept_state) F(SSL_ctrl) F(SSL_do_handshake) F(SSL_read)          \
    F(SSL_write) F(SSL_get_error) F(SSL_shutdown)

struct TOpenSsl
{
#define ORVANE_OPENSSL_MEMBER(name) decltype(&::name) name = nullptr;
    ORVANE_OPENSSL_FUNCTIONS(ORVANE_OPENSSL_MEMBER)
#undef ORVANE_OPENSSL_MEMBER
};

// The library, opened on the first call from any thread; nullptr when it cannot be opened
// (every later call too), with the reason in `error`.
const TOpenSsl *OpenSslLibrary(QString *error = nullptr);

// The library once a caller has opened it: code that holds an OpenSSL object (a context, a
// connection, a key) reaches OpenSSL through this.
const TOpenSsl &OpenSsl();
