// Every resource of the program as data: menu, accelerators, tool bar, strings,
// dialogs, icons and the version block. The framework builds the windows from these.
#include "app/Resource.h"

#include "OrvaneVersion.h"
#include "framework/ResourceTables.h"

#include <array>

namespace {

constexpr MenuItemEntry kFileMenu[] = {
    {"&New\tCtrl+N", ID_FILE_NEW},
    {"&Open...\tCtrl+O", ID_FILE_OPEN},
    {"Open &Folder...", ID_FILE_OPEN_FOLDER},
    {"&Save\tCtrl+S", ID_FILE_SAVE},
    {"Save &As...", ID_FILE_SAVE_AS},
    {nullptr, ID_SEPARATOR},
    {"Recent File", ID_FILE_MRU_FILE1, true},
    {nullptr, ID_SEPARATOR},
    {"E&xit", ID_APP_EXIT},
};

constexpr MenuItemEntry kEditMenu[] = {
    {"&Undo\tCtrl+Z", ID_EDIT_UNDO},   {nullptr, ID_SEPARATOR},
    {"Cu&t\tCtrl+X", ID_EDIT_CUT},     {"&Copy\tCtrl+C", ID_EDIT_COPY},
    {"&Paste\tCtrl+V", ID_EDIT_PASTE},
};

constexpr MenuItemEntry kViewMenu[] = {
    {"&Toolbar", ID_VIEW_TOOLBAR},
    {"&Status Bar", ID_VIEW_STATUS_BAR},
    {nullptr, ID_SEPARATOR},
    {"&High Quality\tQ", ID_VIEW_HIGH_QUALITY},
    {"&Wide Field", ID_VIEW_WIDE_FIELD},
};

constexpr MenuItemEntry kHelpMenu[] = {
    {"&About Orvane...", ID_APP_ABOUT},
};

constexpr MenuEntry kMenu[] = {
    {"&File", kFileMenu},
    {"&Edit", kEditMenu},
    {"&View", kViewMenu},
    {"&Help", kHelpMenu},
};

constexpr AcceleratorEntry kAccelerators[] = {
    {Qt::CTRL | Qt::Key_N, ID_FILE_NEW},         {Qt::CTRL | Qt::Key_O, ID_FILE_OPEN},
    {Qt::CTRL | Qt::Key_S, ID_FILE_SAVE},        {Qt::CTRL | Qt::Key_Z, ID_EDIT_UNDO},
    {Qt::CTRL | Qt::Key_X, ID_EDIT_CUT},         {Qt::CTRL | Qt::Key_C, ID_EDIT_COPY},
    {Qt::CTRL | Qt::Key_V, ID_EDIT_PASTE},       {Qt::ALT | Qt::Key_Backspace, ID_EDIT_UNDO},
    {Qt::SHIFT | Qt::Key_Delete, ID_EDIT_CUT},   {Qt::CTRL | Qt::Key_Insert, ID_EDIT_COPY},
    {Qt::SHIFT | Qt::Key_Insert, ID_EDIT_PASTE}, {QKeyCombination(Qt::Key_F6), ID_NEXT_PANE},
    {Qt::SHIFT | Qt::Key_F6, ID_PREV_PANE},      {QKeyCombination(Qt::Key_Q), ID_VIEW_HIGH_QUALITY},
};

constexpr CommandId kToolBarItems[] = {
    ID_FILE_NEW,   ID_FILE_OPEN, ID_FILE_SAVE,  ID_SEPARATOR, ID_EDIT_CUT,  ID_EDIT_COPY,
    ID_EDIT_PASTE, ID_SEPARATOR, ID_FILE_PRINT, ID_SEPARATOR, ID_APP_ABOUT,
};

constexpr StringEntry kStrings[] = {
    {IDR_MAINFRAME, "Orvane\n\nOrvan\n\n\nOrvane.Document\nOrvan Document"},
    {AFX_IDS_APP_TITLE, "Orvane"},
    {AFX_IDS_IDLEMESSAGE, "Ready"},
    {ID_FILE_NEW, "Create a new document\nNew"},
    {ID_FILE_OPEN, "Open an existing document\nOpen"},
    {ID_FILE_OPEN_FOLDER, "Open a folder of DICOM images as one volume\nOpen Folder"},
    {ID_FILE_CLOSE, "Close the active document\nClose"},
    {ID_FILE_SAVE, "Save the active document\nSave"},
    {ID_FILE_SAVE_AS, "Save the active document with a new name\nSave As"},
    {ID_FILE_MRU_FILE1 + 0, "Open this document"},
    {ID_FILE_MRU_FILE1 + 1, "Open this document"},
    {ID_FILE_MRU_FILE1 + 2, "Open this document"},
    {ID_FILE_MRU_FILE1 + 3, "Open this document"},
    {ID_FILE_MRU_FILE1 + 4, "Open this document"},
    {ID_FILE_MRU_FILE1 + 5, "Open this document"},
    {ID_FILE_MRU_FILE1 + 6, "Open this document"},
    {ID_FILE_MRU_FILE1 + 7, "Open this document"},
    {ID_FILE_MRU_FILE1 + 8, "Open this document"},
    {ID_FILE_MRU_FILE1 + 9, "Open this document"},
    {ID_FILE_MRU_FILE1 + 10, "Open this document"},
    {ID_FILE_MRU_FILE1 + 11, "Open this document"},
    {ID_FILE_MRU_FILE1 + 12, "Open this document"},
    {ID_FILE_MRU_FILE1 + 13, "Open this document"},
    {ID_FILE_MRU_FILE1 + 14, "Open this document"},
    {ID_FILE_MRU_FILE16, "Open this document"},
    {ID_EDIT_CLEAR, "Erase the selection\nErase"},
    {ID_EDIT_CLEAR_ALL, "Erase everything\nErase All"},
    {ID_EDIT_COPY, "Copy the selection and put it on the Clipboard\nCopy"},
    {ID_EDIT_CUT, "Cut the selection and put it on the Clipboard\nCut"},
    {ID_EDIT_FIND, "Find the specified text\nFind"},
    {ID_EDIT_PASTE, "Insert Clipboard contents\nPaste"},
    {ID_EDIT_REPEAT, "Repeat the last action\nRepeat"},
    {ID_EDIT_REPLACE, "Replace specific text with different text\nReplace"},
    {ID_EDIT_SELECT_ALL, "Select the entire document\nSelect All"},
    {ID_EDIT_UNDO, "Undo the last action\nUndo"},
    {ID_EDIT_REDO, "Redo the previously undone action\nRedo"},
    {ID_WINDOW_SPLIT, "Split the active window into panes\nSplit"},
    {ID_APP_ABOUT, "Display program information, version number and copyright\nAbout"},
    {ID_APP_EXIT, "Quit the application; prompts to save documents\nExit"},
    {ID_NEXT_PANE, "Switch to the next window pane\nNext Pane"},
    {ID_PREV_PANE, "Switch back to the previous window pane\nPrevious Pane"},
    {ID_INDICATOR_EXT, "EXT"},
    {ID_INDICATOR_CAPS, "CAP"},
    {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"},
    {ID_INDICATOR_OVR, "OVR"},
    {ID_INDICATOR_REC, "REC"},
    {ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle ToolBar"},
    {ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar"},
    {ID_VIEW_HIGH_QUALITY,
     "Form views without the copies of the volume that wrap in from the edges\nHigh Quality"},
    {ID_VIEW_WIDE_FIELD, "Show a field half as wide again, so that oblique views do not wrap\nWide "
                         "Field"},
    {0xEF00, "Change the window size"},
    {0xEF01, "Change the window position"},
    {0xEF02, "Reduce the window to an icon"},
    {0xEF03, "Enlarge the window to full size"},
    {0xEF04, "Switch to the next document window"},
    {0xEF05, "Switch to the previous document window"},
    {0xEF06, "Close the active window and prompts to save the documents"},
    {0xEF12, "Restore the window to normal size"},
    {0xEF13, "Activate Task List"},
};

constexpr IconEntry kIcons[] = {
    {IDR_MAINFRAME, ":/orvane/icons/orvane-16.xpm", ":/orvane/icons/orvane-32.xpm"},
    {IDR_ORVANTYPE, ":/orvane/icons/document-16.xpm", ":/orvane/icons/document-32.xpm"},
};

using Kind = DialogControl::Kind;

constexpr DialogControl kAboutControls[] = {
    {Kind::Icon, QRect(11, 17, 20, 20), IDC_STATIC, nullptr, IDR_MAINFRAME},
    {Kind::Text, QRect(40, 10, 119, 8), IDC_STATIC, "Orvane Version 1.0"},
    {Kind::Button, QRect(178, 7, 50, 14), IDOK, "OK", 0, true},
};

constexpr DialogControl kViewDirectionControls[] = {
    {Kind::Text, QRect(4, 4, 86, 8), IDC_STATIC, "Viewing Direction (X/Y/Z):"},
    {Kind::Edit, QRect(92, 2, 20, 12), IDC_DIRECTION_X, "", 0, false, true},
    {Kind::UpDown, QRect(112, 2, 7, 12), IDC_DIRECTION_X_SPIN, nullptr, 0, false, true},
    {Kind::Edit, QRect(122, 2, 20, 12), IDC_DIRECTION_Y, "", 0, false, true},
    {Kind::UpDown, QRect(142, 2, 7, 12), IDC_DIRECTION_Y_SPIN, nullptr, 0, false, true},
    {Kind::Edit, QRect(152, 2, 20, 12), IDC_DIRECTION_Z, "", 0, false, true},
    {Kind::UpDown, QRect(172, 2, 7, 12), IDC_DIRECTION_Z_SPIN, nullptr, 0, false, true},
};

constexpr DialogTemplate kDialogs[] = {
    {IDD_ABOUTBOX, "About Orvane", QSize(235, 55), kAboutControls},
    {IDD_VIEW_DIRECTION, "", QSize(186, 17), kViewDirectionControls},
};

constexpr VersionBlock::Entry kVersionStrings[] = {
    {"CompanyName", ""},
    {"FileDescription", "Orvane MFC Application"},
    {"FileVersion", "1, 0, 0, 1"},
    {"InternalName", "Orvane"},
    {"LegalTrademarks", ""},
    {"OriginalFilename", "Orvane.EXE"},
    {"ProductName", "Orvane Application"},
    {"ProductVersion", "1, 0, 0, 1"},
};

} // namespace

const ResourceTables& OrvaneResources() {
    static const ResourceTables resources{
        kStrings,
        kMenu,
        kAccelerators,
        ToolBarResource{IDR_MAINFRAME, QSize(16, 15), ":/orvane/toolbar.xpm", kToolBarItems},
        kIcons,
        kDialogs,
    };
    return resources;
}

const VersionBlock& OrvaneVersionBlock() {
    static const VersionBlock block{
        {ORVANE_VERSION_MAJOR, ORVANE_VERSION_MINOR, ORVANE_VERSION_PATCH, ORVANE_VERSION_TWEAK},
        {ORVANE_VERSION_MAJOR, ORVANE_VERSION_MINOR, ORVANE_VERSION_PATCH, ORVANE_VERSION_TWEAK},
        "040904B0",
        kVersionStrings,
        static_cast<int>(std::size(kVersionStrings)),
    };
    return block;
}
