#pragma once

#include "framework/StandardIds.h"

#include <QKeyCombination>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <span>

// The shapes of a program's resources. A program defines one ResourceTables value
// in one file; the framework builds menus, shortcuts, bars and dialogs from it.

// One menu item. A null text is a separator; `greyed` items are shown disabled
// whatever their command's state (the recent-file placeholder).
struct MenuItemEntry {
    const char* text;
    CommandId id;
    bool greyed = false;
};

struct MenuEntry {
    const char* title;
    std::span<const MenuItemEntry> items;
};

struct AcceleratorEntry {
    QKeyCombination keys;
    CommandId id;
};

// Tool-bar items in order; ID_SEPARATOR is a gap. The bitmap holds one image per
// button, side by side in button order.
struct ToolBarResource {
    std::uint32_t id;
    QSize buttonSize;
    const char* bitmap;
    std::span<const CommandId> items;
};

struct StringEntry {
    std::uint32_t id;
    const char* text;
};

struct IconEntry {
    std::uint32_t id;
    const char* small;
    const char* large;
};

// A dialog control, positioned in dialog units (a quarter of the font's average
// character width across, an eighth of its height down).
struct DialogControl {
    enum class Kind { Icon, Text, Button, Edit, UpDown };
    Kind kind;
    QRect rect;
    int id;
    const char* text;
    std::uint32_t iconId = 0;
    bool isDefault = false;
    bool disabled = false;
};

struct DialogTemplate {
    std::uint32_t id;
    const char* caption;
    QSize size;
    std::span<const DialogControl> controls;
};

struct ResourceTables {
    std::span<const StringEntry> strings;
    std::span<const MenuEntry> menu;
    std::span<const AcceleratorEntry> accelerators;
    ToolBarResource toolBar;
    std::span<const IconEntry> icons;
    std::span<const DialogTemplate> dialogs;

    // The text of string `id`, or an empty string when the table has none.
    QString String(std::uint32_t id) const;
    // The status-bar prompt of a command: its string up to the first line break.
    QString Prompt(CommandId id) const;
    // The short name of a command: its string after the first line break.
    QString ShortName(CommandId id) const;
    // Field `index` of a "\n"-separated document string.
    QString DocumentField(std::uint32_t id, int index) const;
    // The icon `id` with both its sizes; a null icon when there is none.
    class QIcon Icon(std::uint32_t id) const;
    // The dialog template `id`, or null.
    const DialogTemplate* Dialog(std::uint32_t id) const;
};
