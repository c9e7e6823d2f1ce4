// SPDX-License-Identifier: GPL-3.0-or-later
// Copy in one running program, paste in another, through a real X server.

#include "testmain.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

// Proves that the clipboard works between two processes, on an X server the test starts for
// itself. One run of hexview_clipboard_peer copies and stays alive, a second one pastes and prints
// the bytes it got, and the test compares that output. The order matters: server, copier, paster,
// then the copier's input is closed and the server ended.
class TestHexViewPeers : public QObject
{
    Q_OBJECT

private slots:
    void pastesWhatAnotherProgramCopied()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            QSKIP("Xvfb (package xvfb) is not installed");
        QProcess server;
        server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("640x480x24")});
        QVERIFY(server.waitForStarted(5000));
        QByteArray display;
        // Xvfb writes the number of the display it chose to descriptor 1 and ends it with a
        // newline. Output may arrive in pieces, so read on until that newline.
        while (!display.contains('\n') && server.waitForReadyRead(10000))
            display += server.readAllStandardOutput();
        QVERIFY2(!display.trimmed().isEmpty(), "Xvfb gave no display");

        QTemporaryDir runtime;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(display.trimmed()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // The X libraries keep allocations to the end of the process.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        const QString peer = QCoreApplication::applicationDirPath() + QStringLiteral("/hexview_clipboard_peer");

        QProcess copier;
        copier.setProcessEnvironment(env);
        copier.start(peer, {QStringLiteral("copy")});
        QVERIFY(copier.waitForStarted(5000));
        QByteArray copied;
        while (!copied.contains("copied") && copier.waitForReadyRead(10000))
            copied += copier.readAllStandardOutput();
        QVERIFY2(copied.contains("copied"), copier.readAllStandardError().constData());

        QProcess paster;
        paster.setProcessEnvironment(env);
        paster.start(peer, {QStringLiteral("paste")});
        QVERIFY(paster.waitForFinished(20000));
        const QByteArray pasted = paster.readAllStandardOutput().trimmed();

        // X11 leaves copied data with the program that owns the selection, so the copier has to
        // keep running until the paster has finished.
        copier.closeWriteChannel();
        copier.waitForFinished(5000);
        server.terminate();
        server.waitForFinished(5000);

        // Eleven bytes rising by 3 from 1E to 3C, then five zeros: 16 in all.
        QCOMPARE(pasted, QByteArray("1E 21 24 27 2A 2D 30 33 36 39 3C 00 00 00 00 00"));
    }
};

KARVELIN_TEST_MAIN(TestHexViewPeers)
#include "tst_hexview_peers.moc"
