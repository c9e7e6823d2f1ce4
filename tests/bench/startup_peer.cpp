// SPDX-License-Identifier: GPL-3.0-or-later
// The least a Qt Widgets program does to show a window: bench_startup's
// comparison for the program's start-up.

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Karvelin"));
    window.setWindowTitle(QStringLiteral("Karvelin - a bare window"));
    window.resize(640, 480);
    window.show();
    return app.exec();
}
