// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowonboard.h"

#include "app/memorybuffer.h"
#include "link/seriallink.h"
#include "platform/settings.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace testsupport {

// The paths come from m_dir, which is declared before m_board and so already exists here. The
// arguments are this constructor's own copy, so appending to them does not touch the caller's
// list.
WindowOnBoard::WindowOnBoard(BoardKind board, QStringList boardArguments, bool fixedPauses)
    : m_board(board, boardArguments << QStringLiteral("--log") << LogPath() << QStringLiteral("--save") << ImagePath())
{
    // Without a board there is no window either: Started() is false, and dlg() must not be used.
    if (!m_board.IsRunning())
        return;
    platform::SetRegistryKey(QStringLiteral("Oldrevant"));
    platform::WriteProfileString(QStringLiteral("Ports"), QStringLiteral("COM1"), m_board.DevicePath());
    platform::WriteProfileInt(QStringLiteral("Rovanter"), QStringLiteral("Port"), 1);
    platform::WriteProfileInt(QStringLiteral("Rovanter"), QStringLiteral("FastTransfers"), fixedPauses ? 0 : 1);
    // Every run starts without a memory type, whatever the last one chose.
    platform::WriteProfileString(QStringLiteral("Rovanter"), QStringLiteral("MemoryType"), QString());
    // The settings above are written first, so that the window finds them when it starts.
    m_dlg = std::make_unique<CProgrammerDlg>();
    m_dlg->Create();
}

WindowOnBoard::~WindowOnBoard()
{
    m_dlg.reset();
    theLink.Open(0);
    // A test that passed prints nothing.
    if (!QTest::currentTestFailed())
        return;
    m_board.Stop();
    QFile log(LogPath());
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const QStringList lines = QString::fromLatin1(log.readAll()).split(QLatin1Char('\n'));
    const QStringList notes = lines.filter(QRegularExpression(QStringLiteral("^#")));
    // At most the last 12 lines are shown: a list of 30 starts at 18, and one of 5 starts at 0
    // instead of -7.
    qWarning("The board's notes:\n%s\nIts last lines:\n%s", qPrintable(notes.join(QLatin1Char('\n'))),
             qPrintable(lines.mid(std::max<qsizetype>(0, lines.size() - 12)).join(QLatin1Char('\n'))));
}

// Empty as well when the file cannot be opened, as before the board has saved it.
QByteArray WindowOnBoard::SavedImage() const
{
    QFile file(ImagePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The first verify compares the board with what was just read, the second with the image just
// written. The image must fit into MemoryBuffer.
WindowOnBoard::Cycle WindowOnBoard::DetectReadVerifyWrite(const QByteArray& image)
{
    Cycle cycle;
    m_dlg->OnDetect();
    cycle.titleAfterDetect = m_dlg->windowTitle();
    m_dlg->OnReadMemory();
    // This copies the bytes, so the image put into the buffer below does not change it.
    cycle.read = QByteArray(reinterpret_cast<const char*>(MemoryBuffer), image.size());
    m_dlg->OnVerify();
    std::copy(image.begin(), image.end(), MemoryBuffer);
    m_dlg->OnWriteMemory();
    m_dlg->OnVerify();
    return cycle;
}

// The order is that of the five commands; for 512 the first message is "Memory size - 512 Bytes".
QStringList WindowOnBoard::CycleMessages(int size)
{
    return {QStringLiteral("Memory size - %1 Bytes").arg(size), QStringLiteral("%1 Bytes read").arg(size),
            QStringLiteral("Memory O.K."), QStringLiteral("%1 Bytes written").arg(size), QStringLiteral("Memory O.K.")};
}

} // namespace testsupport
