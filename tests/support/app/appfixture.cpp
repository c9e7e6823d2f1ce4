// SPDX-License-Identifier: GPL-3.0-or-later
#include "appfixture.h"

#include "link/seriallink.h"
#include "platform/settings.h"

#include <QFile>

namespace testsupport {

AppFixture::AppFixture()
{
    platform::SetRegistryKey(QStringLiteral("Oldrevant"));
    // The key must be set first, since the path of the settings file contains it. Removing the
    // file drops what an earlier test stored.
    QFile::remove(platform::SettingsFilePath());
    for (int n = 1; n <= 9; ++n)
        MapPort(n, QStringLiteral("/nonexistent/karvelin-test-com%1").arg(n));
    // The caption is noted before the answer runs. m_answer is looked up at each dialog, so a test
    // may change it at any time.
    m_previousHook = platform::SetModalHook([this](platform::CDialog& dialog) {
        m_dialogs.append(dialog.windowTitle());
        return m_answer ? m_answer(dialog) : platform::IDCANCEL;
    });
}

AppFixture::~AppFixture()
{
    // The window goes first, while the hook that refers to this fixture is still in place.
    m_dlg.reset();
    theLink.Open(0);
    platform::SetModalHook(std::move(m_previousHook));
}

// A second call replaces the window, and references to the former one become invalid.
CProgrammerDlg& AppFixture::Open()
{
    m_dlg = std::make_unique<CProgrammerDlg>();
    m_dlg->Create();
    return *m_dlg;
}

void AppFixture::MapPort(int n, const QString& device)
{
    platform::WriteProfileString(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(n), device);
}

void AppFixture::StorePort(int n)
{
    platform::WriteProfileInt(QStringLiteral("Rovanter"), QStringLiteral("Port"), n);
}

// -1 means that no number is stored.
int AppFixture::StoredPort() const
{
    return platform::GetProfileInt(QStringLiteral("Rovanter"), QStringLiteral("Port"), -1);
}

QString AppFixture::Label(int id) const
{
    return m_dlg ? m_dlg->GetDlgItemText(id) : QString();
}

} // namespace testsupport
