#include "app/clientsetup.h"

#include "client/netclientsocket.h"
#include "core/generalsettings.h"
#include "platform/roundhalfeven.h"

#include <algorithm>
#include <cmath>

std::unique_ptr<ctlTemper> CreateTemperClient(const AppInfo& app, TimeSource& time,
                                              QObject* parent) {
    return std::make_unique<ctlTemper>(std::make_unique<NetClientSocket>(), time, app, parent);
}

QString ClientStateCode(const QString& programTag, const LabelState& state) {
    // Rounded as the forms runtime rounds: 40.5 is class 0, like 40.
    const double size = RoundHalfToEven(state.fontSize);
    const int sizeClass = size <= 40 ? 0 : size <= 70 ? 1 : size <= 130 ? 2 : 3;
    // Each element is one hexadecimal digit whatever the record holds.
    auto element = [](const ElementState& e) {
        return (e.visible ? 1 : 0) + 2 * std::clamp(e.fillMode, 0, 1);
    };
    auto hex = [](int n) { return QString::number(n, 16).toUpper(); };
    return programTag + hex(4 * sizeClass + 2 * (state.hidden ? 1 : 0) + state.progMode) +
           hex(element(state.text)) + hex(element(state.shadow)) + hex(element(state.border));
}

void ChangeZapros(ctlTemper& client, const QString& programTag, const LabelState& state) {
    client.setStrZapros(ClientStateCode(programTag, state));
}

void ApplyServerOverrides(ctlTemper& client) {
    for (int i = 0; i < 2; ++i) {
        if (const auto list = ReadServerOverrideSetting(i))
            client.overrideProviderAddresses(i, *list);
    }
}

RaisedError ConfigureAndStartClient(ctlTemper& client, int providerIndex, bool versionCheck) {
    ApplyServerOverrides(client);
    // A non-zero answer means the index was refused, so entry 0 takes its place.
    if (client.setProv(providerIndex))
        client.setProv(0);
    client.setProgId(QString(QChar(1)));
    client.setOprosTime(20);
    client.setCheckVer(versionCheck);
    return client.BeginStart();
}

TemplateRequestAnswer::TemplateRequestAnswer(TimeSource& time) : m_time(time) {}

void TemplateRequestAnswer::answer(ctlTemper& client, const QString& sData,
                                   const std::function<QString()>& getTemplate) {
    if (!sData.startsWith(QStringLiteral("Zq1(")))
        return;
    // A server asking a thousand times a second would have the template built and sent as
    // often; one answer a second is all an honest server needs (it asks again if it missed it).
    const qint64 now = m_time.monotonicMs();
    if (m_lastAnswerMs && now - *m_lastAnswerMs < kTemplateAnswerIntervalMs)
        return;
    m_lastAnswerMs = now;
    client.ServSend(getTemplate());
}
