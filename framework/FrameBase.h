#pragma once

#include "framework/ResourceTables.h"

#include <QMainWindow>
#include <QStringList>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>

class CCommandRouter;
class CViewBase;
class QMenu;

// Frame styles. The values are bit flags of our own choosing.
inline constexpr std::uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000; // caption, menu, resizing, min/max
inline constexpr std::uint32_t FWS_ADDTOTITLE = 0x00008000;      // title shows the document
inline constexpr std::uint32_t FWS_PREFIXTITLE = 0x00004000;     // ... before the application

// Where the window system should choose a position or size.
inline constexpr int CW_USEDEFAULT = INT_MIN;

// The parameters a frame is created with; PreCreateWindow may rewrite them.
struct CREATESTRUCT {
    std::uint32_t style = 0;
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    int cx = CW_USEDEFAULT; // client width
    int cy = CW_USEDEFAULT; // client height
};

// What a frame needs from the application that creates it.
struct FrameContext {
    const ResourceTables* resources = nullptr;
    // The id of the menu, icon and document string in `resources`.
    std::uint32_t resourceId = 0;
    CCommandRouter* router = nullptr;
    std::function<std::unique_ptr<CViewBase>()> createView;
    // The window title of the document string's first field.
    QString title;
};

// The base of a main window: menus and shortcuts from the resource tables, the
// view as its client area, the View menu's bar commands, and the title built from
// the application's and the document's names.
class CFrameBase : public QMainWindow {
public:
    CFrameBase();
    ~CFrameBase() override;

    // Creates the window: PreCreateWindow, the menu and shortcuts, then OnCreate.
    // False when either hook fails; the frame must then be deleted.
    bool LoadFrame(const FrameContext& context);

    CViewBase* View() const { return m_view; }
    const ResourceTables& Resources() const { return *m_context.resources; }
    CCommandRouter& Router() const { return *m_context.router; }
    const CREATESTRUCT& CreateParams() const { return m_createParams; }

    void OnUpdateFrameTitle(const QString& documentTitle);
    // Shows `text` in the status bar's message pane; an empty text shows the idle
    // message.
    void SetMessageText(const QString& text);
    // Shows the recent-file entries (display texts, newest first) in the File menu.
    void SetRecentFileEntries(const QStringList& entries);
    // Runs the view's tear-down; the frame is deleted afterwards.
    void DestroyView();
    // Called once the user has closed the window.
    void SetCloseListener(std::function<void()> listener) { m_closeListener = std::move(listener); }

protected:
    // The base proposes an overlapped window with the document's title first and a
    // position and size of the window system's choosing.
    virtual bool PreCreateWindow(CREATESTRUCT& cs);
    // The base creates the view; -1 means failure.
    virtual int OnCreate();

    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void BuildAccelerators();
    void RegisterBarCommands();
    QAction* CommandAction(CommandId id);
    QWidget* Bar(CommandId id) const;

    FrameContext m_context;
    CREATESTRUCT m_createParams;
    CViewBase* m_view = nullptr;
    QMenu* m_recentMenu = nullptr;
    QAction* m_recentPlaceholder = nullptr;
    QList<QAction*> m_recentActions;
    std::function<void()> m_closeListener;
};
