// SPDX-License-Identifier: GPL-3.0-or-later
#include "programmerapp.h"

#include "link/seriallink.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

namespace {

constexpr char kProgramName[] = "karvelin";
constexpr int kExitUsage = 2;

// Qt's own options, which QApplication takes off the command line itself:
// they pass our parser untouched, as "-name" or "--name", a value after them
// or joined with "=".
struct QtOption {
    const char* name;
    bool takesValue;
};

// takesValue tells withoutQtOptions() whether the following argument belongs to the option. An
// option of Qt's that is not listed reaches our parser, which rejects it as unknown.
constexpr QtOption kQtOptions[] = {
    {"platform", true},        {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qmljsdebugger", true},   {"qwindowgeometry", true},    {"qwindowicon", true},   {"qwindowtitle", true},
    {"session", true},         {"display", true},            {"geometry", true},      {"name", true},
    {"style", true},           {"stylesheet", true},         {"reverse", false},      {"widgetcount", false},
    {"nograb", false},         {"dograb", false},            {"sync", false},         {"testability", false},
};

// Null means the argument is ours. joinedValue is written only for an argument that starts with a
// dash and is not "--", so the caller sets it beforehand. "--style=NAME" gives the name "style"
// and a joined value.
const QtOption* findQtOption(const QString& argument, bool* joinedValue)
{
    if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("--"))
        return nullptr;
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    *joinedValue = equals >= 0;
    if (*joinedValue)
        name.truncate(equals);
    for (const QtOption& option : kQtOptions) {
        // An option without a value does not match when one is joined to it: "-reverse=1" stays in
        // the list for our parser to refuse.
        if (name == QLatin1String(option.name) && (option.takesValue || !*joinedValue))
            return &option;
    }
    return nullptr;
}

// The command line without Qt's options; after "--" everything is ours.
QStringList withoutQtOptions(const QStringList& arguments)
{
    QStringList ours;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--")) {
            // The "--" itself is kept, so our parser also takes what follows as file names, even
            // with a leading dash.
            ours += arguments.mid(i);
            break;
        }
        bool joinedValue = false;
        // Argument 0 is the program's name, which QCommandLineParser::parse() expects to find
        // first; it is passed on unexamined.
        const QtOption* option = i > 0 ? findQtOption(arguments[i], &joinedValue) : nullptr;
        if (!option) {
            ours << arguments[i];
            continue;
        }
        // Skips the separate value: "karvelin -style NAME a.hex" becomes "karvelin a.hex". When
        // the value is absent at the end, the index just passes the end and the loop stops.
        if (option->takesValue && !joinedValue)
            ++i;
    }
    return ours;
}

enum class Start { Window, Help, Version, Error };

// One FILE may follow the options: the window opens it as Open File would.
Start parseCommandLine(const QStringList& arguments, QString* error, QString* file)
{
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    parser.addOption(QCommandLineOption(QStringLiteral("version")));
    // parse() only reports a failure, where process() would print and exit by itself; the output
    // and exit code stay with main().
    if (!parser.parse(withoutQtOptions(arguments))) {
        *error = parser.errorText();
        return Start::Error;
    }
    // Help wins over version, and both over surplus files, as the count is checked last. An
    // unknown option is still an error beside them.
    if (parser.isSet(QStringLiteral("help")))
        return Start::Help;
    if (parser.isSet(QStringLiteral("version")))
        return Start::Version;
    if (parser.positionalArguments().size() > 1) {
        *error = QStringLiteral("unexpected argument '%1'.").arg(parser.positionalArguments().at(1));
        return Start::Error;
    }
    if (!parser.positionalArguments().isEmpty())
        *file = parser.positionalArguments().first();
    return Start::Window;
}

constexpr char kHelpText[] =
    "Usage: karvelin [OPTION]... [FILE]\n"
    "Reads, verifies and writes serial EEPROMs (I2C 24Cxx, SPI 25xx, Microwire\n"
    "93Cxx) through the Karvelin programmer board, in a window with a hex view of\n"
    "the memory image.\n"
    "FILE (Intel HEX, S-records or a raw image, by its content) is opened into the\n"
    "buffer as Open File opens it.\n"
    "\n"
    "Options:\n"
    "  -h, --help     Show this help.\n"
    "  --version      Show the program's version.\n"
    "\n"
    "Qt's own options apply as well, such as -platform offscreen or -style NAME.\n"
    "'man karvelin' and the window's Help have the rest.\n";

} // namespace

int main(int argc, char* argv[])
{
    // Before the application object, so that --help and --version need no
    // display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString error;
    QString file;
    switch (parseCommandLine(arguments, &error, &file)) {
    case Start::Help:
        std::fputs(kHelpText, stdout);
        return 0;
    case Start::Version:
        std::printf("%s %s\nLicense GPL-3.0-or-later: GNU GPL version 3 or later.\n", kProgramName,
                    KARVELIN_VERSION);
        return 0;
    case Start::Error:
        std::fprintf(stderr, "%s: %s Try '%s --help'.\n", kProgramName, qPrintable(error), kProgramName);
        return kExitUsage;
    case Start::Window:
        break;
    }

    // Gets the untouched argv, so Qt finds here the options that withoutQtOptions() only hid from
    // our parser.
    QApplication application(argc, argv);
    // The launcher's name, so a desktop matches the window to its entry and icon.
    QApplication::setDesktopFileName(QStringLiteral("org.oldrevant.Karvelin"));
    // Has to come before InitInstance(), which reads the path once and returns only after the
    // window has closed.
    if (!file.isEmpty())
        theApp.SetFileToOpen(file);
    theApp.InitInstance();
    // The dialog is destroyed by now and its destructor has cleared the lost handler, so closing
    // the port cannot call into it.
    theLink.Close();
    return 0;
}
