// Feeds arbitrary datagrams, and every prefix of them, to the client's arrival handling, from
// the awaited server and from strangers, with the client polling on a manual clock.
#include "client/ctltemper.h"
#include "platform/cp1251.h"
#include "platform/registry.h"
#include "tests/support/fakesocket.h"
#include "tests/support/manualtime.h"

#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

struct Harness {
    Harness() {
        SetUserConfigFolder(folder.path());
        auto socket = std::make_unique<FakeSocket>();
        ws = socket.get();
        client =
            std::make_unique<ctlTemper>(std::move(socket), time, AppInfo::forFolder(folder.path()));
        client->setServerAddressLookup([](const QString& h) { return std::optional<QString>(h); });
        client->setProgramStarter([](const QString&, const QStringList&) { return true; });
        client->setProv(1);
        client->setProvIP(QStringLiteral("127.0.0.1:1,127.0.0.2:2"));
        client->setProgId(QString(QChar(1)));
        client->setSave2Reg(false); // keeps the fuzzer off the disk
        QObject::connect(client.get(), &ctlTemper::ReceiveData,
                         [this](const QString& s) { client->ServSend(s); });
        client->BeginStart();
    }
    QTemporaryDir folder;
    ManualTimeSource time;
    FakeSocket* ws = nullptr;
    std::unique_ptr<ctlTemper> client;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness h;
    if (size == 0)
        return 0;
    // The first byte steers: who sends, and how far the clock moves first.
    const uint8_t steer = data[0];
    const QString text = fromCp1251(
        QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)));
    h.time.advance(steer & 0x0F ? (steer & 0x0F) * 700 : 0);
    const bool stranger = steer & 0x10;
    for (qsizetype n = 0; n <= text.size() && n <= 40; ++n) {
        const QString prefix = text.left(n);
        if (stranger)
            h.ws->deliver(prefix, QStringLiteral("10.0.0.1"), 9);
        else if (!h.ws->sent.empty())
            h.ws->deliver(prefix, h.ws->sent.back().host, h.ws->sent.back().port);
    }
    if (text.size() > 40)
        h.ws->deliver(text, h.ws->sent.empty() ? QString() : h.ws->sent.back().host,
                      h.ws->lastPort());
    // Only the last destination matters; keeping the rest would look like a leak to the fuzzer.
    if (h.ws->sent.size() > 1)
        h.ws->sent.erase(h.ws->sent.begin(), h.ws->sent.end() - 1);
    return 0;
}
