// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace platform {

// The system clipboard as the program uses it: named formats holding byte
// blocks, and plain text. Between Open and Close the caller owns it.
class Clipboard
{
public:
    virtual ~Clipboard() = default;

    // Some platforms lock the clipboard while another program uses it, so
    // opening can fail. Qt's clipboard never does.
    virtual bool Open() = 0;
    virtual void Close() = 0;

    virtual bool HasText() const = 0;
    virtual QString Text() const = 0;
    virtual bool HasFormat(const QString& format) const = 0;
    virtual QByteArray Data(const QString& format) const = 0;

    // Replaces the clipboard's contents with the given formats, offered in
    // this order; plainText, when not null, is offered last as text.
    virtual void SetData(const QList<QPair<QString, QByteArray>>& formats,
                         const QString& plainText = QString()) = 0;
    virtual void SetText(const QString& text) = 0;
    // Puts text on the clipboard as its text; every other format stays.
    virtual void ReplaceText(const QString& text) = 0;
};

Clipboard& CurrentClipboard();
// Installs a clipboard; nullptr restores the system's. Returns the previous one.
Clipboard* SetClipboard(Clipboard* clipboard);

// The name under which a registered format travels. Every running instance
// of the program gets the same name for the same format, so data copied in
// one can be pasted in another.
QString RegisterClipboardFormat(const QString& name);

// A clipboard held in memory, for tests.
class MemoryClipboard final : public Clipboard
{
public:
    bool Open() override;
    void Close() override { m_open = false; }
    bool HasText() const override { return !m_text.isNull(); }
    QString Text() const override { return m_text; }
    bool HasFormat(const QString& format) const override;
    QByteArray Data(const QString& format) const override;
    void SetData(const QList<QPair<QString, QByteArray>>& formats,
                 const QString& plainText = QString()) override;
    void SetText(const QString& text) override;
    void ReplaceText(const QString& text) override;

    // Formats in offer order, text last as "text/plain".
    QStringList Formats() const;
    // How often the contents were set, by any of the setters.
    int Writes() const { return m_writes; }
    void SetOpenFails(bool fails) { m_openFails = fails; }
    bool IsOpen() const { return m_open; }
    void Clear();

private:
    QList<QPair<QString, QByteArray>> m_formats;
    QString m_text;
    bool m_open = false;
    bool m_openFails = false;
    int m_writes = 0;
};

} // namespace platform
