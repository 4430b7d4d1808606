/*
 * Looks up strings, icons and dialogs by id with a linear search through the program's tables. A
 * command's prompt and short name are cut from one string at its line breaks, and a missing id
 * gives an empty result.
 */
#include "framework/ResourceTables.h"

#include <QIcon>

QString ResourceTables::String(std::uint32_t id) const {
    for (const StringEntry& entry : strings) {
        if (entry.id == id) {
            return QString::fromUtf8(entry.text);
        }
    }
    return {};
}

QString ResourceTables::Prompt(CommandId id) const {
    const QString text = String(id);
    return text.section(QLatin1Char('\n'), 0, 0);
}

QString ResourceTables::ShortName(CommandId id) const {
    const QString text = String(id);
    // Sections count from 0: "Open a file\nOpen" gives "Open", and a string without a line break
    // gives an empty name.
    return text.section(QLatin1Char('\n'), 1, 1);
}

QString ResourceTables::DocumentField(std::uint32_t id, int index) const {
    return String(id).section(QLatin1Char('\n'), index, index);
}

QIcon ResourceTables::Icon(std::uint32_t id) const {
    QIcon icon;
    for (const IconEntry& entry : icons) {
        if (entry.id == id) {
            icon.addFile(QString::fromUtf8(entry.small));
            icon.addFile(QString::fromUtf8(entry.large));
        }
    }
    return icon;
}

const DialogTemplate* ResourceTables::Dialog(std::uint32_t id) const {
    for (const DialogTemplate& dialog : dialogs) {
        if (dialog.id == id) {
            // Points into the table's own storage, so it is valid only as long as that is.
            return &dialog;
        }
    }
    return nullptr;
}
