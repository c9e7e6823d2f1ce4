// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "messagerecorder.h"

#include "app/programmerdlg.h"
#include "platform/clock.h"
#include "platform/dialog.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace testsupport {

// The main window on a virtual clock with recorded message boxes and
// answered dialogs. Every COM port is mapped to a device that does not
// exist until a test maps one to a board.
class AppFixture
{
public:
    using DialogAnswer = std::function<int(platform::CDialog& dialog)>;

    AppFixture();
    ~AppFixture();
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;

    // Builds the main window and runs its start-up.
    CProgrammerDlg& Open();
    CProgrammerDlg& dlg() { return *m_dlg; }

    MessageRecorder& messages() { return m_messages; }
    platform::VirtualClock& clock() { return m_clock.clock(); }

    // COM port n now names device.
    void MapPort(int n, const QString& device);
    // Stored port number, as a previous run left it.
    void StorePort(int n);
    int StoredPort() const;

    // Modal dialogs are answered by this function from now on; by default
    // they are cancelled. Each dialog shown is recorded by its caption.
    void AnswerDialogs(DialogAnswer answer) { m_answer = std::move(answer); }
    QStringList dialogsShown() const { return m_dialogs; }

    QString Label(int id) const;

private:
    platform::ScopedVirtualClock m_clock;
    MessageRecorder m_messages;
    DialogAnswer m_answer;
    QStringList m_dialogs;
    platform::ModalHook m_previousHook;
    std::unique_ptr<CProgrammerDlg> m_dlg;
};

} // namespace testsupport
