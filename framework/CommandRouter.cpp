/*
 * Keeps handlers and actions in two maps under the same id, and either may be filled first.
 * UpdateAction brings an action into line with its route, and does nothing while no action exists.
 * A triggered action goes through Execute, which looks up the route at that moment, so a handler
 * can be replaced without reconnecting.
 */
#include "framework/CommandRouter.h"

#include "framework/MessageBox.h"

#include <QAction>

#include <exception>

void CCommandRouter::SetHandler(CommandId id, Handler handler, CheckState checked) {
    m_routes[id] = Route{std::move(handler), std::move(checked)};
    UpdateAction(id);
}

void CCommandRouter::RemoveHandler(CommandId id) {
    m_routes.erase(id);
    UpdateAction(id);
}

bool CCommandRouter::HasHandler(CommandId id) const {
    return m_routes.contains(id);
}

QAction* CCommandRouter::Action(CommandId id, QObject* owner) {
    // A later call's `owner` is ignored while the action lives; once its owner has destroyed it,
    // the QPointer is null and a new action is made.
    if (QAction* existing = FindAction(id)) {
        return existing;
    }
    auto* action = new QAction(owner);
    QObject::connect(action, &QAction::triggered, action, [this, id] { Execute(id); });
    m_actions[id] = action;
    UpdateAction(id);
    return action;
}

QAction* CCommandRouter::FindAction(CommandId id) const {
    const auto found = m_actions.find(id);
    return found == m_actions.end() ? nullptr : found->second.data();
}

void CCommandRouter::Execute(CommandId id) {
    const auto found = m_routes.find(id);
    if (found == m_routes.end()) {
        return;
    }
    // Copied: the handler may replace its own route.
    const Handler handler = found->second.handler;
    try {
        handler();
    } catch (const std::exception& error) {
        // The one place where a command's failure reaches the user.
        MessageBox(m_messageParent, QString::fromUtf8(error.what()));
    }
    // Also reached after a caught exception, since any command may have changed what other actions
    // show.
    UpdateActions();
}

void CCommandRouter::UpdateActions() {
    for (const auto& [id, action] : m_actions) {
        UpdateAction(id);
    }
}

void CCommandRouter::UpdateAction(CommandId id) const {
    QAction* action = FindAction(id);
    if (action == nullptr) {
        return;
    }
    const auto found = m_routes.find(id);
    action->setEnabled(found != m_routes.end());
    if (found != m_routes.end() && found->second.checked) {
        // Qt ignores setChecked on an action that is not checkable, and flips a checkable one when
        // triggered; asking the route again restores the real state.
        action->setCheckable(true);
        action->setChecked(found->second.checked());
    }
}
