// Every resource of the program as data: menu, accelerators, tool bar, strings,
// dialogs, icons and the version block. The framework builds the windows from these.
#include "app/Resource.h"

#include "OrvaneVersion.h"
#include "framework/ResourceTables.h"

#include <array>

namespace {

// In a label, & marks the letter that picks the item from the keyboard, and the text after the tab
// is the shortcut shown beside it. That text binds nothing: the key itself comes from
// kAccelerators, so a changed shortcut has to be changed in both places. A row with null text and
// ID_SEPARATOR draws a dividing line. The Recent File row carries the first of the recent-file
// ids, whose prompts are in kStrings.
constexpr MenuItemEntry kFileMenu[] = {
    {"&New\tCtrl+N", ID_FILE_NEW},
    {"&Open...\tCtrl+O", ID_FILE_OPEN},
    {"Open &Folder...", ID_FILE_OPEN_FOLDER},
    {"&Save\tCtrl+S", ID_FILE_SAVE},
    {"Save &As...", ID_FILE_SAVE_AS},
    {nullptr, ID_SEPARATOR},
    {"&Export View\u2026\tCtrl+E", ID_FILE_EXPORT_VIEW},
    {"Export &Turntable\u2026", ID_FILE_EXPORT_TURNTABLE},
    {nullptr, ID_SEPARATOR},
    {"Recent File", ID_FILE_MRU_FILE1, true},
    {nullptr, ID_SEPARATOR},
    {"E&xit", ID_APP_EXIT},
};

// The labels show one shortcut each, though kAccelerators binds a second, older key to all four of
// these commands: Alt+Backspace for Undo, Shift+Delete for Cut, Ctrl+Insert for Copy and
// Shift+Insert for Paste.
constexpr MenuItemEntry kEditMenu[] = {
    {"&Undo\tCtrl+Z", ID_EDIT_UNDO},   {nullptr, ID_SEPARATOR},
    {"Cu&t\tCtrl+X", ID_EDIT_CUT},     {"&Copy\tCtrl+C", ID_EDIT_COPY},
    {"&Paste\tCtrl+V", ID_EDIT_PASTE},
};

// The six direction rows count up from ID_VIEW_PRESET_FIRST and must keep the order of ViewPreset,
// because the offset is what tells the directions apart. Their keys start at Ctrl+2, as Ctrl+1 is
// Actual Size, so offset n sits on Ctrl+(n+2): Top is offset 4, id 0x8114, key Ctrl+6. Bottom,
// offset 5, lands on ID_VIEW_PRESET_LAST; a seventh direction would need that bound moved, and
// 0x8116 is already the readout's.
constexpr MenuItemEntry kViewMenu[] = {
    {"&Toolbar", ID_VIEW_TOOLBAR},
    {"&Status Bar", ID_VIEW_STATUS_BAR},
    {nullptr, ID_SEPARATOR},
    {"&Fit to Window\tF", ID_VIEW_FIT_TO_WINDOW},
    {"Zoom &In\tCtrl++", ID_VIEW_ZOOM_IN},
    {"Zoom &Out\tCtrl+-", ID_VIEW_ZOOM_OUT},
    {"&Actual Size\tCtrl+1", ID_VIEW_ACTUAL_SIZE},
    {"&Default Size", ID_VIEW_DEFAULT_SIZE},
    {"&Mouse Zoom and Pan", ID_VIEW_MOUSE_ZOOM_PAN},
    {nullptr, ID_SEPARATOR},
    {"&Reset View\tHome", ID_VIEW_RESET},
    {"F&ront\tCtrl+2", ID_VIEW_PRESET_FIRST + 0},
    {"&Back\tCtrl+3", ID_VIEW_PRESET_FIRST + 1},
    {"&Left\tCtrl+4", ID_VIEW_PRESET_FIRST + 2},
    {"Ri&ght\tCtrl+5", ID_VIEW_PRESET_FIRST + 3},
    {"To&p\tCtrl+6", ID_VIEW_PRESET_FIRST + 4},
    {"Botto&m\tCtrl+7", ID_VIEW_PRESET_FIRST + 5},
    {nullptr, ID_SEPARATOR},
    {"R&eadout", ID_VIEW_READOUT},
    {nullptr, ID_SEPARATOR},
    {"&High Quality\tQ", ID_VIEW_HIGH_QUALITY},
    {"&Wide Field", ID_VIEW_WIDE_FIELD},
};

// Brighter and Darker take Ctrl with the arrow keys because the plain and Shift arrows already
// turn the view. Rows without a tab in the label have no entry in kAccelerators either.
constexpr MenuItemEntry kImageMenu[] = {
    {"&Brighter\tCtrl+Up", ID_IMAGE_BRIGHTER},
    {"&Darker\tCtrl+Down", ID_IMAGE_DARKER},
    {"&Auto Contrast\tA", ID_IMAGE_AUTO_CONTRAST},
    {"Brightness/&Contrast\u2026", ID_IMAGE_BRIGHTNESS_CONTRAST},
    {"&Reset Contrast", ID_IMAGE_RESET_CONTRAST},
    {nullptr, ID_SEPARATOR},
    {"&Invert", ID_IMAGE_INVERT},
    {"Adjust on &Every View", ID_IMAGE_ADJUST_EVERY_VIEW},
    {nullptr, ID_SEPARATOR},
    {"CT &Numbers", ID_IMAGE_CT_NUMBERS},
};

// Controls stands for the list that OrvaneControls returns, and About for the dialog filed under
// IDD_ABOUTBOX. Neither has a shortcut; About is also on the tool bar.
constexpr MenuItemEntry kHelpMenu[] = {
    {"&Controls\u2026", ID_HELP_CONTROLS},
    {"&About Orvane...", ID_APP_ABOUT},
};

// The menu bar from left to right. Each title is paired with one of the tables above, which
// therefore have to be declared before this one.
constexpr MenuEntry kMenu[] = {
    {"&File", kFileMenu},   {"&Edit", kEditMenu}, {"&View", kViewMenu},
    {"&Image", kImageMenu}, {"&Help", kHelpMenu},
};

// Each row ties one key combination to one command. A command may have several rows, as Undo and
// Zoom In do, but a combination should stay in one row, or the key would be ambiguous. The
// modifier chooses between related commands: Up turns the view one degree, Shift+Up ten degrees,
// and Ctrl+Up brightens the image. Keys with no modifier, such as F, A and Q, are plain letters,
// so a text field sharing the window would compete for them. The labels in the menus and in
// kControls repeat these keys as text and have to be kept in step.
constexpr AcceleratorEntry kAccelerators[] = {
    {Qt::CTRL | Qt::Key_N, ID_FILE_NEW},
    {Qt::CTRL | Qt::Key_O, ID_FILE_OPEN},
    {Qt::CTRL | Qt::Key_S, ID_FILE_SAVE},
    {Qt::CTRL | Qt::Key_Z, ID_EDIT_UNDO},
    {Qt::CTRL | Qt::Key_X, ID_EDIT_CUT},
    {Qt::CTRL | Qt::Key_C, ID_EDIT_COPY},
    {Qt::CTRL | Qt::Key_V, ID_EDIT_PASTE},
    {Qt::ALT | Qt::Key_Backspace, ID_EDIT_UNDO},
    {Qt::SHIFT | Qt::Key_Delete, ID_EDIT_CUT},
    {Qt::CTRL | Qt::Key_Insert, ID_EDIT_COPY},
    {Qt::SHIFT | Qt::Key_Insert, ID_EDIT_PASTE},
    {QKeyCombination(Qt::Key_F6), ID_NEXT_PANE},
    {Qt::SHIFT | Qt::Key_F6, ID_PREV_PANE},
    {Qt::CTRL | Qt::Key_E, ID_FILE_EXPORT_VIEW},
    {QKeyCombination(Qt::Key_F), ID_VIEW_FIT_TO_WINDOW},
    {Qt::CTRL | Qt::Key_Plus, ID_VIEW_ZOOM_IN},
    // Where + needs Shift, Ctrl with the = key beside it zooms in too.
    {Qt::CTRL | Qt::Key_Equal, ID_VIEW_ZOOM_IN},
    {Qt::CTRL | Qt::Key_Minus, ID_VIEW_ZOOM_OUT},
    {Qt::CTRL | Qt::Key_1, ID_VIEW_ACTUAL_SIZE},
    {QKeyCombination(Qt::Key_Home), ID_VIEW_RESET},
    {Qt::CTRL | Qt::Key_2, ID_VIEW_PRESET_FIRST + 0},
    {Qt::CTRL | Qt::Key_3, ID_VIEW_PRESET_FIRST + 1},
    {Qt::CTRL | Qt::Key_4, ID_VIEW_PRESET_FIRST + 2},
    {Qt::CTRL | Qt::Key_5, ID_VIEW_PRESET_FIRST + 3},
    {Qt::CTRL | Qt::Key_6, ID_VIEW_PRESET_FIRST + 4},
    {Qt::CTRL | Qt::Key_7, ID_VIEW_PRESET_FIRST + 5},
    {QKeyCombination(Qt::Key_Left), ID_VIEW_TURN_LEFT},
    {QKeyCombination(Qt::Key_Right), ID_VIEW_TURN_RIGHT},
    {QKeyCombination(Qt::Key_Up), ID_VIEW_TURN_UP},
    {QKeyCombination(Qt::Key_Down), ID_VIEW_TURN_DOWN},
    {Qt::SHIFT | Qt::Key_Left, ID_VIEW_TURN_LEFT_FAR},
    {Qt::SHIFT | Qt::Key_Right, ID_VIEW_TURN_RIGHT_FAR},
    {Qt::SHIFT | Qt::Key_Up, ID_VIEW_TURN_UP_FAR},
    {Qt::SHIFT | Qt::Key_Down, ID_VIEW_TURN_DOWN_FAR},
    {Qt::CTRL | Qt::Key_Up, ID_IMAGE_BRIGHTER},
    {Qt::CTRL | Qt::Key_Down, ID_IMAGE_DARKER},
    {QKeyCombination(Qt::Key_A), ID_IMAGE_AUTO_CONTRAST},
    {QKeyCombination(Qt::Key_Q), ID_VIEW_HIGH_QUALITY},
};

// Eight buttons in four groups, from left to right, with ID_SEPARATOR making the gaps. Their
// pictures come from the strip named in OrvaneResources, so a button added or moved here has to
// agree with that image.
constexpr CommandId kToolBarItems[] = {
    ID_FILE_NEW,   ID_FILE_OPEN, ID_FILE_SAVE,  ID_SEPARATOR, ID_EDIT_CUT,  ID_EDIT_COPY,
    ID_EDIT_PASTE, ID_SEPARATOR, ID_FILE_PRINT, ID_SEPARATOR, ID_APP_ABOUT,
};

// For a command, the text before the newline is the long prompt and the text after it the short
// tip; a row without a newline, such as a recent file, has no tip. The IDR_MAINFRAME row is
// different: it holds seven fields told apart by position, so the newlines around empty fields
// must stay. Dropping one would move "Orvane.Document" from sixth place to fifth. Where a text is
// split over two source lines the compiler joins the pieces as they are, so the space at the break
// has to be inside the quotes.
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
    {ID_FILE_EXPORT_VIEW, "Save the image on screen as a PNG or float TIFF file\nExport View"},
    {ID_FILE_EXPORT_TURNTABLE, "Save a full turn of the volume as numbered PNG frames\nExport "
                               "Turntable"},
    {ID_VIEW_FIT_TO_WINDOW, "Scale the image to fit the window\nFit to Window"},
    {ID_VIEW_ZOOM_IN, "Show the image larger\nZoom In"},
    {ID_VIEW_ZOOM_OUT, "Show the image smaller\nZoom Out"},
    {ID_VIEW_ACTUAL_SIZE, "Show one image pixel per screen pixel\nActual Size"},
    {ID_VIEW_DEFAULT_SIZE, "Show the image at its usual place and size\nDefault Size"},
    {ID_VIEW_MOUSE_ZOOM_PAN, "Zoom with the wheel and pan with the middle button\nMouse Zoom "
                             "and Pan"},
    {ID_VIEW_RESET, "Show the first view again, keeping the contrast\nReset View"},
    {ID_VIEW_PRESET_FIRST + 0, "Look at the front of the volume\nFront"},
    {ID_VIEW_PRESET_FIRST + 1, "Look at the back of the volume\nBack"},
    {ID_VIEW_PRESET_FIRST + 2, "Look at the left side of the volume\nLeft"},
    {ID_VIEW_PRESET_FIRST + 3, "Look at the right side of the volume\nRight"},
    {ID_VIEW_PRESET_FIRST + 4, "Look at the top of the volume\nTop"},
    {ID_VIEW_PRESET_FIRST + 5, "Look at the bottom of the volume\nBottom"},
    {ID_VIEW_READOUT, "Show the volume, direction, contrast and render time in the status "
                      "bar\nReadout"},
    {ID_VIEW_TURN_LEFT, "Turn the view one degree left\nTurn Left"},
    {ID_VIEW_TURN_RIGHT, "Turn the view one degree right\nTurn Right"},
    {ID_VIEW_TURN_UP, "Turn the view one degree up\nTurn Up"},
    {ID_VIEW_TURN_DOWN, "Turn the view one degree down\nTurn Down"},
    {ID_VIEW_TURN_LEFT_FAR, "Turn the view ten degrees left\nTurn Left"},
    {ID_VIEW_TURN_RIGHT_FAR, "Turn the view ten degrees right\nTurn Right"},
    {ID_VIEW_TURN_UP_FAR, "Turn the view ten degrees up\nTurn Up"},
    {ID_VIEW_TURN_DOWN_FAR, "Turn the view ten degrees down\nTurn Down"},
    {ID_IMAGE_BRIGHTER, "Make the image one exposure step brighter\nBrighter"},
    {ID_IMAGE_DARKER, "Make the image one exposure step darker\nDarker"},
    {ID_IMAGE_AUTO_CONTRAST, "Stretch the contrast over the image's values\nAuto Contrast"},
    {ID_IMAGE_BRIGHTNESS_CONTRAST, "Set the range of values shown from black to "
                                   "white\nBrightness/Contrast"},
    {ID_IMAGE_INVERT, "Show dense parts dark, as on a film\nInvert"},
    {ID_IMAGE_ADJUST_EVERY_VIEW, "Stretch the contrast again for every new view\nAdjust on "
                                 "Every View"},
    {ID_IMAGE_RESET_CONTRAST, "Return to the contrast chosen when the volume was "
                              "opened\nReset Contrast"},
    {ID_IMAGE_CT_NUMBERS, "Convert the volume's Hounsfield units to attenuation, air "
                          "black\nCT Numbers"},
    {ID_HELP_CONTROLS, "List every mouse and key control\nControls"},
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

// Each id has a 16-pixel and a 32-pixel picture. Paths beginning with :/ are read from the
// resources built into the program, not from disk, so a renamed picture must be renamed in the Qt
// resource list too; a wrong path still compiles and shows up only at run time.
constexpr IconEntry kIcons[] = {
    {IDR_MAINFRAME, ":/orvane/icons/orvane-16.xpm", ":/orvane/icons/orvane-32.xpm"},
    {IDR_ORVANTYPE, ":/orvane/icons/document-16.xpm", ":/orvane/icons/document-32.xpm"},
};

using Kind = DialogControl::Kind;

// Rectangles are x, y, width and height in the units of the dialog's own size in kDialogs. The OK
// button runs from 178 to 228, which leaves 7 free at the right of the 235 wide box. The icon and
// the text share IDC_STATIC, so that id can't be used to find either of them. The icon control has
// no text and names its picture by the id used in kIcons.
constexpr DialogControl kAboutControls[] = {
    {Kind::Icon, QRect(11, 17, 20, 20), IDC_STATIC, nullptr, IDR_MAINFRAME},
    {Kind::Text, QRect(40, 10, 119, 8), IDC_STATIC, "Orvane Version 1.0"},
    {Kind::Button, QRect(178, 7, 50, 14), IDOK, "OK", 0, true},
};

// Three edit and spin pairs after one label, repeated every 30 units. The X edit covers 92 to 112,
// its spin touches it from 112 to 119, and the Y edit starts at 122 after a gap of 3. The last
// spin ends at 179, inside the strip's width of 186. Each spin follows its own edit directly; keep
// the pairs together when adding or moving controls.
constexpr DialogControl kViewDirectionControls[] = {
    {Kind::Text, QRect(4, 4, 86, 8), IDC_STATIC, "Viewing Direction (X/Y/Z):"},
    {Kind::Edit, QRect(92, 2, 20, 12), IDC_DIRECTION_X, "", 0, false, true},
    {Kind::UpDown, QRect(112, 2, 7, 12), IDC_DIRECTION_X_SPIN, nullptr, 0, false, true},
    {Kind::Edit, QRect(122, 2, 20, 12), IDC_DIRECTION_Y, "", 0, false, true},
    {Kind::UpDown, QRect(142, 2, 7, 12), IDC_DIRECTION_Y_SPIN, nullptr, 0, false, true},
    {Kind::Edit, QRect(152, 2, 20, 12), IDC_DIRECTION_Z, "", 0, false, true},
    {Kind::UpDown, QRect(172, 2, 7, 12), IDC_DIRECTION_Z_SPIN, nullptr, 0, false, true},
};

// IDD_VIEW_DIRECTION has the value 128, the same as IDR_MAINFRAME. The two don't clash because one
// names a dialog and the other an icon, string and tool bar, each kept in its own table; an id has
// to be unique within a table, not across them.
constexpr DialogTemplate kDialogs[] = {
    {IDD_ABOUTBOX, "About Orvane", QSize(235, 55), kAboutControls},
    {IDD_VIEW_DIRECTION, "", QSize(186, 17), kViewDirectionControls},
};

// The keys are the standard names of a Windows version resource, so they are not translated or
// reworded. The values are literals, whereas the numeric versions in OrvaneVersionBlock come from
// the ORVANE_VERSION macros.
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

// Rows that leave out the third member get eight zero ids, which is how a mouse control says it
// has no command. Shorter lists are filled up the same way: the directions row names six commands
// and leaves two zeros, so a reader of the array has to skip zeros. A ninth command would not
// compile. Keys in the text are typed by hand, and the ids beside them allow a row to be matched
// with kAccelerators.
constexpr ControlEntry kControls[] = {
    {"Right-button drag", "Turn the volume, one degree per pixel"},
    {"Left, Right, Up, Down",
     "Turn one degree, as one pixel of drag",
     {ID_VIEW_TURN_LEFT, ID_VIEW_TURN_RIGHT, ID_VIEW_TURN_UP, ID_VIEW_TURN_DOWN}},
    {"Shift + arrow key",
     "Turn ten degrees",
     {ID_VIEW_TURN_LEFT_FAR, ID_VIEW_TURN_RIGHT_FAR, ID_VIEW_TURN_UP_FAR, ID_VIEW_TURN_DOWN_FAR}},
    {"Home",
     "Reset View: the first view again (along the z axis; for a volume with an orientation, "
     "from the front, head up)",
     {ID_VIEW_RESET}},
    {"Ctrl+2 \u2026 Ctrl+7",
     "Front, Back, Left, Right, Top, Bottom",
     {ID_VIEW_PRESET_FIRST + 0, ID_VIEW_PRESET_FIRST + 1, ID_VIEW_PRESET_FIRST + 2,
      ID_VIEW_PRESET_FIRST + 3, ID_VIEW_PRESET_FIRST + 4, ID_VIEW_PRESET_FIRST + 5}},
    {"F", "Fit to Window (on or off)", {ID_VIEW_FIT_TO_WINDOW}},
    {"Ctrl++ / Ctrl+-", "Zoom in / out", {ID_VIEW_ZOOM_IN, ID_VIEW_ZOOM_OUT}},
    {"Ctrl+1", "Actual Size: one image pixel per screen pixel", {ID_VIEW_ACTUAL_SIZE}},
    {"Q", "High Quality (on or off): views without the fast mode's ghosts", {ID_VIEW_HIGH_QUALITY}},
    {"Wheel", "Zoom about the pointer (with Mouse Zoom and Pan on)"},
    {"Middle-button drag", "Pan the image (with Mouse Zoom and Pan on)"},
    {"Ctrl+Up / Ctrl+Down",
     "One exposure step brighter / darker",
     {ID_IMAGE_BRIGHTER, ID_IMAGE_DARKER}},
    {"A", "Auto Contrast", {ID_IMAGE_AUTO_CONTRAST}},
    {"Ctrl+E", "Export View", {ID_FILE_EXPORT_VIEW}},
    {"Ctrl+O", "Open a volume", {ID_FILE_OPEN}},
    {"Ctrl+N", "New: an untitled document; the volume on screen stays", {ID_FILE_NEW}},
};

} // namespace

// The span looks at a constant table that lasts as long as the program, so callers may keep it and
// have nothing to free.
std::span<const ControlEntry> OrvaneControls() {
    // The span takes its length from the array, so a new row in kControls needs no count changed
    // here.
    return kControls;
}

const ResourceTables& OrvaneResources() {
    // Built on the first call and shared by later ones; C++ makes that first construction happen
    // once even when threads race for it. The members are filled by position, so this order has to
    // follow the declaration of ResourceTables. The tool bar entry adds the size of one button
    // picture, 16 by 15 pixels, and the path of the strip to the list of commands.
    static const ResourceTables resources{
        kStrings,
        kMenu,
        kAccelerators,
        ToolBarResource{IDR_MAINFRAME, QSize(16, 15), ":/orvane/toolbar.xpm", kToolBarItems},
        kIcons,
        kDialogs,
    };
    // A reference to the one shared object, valid until the program ends; nothing is copied.
    return resources;
}

const VersionBlock& OrvaneVersionBlock() {
    // File and product version are filled from the same four macros, so they can't drift apart.
    // The strings are passed as a bare pointer that carries no length, so the count goes with it;
    // std::size works it out from the table, giving 8 now, and the cast only turns it into the int
    // that the block stores.
    static const VersionBlock block{
        {ORVANE_VERSION_MAJOR, ORVANE_VERSION_MINOR, ORVANE_VERSION_PATCH, ORVANE_VERSION_TWEAK},
        {ORVANE_VERSION_MAJOR, ORVANE_VERSION_MINOR, ORVANE_VERSION_PATCH, ORVANE_VERSION_TWEAK},
        "040904B0",
        kVersionStrings,
        static_cast<int>(std::size(kVersionStrings)),
    };
    return block;
}
