// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>

namespace boardshell {

// One option of a board's command line, as --help shows it.
struct OptionRow {
    const char* name;
    const char* valueName; // nullptr: a flag
    const char* description;
};

// The rows both boards show word for word.
inline constexpr OptionRow kFillOption = {
    "fill", "V", "Fill the memory with byte V (decimal or 0x hex); the default is 0xFF."};
inline constexpr OptionRow kPatternOption = {
    "pattern", nullptr,
    "Fill the memory with a pattern: 00 01 02 ... in the first 256 bytes, each later 256-byte block starting "
    "one higher."};
inline constexpr OptionRow kImageOption = {"image", "FILE", "Load the memory from a raw image (the rest is filled)."};
inline constexpr OptionRow kLinkOption = {"link", "PATH", "Make PATH a symbolic link to the device while running."};
inline constexpr OptionRow kSaveOption = {"save", "FILE", "Write the memory image to FILE on exit."};

// Version: the program's own version was asked for, not a board's answer.
enum class ParseResult { Ok, Help, Version, Error };

// What both boards take from their command line: the memory and its
// contents, the device's link, the log and the image saved on exit. Each
// board's options add their own to these.
struct ShellOptions {
    QString chip = QStringLiteral("24C16"); // "None": an empty socket
    std::optional<std::uint8_t> fill;
    bool pattern = false;
    QString imageFile;
    QString linkPath;
    QString logFile; // "-": standard error
    QString saveFile;
};

// A board's command line: its description and its option table, --help,
// --help-all and --version, and no arguments besides the options. A table
// that has a "version" row with a value keeps it: --version then shows the
// program's version only last on the line, where it would lack its value.
class OptionParser
{
public:
    OptionParser(const QString& description, std::span<const OptionRow> rows);
    OptionParser(const OptionParser&) = delete;
    OptionParser& operator=(const OptionParser&) = delete;

    QString HelpText() const { return m_parser.helpText(); }
    // arguments[0] is the program's name. Error, with *error set, for what
    // Qt's parser refuses and for a stray argument.
    ParseResult Parse(const QStringList& arguments, QString* error);
    // The options of ShellOptions, the type and the fill checked first.
    bool TakeShared(ShellOptions* options, QString* error) const;

    bool IsSet(const char* name) const { return m_parser.isSet(QLatin1String(name)); }
    QString Value(const char* name) const { return m_parser.value(QLatin1String(name)); }
    QStringList Values(const char* name) const { return m_parser.values(QLatin1String(name)); }

private:
    bool EndsWithProgramVersion(const QStringList& arguments);

    QCommandLineParser m_parser;
    bool m_bVersionTakesValue = false;
};

} // namespace boardshell
