// The data server's request handling, in process and without sockets: the input is what a
// client sends on one connection; the server (with the program's settings and handler) reads
// it from memory and writes its answer to memory. Two items are served, "cpu" and "memory".
// Every complete GET request must be answered.

#include "FuzzSupport.h"

#include "exchange/DataServer.h"
#include "exchange/ServedDocuments.h"

#include <httplib.h>

#include <cstring>

namespace {

class TMemoryStream : public httplib::Stream
{
public:
    explicit TMemoryStream(const QByteArray &input) : m_input(input) {}

    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char *ptr, size_t size) override
    {
        const size_t n = std::min(size, size_t(m_input.size() - m_pos));
        std::memcpy(ptr, m_input.constData() + m_pos, n);
        m_pos += qsizetype(n);
        return ssize_t(n);
    }
    ssize_t write(const char *ptr, size_t size) override
    {
        m_output.append(ptr, qsizetype(size));
        return ssize_t(size);
    }
    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        ip = "127.0.0.1";
        port = 40000;
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        ip = "127.0.0.1";
        port = 80;
    }
    socket_t socket() const override { return 0; }

    const QByteArray &output() const { return m_output; }

private:
    QByteArray m_input;
    qsizetype m_pos = 0;
    QByteArray m_output;
};

class TInProcessServer : public httplib::Server
{
public:
    TInProcessServer() { SetUpDataServer(*this); }
    void Serve(httplib::Stream &stream)
    {
        bool closed = false;
        process_request(stream, true, closed, nullptr);
    }
};

TConfigItem Item(const char *uid)
{
    TConfigItem item;
    item.uid = QString::fromLatin1(uid);
    item.RawData.Titles = QStringList{QStringLiteral("load"), QStringLiteral("name")};
    item.RawData.RawValues = {{Variant(12.5), Variant(QStringLiteral("a & <b>"))}};
    item.RawData.Text = {QStringLiteral("Load")};
    item.RawData.Results = {QStringLiteral("12.5 %")};
    return item;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SetServedDocumentsEnabled(true);
    PublishServedDocuments({Item("cpu"), Item("memory")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TInProcessServer *server = new TInProcessServer;
    const QByteArray input = FuzzBytes(data, size);
    TMemoryStream stream(input);
    server->Serve(stream);
    // Every complete GET gets an answer, whatever it asks.
    if (input.startsWith("GET ") && input.contains("\r\n\r\n"))
        FuzzCheck(stream.output().startsWith("HTTP/1.1 "), "a complete GET request got no answer");
    return 0;
}
