// The reading parser, its date reader and the number reader on arbitrary text.
#include "client/protocol.h"
#include "platform/cp1251.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        fromCp1251(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (const auto r = ParseReading(text)) {
        // A reading always has a valid time and a temperature the formats can show.
        if (!r->time.isValid() || !IsShowableTemperature(r->temperature))
            std::abort();
    }
    if (const auto t = ParseReadingTime(text); t && !t->isValid())
        std::abort();
    if (const auto v = ValNumber(text); v && !std::isfinite(*v))
        std::abort();
    if (const auto t = ReadingTemperature(text); t && !IsShowableTemperature(*t))
        std::abort();
    FindReadingLayout(text);
    ParseServerAddress(text);
    return 0;
}
