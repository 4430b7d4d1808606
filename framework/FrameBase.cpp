/*
 * Builds a main window from resource tables and connects its menus, shortcuts and bar toggles to a
 * command router. LoadFrame must run first, because it stores the context that the other methods
 * read; it then lets a hook adjust the window parameters, applies them, builds the menus and
 * shortcuts, and creates the view last. Menu items and shortcuts share the router's actions, whose
 * state is refreshed as a menu opens. Closing the window hands control to a listener.
 */
#include "framework/FrameBase.h"

#include "framework/Bars.h"
#include "framework/CommandRouter.h"
#include "framework/ViewBase.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStatusTipEvent>

#include <map>

CFrameBase::CFrameBase() = default;

// The bar handlers capture this frame, so they must leave the router before the frame is gone. The
// router therefore has to outlive the frame; it is null here when LoadFrame never ran.
CFrameBase::~CFrameBase() {
    if (m_context.router != nullptr) {
        m_context.router->RemoveHandler(ID_VIEW_TOOLBAR);
        m_context.router->RemoveHandler(ID_VIEW_STATUS_BAR);
    }
}

bool CFrameBase::LoadFrame(const FrameContext& context) {
    m_context = context;
    CREATESTRUCT cs;
    cs.style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE | FWS_PREFIXTITLE;
    if (!PreCreateWindow(cs)) {
        return false;
    }
    // Stored after the hook, so the title is built from the style as PreCreateWindow left it.
    m_createParams = cs;

    Qt::WindowFlags flags = Qt::Window;
    // The style constant is several bits, so the comparison demands all of them; a plain non-zero
    // test would accept a partial style.
    if ((cs.style & WS_OVERLAPPEDWINDOW) == WS_OVERLAPPEDWINDOW) {
        flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint;
    }
    setWindowFlags(flags);
    // Qt's own bar menu would toggle bars behind the View menu's back.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // A position counts only when both coordinates are given; one alone is ignored, and the size
    // below follows the same rule.
    if (cs.x != CW_USEDEFAULT && cs.y != CW_USEDEFAULT) {
        move(cs.x, cs.y);
    }
    if (cs.cx != CW_USEDEFAULT && cs.cy != CW_USEDEFAULT) {
        resize(cs.cx, cs.cy);
    }
    setWindowIcon(Resources().Icon(m_context.resourceId));
    m_context.router->SetMessageParent(this);

    BuildMenus();
    BuildAccelerators();
    RegisterBarCommands();
    OnUpdateFrameTitle(QString());
    // Runs last, so that an override finds the menus, shortcuts and creation parameters in place.
    return OnCreate() != -1;
}

bool CFrameBase::PreCreateWindow(CREATESTRUCT&) {
    return true;
}

int CFrameBase::OnCreate() {
    if (!m_context.createView) {
        return -1;
    }
    std::unique_ptr<CViewBase> view = m_context.createView();
    if (view == nullptr) {
        return -1;
    }
    // Set before CreateContainer runs, so View() already works inside it. The unique_ptr gives up
    // ownership on the next line, and m_view is from then on a plain pointer that the frame does
    // not delete.
    m_view = view.get();
    setCentralWidget(view.release()->CreateContainer(this));
    return 0;
}

void CFrameBase::OnUpdateFrameTitle(const QString& documentTitle) {
    const QString& appTitle = m_context.title;
    if ((m_createParams.style & FWS_ADDTOTITLE) == 0 || documentTitle.isEmpty()) {
        setWindowTitle(appTitle);
    } else if ((m_createParams.style & FWS_PREFIXTITLE) != 0) {
        setWindowTitle(documentTitle + QStringLiteral(" - ") + appTitle);
    } else {
        setWindowTitle(appTitle + QStringLiteral(" - ") + documentTitle);
    }
}

void CFrameBase::SetMessageText(const QString& text) {
    // Delivered like a menu prompt, so the status bar treats both alike.
    QStatusTipEvent tip(text);
    // sendEvent delivers before it returns, so the event can live on the stack.
    QCoreApplication::sendEvent(this, &tip);
}

void CFrameBase::SetRecentFileEntries(const QStringList& entries) {
    // Stays null when the menu table has no greyed ID_FILE_MRU_FILE1 item; there is then no place
    // for the entries.
    if (m_recentMenu == nullptr) {
        return;
    }
    for (QAction* action : m_recentActions) {
        m_recentMenu->removeAction(action);
    }
    m_recentActions.clear();
    for (int i = 0; i < entries.size(); ++i) {
        // Entry i takes the i-th id after ID_FILE_MRU_FILE1, so the ids that follow it must be
        // free for as many entries as are passed.
        const CommandId id = ID_FILE_MRU_FILE1 + static_cast<CommandId>(i);
        QAction* action = CommandAction(id);
        // "&&" shows one "&"; a single one would make the next letter a shortcut.
        QString shown = entries[i];
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The first entry "a&b.txt" becomes "&1 a&&b.txt", with 1 as its shortcut. The name is
        // filled in last, so a "%1" inside it is not taken for a place marker.
        action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
        m_recentMenu->insertAction(m_recentPlaceholder, action);
        m_recentActions.append(action);
    }
    m_recentPlaceholder->setVisible(entries.isEmpty());
}

void CFrameBase::DestroyView() {
    if (m_view != nullptr) {
        m_view->DestroyWindow();
    }
}

void CFrameBase::closeEvent(QCloseEvent* event) {
    event->accept();
    if (m_closeListener) {
        // Once: the listener tears the frame down.
        std::function<void()> listener = std::move(m_closeListener);
        // A moved-from std::function has no specified content, so it is emptied explicitly; a
        // second close then finds no listener.
        m_closeListener = nullptr;
        // Called through the local copy, which survives the frame's destruction. No member may be
        // used after this call.
        listener();
    }
}

QAction* CFrameBase::CommandAction(CommandId id) {
    QAction* action = m_context.router->Action(id, this);
    // Fills in only what is still blank, so a text set from the menu table is kept and a command
    // in no menu gets its short name.
    if (action->statusTip().isEmpty()) {
        action->setStatusTip(Resources().Prompt(id));
    }
    if (action->text().isEmpty()) {
        action->setText(Resources().ShortName(id));
    }
    return action;
}

void CFrameBase::BuildMenus() {
    for (const MenuEntry& entry : Resources().menu) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(entry.title));
        QObject::connect(menu, &QMenu::aboutToShow, this,
                         [this] { m_context.router->UpdateActions(); });
        for (const MenuItemEntry& item : entry.items) {
            if (item.text == nullptr) {
                menu->addSeparator();
            } else if (item.greyed) {
                // A stand-in with no command: shown, never enabled.
                QAction* placeholder = menu->addAction(QString::fromUtf8(item.text));
                placeholder->setEnabled(false);
                if (item.id == ID_FILE_MRU_FILE1) {
                    m_recentMenu = menu;
                    m_recentPlaceholder = placeholder;
                }
            } else {
                // The table's text replaces whatever the action had, unlike in CommandAction.
                QAction* action = m_context.router->Action(item.id, this);
                action->setText(QString::fromUtf8(item.text));
                action->setStatusTip(Resources().Prompt(item.id));
                menu->addAction(action);
            }
        }
    }
}

void CFrameBase::BuildAccelerators() {
    // Keys are collected per command first because setShortcuts replaces the whole list; with one
    // call per table entry, a command with two keys would keep only the last.
    std::map<CommandId, QList<QKeySequence>> keysById;
    for (const AcceleratorEntry& entry : Resources().accelerators) {
        keysById[entry.id].append(QKeySequence(entry.keys));
    }
    for (const auto& [id, keys] : keysById) {
        QAction* action = CommandAction(id);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // On the frame itself, so the keys work for commands in no menu and while
        // the tool bar is hidden.
        addAction(action);
    }
}

void CFrameBase::RegisterBarCommands() {
    for (const CommandId id : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR}) {
        m_context.router->SetHandler(
            id,
            [this, id] {
                // The bar is looked up on each call, since registration happens before OnCreate
                // and the bar may not exist yet.
                if (QWidget* bar = Bar(id)) {
                    bar->setVisible(bar->isHidden());
                }
            },
            [this, id] {
                const QWidget* bar = Bar(id);
                // isHidden tells whether the bar itself was hidden; isVisible would also be false
                // while the frame is not shown.
                return bar != nullptr && !bar->isHidden();
            });
    }
}

QWidget* CFrameBase::Bar(CommandId id) const {
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QVariant barId = child->property(kBarIdProperty);
        // A child without the property yields an invalid value that converts to 0, so validity is
        // checked before the id.
        if (barId.isValid() && barId.toUInt() == id) {
            return child;
        }
    }
    return nullptr;
}
