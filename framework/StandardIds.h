/*
 * Fixes the numbers by which resource tables and framework code agree on a command, a bar, a
 * string or a dialog button. They are compile-time constants without logic, grouped in blocks by
 * the high digits, with zero kept apart from the commands.
 */
#pragma once

#include <cstdint>

// Command and string ids that the framework itself gives meaning to. A program's
// resource tables use them for the standard commands the framework handles.
using CommandId = std::uint32_t;

inline constexpr CommandId ID_SEPARATOR = 0;

inline constexpr CommandId ID_FILE_NEW = 0xE100;
inline constexpr CommandId ID_FILE_OPEN = 0xE101;
inline constexpr CommandId ID_FILE_CLOSE = 0xE102;
inline constexpr CommandId ID_FILE_SAVE = 0xE103;
inline constexpr CommandId ID_FILE_SAVE_AS = 0xE104;
inline constexpr CommandId ID_FILE_PRINT = 0xE107;
// First of sixteen consecutive ids: adding 15 to 0xE110 gives 0xE11F, the last. The next value,
// 0xE120, is already ID_EDIT_CLEAR, so the range cannot grow upwards.
inline constexpr CommandId ID_FILE_MRU_FILE1 = 0xE110;
inline constexpr CommandId ID_FILE_MRU_FILE16 = 0xE11F;

inline constexpr CommandId ID_EDIT_CLEAR = 0xE120;
inline constexpr CommandId ID_EDIT_CLEAR_ALL = 0xE121;
inline constexpr CommandId ID_EDIT_COPY = 0xE122;
inline constexpr CommandId ID_EDIT_CUT = 0xE123;
inline constexpr CommandId ID_EDIT_FIND = 0xE124;
inline constexpr CommandId ID_EDIT_PASTE = 0xE125;
inline constexpr CommandId ID_EDIT_REPEAT = 0xE128;
inline constexpr CommandId ID_EDIT_REPLACE = 0xE129;
inline constexpr CommandId ID_EDIT_SELECT_ALL = 0xE12A;
inline constexpr CommandId ID_EDIT_UNDO = 0xE12B;
inline constexpr CommandId ID_EDIT_REDO = 0xE12C;

inline constexpr CommandId ID_WINDOW_SPLIT = 0xE135;
inline constexpr CommandId ID_APP_ABOUT = 0xE140;
inline constexpr CommandId ID_APP_EXIT = 0xE141;
inline constexpr CommandId ID_NEXT_PANE = 0xE150;
inline constexpr CommandId ID_PREV_PANE = 0xE151;

inline constexpr CommandId ID_INDICATOR_EXT = 0xE700;
inline constexpr CommandId ID_INDICATOR_CAPS = 0xE701;
inline constexpr CommandId ID_INDICATOR_NUM = 0xE702;
inline constexpr CommandId ID_INDICATOR_SCRL = 0xE703;
inline constexpr CommandId ID_INDICATOR_OVR = 0xE704;
inline constexpr CommandId ID_INDICATOR_REC = 0xE705;

// A bar's id is the id of the View command that shows and hides it.
inline constexpr CommandId ID_VIEW_TOOLBAR = 0xE800;
inline constexpr CommandId ID_VIEW_STATUS_BAR = 0xE801;
// These two repeat the values of the View commands above, so each pair must change together.
inline constexpr CommandId AFX_IDW_TOOLBAR = 0xE800;
inline constexpr CommandId AFX_IDW_STATUS_BAR = 0xE801;
inline constexpr CommandId AFX_IDW_REBAR = 0xE804;

// String ids, not commands; CommandId is an alias of the same type, so the compiler will not catch
// a mix-up.
inline constexpr std::uint32_t AFX_IDS_APP_TITLE = 0xE000;
inline constexpr std::uint32_t AFX_IDS_IDLEMESSAGE = 0xE001;

// Used both as a button's control id and as the result of CDialog::DoModal.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
