#pragma once

#include "client/ctltemper.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What the main window does with the temperature client at start-up and when the server asks
// for something: the client-state code, the server overrides of the settings file, the start,
// and the answer to a template request.

/// How one paint element of the label looks, as far as the server is told.
struct ElementState {
    bool visible = true;
    int fillMode = 0; ///< 0 colour, 1 texture
};

/// The label state the client-state code describes.
struct LabelState {
    double fontSize = 150;
    bool hidden = false; ///< the main window is not visible
    int progMode = 0;    ///< 0 temperature, 1 clock
    ElementState text;
    ElementState shadow;
    ElementState border;
};

/// The program's client: on the socket control, with the real clock and timers of `time`.
std::unique_ptr<ctlTemper> CreateTemperClient(const AppInfo& app, TimeSource& time,
                                              QObject* parent = nullptr);

/// The client-state code: tag (ProgramTagForVersion of core/programstate.h) + four upper-case
/// hexadecimal digits (size class, visibility and mode; then text, shadow and border).
QString ClientStateCode(const QString& programTag, const LabelState& state);

/// `ChangeZapros`: stores the client-state code of `state` in the client.
void ChangeZapros(ctlTemper& client, const QString& programTag, const LabelState& state);

/// Replaces the address lists of entries 0 and 1 by "ProvIP0" and "ProvIP1" of section
/// "General" where those are present.
void ApplyServerOverrides(ctlTemper& client);

/// The end of start-up: the server overrides, then Prov (entry 0 when the stored index is not in
/// the table), ProgId = the character with code 1, OprosTime = 20, CheckVer, and BeginStart.
/// Answers what BeginStart raised.
RaisedError ConfigureAndStartClient(ctlTemper& client, int providerIndex, bool versionCheck);

/// The shortest time between two answers to the server's template requests.
inline constexpr qint64 kTemplateAnswerIntervalMs = 1000;

/// The main window's answer to server messages: a text beginning with "Zq1(" is answered with
/// the appearance template from `getTemplate`, at most once a second (a request within a second
/// of the last answer goes unanswered); other messages are ignored.
class TemplateRequestAnswer {
public:
    explicit TemplateRequestAnswer(TimeSource& time);
    void answer(ctlTemper& client, const QString& sData,
                const std::function<QString()>& getTemplate);

private:
    TimeSource& m_time;
    std::optional<qint64> m_lastAnswerMs; // monotonic
};
