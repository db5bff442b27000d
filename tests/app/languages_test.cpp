#include "app/frmabout.h"
#include "app/frmmain.h"
#include "app/frmprogress.h"
#include "app/translations.h"
#include "core/temperformat.h"
#include "editor/colordialog.h"
#include "editor/frmvid.h"
#include "options/frmoptions.h"
#include "tests/support/fakeclipboard.h"
#include "tests/support/faketray.h"
#include "tests/support/manualtime.h"
#include "tests/support/offlineform.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testapplication.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

// Every window of the program in each of its languages: the words a user reads are all of that
// language, Qt's own dialogs and menus included, and none of them is cut off by its layout.

namespace {

// What a user reads in a window: its caption, the captions of its labels, buttons and frames,
// its tooltips, the items of its drop-down lists, and the items of its menus. Text boxes and the
// font list hold the user's own data (a prefix, a folder, font names), which no language changes.
QStringList shownTexts(const QWidget* window) {
    QStringList texts{window->windowTitle()};
    QList<const QWidget*> widgets{window};
    for (const QWidget* w : window->findChildren<const QWidget*>())
        widgets << w;
    for (const QWidget* w : widgets) {
        texts << w->toolTip();
        if (const auto* label = qobject_cast<const QLabel*>(w))
            texts << label->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            texts << button->text();
        else if (const auto* frame = qobject_cast<const QGroupBox*>(w))
            texts << frame->title();
        else if (const auto* list = qobject_cast<const QComboBox*>(w)) {
            for (int i = 0; i < list->count(); ++i)
                texts << list->itemText(i);
        }
    }
    texts.removeAll(QString());
    return texts;
}

void addMenuTexts(const QMenu& menu, QStringList& texts) {
    for (const QAction* a : menu.actions()) {
        // A standard item shows its shortcut after a tab: key names, not words.
        texts << a->text().section(u'\t', 0, 0).remove(u'&');
        if (a->menu())
            addMenuTexts(*a->menu(), texts);
    }
    texts.removeAll(QString());
}

// The texts among `texts` that hold a word of the other language: a Cyrillic letter in an
// English window; in a Russian one a Latin word, but for the names that stay Latin in Russian
// too (a file format, the program's own name) and the words in `alsoLatin`.
QStringList foreignTexts(const QStringList& texts, UiLanguage language,
                         const QStringList& alsoLatin = {}) {
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
    static const QStringList alwaysLatin = {QStringLiteral("OK"), QStringLiteral("HTML"),
                                            QStringLiteral("PNG"), QStringLiteral("Quillon")};
    const QStringList keptLatin = alwaysLatin + alsoLatin;
    QStringList foreign;
    for (const QString& text : texts) {
        if (language == UiLanguage::English) {
            if (text.contains(cyrillic))
                foreign << text;
            continue;
        }
        auto words = latinWord.globalMatch(text);
        while (words.hasNext()) {
            if (!keptLatin.contains(words.next().captured())) {
                foreign << text;
                break;
            }
        }
    }
    return foreign;
}

// The captions a layout has squeezed below what they need: a label (that does not wrap) or a
// button narrower than its size hint, a frame narrower than its title.
QStringList cutTexts(const QWidget* window) {
    QStringList cut;
    for (const QWidget* w : window->findChildren<const QWidget*>()) {
        if (!w->isVisible())
            continue;
        const auto* label = qobject_cast<const QLabel*>(w);
        const bool fixedLine = label && !label->wordWrap() && !label->text().isEmpty();
        const auto* button = qobject_cast<const QAbstractButton*>(w);
        const bool captioned = button && !button->text().isEmpty();
        if ((fixedLine || captioned) && w->width() < w->sizeHint().width())
            cut << (label ? label->text() : button->text());
        if (const auto* frame = qobject_cast<const QGroupBox*>(w)) {
            if (w->width() < w->minimumSizeHint().width())
                cut << frame->title();
        }
    }
    return cut;
}

std::string joined(const QStringList& texts) {
    return texts.join(QStringLiteral(" | ")).toStdString();
}

class Languages : public ::testing::TestWithParam<UiLanguage> {
protected:
    void SetUp() override {
        widgetTestApp();
        ASSERT_TRUE(translators.install(GetParam()))
            << "a catalogue of " << UiLanguageCode(GetParam()).toStdString() << " is missing";
        QDir(dir.path()).mkdir(QStringLiteral("ScrShots"));
        QDir(dir.path()).mkdir(QStringLiteral("Texture"));
        dir.write("Quillon.ini", "[General]\r\nTmprFrmt=4\r\n");
        LoadOfflineForm(form, dir.path(), time, clip, socket, tray);
    }
    void TearDown() override {
        SetColorDialogRunner({});
        form.reset();
        translators.remove();
    }

    frmOptions* openOptions() {
        form->RunMenuCommand({MenuCommand::Options});
        frmOptions* dialog = form->optionsDialog();
        QApplication::processEvents();
        return dialog;
    }
    frmVid* openEditor() {
        form->RunMenuCommand({MenuCommand::Vid});
        frmVid* editor = form->editor();
        QApplication::processEvents();
        return editor;
    }
    // The texts of Qt's colour dialog as the options dialog's first colour patch opens it.
    QStringList colourDialogTexts(frmOptions* options) {
        QStringList texts;
        SetColorDialogRunner([&texts](QColorDialog& dialog) {
            dialog.show();
            QApplication::processEvents();
            texts = shownTexts(&dialog);
            return false;
        });
        options->ui().picTIconColor[0]->click();
        return texts;
    }

    UiTranslators translators;
    TempFolder dir;
    ManualTimeSource time;
    FakeClipboard clip;
    FakeTray* tray = nullptr;
    FakeSocket* socket = nullptr;
    std::unique_ptr<frmMain> form;
};

} // namespace

void PrintTo(UiLanguage language, std::ostream* out) {
    *out << UiLanguageCode(language).toStdString();
}

TEST(UiLanguageChoice, FirstSpokenLanguageOfTheSessionWinsAndAnyOtherGetsEnglish) {
    const struct {
        QStringList uiLanguages;
        UiLanguage expected;
    } cases[] = {
        {{QStringLiteral("ru-RU"), QStringLiteral("ru")}, UiLanguage::Russian},
        {{QStringLiteral("ru_UA.UTF-8")}, UiLanguage::Russian},
        {{QStringLiteral("RU")}, UiLanguage::Russian},
        {{QStringLiteral("en-US"), QStringLiteral("ru-RU")}, UiLanguage::English},
        {{QStringLiteral("de-DE"), QStringLiteral("ru-RU"), QStringLiteral("en")},
         UiLanguage::Russian},
        {{QStringLiteral("de-DE"), QStringLiteral("en-GB"), QStringLiteral("ru")},
         UiLanguage::English},
        {{QStringLiteral("uk-UA"), QStringLiteral("de")}, UiLanguage::English},
        {{QStringLiteral("C")}, UiLanguage::English},
        {{}, UiLanguage::English},
        // A language whose name merely begins with the letters of another one.
        {{QStringLiteral("rue"), QStringLiteral("ru")}, UiLanguage::Russian},
        {{QStringLiteral("eng"), QStringLiteral("ru")}, UiLanguage::Russian},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseUiLanguage(c.uiLanguages), c.expected) << joined(c.uiLanguages);
}

TEST(UiTranslatorsTest, EnglishTranslatesTheProgramAndRemovingPutsTheRussianBack) {
    widgetTestApp();
    const QString russian = QCoreApplication::translate("PopupMenu", "Настройки");
    EXPECT_EQ(russian, QStringLiteral("Настройки"));
    {
        UiTranslators english;
        ASSERT_TRUE(english.install(UiLanguage::English));
        EXPECT_EQ(QCoreApplication::translate("PopupMenu", "Настройки"), QStringLiteral("Options"));
        // Installing again replaces the catalogues instead of stacking a second set.
        ASSERT_TRUE(english.install(UiLanguage::Russian));
        EXPECT_EQ(QCoreApplication::translate("PopupMenu", "Настройки"), russian);
        EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"),
                  QStringLiteral("Cancel"));
        ASSERT_TRUE(english.install(UiLanguage::English));
    }
    EXPECT_EQ(QCoreApplication::translate("PopupMenu", "Настройки"), russian);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

TEST(UiTranslatorsTest, TheTraysTooltipSaysWhenInTheLanguage) {
    widgetTestApp();
    const QDateTime at(QDate(2013, 3, 7), QTime(14, 5));
    EXPECT_EQ(TrayTipText(QStringLiteral("+7"), 0, at),
              QStringLiteral("+7 °C\r\n7.03.2013 в 14:05"));
    UiTranslators english;
    ASSERT_TRUE(english.install(UiLanguage::English));
    EXPECT_EQ(TrayTipText(QStringLiteral("+7"), 0, at),
              QStringLiteral("+7 °C\r\n7.03.2013 at 14:05"));
}

TEST_P(Languages, EveryWindowAndMenuSpeaksTheLanguageOnly) {
    QStringList menu;
    addMenuTexts(form->popupMenu().menu(), menu);
    frmOptions* options = openOptions();
    ASSERT_NE(options, nullptr);
    const QStringList optionsTexts = shownTexts(options);
    frmVid* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    const QStringList editorTexts = shownTexts(editor);
    QPointer<frmAbout> about = new frmAbout(2, 4);
    const QStringList aboutTexts = shownTexts(about);
    delete about;
    // A few words are Latin in the Russian program by design: the exit item, and the snapshot
    // name's sample, which is a file name. The about box's addresses and version line are
    // Latin there as well, so it is read in English only.
    // "IP" is how Russian writes it too ("IP-адрес").
    const QStringList latinByDesign = {QStringLiteral("Exit"), QStringLiteral("ZqScr"),
                                       QStringLiteral("png"), QStringLiteral("IP")};
    for (const QStringList* texts :
         std::initializer_list<const QStringList*>{&menu, &optionsTexts, &editorTexts})
        EXPECT_EQ(joined(foreignTexts(*texts, GetParam(), latinByDesign)), "") << joined(*texts);
    if (GetParam() == UiLanguage::English) {
        EXPECT_EQ(joined(foreignTexts(aboutTexts, GetParam())), "") << joined(aboutTexts);
        EXPECT_TRUE(menu.contains(QStringLiteral("Options"))) << joined(menu);
        EXPECT_EQ(options->windowTitle(), QStringLiteral("Options"));
        EXPECT_EQ(editor->windowTitle(), QStringLiteral("Appearance"));
    }
}

TEST_P(Languages, QtsColourDialogAndContextMenuSpeakTheLanguage) {
    frmOptions* options = openOptions();
    ASSERT_NE(options, nullptr);
    const QStringList colour = colourDialogTexts(options);
    ASSERT_GT(colour.size(), 5) << "the colour dialog did not open";
    EXPECT_EQ(joined(foreignTexts(colour, GetParam())), "") << joined(colour);

    std::unique_ptr<QMenu> context(options->ui().txtScrPref->createStandardContextMenu());
    QStringList items;
    addMenuTexts(*context, items);
    ASSERT_GT(items.size(), 3);
    EXPECT_EQ(joined(foreignTexts(items, GetParam())), "") << joined(items);
}

TEST_P(Languages, NoCaptionIsCutOff) {
    frmOptions* options = openOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(joined(cutTexts(options)), "");
    frmVid* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(joined(cutTexts(editor)), "");
    QPointer<frmAbout> about = new frmAbout(2, 4);
    about->show();
    QApplication::processEvents();
    EXPECT_EQ(joined(cutTexts(about)), "");
    EXPECT_GT(about->width(), about->fontMetrics().horizontalAdvance(about->windowTitle()));
    about->close();
    QPointer<frmProgress> progress = new frmProgress;
    progress->Init(frmProgress::kOmitted, frmProgress::kOmitted,
                   QCoreApplication::translate("frmVid", "Загрузка..."));
    QApplication::processEvents();
    // Its button is the bar itself, as wide as the progress; the message is the caption to fit.
    for (const QLabel* label : progress->findChildren<QLabel*>())
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    progress->ProgressStop();
}

// What a session leaves behind: the settings file after the options dialog and the editor were
// confirmed, the template on the clipboard, and the snapshot's name; the folder's own path
// replaced by "<dir>". The dialogs' stored positions are left out: a dialog opens beside the
// label, so where it stands follows from its width, which the language's words set.
struct StoredFiles {
    QByteArray settings;
    QString clipboard;
    QStringList snapshots;
};

StoredFiles storedBySession(UiLanguage language) {
    UiTranslators translators;
    EXPECT_TRUE(translators.install(language));
    TempFolder dir;
    ManualTimeSource time;
    FakeClipboard clip;
    FakeTray* tray = nullptr;
    FakeSocket* socket = nullptr;
    std::unique_ptr<frmMain> form;
    QDir(dir.path()).mkdir(QStringLiteral("ScrShots"));
    QDir(dir.path()).mkdir(QStringLiteral("Texture"));
    dir.write("Quillon.ini", "[General]\r\nTmprFrmt=4\r\nScrName=2\r\n");
    LoadOfflineForm(form, dir.path(), time, clip, socket, tray);
    form->RunMenuCommand({MenuCommand::Options});
    QApplication::processEvents();
    form->optionsDialog()->ui().chkOkCancel[1]->click();
    form->RunMenuCommand({MenuCommand::Vid});
    QApplication::processEvents();
    form->editor()->chkOkCancel[1]->click();
    QApplication::processEvents();
    form->RunMenuCommand({MenuCommand::ScrShort});
    form->RunMenuCommand({MenuCommand::Shablon, 0});
    form->SaveExitSettings();
    form.reset();
    const QByteArray folder = dir.path().toUtf8();
    QByteArray settings = dir.read("Quillon.ini").replace(folder, "<dir>/");
    settings = QString::fromLatin1(settings)
                   .remove(QRegularExpression(QStringLiteral("Pos(Opt|Vid)=[^\r]*\r\n")))
                   .toLatin1();
    return {settings, clip.text(),
            QDir(dir.file(QStringLiteral("ScrShots"))).entryList(QDir::Files)};
}

TEST(UiLanguageFiles, StoredFilesAreTheSameWhicheverLanguageWroteThem) {
    widgetTestApp();
    const StoredFiles russian = storedBySession(UiLanguage::Russian);
    const StoredFiles english = storedBySession(UiLanguage::English);
    EXPECT_TRUE(russian.settings.contains("Prov=")) << russian.settings.toStdString();
    EXPECT_TRUE(russian.settings.contains("Fnt=")) << russian.settings.toStdString();
    EXPECT_TRUE(russian.settings.contains("PosMain=")) << russian.settings.toStdString();
    EXPECT_EQ(english.settings.toStdString(), russian.settings.toStdString());
    EXPECT_FALSE(russian.clipboard.isEmpty());
    EXPECT_EQ(english.clipboard, russian.clipboard);
    EXPECT_EQ(russian.snapshots.size(), 1);
    EXPECT_EQ(english.snapshots, russian.snapshots);
}

INSTANTIATE_TEST_SUITE_P(Each, Languages,
                         ::testing::Values(UiLanguage::Russian, UiLanguage::English),
                         [](const auto& info) { return UiLanguageCode(info.param).toStdString(); });
