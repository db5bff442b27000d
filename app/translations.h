#pragma once

#include <QStringList>
#include <QTranslator>

class QCoreApplication;

// The program's texts are written in Russian, its own language, and need no catalogue there;
// every other language reads them from a Qt Linguist catalogue built into the program. Qt's own
// texts (the colour dialog, a text box's context menu, the standard buttons) are English in Qt
// and come from Qt's catalogue of the same language, so that a window never mixes two.

enum class UiLanguage { Russian, English };

/// The first of `uiLanguages` (as QLocale::uiLanguages() lists them: "ru-RU", "en", "C", ...)
/// that the program speaks; a session that names neither Russian nor English gets English,
/// which more users read than Russian.
UiLanguage ChooseUiLanguage(const QStringList& uiLanguages);

/// The two-letter name of `language`, as catalogue file names carry it ("ru", "en").
QString UiLanguageCode(UiLanguage language);

/// The program's catalogue and Qt's for one language, installed into the application while this
/// object lives.
class UiTranslators {
public:
    UiTranslators() = default;
    UiTranslators(const UiTranslators&) = delete;
    UiTranslators& operator=(const UiTranslators&) = delete;
    ~UiTranslators();

    /// Loads and installs the catalogues for `language`; what is already installed is removed
    /// first. Returns false when a catalogue the language needs was not found (the texts it
    /// would have given stay in their source language, which is still readable).
    bool install(UiLanguage language);

    /// Removes the catalogues, which puts back the source texts.
    void remove();

private:
    QTranslator m_qt;
    QTranslator m_own;
    bool m_qtInstalled = false;
    bool m_ownInstalled = false;
};
