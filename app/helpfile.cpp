// SPDX-License-Identifier: GPL-3.0-or-later
#include "helpfile.h"

#include "platform/appinfo.h"
#include "platform/messagebox.h"
#include "platform/shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>

#include <functional>

namespace {

// The guides are some 30 KiB.
constexpr qint64 kLargestHelpFile = 4 * 1024 * 1024;

// Made on the first call and shared after it: SetHelpDataDir() assigns through the reference,
// HelpFolders() reads it. Empty means no override.
QString& dataDirOverride()
{
    static QString folder;
    return folder;
}

// The help text with its own keys: Esc and Ctrl+W close it, Ctrl+F finds
// (Enter and F3 the next place, Shift+Enter and Shift+F3 the one before).
class HelpWindow final : public QPlainTextEdit
{
public:
    // m_find is both a member and a child of this widget. Members are destroyed before the QWidget
    // base deletes its children, so the field has left the child list by then and is not deleted
    // twice.
    explicit HelpWindow(QWidget* owner)
        : QPlainTextEdit(owner)
        , m_find(this)
    {
        m_find.setObjectName(QStringLiteral("helpFind"));
        m_find.setPlaceholderText(QStringLiteral("Find in the help (Enter: next, Shift+Enter: previous)"));
        m_find.setClearButtonEnabled(true);
        m_find.hide();
        // The filter sees Enter before the line edit does, and with it the Shift that picks the
        // direction.
        m_find.installEventFilter(this);
        // With the find field open, the first Esc only hides it and a second one closes the
        // window.
        addKey(QKeySequence(Qt::Key_Escape), [this] {
            if (m_find.isVisible())
                HideFind();
            else
                close();
        });
        addKey(QKeySequence(Qt::CTRL | Qt::Key_W), [this] { close(); });
        addKey(QKeySequence::Find, [this] { ShowFind(); });
        addKey(QKeySequence(Qt::Key_F3), [this] { Find(false); });
        addKey(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { Find(true); });
    }

    // The next (or previous) place of the find field's text, round the end.
    bool Find(bool backward)
    {
        // find() starts at the cursor and selects what it finds, so calling this again with the
        // same text moves on to the next place.
        const QString text = m_find.text();
        if (text.isEmpty()) {
            ShowFind();
            return false;
        }
        const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
        if (find(text, flags))
            return true;
        // The first search stops at the document's edge. The second starts from the opposite edge
        // and so covers the whole text; if it fails too, the cursor stays at that edge and the
        // former selection is gone.
        QTextCursor from = textCursor();
        from.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        setTextCursor(from);
        if (find(text, flags))
            return true;
        platform::MessageBox(QStringLiteral("'%1' not found!").arg(text), QString(), this);
        return false;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QPlainTextEdit::resizeEvent(event);
        PlaceFind();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_find && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                Find(key->modifiers() & Qt::ShiftModifier);
                // Handled here, so the line edit never gets the key.
                return true;
            }
        }
        return QPlainTextEdit::eventFilter(watched, event);
    }

private:
    void addKey(const QKeySequence& keys, std::function<void()> run)
    {
        auto* shortcut = new QShortcut(keys, this);
        // The focus is in the text or in m_find; this context lets the keys work from both.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(run));
    }

    void ShowFind()
    {
        m_find.show();
        // Takes the field's height from the viewport, so the field does not lie over the last
        // lines of text.
        setViewportMargins(0, 0, 0, m_find.sizeHint().height());
        PlaceFind();
        m_find.setFocus();
        m_find.selectAll();
    }

    void HideFind()
    {
        m_find.hide();
        setViewportMargins(0, 0, 0, 0);
        setFocus();
    }

    void PlaceFind()
    {
        const QRect area = contentsRect();
        const int height = m_find.sizeHint().height();
        // QRect::bottom() is the last row inside, hence the + 1: in an area of rows 0 to 599 a
        // field 30 high starts at 570 and ends at 599.
        m_find.setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
    }

    QLineEdit m_find;
};

} // namespace

QString HelpFileName(unsigned short langId)
{
    return langId == platform::LANGID_CZECH ? QStringLiteral("Karvhelp_cz.txt")
                                            : QStringLiteral("Karvhelp_en.txt");
}

QStringList HelpFolders()
{
    const QString data = dataDirOverride().isEmpty() ? platform::ProgramDataDir() : dataDirOverride();
    return {QDir::currentPath(), data};
}

QString FindHelpFile(const QString& name, const QStringList& folders)
{
    for (const QString& folder : folders) {
        const QFileInfo info(QDir(folder).absoluteFilePath(name));
        // Opening a FIFO of that name would wait for a writer for ever, and a
        // device would never end in the help window; a file far larger than
        // any guide is not one, and would fill the memory.
        if (!info.isFile() || info.size() > kLargestHelpFile)
            continue;
        // Opening is the test for readability; a file that fails it does not end the search, the
        // next folder is tried.
        QFile file(info.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly)) {
            file.close();
            return info.absoluteFilePath();
        }
    }
    return QString();
}

void ShowHelpWindow(const QString& path, QWidget* owner)
{
    const QString windowName = QStringLiteral("helpWindow");
    // Paths are compared as text, so one file reached by two spellings gets two windows.
    for (QPlainTextEdit* shown : owner->findChildren<QPlainTextEdit*>(windowName, Qt::FindDirectChildrenOnly)) {
        if (shown->property("path").toString() == path) {
            // Also brings back a window that was minimized.
            shown->showNormal();
            shown->raise();
            shown->activateWindow();
            return;
        }
    }

    // Opened before the window is made, so a failure leaves nothing to take down.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // A window of the main window's, so its modal loop lets it take input.
    auto* view = new HelpWindow(owner);
    // A widget with a parent would be drawn inside it. The flag makes it a window of its own while
    // it stays a direct child of owner, where the search above finds it and whose end it shares.
    view->setWindowFlag(Qt::Window);
    // A closed window leaves owner's children, so the next Help reads the file anew.
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setObjectName(windowName);
    view->setProperty("path", path);
    view->setWindowTitle(QFileInfo(path).fileName());
    view->setReadOnly(true);
    // setReadOnly() sets interaction flags of its own, so this has to follow it.
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The files are laid out in columns of a fixed-pitch font.
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->setPlainText(QString::fromUtf8(file.readAll()));

    const QFontMetrics metrics(view->font());
    // Room for 80 columns and 40 lines, then the frame on both sides, the scroll bar and 8 spare
    // pixels.
    QSize size(metrics.horizontalAdvance(QString(80, QLatin1Char('M'))), metrics.lineSpacing() * 40);
    size += QSize(2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width() + 8,
                  2 * view->frameWidth() + 8);
    // Within the screen it opens on, also on a small one.
    if (const QScreen* screen = owner->screen()) {
        const QRect available = screen->availableGeometry();
        // Width and height are each held to nine tenths: a free area of 1920 x 1040 allows at most
        // 1728 x 936.
        size = size.boundedTo(available.size() * 9 / 10);
        view->resize(size);
        QRect frame(QPoint(0, 0), size);
        frame.moveCenter(available.center());
        view->move(frame.topLeft());
    } else {
        view->resize(size);
    }
    view->show();
}

void SetHelpDataDir(const QString& folder)
{
    dataDirOverride() = folder;
}
