// SPDX-License-Identifier: GPL-3.0-or-later
// Files written here read back by binutils' objcopy and by srec_cat to the
// same bytes, and their files load here to the same bytes. Skipped where the
// tools are not installed (scripts/setup installs them).

#include "randomimage.h"
#include "testmain.h"

#include "ihex/imagefiles.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <vector>

namespace {

enum class Peer { Objcopy, SrecCat };

QString toolName(Peer peer)
{
    return peer == Peer::Objcopy ? QStringLiteral("objcopy") : QStringLiteral("srec_cat");
}

QString packageName(Peer peer)
{
    return peer == Peer::Objcopy ? QStringLiteral("binutils") : QStringLiteral("srecord");
}

QStringList hexToBinary(Peer peer, const QString& hex, const QString& bin)
{
    if (peer == Peer::Objcopy)
        return {QStringLiteral("-I"), QStringLiteral("ihex"), QStringLiteral("-O"), QStringLiteral("binary"), hex, bin};
    return {hex, QStringLiteral("-intel"), QStringLiteral("-o"), bin, QStringLiteral("-binary")};
}

QStringList binaryToHex(Peer peer, const QString& bin, const QString& hex)
{
    if (peer == Peer::Objcopy)
        return {QStringLiteral("-I"), QStringLiteral("binary"), QStringLiteral("-O"), QStringLiteral("ihex"), bin, hex};
    return {bin, QStringLiteral("-binary"), QStringLiteral("-o"), hex, QStringLiteral("-intel")};
}

} // namespace

Q_DECLARE_METATYPE(Peer)

class TestIhexPeers : public QObject
{
    Q_OBJECT

private slots:
    void peerReadsSavedFile_data() { sizesAndPeers(); }
    void peerReadsSavedFile();
    void peerFileLoads_data() { sizesAndPeers(); }
    void peerFileLoads();

private:
    QTemporaryDir m_dir;

    static void sizesAndPeers();
    // The tool's path, or a skip naming the package to install.
    static QString findTool(Peer peer);
    static bool run(const QString& tool, const QStringList& arguments);
};

void TestIhexPeers::sizesAndPeers()
{
    QTest::addColumn<Peer>("peer");
    QTest::addColumn<int>("size");
    for (const Peer peer : {Peer::Objcopy, Peer::SrecCat}) {
        for (const int size : {16, 1024, 0x10000, 0x20000, 0x80000}) {
            const QByteArray row = toolName(peer).toLatin1() + ", " + QByteArray::number(size);
            QTest::newRow(row.constData()) << peer << size;
        }
    }
}

QString TestIhexPeers::findTool(Peer peer)
{
    return QStandardPaths::findExecutable(toolName(peer));
}

bool TestIhexPeers::run(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(tool, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

void TestIhexPeers::peerReadsSavedFile()
{
    QFETCH(Peer, peer);
    QFETCH(int, size);
    const QString tool = findTool(peer);
    if (tool.isEmpty())
        QSKIP(qPrintable(QStringLiteral("%1 not found: install %2").arg(toolName(peer), packageName(peer))));

    const std::vector<std::uint8_t> image = randomImage(quint32(size) * 3 + 1);
    const QString hex = m_dir.filePath(QStringLiteral("saved.hex"));
    const QString bin = m_dir.filePath(QStringLiteral("saved.bin"));
    QFile::remove(bin);
    QCOMPARE(ihex::SaveHexImage(hex, ihex::ConstImage(image.data(), ihex::kImageSize), size), ihex::FileStatus::Ok);
    QVERIFY(run(tool, hexToBinary(peer, hex, bin)));

    QFile file(bin);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray read = file.readAll();
    QCOMPARE(read.size(), size);
    QVERIFY(read == QByteArray::fromRawData(reinterpret_cast<const char*>(image.data()), size));
}

void TestIhexPeers::peerFileLoads()
{
    QFETCH(Peer, peer);
    QFETCH(int, size);
    const QString tool = findTool(peer);
    if (tool.isEmpty())
        QSKIP(qPrintable(QStringLiteral("%1 not found: install %2").arg(toolName(peer), packageName(peer))));

    const std::vector<std::uint8_t> image = randomImage(quint32(size) * 5 + 2);
    const QString bin = m_dir.filePath(QStringLiteral("peer.bin"));
    const QString hex = m_dir.filePath(QStringLiteral("peer.hex"));
    {
        QFile file(bin);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(reinterpret_cast<const char*>(image.data()), size), qint64(size));
    }
    QFile::remove(hex);
    QVERIFY(run(tool, binaryToHex(peer, bin, hex)));

    // A fill unlike the image shows blocks that land over each other.
    std::vector<std::uint8_t> loaded(ihex::kImageSize, 0);
    const ihex::LoadResult result = ihex::LoadHexImage(hex, ihex::Image(loaded.data(), ihex::kImageSize));
    QCOMPARE(result.status, ihex::FileStatus::Ok);
    QCOMPARE(result.nBadLine, 0);
    QCOMPARE(result.nLoaded, size);
    QVERIFY(std::equal(image.begin(), image.begin() + size, loaded.begin()));
    QVERIFY(std::all_of(loaded.begin() + size, loaded.end(), [](std::uint8_t b) { return b == 0; }));
}

KARVELIN_TEST_MAIN(TestIhexPeers)
#include "tst_ihex_peers.moc"
