#include "framework/Bars.h"

#include "framework/CommandRouter.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>

namespace {

// Swallows the tool tips and status prompts that Qt's tool buttons would show.
class TipFilter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ToolTip || event->type() == QEvent::StatusTip) {
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The lock keys have no change notification in Qt; they are read again this often
// and after every key release.
constexpr int kLockKeyPollMs = 200;

} // namespace

CToolBar::CToolBar() = default;

CToolBar::~CToolBar() = default;

bool CToolBar::CreateEx(QMainWindow* parent, CommandId id) {
    m_bar = std::make_unique<QToolBar>(parent);
    m_bar->setObjectName(QStringLiteral("toolBar%1").arg(id, 0, 16));
    m_bar->setProperty(kBarIdProperty, id);
    m_bar->setFloatable(false);
    m_bar->setMovable(false);
    m_bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_id = id;
    m_tipFilter = std::make_unique<TipFilter>();
    return true;
}

bool CToolBar::LoadToolBar(const ToolBarResource& resource, CCommandRouter& router) {
    const QPixmap strip(QString::fromUtf8(resource.bitmap));
    if (strip.isNull() || m_bar == nullptr) {
        return false;
    }
    const QSize size = resource.buttonSize;
    m_bar->setIconSize(size);
    int image = 0;
    for (const CommandId id : resource.items) {
        if (id == ID_SEPARATOR) {
            m_bar->addSeparator();
            continue;
        }
        QAction* action = router.Action(id, m_bar->parent());
        if (action->icon().isNull()) {
            action->setIcon(
                QIcon(strip.copy(image * size.width(), 0, size.width(), size.height())));
            // The images belong to the tool bar; menus show text only.
            action->setIconVisibleInMenu(false);
        }
        ++image;
        m_bar->addAction(action);
        if (QWidget* button = m_bar->widgetForAction(action)) {
            button->installEventFilter(m_tipFilter.get());
        }
    }
    return true;
}

bool CReBar::Create(QMainWindow* parent, CommandId id) {
    m_frame = parent;
    m_id = id;
    return parent != nullptr;
}

bool CReBar::AddBar(CToolBar& bar) {
    if (m_frame == nullptr || bar.Widget() == nullptr) {
        return false;
    }
    // A movable bar shows Qt's gripper; confined to the top area it can only be
    // moved along its band.
    bar.Widget()->setMovable(true);
    bar.Widget()->setAllowedAreas(Qt::TopToolBarArea);
    m_frame->addToolBar(Qt::TopToolBarArea, bar.Widget());
    return true;
}

CStatusBar::CStatusBar() = default;

CStatusBar::~CStatusBar() {
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

bool CStatusBar::Create(QMainWindow* parent, CommandId id, const ResourceTables& resources) {
    m_bar = std::make_unique<QStatusBar>(parent);
    m_bar->setObjectName(QStringLiteral("statusBar%1").arg(id, 0, 16));
    m_bar->setProperty(kBarIdProperty, id);
    m_resources = &resources;
    parent->setStatusBar(m_bar.get());
    // setStatusBar hands ownership to the frame; ours is the unique_ptr, which
    // deletes the bar before the frame's own clean-up would.
    m_pollTimer = new QTimer(m_bar.get());
    QObject::connect(m_pollTimer, &QTimer::timeout, this, &CStatusBar::UpdateIndicators);
    m_pollTimer->start(kLockKeyPollMs);
    qApp->installEventFilter(this);
    m_frame = parent;
    parent->installEventFilter(this);
    return true;
}

bool CStatusBar::SetIndicators(const CommandId* ids, int count) {
    if (m_bar == nullptr) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        auto* label = new QLabel(m_bar.get());
        const QString text = ids[i] == ID_SEPARATOR ? QString() : m_resources->String(ids[i]);
        if (ids[i] == ID_SEPARATOR) {
            label->setText(m_resources->String(AFX_IDS_IDLEMESSAGE));
            label->setObjectName(QStringLiteral("messagePane"));
            m_bar->addWidget(label, 1);
            m_message = label;
        } else {
            label->setObjectName(QStringLiteral("indicator%1").arg(ids[i], 0, 16));
            label->setAlignment(Qt::AlignCenter);
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            label->setMinimumWidth(label->fontMetrics().horizontalAdvance(text) + 12);
            m_bar->addPermanentWidget(label);
        }
        m_panes.push_back(Pane{ids[i], label, text});
    }
    UpdateIndicators();
    return true;
}

QLabel* CStatusBar::AddTextPane(const QString& objectName) {
    if (m_bar == nullptr) {
        return nullptr;
    }
    auto* label = new QLabel(m_bar.get());
    label->setObjectName(objectName);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Index 1 is the first place after the message pane, before every indicator.
    m_bar->insertPermanentWidget(1, label);
    label->hide();
    return label;
}

void CStatusBar::SetMessageText(const QString& text) {
    QLabel* label = m_message;
    if (label == nullptr) {
        return;
    }
    label->setText(text);
    // At once, and on its way to the screen: the text may announce work that keeps the
    // event loop busy, and the window system's requests wait for the loop otherwise.
    if (label->isVisible()) {
        label->repaint();
        QGuiApplication::sync();
    }
}

QString CStatusBar::MessageText() const {
    return m_message == nullptr ? QString() : m_message->text();
}

QString CStatusBar::PaneText(int index) const {
    if (index < 0 || index >= static_cast<int>(m_panes.size())) {
        return {};
    }
    return m_panes[static_cast<std::size_t>(index)].label->text();
}

void CStatusBar::UpdateIndicators() {
    const LockKeyState state = QueryLockKeyState();
    for (const Pane& pane : m_panes) {
        bool on = false;
        if (pane.id == ID_INDICATOR_CAPS) {
            on = state.caps;
        } else if (pane.id == ID_INDICATOR_NUM) {
            on = state.num;
        } else if (pane.id == ID_INDICATOR_SCRL) {
            on = state.scroll;
        } else {
            continue;
        }
        const QString shown = on ? pane.text : QString();
        if (pane.label->text() != shown) {
            pane.label->setText(shown);
        }
    }
}

bool CStatusBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::StatusTip && watched == m_frame) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        SetMessageText(tip.isEmpty() ? m_resources->String(AFX_IDS_IDLEMESSAGE) : tip);
        return true;
    }
    if (event->type() == QEvent::KeyRelease && watched->isWidgetType()) {
        UpdateIndicators();
    }
    return QObject::eventFilter(watched, event);
}
