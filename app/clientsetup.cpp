/*
 * Creates the temperature client, feeds it settings and the label's state, and answers its server
 * messages. The state travels as a short code built by ClientStateCode and stored by ChangeZapros.
 * At start-up the address overrides go in first, then the entry is chosen, and BeginStart comes
 * last, once everything is set.
 */
#include "app/clientsetup.h"

#include "client/netclientsocket.h"
#include "core/generalsettings.h"
#include "platform/roundhalfeven.h"

#include <cmath>

std::unique_ptr<ctlTemper> CreateTemperClient(const AppInfo& app, TimeSource& time,
                                              QObject* parent) {
    return std::make_unique<ctlTemper>(std::make_unique<NetClientSocket>(), time, app, parent);
}

QString ClientStateCode(const QString& programTag, const LabelState& state) {
    // Rounded as the forms runtime rounds: 40.5 is class 0, like 40.
    const double size = RoundHalfToEven(state.fontSize);
    // The limits belong to the lower class: 70 is class 1, 71 is class 2.
    const int sizeClass = size <= 40 ? 0 : size <= 70 ? 1 : size <= 130 ? 2 : 3;
    auto element = [](const ElementState& e) { return (e.visible ? 1 : 0) + 2 * e.fillMode; };
    auto hex = [](int n) { return QString::number(n, 16).toUpper(); };
    // Each digit packs its parts as bits. A visible label of size 150 in clock mode gives 4 * 3 +
    // 0 + 1 = 13, and three visible plain-colour elements give 1 each: the tag followed by "D111".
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

void AnswerServerMessage(ctlTemper& client, const QString& sData,
                         const std::function<QString()>& getTemplate) {
    if (sData.startsWith(QStringLiteral("Zq1(")))
        client.ServSend(getTemplate());
}
