#pragma once

#include "framework/StandardIds.h"

#include <array>
#include <cstdint>
#include <span>

// The program's own resource ids; the framework's standard ones are in StandardIds.h.
inline constexpr std::uint32_t IDD_ABOUTBOX = 100;
// Menu, accelerators, tool bar and its bitmap, main icon and document string.
inline constexpr std::uint32_t IDR_MAINFRAME = 128;
// The document icon.
inline constexpr std::uint32_t IDR_ORVANTYPE = 129;
// The viewing-direction strip; nothing creates it.
inline constexpr std::uint32_t IDD_VIEW_DIRECTION = 128;

inline constexpr int IDC_DIRECTION_X = 1000;
inline constexpr int IDC_DIRECTION_X_SPIN = 1001;
inline constexpr int IDC_DIRECTION_Y = 1002;
inline constexpr int IDC_DIRECTION_Y_SPIN = 1003;
inline constexpr int IDC_DIRECTION_Z = 1004;
inline constexpr int IDC_DIRECTION_Z_SPIN = 1005;

inline constexpr int IDC_STATIC = -1;

// The viewer's own commands: placing the image, views, contrast, export, readout.
inline constexpr CommandId ID_VIEW_FIT_TO_WINDOW = 0x8100;
inline constexpr CommandId ID_VIEW_ZOOM_IN = 0x8101;
inline constexpr CommandId ID_VIEW_ZOOM_OUT = 0x8102;
inline constexpr CommandId ID_VIEW_ACTUAL_SIZE = 0x8103;
inline constexpr CommandId ID_VIEW_DEFAULT_SIZE = 0x8104;
inline constexpr CommandId ID_VIEW_MOUSE_ZOOM_PAN = 0x8105;
inline constexpr CommandId ID_VIEW_RESET = 0x8106;
// The six presets in the order of ViewPreset: front, back, left, right, top, bottom.
inline constexpr CommandId ID_VIEW_PRESET_FIRST = 0x8110;
inline constexpr CommandId ID_VIEW_PRESET_LAST = 0x8115;
inline constexpr CommandId ID_VIEW_READOUT = 0x8116;
// Keyboard turns: one degree, or ten with Shift, as that many pixels of drag.
inline constexpr CommandId ID_VIEW_TURN_LEFT = 0x8120;
inline constexpr CommandId ID_VIEW_TURN_RIGHT = 0x8121;
inline constexpr CommandId ID_VIEW_TURN_UP = 0x8122;
inline constexpr CommandId ID_VIEW_TURN_DOWN = 0x8123;
inline constexpr CommandId ID_VIEW_TURN_LEFT_FAR = 0x8124;
inline constexpr CommandId ID_VIEW_TURN_RIGHT_FAR = 0x8125;
inline constexpr CommandId ID_VIEW_TURN_UP_FAR = 0x8126;
inline constexpr CommandId ID_VIEW_TURN_DOWN_FAR = 0x8127;
inline constexpr CommandId ID_IMAGE_BRIGHTER = 0x8130;
inline constexpr CommandId ID_IMAGE_DARKER = 0x8131;
inline constexpr CommandId ID_IMAGE_AUTO_CONTRAST = 0x8132;
inline constexpr CommandId ID_IMAGE_BRIGHTNESS_CONTRAST = 0x8133;
inline constexpr CommandId ID_IMAGE_INVERT = 0x8134;
inline constexpr CommandId ID_IMAGE_ADJUST_EVERY_VIEW = 0x8135;
inline constexpr CommandId ID_IMAGE_RESET_CONTRAST = 0x8136;
inline constexpr CommandId ID_IMAGE_CT_NUMBERS = 0x8137;
inline constexpr CommandId ID_FILE_EXPORT_VIEW = 0x8140;
inline constexpr CommandId ID_FILE_EXPORT_TURNTABLE = 0x8141;
inline constexpr CommandId ID_HELP_CONTROLS = 0x8150;

// One line of the Controls window: what the user does, what it does, and the commands
// whose keys it describes (none for the mouse).
struct ControlEntry {
    const char* control;
    const char* effect;
    std::array<CommandId, 8> commands{};
};
std::span<const ControlEntry> OrvaneControls();
// View > High Quality and View > Wide Field.
inline constexpr CommandId ID_VIEW_HIGH_QUALITY = 32900;
inline constexpr CommandId ID_VIEW_WIDE_FIELD = 32901;
// File, Open Folder: a folder of DICOM images as one volume.
inline constexpr CommandId ID_FILE_OPEN_FOLDER = 0x8001;

struct ResourceTables;
// Every resource of the program.
const ResourceTables& OrvaneResources();

// The version block.
struct VersionBlock {
    int fileVersion[4];
    int productVersion[4];
    const char* language; // "040904B0": US English, Unicode
    struct Entry {
        const char* key;
        const char* value;
    };
    const Entry* strings;
    int stringCount;
};
const VersionBlock& OrvaneVersionBlock();
