// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/messagebox.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace testsupport {

// Answers every message box at once and keeps text and caption in order.
// Installed for its lifetime.
class MessageRecorder final : public platform::MessageBoxHandler
{
public:
    struct Message {
        QString text;
        QString caption;
        bool bQuestion = false; // a Yes/No question, answered with answer
    };

    MessageRecorder();
    ~MessageRecorder() override;

    void Show(const QString& text, const QString& caption, QWidget* owner) override;
    int Ask(const QString& text, const QString& caption, QWidget* owner) override;

    const QVector<Message>& messages() const { return m_messages; }
    QStringList texts() const;
    QString last() const { return m_messages.isEmpty() ? QString() : m_messages.last().text; }
    int count() const { return int(m_messages.size()); }
    void clear() { m_messages.clear(); }

    // Called as each box is shown, for tests that look at the window state
    // at that moment.
    std::function<void(const Message&)> onShow;
    // How every question is answered (IDYES or IDNO).
    int answer = platform::IDNO;

private:
    QVector<Message> m_messages;
    platform::MessageBoxHandler* m_previous = nullptr;
};

} // namespace testsupport
