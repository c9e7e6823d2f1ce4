// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "hexeditfilter.h"

#include "platform/control.h"

#include <QBrush>
#include <QColor>
#include <QLineEdit>

#include <cstdint>
#include <memory>

class QMenu;

// The byte value entry field: one unsigned number typed in decimal or in
// hexadecimal. It shows which in its colours, lets only digits and one
// leading "0x" in, keeps the prefix whole and converts between the bases
// from its context menu. Everything else is the line edit's own editing.
class CHexEdit : public QLineEdit, public platform::Subclassable, public platform::CommandTarget
{
    Q_OBJECT

public:
    explicit CHexEdit(QWidget* parent = nullptr);
    ~CHexEdit() override;

    // The number in the field; 0 when none can be read. No range check.
    std::uint32_t GetValue() const;
    // Shows value as "0x%x" (hex) or "%u"; the mode follows from the text.
    void SetValue(std::uint32_t value, bool hex);
    // One mode's background and text colour; they show from the next repaint on.
    void SetHexModeColors(const QColor& back, const QColor& text);
    void SetDecModeColors(const QColor& back, const QColor& text);

    bool IsHexMode() const { return m_bHexMode; }
    HexEditState State() const;
    bool IsPasteAcceptable(const QString& text) const;
    // Rewrites the clipboard's text the way the menu's edit commands want it.
    void NormalizeClipboardText();

    // The context menu's commands and WM_HEXEDIT_CONVERT.
    bool OnCommand(unsigned id, unsigned code, QWidget* control) override;
    // WM_HEXEDIT_CONVERT: the number in the other base. Returns 0.
    long OnConvert();

    // The context menu with its items enabled for the field as it is now.
    std::unique_ptr<QMenu> CreateContextMenu();

    void PreSubclassWindow() override;

    QColor m_crHexModeText{74, 115, 132};
    QColor m_crHexModeBack{219, 247, 220};
    QColor m_crDecModeText{192, 97, 10};
    QColor m_crDecModeBack{251, 244, 170};
    QBrush m_brDecModeBack{m_crDecModeBack};
    QBrush m_brHexModeBack{m_crHexModeBack};

protected:
    bool event(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // Mode detection on every change of the text, with the colours at once.
    void OnUpdate();
    void ApplyModeColors();
    // The palette of the current mode's colours, without a repaint of its own.
    void SetModePalette();
    // The key filter; true when the key is done with (swallowed or handled).
    bool PreTranslateKey(QKeyEvent* e);
    // Looks at the clipboard for a paste; tells the user when it is locked.
    PasteOffer ReadPasteOffer();

    // True when the selection went onto the clipboard.
    bool EditCopy();
    void EditCut();
    void EditPaste();
    void EditClear();
    void EditRedo();

    bool m_bHexMode = false;
};
