// Texture files whose names on disk are Windows-1251 bytes, invalid UTF-8 or letters that
// Windows-1251 lacks: made with raw byte names, as an archive from the Windows program unpacks.
#include "core/programstate.h"
#include "core/texturenames.h"

#include "platform/cp1251.h"
#include "tests/support/tempfolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Files under names given in bytes, whatever Qt would make of them; removed by their bytes
// too, since a name that is not UTF-8 is one the temporary folder could not remove.
class RawFiles {
public:
    ~RawFiles() {
        for (const QByteArray& path : m_paths)
            ::unlink(path.constData());
    }
    void write(const QByteArray& path, const QByteArray& bytes) {
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << path.toStdString();
        m_paths.append(path);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    }

private:
    QList<QByteArray> m_paths;
};

QStringList g_log;
void collect(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_log.append(text);
}

} // namespace

TEST(TextureNamesTest, NamesOnDiskAreReadAsUtf8ElseAsWindows1251) {
    const QString oak = QStringLiteral("Дуб.png");
    struct Case {
        QByteArray onDisk;
        QString name;
    };
    const Case cases[] = {
        {"Wood.png", "Wood.png"},
        {oak.toUtf8(), oak},
        {toCp1251(oak), oak},                         // not UTF-8 at all
        {"caf\xE9.png", QStringLiteral("cafй.png")},  // Latin-1's é is Windows-1251's й
        {"\xC0\x80x.png", QStringLiteral("АЂx.png")}, // an overlong UTF-8 NUL is no UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.onDisk.toHex().toStdString());
        const QString name = TextureNameFromDisk(c.onDisk);
        EXPECT_EQ(name, c.name);
        EXPECT_TRUE(TextureNamesOnDisk(name).contains(c.onDisk));
    }
    EXPECT_EQ(TextureNamesOnDisk(QStringLiteral("Wood.png")), QList<QByteArray>{"Wood.png"});
    EXPECT_EQ(TextureNamesOnDisk(oak), (QList<QByteArray>{oak.toUtf8(), toCp1251(oak)}));
    const QString han = QStringLiteral("漢字.png");
    EXPECT_FALSE(IsWindows1251Text(han));
    EXPECT_EQ(TextureNamesOnDisk(han), QList<QByteArray>{han.toUtf8()});
}

TEST(TextureNamesTest, EveryFileIsListedAndFoundByTheBytesOfItsName) {
    TempFolder dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const QString oak = QStringLiteral("Дуб.png");
    const QString birch = QStringLiteral("Берёза.png");
    const QString han = QStringLiteral("漢字.png");
    RawFiles raw;
    raw.write(folder + toCp1251(oak), "oak");
    raw.write(folder + birch.toUtf8(), "birch");
    raw.write(folder + han.toUtf8(), "han");
    raw.write(folder + "\xFF\xFE.png", "bytes");     // no UTF-8, and «яю» in Windows-1251
    raw.write(folder + "line\nfeed.png", "crafted"); // still left out, and said so
    raw.write(folder + ".hidden.png", "hidden");

    g_log.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    const std::vector<TextureFileEntry> files = TextureFiles({dir.path()});
    TextureFiles({dir.path()});
    qInstallMessageHandler(previous);

    QStringList names;
    for (const TextureFileEntry& e : files)
        names.append(e.name);
    EXPECT_EQ(names, (QStringList{birch, oak, QStringLiteral("яю.png"), han}));
    for (const TextureFileEntry& e : files) {
        SCOPED_TRACE(e.name.toStdString());
        EXPECT_EQ(e.storable, e.name != han);
        EXPECT_EQ(FindTextureFileNative({dir.path()}, e.name), e.nativePath);
    }
    EXPECT_EQ(FindTextureFileNative({dir.path()}, oak), folder + toCp1251(oak));
    EXPECT_EQ(TextureFileNames({dir.path()}), names);
    // Once, however often the folder is listed, with the line break not written as one.
    ASSERT_EQ(g_log.size(), 1) << g_log.join(u'\n').toStdString();
    EXPECT_TRUE(g_log[0].contains(QStringLiteral("line?feed.png"))) << g_log[0].toStdString();
}
