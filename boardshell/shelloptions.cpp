// SPDX-License-Identifier: GPL-3.0-or-later
#include "shelloptions.h"

#include "hardware/parttable.h"

#include <algorithm>
#include <cstring>

namespace boardshell {

namespace {

// Turns a board's option table into a Qt command-line parser and sorts a command line into help,
// version, error or options to use. The constructor loads the table, Parse must then succeed, and
// only after that do TakeShared, IsSet and Value have something to read. The name "version" needs
// care throughout, because a table may claim it for an option with a value.
constexpr char kVersionName[] = "version";
constexpr char kVersionDescription[] = "Show the program's version.";
constexpr char kProgramVersionNote[] = " Last on the command line and without a value: show the program's version.";

} // namespace

OptionParser::OptionParser(const QString& description, std::span<const OptionRow> rows)
{
    m_parser.setApplicationDescription(description);
    m_parser.addHelpOption();
    const auto isVersion = [](const OptionRow& row) { return std::strcmp(row.name, kVersionName) == 0; };
    const auto versionRow = std::find_if(rows.begin(), rows.end(), isVersion);
    // The standard flag is added only when no row has the name, as the parser refuses a second
    // option of the same name.
    if (versionRow == rows.end())
        m_parser.addOption(QCommandLineOption(QLatin1String(kVersionName), QLatin1String(kVersionDescription)));
    else
        m_bVersionTakesValue = versionRow->valueName != nullptr;
    for (const OptionRow& row : rows) {
        QString text = QLatin1String(row.description);
        if (m_bVersionTakesValue && isVersion(row))
            text += QLatin1String(kProgramVersionNote);
        QCommandLineOption option(QLatin1String(row.name), text);
        if (row.valueName)
            option.setValueName(QLatin1String(row.valueName));
        m_parser.addOption(option);
    }
}

// Tries the line without its last argument. For "board --fill 3 --version" the rest parses, so the
// program's version is meant; for "board --log --version" the rest ends in an option without its
// value, so --version is the log's file name.
bool OptionParser::EndsWithProgramVersion(const QStringList& arguments)
{
    if (arguments.size() < 2 || arguments.last() != QLatin1String("--version"))
        return false;
    // Without it the line must still parse: otherwise it is the value of the
    // option before it (--log --version), or an argument after "--".
    const QStringList before = arguments.mid(0, arguments.size() - 1);
    return !before.contains(QStringLiteral("--")) && m_parser.parse(before);
}

ParseResult OptionParser::Parse(const QStringList& arguments, QString* error)
{
    const auto helpAsked = [this] {
        return m_parser.isSet(QStringLiteral("help")) || m_parser.isSet(QStringLiteral("help-all"));
    };
    // The parser now holds the shortened line, so helpAsked still finds a --help given earlier,
    // and help wins over the version.
    if (m_bVersionTakesValue && EndsWithProgramVersion(arguments))
        return helpAsked() ? ParseResult::Help : ParseResult::Version;
    if (!m_parser.parse(arguments)) {
        *error = m_parser.errorText();
        return ParseResult::Error;
    }
    if (helpAsked())
        return ParseResult::Help;
    if (!m_bVersionTakesValue && m_parser.isSet(QLatin1String(kVersionName)))
        return ParseResult::Version;
    if (!m_parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument '%1'").arg(m_parser.positionalArguments().first());
        return ParseResult::Error;
    }
    return ParseResult::Ok;
}

bool OptionParser::TakeShared(ShellOptions* options, QString* error) const
{
    if (IsSet("type")) {
        const QString name = Value("type");
        const hardware::Part* part = hardware::FindPart(name.toStdString());
        if (!part) {
            QStringList known;
            for (const hardware::Part& each : hardware::kParts)
                known << QLatin1String(each.name);
            *error = QStringLiteral("unknown memory type '%1'; known: %2").arg(name, known.join(QStringLiteral(", ")));
            return false;
        }
        // Keeps the name as the part table has it, not the text typed.
        options->chip = QLatin1String(part->name);
    }
    if (IsSet("fill")) {
        bool ok = false;
        // Base 0 reads the prefix, so 255 and 0xFF give the same byte, while 256 is refused.
        const int value = Value("fill").toInt(&ok, 0);
        if (!ok || value < 0 || value > 255) {
            *error = QStringLiteral("--fill needs a byte value 0..255");
            return false;
        }
        options->fill = std::uint8_t(value);
    }
    // Value gives an empty string for an option not given, which leaves these file names and paths
    // empty.
    options->pattern = IsSet("pattern");
    options->imageFile = Value("image");
    options->linkPath = Value("link");
    options->logFile = Value("log");
    options->saveFile = Value("save");
    return true;
}

} // namespace boardshell
