// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog.h"

#include "dataexchange.h"
#include "dialogunits.h"
#include "icons.h"
#include "messagebox.h"
#include "styles.h"
#include "trace.h"
#include "windowclass.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>

namespace platform {

namespace {

// Rows of a list box are one font height high, as the layouts assume.
class FontRowDelegate final : public QStyledItemDelegate
{
public:
    FontRowDelegate(int rowHeight, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_rowHeight(rowHeight)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Only the height is fixed; the width still follows the item's contents.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), m_rowHeight);
    }

private:
    int m_rowHeight;
};

ModalHook& modalHook()
{
    // Created on first use and shared by SetModalHook and DoModal, so one hook serves all dialogs.
    static ModalHook hook;
    return hook;
}

Qt::WindowFlags windowFlagsFor(const DialogTemplate& t)
{
    Qt::WindowFlags flags = (t.exStyle & WS_EX_APPWINDOW) ? Qt::Window : Qt::Dialog;
    // CustomizeWindowHint switches off Qt's default title bar buttons, so a close or minimize
    // button appears only if the template's style asks for it.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (t.style & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (t.style & WS_MINIMIZEBOX)
        flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

QWidget* makeControl(QWidget* parent, const ControlTemplate& c, QRect pixels)
{
    const QString text = QString::fromUtf8(c.text ? c.text : "");
    switch (c.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
        auto* button = new QPushButton(text, parent);
        button->setDefault(c.kind == ControlKind::DefPushButton);
        return button;
    }
    case ControlKind::Text: {
        auto* label = new QLabel(text, parent);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        // Keeps Qt from reading text that looks like markup as rich text.
        label->setTextFormat(Qt::PlainText);
        return label;
    }
    case ControlKind::GroupBox: {
        auto* box = new QGroupBox(text, parent);
        // The controls inside the frame are its siblings, not its children, since all have the
        // dialog as parent; the frame must not take their clicks.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The title sits on the frame's top line, inside the template's
        // rectangle, so the controls the template puts into the frame fit.
        box->setStyleSheet(QStringLiteral(
            "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 0.5em; }"
            "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
            " left: 6px; padding: 0 2px; }"));
        return box;
    }
    case ControlKind::Icon: {
        // The icon is a square on the shorter side: a rectangle of 40 by 32 pixels gives 32 by 32.
        const int side = qMin(pixels.width(), pixels.height());
        auto* label = new IconLabel(c.iconId, QSize(side, side), parent);
        label->setAccessibleName(QStringLiteral("icon %1").arg(c.iconId));
        return label;
    }
    case ControlKind::Edit:
        if (c.style & ES_MULTILINE) {
            auto* edit = new QPlainTextEdit(text, parent);
            edit->setReadOnly(c.style & ES_READONLY);
            return edit;
        } else {
            auto* edit = new QLineEdit(text, parent);
            edit->setFrame(c.style & WS_BORDER);
            edit->setReadOnly(c.style & ES_READONLY);
            return edit;
        }
    case ControlKind::ListBox: {
        auto* list = new QListWidget(parent);
        list->setVerticalScrollBarPolicy((c.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                                : Qt::ScrollBarAlwaysOff);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setFrameShape((c.style & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        // Build uses the same sum to cut the list to whole rows, so the two must change together.
        const int rowHeight = list->fontMetrics().height() + 2;
        list->setItemDelegate(new FontRowDelegate(rowHeight, list));
        list->setUniformItemSizes(true);
        return list;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(text, parent);
    case ControlKind::Progress: {
        auto* bar = new QProgressBar(parent);
        bar->setTextVisible(false);
        bar->setRange(0, 100);
        bar->setValue(0);
        return bar;
    }
    case ControlKind::Custom: {
        const QString className = QString::fromLatin1(c.className ? c.className : "");
        if (const WindowClassFactory factory = WindowClass(className)) {
            if (QWidget* widget = factory(parent, c))
                return widget;
        }
        TRACE("CDialog: no window class '%s'\n", qPrintable(className));
        // An unknown class, or a factory that returns null, still yields a widget, because
        // m_controls needs one entry for each template control.
        return new QWidget(parent);
    }
    }
    return new QWidget(parent);
}

} // namespace

ModalHook SetModalHook(ModalHook hook)
{
    // The previous hook goes back to the caller, who can reinstall it later.
    ModalHook previous = std::move(modalHook());
    modalHook() = std::move(hook);
    return previous;
}

// Keeps only a reference to the template, which must outlive the dialog. No controls exist yet;
// Build makes them on the first call that needs them.
CDialog::CDialog(const DialogTemplate& dialogTemplate, QWidget* parent)
    : QDialog(parent, windowFlagsFor(dialogTemplate))
    , m_template(dialogTemplate)
{
}

CDialog::~CDialog() = default;

void CDialog::Build()
{
    if (m_built)
        return;
    // Set before the controls are made, so a call that comes back to Build meanwhile returns
    // instead of building twice.
    m_built = true;

    const QFont font = DialogFont(m_template.fontFamily, m_template.pointSize);
    setFont(font);
    // MapDialogRect reads m_baseUnits, so the font has to be measured before anything is placed or
    // sized.
    m_baseUnits = DialogBaseUnits(font);
    setWindowTitle(QString::fromUtf8(m_template.caption ? m_template.caption : ""));
    setFixedSize(MapDialogRect(QRect(0, 0, m_template.cx, m_template.cy)).size());

    QVector<QWidget*> groupBoxes;
    for (const ControlTemplate& c : m_template.controls) {
        QRect pixels = MapDialogRect(QRect(c.x, c.y, c.cx, c.cy));
        QWidget* control = makeControl(this, c, pixels);
        auto* list = qobject_cast<QListWidget*>(control);
        if (list && !(c.style & LBS_NOINTEGRALHEIGHT)) {
            // A list box shows whole rows only: it shrinks to fit them.
            const int frame = 2 * list->frameWidth();
            const int rowHeight = list->fontMetrics().height() + 2;
            // With a frame of 2, rows of 18 and a height of 100, (100 - 2) / 18 gives 5 rows and
            // the list becomes 92 high. A list lower than one row still gets one.
            const int rows = qMax(1, (pixels.height() - frame) / rowHeight);
            pixels.setHeight(frame + rows * rowHeight);
        }
        control->setGeometry(pixels);
        SetDlgCtrlID(control, c.id);
        SetStyle(control, c.style | WS_CHILD);
        control->setFocusPolicy((c.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::NoFocus);
        control->setEnabled(!(c.style & WS_DISABLED));
        // An explicit hide keeps the control hidden when the dialog is shown; the others appear
        // along with it.
        if (!(c.style & WS_VISIBLE))
            control->hide();
        // Connected after makeControl has set the initial text, so building sends no EN_CHANGE.
        Wire(control, c);
        // Appended without gaps, because BindControl uses the position in m_controls as an index
        // into the template's controls.
        m_controls.append(control);
        // Controls without an id cannot be found through GetDlgItem, but they keep their place in
        // m_controls.
        if (c.id != -1)
            m_byId.insert(c.id, control);
        if (c.kind == ControlKind::GroupBox)
            groupBoxes.append(control);
    }
    // Frames stay behind the controls they surround.
    for (QWidget* box : groupBoxes)
        box->lower();
    RestoreTabOrder();
}

void CDialog::Wire(QWidget* control, const ControlTemplate& source)
{
    // Commands carry the low 16 bits of the id, so a control with id -1 reports 65535, while
    // m_byId keeps the full int.
    const unsigned id = unsigned(source.id) & 0xFFFF;
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        connect(button, &QAbstractButton::clicked, this,
                [this, id, button] { OnCommand(id, BN_CLICKED, button); });
    } else if (auto* list = qobject_cast<QListWidget*>(control)) {
        // The selection, not the current row: a list view makes a row current
        // when it takes the focus, which is no choice of the user's.
        if (source.style & LBS_NOTIFY) {
            connect(list, &QListWidget::itemSelectionChanged, this,
                    [this, id, list] { OnCommand(id, LBN_SELCHANGE, list); });
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        connect(edit, &QLineEdit::textChanged, this,
                [this, id, edit] { OnCommand(id, EN_CHANGE, edit); });
    }
}

void CDialog::RestoreTabOrder()
{
    QWidget* previous = nullptr;
    // The QPointer turns null when a control is destroyed elsewhere; the chain then links its
    // neighbours directly.
    for (const QPointer<QWidget>& control : m_controls) {
        if (!control)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

void CDialog::FocusFirstTabStop()
{
    for (const QPointer<QWidget>& control : m_controls) {
        // Tests isHidden, not isVisible: this runs before show(), when no child is visible yet,
        // and isHidden tells only of controls hidden on purpose.
        if (control && (GetStyle(control) & WS_TABSTOP) && control->isEnabled()
            && !control->isHidden()) {
            control->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

bool CDialog::BindControl(int id, QWidget& member)
{
    Build();
    // DDX_Control runs again with each UpdateData, in both directions, so binding the same member
    // a second time must change nothing.
    if (m_byId.value(id) == &member)
        return true;
    // Looks for the position rather than the widget, because it also selects the ControlTemplate
    // that Wire needs.
    int index = -1;
    for (int i = 0; i < m_controls.size(); ++i) {
        if (m_controls[i] && GetDlgCtrlID(m_controls[i]) == id) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return false;
    const ControlTemplate& source = m_template.controls[size_t(index)];
    QWidget* placeholder = m_controls[index];

    // Changing the parent hides a widget, which is why the visibility is set again below. The
    // dialog is now the member's Qt parent; a member that is a field of a derived dialog is
    // destroyed before the base class deletes its children, and so leaves that list in time.
    member.setParent(this);
    // Taken from the placeholder, not the template, so a list box keeps the height Build cut to
    // whole rows.
    member.setGeometry(placeholder->geometry());
    SetDlgCtrlID(&member, id);
    SetStyle(&member, GetStyle(placeholder));
    if (source.style & WS_TABSTOP)
        member.setFocusPolicy(Qt::StrongFocus);
    member.setEnabled(placeholder->isEnabled());
    member.setVisible(!placeholder->isHidden());
    Wire(&member, source);

    // Both lookups must point to the member before the placeholder is deleted, or their QPointers
    // would turn null.
    m_controls[index] = &member;
    m_byId.insert(id, &member);
    delete placeholder;
    RestoreTabOrder();
    // Comes last, so that PreSubclassWindow finds the id, style bits, geometry and parent in
    // place.
    if (auto* subclassable = dynamic_cast<Subclassable*>(&member))
        subclassable->PreSubclassWindow();
    return true;
}

int CDialog::DoModal()
{
    Build();
    m_result = IDCANCEL;
    // An OnInitDialog that returns false keeps the focus it has set itself.
    if (OnInitDialog())
        FocusFirstTabStop();
    if (modalHook()) {
        setModal(true);
        show();
        const int answer = modalHook()(*this);
        // A hook that ended the dialog through a command has already hidden it, and the result
        // from that command stands.
        if (isVisible())
            EndDialog(answer);
        return m_result;
    }
    // The return value of exec() is not used; EndDialog leaves the answer in m_result. If
    // DestroyWindow hides the dialog instead, the loop ends with IDCANCEL still there.
    exec();
    return m_result;
}

bool CDialog::Create()
{
    Build();
    m_result = 0;
    if (OnInitDialog())
        FocusFirstTabStop();
    show();
    return true;
}

void CDialog::DestroyWindow()
{
    // Only hides: the controls and m_built remain, so a later DoModal or Create reuses them and
    // runs OnInitDialog again.
    hide();
}

void CDialog::EndDialog(int result)
{
    m_result = result;
    // Calls done() and not accept() or reject(), which are overridden to run OnOK and OnCancel and
    // would lead back here.
    QDialog::done(result);
}

bool CDialog::UpdateData(bool saveAndValidate)
{
    Build();
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    // The result is taken before the exchange's destructor stores the last held number; the field
    // is up to date by the time the caller goes on.
    return !exchange.Failed();
}

QWidget* CDialog::GetDlgItem(int id) const
{
    // An unknown id, or a control since destroyed, gives null.
    return m_byId.value(id);
}

// Tries the types that carry text in turn; an unknown id or another type, such as a list, is
// ignored. New text in a QLineEdit emits textChanged, so OnCommand gets EN_CHANGE just as for
// typing.
void CDialog::SetDlgItemText(int id, const QString& text)
{
    QWidget* control = GetDlgItem(id);
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else if (auto* box = qobject_cast<QGroupBox*>(control))
        box->setTitle(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        plain->setPlainText(text);
}

QString CDialog::GetDlgItemText(int id) const
{
    QWidget* control = GetDlgItem(id);
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text();
    if (auto* box = qobject_cast<QGroupBox*>(control))
        return box->title();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        return plain->toPlainText();
    return QString();
}

void CDialog::SetWindowText(const QString& text)
{
    setWindowTitle(text);
}

QString CDialog::GetWindowText() const
{
    return windowTitle();
}

QRect CDialog::MapDialogRect(const QRect& dialogUnits) const
{
    // Qualified because the member hides the free function of the same name. Before Build the base
    // units are an invalid QSize of -1 by -1, so the result is of use only afterwards.
    return platform::MapDialogRect(dialogUnits, m_baseUnits);
}

QVector<QWidget*> CDialog::Controls() const
{
    QVector<QWidget*> controls;
    for (const QPointer<QWidget>& control : m_controls) {
        if (control)
            controls.append(control);
    }
    return controls;
}

bool CDialog::OnCommand(unsigned id, unsigned code, QWidget* /*control*/)
{
    // Notifications other than clicks are left unhandled. An override should pass on the ids it
    // does not handle, or the OK and Cancel buttons stop working.
    if (code != BN_CLICKED)
        return false;
    if (id == IDC_OK) {
        OnOK();
        return true;
    }
    if (id == IDC_CANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

bool CDialog::OnInitDialog()
{
    // This first exchange also puts DDX_Control members in place; an override that leaves it out
    // works with the template's own controls until the next UpdateData.
    UpdateData(false);
    return true;
}

void CDialog::DoDataExchange(CDataExchange* /*pDX*/)
{
}

void CDialog::OnOK()
{
    // A refused field keeps the dialog open, with the focus already moved by Fail.
    if (!UpdateData(true))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::reject()
{
    // Goes through the virtual OnCancel, so an override there also governs Esc and the close box.
    OnCancel();
}

void CDialog::accept()
{
    OnOK();
}

} // namespace platform
