// The version reply parser and comparison on arbitrary text.
#include "client/protocol.h"
#include "platform/cp1251.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        fromCp1251(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (const auto v = ParseVersionReply(text)) {
        if (v->major < -32768 || v->major > 32767 || v->minor < 0 || v->minor > 32767)
            std::abort();
        const QString shown = VersionText(*v);
        // The notice argument is made of the two integers only.
        for (const QChar c : shown)
            if (!(c.isDigit() || c == u',' || c == u'-'))
                std::abort();
        IsNewerVersion(*v, Version{2, 4});
    }
    return 0;
}
