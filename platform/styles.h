// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Window and control style bits as the dialog templates give them. The
// builder turns them into Qt properties; controls read their own bits back
// with platform::GetStyle.
constexpr std::uint32_t WS_POPUP = 0x80000000u;
constexpr std::uint32_t WS_CHILD = 0x40000000u;
constexpr std::uint32_t WS_MINIMIZE = 0x20000000u;
constexpr std::uint32_t WS_VISIBLE = 0x10000000u;
constexpr std::uint32_t WS_DISABLED = 0x08000000u;
constexpr std::uint32_t WS_CAPTION = 0x00C00000u;
constexpr std::uint32_t WS_BORDER = 0x00800000u;
constexpr std::uint32_t WS_VSCROLL = 0x00200000u;
constexpr std::uint32_t WS_HSCROLL = 0x00100000u;
constexpr std::uint32_t WS_SYSMENU = 0x00080000u;
constexpr std::uint32_t WS_GROUP = 0x00020000u;
constexpr std::uint32_t WS_TABSTOP = 0x00010000u;
constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000u;
constexpr std::uint32_t WS_MAXIMIZEBOX = 0x00010000u;

constexpr std::uint32_t WS_EX_APPWINDOW = 0x00040000u;

constexpr std::uint32_t DS_SETFONT = 0x0040u;
constexpr std::uint32_t DS_MODALFRAME = 0x0080u;
constexpr std::uint32_t DS_CENTER = 0x0800u;

constexpr std::uint32_t ES_MULTILINE = 0x0004u;
constexpr std::uint32_t ES_AUTOHSCROLL = 0x0080u;
constexpr std::uint32_t ES_READONLY = 0x0800u;

constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x0001u;
constexpr std::uint32_t BS_AUTOCHECKBOX = 0x0003u;
constexpr std::uint32_t BS_GROUPBOX = 0x0007u;

constexpr std::uint32_t SS_LEFT = 0x0000u;
constexpr std::uint32_t SS_ICON = 0x0003u;

constexpr std::uint32_t LBS_NOTIFY = 0x0001u;
constexpr std::uint32_t LBS_NOINTEGRALHEIGHT = 0x0100u;

constexpr std::uint32_t PBS_BORDER = WS_BORDER;

// Command notification codes carried with a control's command.
constexpr unsigned BN_CLICKED = 0;
constexpr unsigned LBN_SELCHANGE = 1;
constexpr unsigned EN_CHANGE = 0x0300;
constexpr unsigned EN_UPDATE = 0x0400;

// Dialog command ids of the standard buttons.
constexpr unsigned IDC_OK = 1;
constexpr unsigned IDC_CANCEL = 2;
