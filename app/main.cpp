#include "programmerapp.h"

#include "link/seriallink.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setDesktopFileName(QStringLiteral("karvelin"));
    theApp.InitInstance();
    theLink.Close();
    return 0;
}
