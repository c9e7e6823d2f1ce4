// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the picture of the main window for the documentation and the
// software centres: the window as it starts, then Detect and Read Memory
// against the board on COM1, saved as a PNG. Run headless by
// scripts/screenshot, which provides the board and the settings.
// Usage: karvelin_screenshot OUTPUT.png

#include "app/programmerdlg.h"
#include "link/seriallink.h"
#include "platform/appinfo.h"
#include "platform/messagebox.h"
#include "platform/settings.h"

#include <QApplication>
#include <QImage>

#include <cstdio>

namespace {

// The boxes a read shows, answered at once and printed so the script's log
// tells what the board said.
class PrintedMessages final : public platform::MessageBoxHandler
{
public:
    void Show(const QString& text, const QString& caption, QWidget*) override
    {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(caption), qPrintable(text));
        m_last = text;
    }
    QString Last() const { return m_last; }

private:
    QString m_last;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    // The window's own settings file and captions.
    platform::SetApplicationName(QStringLiteral("karvelin"));
    platform::SetRegistryKey(QStringLiteral("Oldrevant"));
    PrintedMessages messages;
    platform::SetMessageBoxHandler(&messages);
    platform::ShowWarningsAsMessageBoxes();

    int status = 0;
    {
        CProgrammerDlg dlg;
        dlg.Create();
        dlg.OnDetect();
        dlg.OnReadMemory();
        QApplication::processEvents();
        const QString read = QStringLiteral("%1 Bytes read").arg(dlg.m_nMemSize);
        if (messages.Last() != read) {
            std::fprintf(stderr, "%s: the read did not finish\n", argv[0]);
            status = 1;
        } else if (!dlg.grab().toImage().save(QString::fromLocal8Bit(argv[1]), "PNG", 9)) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
            status = 1;
        }
    }
    theLink.Close();
    platform::SetMessageBoxHandler(nullptr);
    return status;
}
