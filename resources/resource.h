// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Resource and control identifiers.

// Dialog templates
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_PROGRAMMER_DIALOG = 102;
constexpr int IDD_COMPORT = 129;
constexpr int IDD_MEMORY_TYPE = 130;
constexpr int IDD_PROGRESS = 131;
constexpr int IDD_FIND = 135;
constexpr int IDD_GOTO = 136;

// Strings
constexpr int IDS_ABOUTBOX = 101;

// Icons
constexpr int IDR_MAINFRAME = 128;
constexpr int IDI_READ = 132;
constexpr int IDI_WRITE = 133;
constexpr int IDI_VERIFY = 134;

// System menu command of the About box
constexpr unsigned IDM_ABOUTBOX = 0x0010;

// Main window (dialog 102)
constexpr int IDC_HEXVIEW = 1000;
constexpr int IDC_OPEN_FILE = 1001;
constexpr int IDC_SAVE_FILE = 1002;
constexpr int IDC_TYPE = 1003;
constexpr int IDC_PORT_STATUS = 1004;
constexpr int IDC_SET_PORT = 1005;
constexpr int IDC_FW_VERSION = 1006;
constexpr int IDC_DETECT = 1007;
constexpr int IDC_READ_MEMORY = 1015;
constexpr int IDC_VERIFY = 1016;
constexpr int IDC_WRITE_MEMORY = 1017;
constexpr int IDC_FILL_BUFFER = 1018;
constexpr int IDC_FILL_VALUE = 1019;
constexpr int IDC_ABOUT = 1021;
constexpr int IDC_HELP = 1022;
// The status lines: caret, selection, CRC-32 of the memory's bytes
constexpr int IDC_STATUS_CARET = 1023;
constexpr int IDC_STATUS_SELECTION = 1024;
constexpr int IDC_STATUS_CRC = 1025;

// Set COM Port (dialog 129)
constexpr int IDC_PORT_NUMBER = 1000;
constexpr int IDC_PORT_LIST = 1001;

// Select Memory Type (dialog 130)
constexpr int IDC_TYPES = 1008;
constexpr int IDC_USER_DEFINED = 1009;
constexpr int IDC_MEM_TYPE = 1010;
constexpr int IDC_ADDR_BITS = 1011;
constexpr int IDC_MASK = 1012;
constexpr int IDC_PAGE = 1013;

// Progress window (dialog 131)
constexpr int IDC_PROGRESS = 1020;
constexpr int IDC_PROGRESS_BYTES = 1026;
constexpr int IDC_PROGRESS_TIME = 1027;

// Find (dialog 135)
constexpr int IDC_FIND_WHAT = 1030;
constexpr int IDC_FIND_TEXT = 1031;
constexpr int IDC_FIND_CASE = 1032;
constexpr int IDC_FIND_NEXT = 1033;
constexpr int IDC_FIND_PREVIOUS = 1034;
constexpr int IDC_NEXT_DIFFERENCE = 1035;

// Go To Address (dialog 136)
constexpr int IDC_GOTO_ADDRESS = 1040;
