#include "tests/e2e/e2efixture.h"

#include <gtest/gtest.h>

// The program in a session of each language it speaks: the windows it opens carry that
// language's captions, as the window manager reads them.

namespace {

struct SessionLanguage {
    const char* name;
    const char* language; ///< the session's LANGUAGE
    const char* locale;   ///< its LC_ALL
    const char* editorTitle;
    const char* optionsTitle;
};

const SessionLanguage kLanguages[] = {
    {"ru", "ru", "", "Вид", "Настройки"},
    {"en", "en", "", "Appearance", "Options"},
    // A session in a language the program does not speak gets English.
    {"de", "de_DE:de", "", "Appearance", "Options"},
    // Without LANGUAGE the locale names the language.
    {"ru_locale", "", "ru_RU.UTF-8", "Вид", "Настройки"},
};

class LanguageE2E : public ProgramTest, public ::testing::WithParamInterface<SessionLanguage> {
protected:
    void start() {
        QProcessEnvironment env;
        env.insert(QStringLiteral("LANGUAGE"), QString::fromLatin1(GetParam().language));
        env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(GetParam().locale));
        startProgram("[General]\r\nPosMain=0|0\r\nPosVid=670|0\r\nInd=2|0|2\r\n", env);
        labelId = labelWindow();
    }

    // The program's big window other than the label, once there is one.
    QString openedWindow() const {
        for (const QString& id : session->windowsOf(program->processId()))
            if (id != labelId && session->geometry(id).height() > 150)
                return id;
        return {};
    }

    // The caption of window `id` as the window manager reads it (EWMH's UTF-8 name).
    QString caption(const QString& id) const {
        const QString line = session->property(id, QStringLiteral("_NET_WM_NAME"));
        return line.section(u'"', 1, -2);
    }

    // The window that `open` opens, its caption read and then closed with Esc.
    QString captionOfWindowOpenedBy(const std::function<void()>& open) {
        open();
        QString id;
        if (!waitFor([&] { return !(id = openedWindow()).isEmpty(); }, 8000))
            return QStringLiteral("<no window>");
        QString title;
        waitFor([&] { return !(title = caption(id)).isEmpty(); }, 3000);
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        waitFor([this] { return openedWindow().isEmpty(); }, 5000);
        return title;
    }

    QString labelId;
};

} // namespace

TEST_P(LanguageE2E, TheEditorAndTheOptionsDialogTakeTheSessionsLanguage) {
    start();
    const QPoint glyph = glyphPoint();
    const QString x = QString::number(glyph.x()), y = QString::number(glyph.y());
    const QString editor = captionOfWindowOpenedBy([&] {
        xdotool({QStringLiteral("mousemove"), x, y, QStringLiteral("click"),
                 QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                 QStringLiteral("80"), QStringLiteral("1")});
    });
    EXPECT_EQ(editor, QString::fromUtf8(GetParam().editorTitle));
    // The options command from the label's menu: the third item from the bottom.
    const QString options = captionOfWindowOpenedBy([&] {
        xdotool({QStringLiteral("mousemove"), x, y, QStringLiteral("click"), QStringLiteral("3")});
        QThread::msleep(400);
        xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"),
                 QStringLiteral("Up"), QStringLiteral("Return")});
    });
    EXPECT_EQ(options, QString::fromUtf8(GetParam().optionsTitle));
}

INSTANTIATE_TEST_SUITE_P(Each, LanguageE2E, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.name); });
