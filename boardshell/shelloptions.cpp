// SPDX-License-Identifier: GPL-3.0-or-later
#include "shelloptions.h"

#include "hardware/parttable.h"

namespace boardshell {

OptionParser::OptionParser(const QString& description, std::span<const OptionRow> rows)
{
    m_parser.setApplicationDescription(description);
    m_parser.addHelpOption();
    for (const OptionRow& row : rows) {
        QCommandLineOption option(QLatin1String(row.name), QLatin1String(row.description));
        if (row.valueName)
            option.setValueName(QLatin1String(row.valueName));
        m_parser.addOption(option);
    }
}

ParseResult OptionParser::Parse(const QStringList& arguments, QString* error)
{
    if (!m_parser.parse(arguments)) {
        *error = m_parser.errorText();
        return ParseResult::Error;
    }
    if (m_parser.isSet(QStringLiteral("help")) || m_parser.isSet(QStringLiteral("help-all")))
        return ParseResult::Help;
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
        options->chip = QLatin1String(part->name);
    }
    if (IsSet("fill")) {
        bool ok = false;
        const int value = Value("fill").toInt(&ok, 0);
        if (!ok || value < 0 || value > 255) {
            *error = QStringLiteral("--fill needs a byte value 0..255");
            return false;
        }
        options->fill = std::uint8_t(value);
    }
    options->pattern = IsSet("pattern");
    options->imageFile = Value("image");
    options->linkPath = Value("link");
    options->logFile = Value("log");
    options->saveFile = Value("save");
    return true;
}

} // namespace boardshell
