#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QRegularExpression>

namespace {

// Where Qt's catalogues may be: Qt's own folder (the Debian package qt6-translations-l10n), and
// for a portable copy a "translations" folder beside the executable.
bool loadQtCatalogue(QTranslator& translator, const QString& code) {
    const QString name = QStringLiteral("qtbase_") + code;
    const QStringList folders = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
    };
    for (const QString& folder : folders) {
        if (translator.load(name, folder))
            return true;
    }
    return false;
}

} // namespace

UiLanguage ChooseUiLanguage(const QStringList& uiLanguages) {
    for (const QString& entry : uiLanguages) {
        // "ru", "ru-RU", "ru_RU.UTF-8": the language code alone decides.
        const QString language = entry.section(QRegularExpression(QStringLiteral("[-_.@]")), 0, 0);
        if (language.compare(QLatin1String("ru"), Qt::CaseInsensitive) == 0)
            return UiLanguage::Russian;
        if (language.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0)
            return UiLanguage::English;
    }
    return UiLanguage::English;
}

QString UiLanguageCode(UiLanguage language) {
    return language == UiLanguage::Russian ? QStringLiteral("ru") : QStringLiteral("en");
}

UiTranslators::~UiTranslators() {
    remove();
}

bool UiTranslators::install(UiLanguage language) {
    remove();
    bool complete = true;
    if (language == UiLanguage::Russian) {
        // Qt speaks English on its own; Russian needs its catalogue.
        m_qtInstalled = loadQtCatalogue(m_qt, UiLanguageCode(language)) &&
                        QCoreApplication::installTranslator(&m_qt);
        complete = m_qtInstalled;
    } else {
        // The program speaks Russian on its own; English comes from the catalogue built in.
        m_ownInstalled = m_own.load(QStringLiteral(":/i18n/quillon_") + UiLanguageCode(language)) &&
                         QCoreApplication::installTranslator(&m_own);
        complete = m_ownInstalled;
    }
    return complete;
}

void UiTranslators::remove() {
    if (m_ownInstalled)
        QCoreApplication::removeTranslator(&m_own);
    if (m_qtInstalled)
        QCoreApplication::removeTranslator(&m_qt);
    m_ownInstalled = m_qtInstalled = false;
}
