// SPDX-License-Identifier: GPL-3.0-or-later
#include "messagerecorder.h"

namespace testsupport {

// Stands in for the program's message box handler, noting each box and returning without a user.
// The previous handler is put back at destruction, so nested recorders must end in reverse order.
MessageRecorder::MessageRecorder()
    : m_previous(platform::SetMessageBoxHandler(this))
{
}

MessageRecorder::~MessageRecorder()
{
    platform::SetMessageBoxHandler(m_previous);
}

void MessageRecorder::Show(const QString& text, const QString& caption, QWidget*)
{
    m_messages.append({text, caption});
    if (onShow)
        onShow(m_messages.last());
}

int MessageRecorder::Ask(const QString& text, const QString& caption, QWidget*)
{
    m_messages.append({text, caption, true});
    if (onShow)
        onShow(m_messages.last());
    // Read after onShow, which can therefore still choose the answer to this question.
    return answer;
}

QStringList MessageRecorder::texts() const
{
    QStringList list;
    for (const Message& message : m_messages)
        list.append(message.text);
    return list;
}

} // namespace testsupport
