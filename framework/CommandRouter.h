#pragma once

#include "framework/StandardIds.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

class QAction;
class QObject;
class QWidget;

// Routes commands by id. Every command that menus, shortcuts and tool bars show is
// one QAction, shared by all of them; an action is enabled exactly while its
// command has a handler, so a command nobody handles is shown disabled and does
// nothing from any of its places.
class CCommandRouter {
public:
    using Handler = std::function<void()>;
    // Answers whether a checkable command is currently checked.
    using CheckState = std::function<bool()>;

    CCommandRouter() = default;
    CCommandRouter(const CCommandRouter&) = delete;
    CCommandRouter& operator=(const CCommandRouter&) = delete;

    void SetHandler(CommandId id, Handler handler, CheckState checked = {});
    void RemoveHandler(CommandId id);
    bool HasHandler(CommandId id) const;

    // The action of `id`, created on first use as a child of `owner`. Triggering it
    // runs the handler; a std::exception that leaves the handler is shown to the
    // user in a message box over `messageParent`.
    QAction* Action(CommandId id, QObject* owner);
    // The action of `id` if one was made, else null.
    QAction* FindAction(CommandId id) const;

    // Runs the handler of `id` if it has one.
    void Execute(CommandId id);
    // Brings every action's enabled and checked state up to date.
    void UpdateActions();

    void SetMessageParent(QWidget* parent) { m_messageParent = parent; }

private:
    struct Route {
        Handler handler;
        CheckState checked;
    };
    void UpdateAction(CommandId id) const;

    std::map<CommandId, Route> m_routes;
    std::map<CommandId, QPointer<QAction>> m_actions;
    QPointer<QWidget> m_messageParent;
};
