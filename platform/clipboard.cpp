// SPDX-License-Identifier: GPL-3.0-or-later
#include "clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {

namespace {

// Offers one clipboard interface over either Qt's clipboard or one held in memory. Callers reach
// it through CurrentClipboard, which looks up the pointer set by SetClipboard on each call and
// falls back to the system's. Both kinds treat a null text as no text at all, while an empty one
// still counts as text when set.
class SystemClipboard final : public Clipboard
{
public:
    bool Open() override { return QGuiApplication::clipboard() != nullptr; }
    void Close() override {}

    bool HasText() const override
    {
        const QMimeData* data = mime();
        return data && data->hasText();
    }

    QString Text() const override
    {
        const QMimeData* data = mime();
        return data ? data->text() : QString();
    }

    bool HasFormat(const QString& format) const override
    {
        const QMimeData* data = mime();
        return data && data->hasFormat(format);
    }

    QByteArray Data(const QString& format) const override
    {
        const QMimeData* data = mime();
        return data ? data->data(format) : QByteArray();
    }

    void SetData(const QList<QPair<QString, QByteArray>>& formats, const QString& plainText) override
    {
        // setMimeData takes ownership of this object, so it is not deleted here.
        auto* data = new QMimeData;
        for (const auto& [format, bytes] : formats)
            data->setData(format, bytes);
        if (!plainText.isNull())
            data->setText(plainText);
        QGuiApplication::clipboard()->setMimeData(data);
    }

    void SetText(const QString& text) override { QGuiApplication::clipboard()->setText(text); }

    void ReplaceText(const QString& text) override
    {
        auto* data = new QMimeData;
        if (const QMimeData* current = mime()) {
            // The formats are copied into a new object because setMimeData replaces the current
            // one. text/html is kept, while text/plain;charset=utf-8 is left out, as it would
            // still carry the old text.
            for (const QString& format : current->formats()) {
                // The X11 clipboard also lists its own targets (TARGETS,
                // TIMESTAMP, ...) among the formats; they are not data.
                if (format.contains(QLatin1Char('/')) && !format.startsWith(QLatin1String("text/plain")))
                    data->setData(format, current->data(format));
            }
        }
        data->setText(text);
        QGuiApplication::clipboard()->setMimeData(data);
    }

private:
    static const QMimeData* mime()
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        return clipboard ? clipboard->mimeData() : nullptr;
    }
};

Clipboard*& installed()
{
    static Clipboard* clipboard = nullptr;
    return clipboard;
}

} // namespace

Clipboard& CurrentClipboard()
{
    static SystemClipboard system;
    return installed() ? *installed() : system;
}

Clipboard* SetClipboard(Clipboard* clipboard)
{
    Clipboard* previous = installed();
    // Only the pointer is kept, so the clipboard has to outlive its installation. Passing the
    // returned value back later restores the earlier state, even when it is nullptr.
    installed() = clipboard;
    return previous;
}

QString RegisterClipboardFormat(const QString& name)
{
#ifdef Q_OS_WIN
    // Qt maps this form to the format registered under that very name.
    return QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(name);
#else
    // Lower case makes names that differ only in case share one format: MyCells and MYCELLS both
    // give application/x-mycells.
    return QStringLiteral("application/x-%1").arg(name.toLower());
#endif
}

bool MemoryClipboard::Open()
{
    if (m_openFails)
        return false;
    m_open = true;
    return true;
}

bool MemoryClipboard::HasFormat(const QString& format) const
{
    // Text is held apart from m_formats, so this name is answered from m_text.
    if (format == QLatin1String("text/plain"))
        return HasText();
    for (const auto& entry : m_formats) {
        if (entry.first == format)
            return true;
    }
    return false;
}

QByteArray MemoryClipboard::Data(const QString& format) const
{
    if (format == QLatin1String("text/plain"))
        return m_text.toUtf8();
    // When a format is listed twice, the first entry wins.
    for (const auto& entry : m_formats) {
        if (entry.first == format)
            return entry.second;
    }
    return QByteArray();
}

void MemoryClipboard::SetData(const QList<QPair<QString, QByteArray>>& formats, const QString& plainText)
{
    m_formats = formats;
    // A null plainText also removes the text set before, so nothing of the old contents survives.
    m_text = plainText;
    ++m_writes;
}

void MemoryClipboard::SetText(const QString& text)
{
    m_formats.clear();
    m_text = text;
    ++m_writes;
}

void MemoryClipboard::ReplaceText(const QString& text)
{
    m_text = text;
    ++m_writes;
}

QStringList MemoryClipboard::Formats() const
{
    QStringList names;
    for (const auto& entry : m_formats)
        names.append(entry.first);
    if (!m_text.isNull())
        names.append(QStringLiteral("text/plain"));
    return names;
}

void MemoryClipboard::Clear()
{
    // Resets the contents and the write count, but leaves the open state and the SetOpenFails
    // setting as they are.
    m_formats.clear();
    m_text = QString();
    m_writes = 0;
}

} // namespace platform
