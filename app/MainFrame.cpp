#include "app/MainFrame.h"

#include "app/Resource.h"

namespace {

// The status bar's panes: the message pane, then the lock-key indicators.
constexpr CommandId indicators[] = {
    ID_SEPARATOR,
    ID_INDICATOR_CAPS,
    ID_INDICATOR_NUM,
    ID_INDICATOR_SCRL,
};

} // namespace

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() = default;

bool CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameBase::PreCreateWindow(cs)) {
        return false;
    }
    // Replaces what the base proposed, FWS_PREFIXTITLE included: the application's
    // name comes first in the title.
    cs.style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE;
    cs.x = 0;
    cs.y = 0;
    cs.cx = 600;
    cs.cy = 600;
    return true;
}

int CMainFrame::OnCreate() {
    if (CFrameBase::OnCreate() == -1) {
        return -1;
    }
    if (!m_wndToolBar.CreateEx(this, AFX_IDW_TOOLBAR) ||
        !m_wndToolBar.LoadToolBar(Resources().toolBar, Router())) {
        return -1;
    }
    if (!m_wndReBar.Create(this, AFX_IDW_REBAR) || !m_wndReBar.AddBar(m_wndToolBar)) {
        return -1;
    }
    if (!m_wndStatusBar.Create(this, AFX_IDW_STATUS_BAR, Resources()) ||
        !m_wndStatusBar.SetIndicators(indicators, static_cast<int>(std::size(indicators)))) {
        return -1;
    }
    return 0;
}
