#pragma once

#include "framework/StandardIds.h"

#include <cstdint>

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
