/*
 * Provides the key and certificate of the data server's TLS and applies them to an OpenSSL
 * context, reaching OpenSSL only through the table OpenSslLibrary opens on demand.
 * EnsureOwnCertificate checks an existing PEM file or creates an owner-only one holding a
 * generated key and self-signed certificate. ReadServerCredentials parses such a text into key,
 * leaf certificate and chain, and ConfigureServerTls installs those on a context.
 * ReadServerCredentials, GenerateSelfSignedPem and ConfigureServerTls first open the library and
 * clear its error queue, so that OpenSslError reports an error raised by the call itself.
 */
#include "exchange/ServerCertificate.h"

#include "config/ConfigHome.h"
#include "core/AppPaths.h"
#include "core/SystemError.h"

#include <QFile>
#include <QFileInfo>

#include "exchange/OpenSslLibrary.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// An encrypted key cannot be used: answer OpenSSL's passphrase request with nothing instead of
// letting it prompt on a terminal.
int NoPassphrase(char *, int, int, void *)
{
    return 0;
}
} // namespace

namespace {
QString OpenSslError(const QString &what)
{
    const TOpenSsl &ssl = OpenSsl();
    // Takes the oldest queued error for the message and drops the rest. Example: "no private key
    // found: error:..." when OpenSSL queued one, the bare text when not.
    const unsigned long code = ssl.ERR_get_error();
    ssl.ERR_clear_error();
    if (!code)
        return what;
    char buf[256];
    ssl.ERR_error_string_n(code, buf, sizeof buf);
    return what + QStringLiteral(": ") + QString::fromLatin1(buf);
}

using TBio = std::unique_ptr<BIO, decltype(&BIO_free)>;

TBio MemoryBio(const QByteArray &data)
{
    const TOpenSsl &ssl = OpenSsl();
    // The memory BIO reads `data` in place without copying it, so the BIO must not outlive the
    // array.
    return TBio(ssl.BIO_new_mem_buf(data.constData(), int(data.size())), ssl.BIO_free);
}

bool AddExtension(X509 *cert, int nid, const char *value)
{
    const TOpenSsl &ssl = OpenSsl();
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is both issuer and subject, which lets "hash" compute the subject key
    // identifier from its own public key; the key must already be set.
    ssl.X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = ssl.X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = ssl.X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext stores a copy, so the extension built here is freed on both paths.
    ssl.X509_EXTENSION_free(ext);
    return ok;
}

// Writes `data` to `path` atomically and owner-only: a new file beside it, then a rename.
bool WriteOwnerOnly(const QString &path, const QByteArray &data, QString &error)
{
    const QByteArray tmp = QFile::encodeName(path + QStringLiteral(".new"));
    ::unlink(tmp.constData());
    // O_EXCL after the unlink makes sure a fresh file is created with mode 0600 rather than
    // reusing one with other rights.
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = QStringLiteral("cannot create %1: %2").arg(QString::fromLocal8Bit(tmp), SystemErrorMessage());
        return false;
    }
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        // A write interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = QStringLiteral("cannot write %1: %2").arg(QString::fromLocal8Bit(tmp), SystemErrorMessage());
            ::close(fd);
            ::unlink(tmp.constData());
            return false;
        }
        done += n;
    }
    // The data reaches the disk before the rename, so the final name never points at a partly
    // written file.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    // A rename within one folder replaces the old file in one step: readers see the old file or
    // the new one.
    if (!synced || ::rename(tmp.constData(), QFile::encodeName(path).constData()) != 0) {
        error = QStringLiteral("cannot store %1: %2").arg(path, SystemErrorMessage());
        ::unlink(tmp.constData());
        return false;
    }
    return true;
}
} // namespace

bool ReadServerCredentials(const QByteArray &pem, TServerCredentials &out, QString &error)
{
    const TOpenSsl *lib = OpenSslLibrary(&error);
    if (!lib)
        return false;
    const TOpenSsl &ssl = *lib;
    ssl.ERR_clear_error();
    TServerCredentials result;
    {
        TBio bio = MemoryBio(pem);
        // NoPassphrase makes an encrypted key fail here instead of prompting.
        EVP_PKEY *key = bio ? ssl.PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassphrase, nullptr) : nullptr;
        if (!key) {
            error = OpenSslError(QStringLiteral("no private key found"));
            return false;
        }
        result.Key.reset(key, ssl.EVP_PKEY_free);
    }
    {
        // A second BIO reads the text again from its start, so certificates are found whether they
        // stand before or after the key.
        TBio bio = MemoryBio(pem);
        while (X509 *cert = ssl.PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
            std::shared_ptr<X509> c(cert, ssl.X509_free);
            // The first certificate in the text is the server's own; every later one goes into
            // Chain in the order given.
            if (!result.Certificate)
                result.Certificate = c;
            else
                result.Chain.push_back(c);
        }
        ssl.ERR_clear_error(); // the end of the text reads as an error
    }
    if (!result.Certificate) {
        error = QStringLiteral("no certificate found");
        return false;
    }
    // Confirms that the key belongs to the leaf certificate; a mismatch would otherwise surface
    // only as failed handshakes.
    if (ssl.X509_check_private_key(result.Certificate.get(), result.Key.get()) != 1) {
        error = OpenSslError(QStringLiteral("the private key does not match the certificate"));
        return false;
    }
    out = std::move(result);
    return true;
}

QString OwnCertificatePath()
{
    return ConfigHome() + QStringLiteral("/orvane-server.pem");
}

QByteArray GenerateSelfSignedPem(const QString &hostName, QString &error)
{
    const TOpenSsl *lib = OpenSslLibrary(&error);
    if (!lib)
        return {};
    const TOpenSsl &ssl = *lib;
    ssl.ERR_clear_error();
    // An EC key on the P-256 curve.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(ssl.EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), ssl.EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(ssl.X509_new(), ssl.X509_free);
    if (!key || !cert) {
        error = OpenSslError(QStringLiteral("cannot create a key"));
        return {};
    }
    // Version 2 is X.509 v3, which the extensions below need.
    ssl.X509_set_version(cert.get(), 2);
    std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(ssl.BN_new(), ssl.BN_free);
    // A random serial of up to 127 bits, always positive.
    if (!serial || !ssl.BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) ||
        !ssl.BN_to_ASN1_INTEGER(serial.get(), ssl.X509_get_serialNumber(cert.get()))) {
        error = OpenSslError(QStringLiteral("cannot set the serial number"));
        return {};
    }
    // Valid from an hour ago, so clients whose clocks run slightly behind accept it, until 3650
    // days from now.
    ssl.X509_gmtime_adj(ssl.X509_getm_notBefore(cert.get()), -3600);
    ssl.X509_gmtime_adj(ssl.X509_getm_notAfter(cert.get()), 3650L * 24 * 3600);
    ssl.X509_set_pubkey(cert.get(), key.get());
    // Capped at 64 bytes, the X.509 upper bound for a common name.
    const QByteArray host = (hostName.isEmpty() ? QStringLiteral("localhost") : hostName).toUtf8().left(64);
    X509_NAME *name = ssl.X509_get_subject_name(cert.get());
    ssl.X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("Orvane"), -1, -1, 0);
    ssl.X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(host.constData()), -1, -1, 0);
    // Issuer equals subject: the certificate is self-signed.
    ssl.X509_set_issuer_name(cert.get(), name);
    QByteArray san = "DNS:localhost,IP:127.0.0.1,IP:::1";
    if (!hostName.isEmpty() && hostName != QLatin1String("localhost"))
        san = "DNS:" + host + "," + san;
    if (!AddExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature") ||
        !AddExtension(cert.get(), NID_ext_key_usage, "serverAuth") ||
        !AddExtension(cert.get(), NID_subject_key_identifier, "hash") ||
        !AddExtension(cert.get(), NID_subject_alt_name, san.constData())) {
        error = OpenSslError(QStringLiteral("cannot add the certificate extensions"));
        return {};
    }
    if (!ssl.X509_sign(cert.get(), key.get(), ssl.EVP_sha256())) {
        error = OpenSslError(QStringLiteral("cannot sign the certificate"));
        return {};
    }
    TBio bio(ssl.BIO_new(ssl.BIO_s_mem()), ssl.BIO_free);
    if (!bio || !ssl.PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) ||
        !ssl.PEM_write_bio_X509(bio.get(), cert.get())) {
        error = OpenSslError(QStringLiteral("cannot write the key"));
        return {};
    }
    char *data = nullptr;
    // BIO_CTRL_INFO on a memory BIO yields the pointer to its contents and their length.
    const long len = ssl.BIO_ctrl(bio.get(), BIO_CTRL_INFO, 0, &data);
    QByteArray pem(data, int(len));
    // The QByteArray holds a copy, so the BIO's own buffer with the private key is wiped before
    // the BIO is freed.
    ssl.OPENSSL_cleanse(data, size_t(len));
    return pem;
}

bool EnsureOwnCertificate(const QString &path, QString &error)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0) {
        // Example: mode 0640 leaves 040 after the mask with 077 and is refused; the file's
        // contents are not checked here.
        if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
            error = QStringLiteral("%1 must belong to this user and be closed to others (chmod 600)").arg(path);
            return false;
        }
        return true;
    }
    char host[256] = {};
    // The buffer is zeroed and one byte is kept back, so the name is always terminated; a failed
    // call leaves it empty and the certificate names localhost.
    if (::gethostname(host, sizeof host - 1) != 0)
        host[0] = 0;
    QByteArray pem = GenerateSelfSignedPem(QString::fromUtf8(host), error);
    if (pem.isEmpty())
        return false;
    const bool ok = WriteOwnerOnly(path, pem, error);
    // The caller's copy of the key text is wiped once written, whether or not the write succeeded.
    OpenSsl().OPENSSL_cleanse(pem.data(), size_t(pem.size()));
    return ok;
}

bool ConfigureServerTls(SSL_CTX &ctx, const TServerCredentials &credentials, QString &error)
{
    const TOpenSsl *lib = OpenSslLibrary(&error);
    if (!lib)
        return false;
    const TOpenSsl &ssl = *lib;
    ssl.ERR_clear_error();
    // Clients older than TLS 1.2 are refused.
    ssl.SSL_CTX_ctrl(&ctx, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
    // A client that shuts its side without a close_notify after a whole request is still
    // answered (that is an end of input, not an error).
    ssl.SSL_CTX_set_options(&ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE |
                                  SSL_OP_IGNORE_UNEXPECTED_EOF);
    // The server asks no certificate of its clients.
    ssl.SSL_CTX_set_verify(&ctx, SSL_VERIFY_NONE, nullptr);
    // Every answer closes its connection, so each request needs a handshake: clients resume
    // their session (TLS 1.3 tickets, TLS 1.2 tickets or the session cache) instead of paying
    // for a full one each time. One ticket per connection is enough for the next.
    static const unsigned char sessionContext[] = "orvane-data";
    // Resumed sessions are accepted only when they carry this context, and a server that caches
    // sessions needs it set.
    ssl.SSL_CTX_set_session_id_context(&ctx, sessionContext, sizeof sessionContext - 1);
    ssl.SSL_CTX_ctrl(&ctx, SSL_CTRL_SET_SESS_CACHE_MODE, SSL_SESS_CACHE_SERVER, nullptr);
    ssl.SSL_CTX_set_num_tickets(&ctx, 1);
    if (ssl.SSL_CTX_use_certificate(&ctx, credentials.Certificate.get()) != 1 ||
        ssl.SSL_CTX_use_PrivateKey(&ctx, credentials.Key.get()) != 1 || ssl.SSL_CTX_check_private_key(&ctx) != 1) {
        error = OpenSslError(QStringLiteral("cannot use the key and certificate"));
        return false;
    }
    for (const auto &c : credentials.Chain) {
        // SSL_CTRL_CHAIN_CERT with 0 takes ownership of the certificate, so an extra reference
        // keeps the shared pointer's own valid; on failure that reference is released again.
        ssl.X509_up_ref(c.get());
        if (ssl.SSL_CTX_ctrl(&ctx, SSL_CTRL_CHAIN_CERT, 0, c.get()) != 1) {
            ssl.X509_free(c.get());
            error = OpenSslError(QStringLiteral("cannot use the certificate chain"));
            return false;
        }
    }
    return true;
}

QString ResolveCertificatePath(const QString &written)
{
    // Looked up first as a configuration file, then beside the executable.
    const QString path = ConfigFilePath(written);
    if (QFileInfo::exists(path))
        return path;
    const QString beside = ExecutableDir() + written;
    if (QFileInfo::exists(beside))
        return beside;
    // When neither exists, the configuration path is returned so that the error names it.
    return path;
}
