// SPDX-License-Identifier: GPL-3.0-or-later
// One side of a copy and paste between two running programs: "copy" puts
// bytes 10..20 of a view on the clipboard and stays until its input closes
// (the clipboard owner must live); "paste" pastes into an empty view and
// prints the first 16 bytes.

#include "hexview/hexeditbase.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    std::uint8_t data[64] = {};
    CHexEditBase view;
    view.SetData(data, sizeof data, false);
    view.show();

    if (mode == QLatin1String("copy")) {
        for (int i = 0; i < 64; ++i)
            data[i] = std::uint8_t(i * 3);
        view.SetSelection(10, 20, false, false);
        view.OnEditCopy();
        std::printf("copied\n");
        std::fflush(stdout);
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
            char c;
            if (read(STDIN_FILENO, &c, 1) <= 0)
                app.quit();
        });
        QTimer::singleShot(30000, &app, &QApplication::quit);
        return app.exec();
    }

    QTimer::singleShot(0, &app, [&] {
        view.OnEditPaste();
        for (int i = 0; i < 16; ++i)
            std::printf("%02X%s", data[i], i == 15 ? "\n" : " ");
        std::fflush(stdout);
        app.quit();
    });
    return app.exec();
}
