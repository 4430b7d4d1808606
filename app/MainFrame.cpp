/*
 * Sets up the main window, with its style and starting rectangle in PreCreateWindow and its bars
 * in OnCreate, and keeps a text pane in the status bar for the readout. The pane exists only after
 * OnCreate has got through every bar, so the readout methods also cope without one.
 */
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

// The tool bar is created and loaded before the rebar that takes it in. The first step that fails
// returns -1 and the later ones do not run.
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
    m_readout = m_wndStatusBar.AddTextPane(QStringLiteral("readoutPane"));
    return 0;
}

// The choice is kept even while there is no pane, and ReadoutShown reports this choice, not the
// state of the label.
void CMainFrame::ShowReadout(bool shown) {
    m_readoutShown = shown;
    if (m_readout != nullptr) {
        m_readout->setVisible(shown);
    }
}

bool CMainFrame::ReadoutShown() const {
    return m_readoutShown;
}

void CMainFrame::SetReadoutText(const QString& text) {
    // Setting only a changed text spares the label an update when the same readout comes again.
    if (m_readout != nullptr && m_readout->text() != text) {
        m_readout->setText(text);
    }
}

QString CMainFrame::ReadoutText() const {
    return m_readout == nullptr ? QString() : m_readout->text();
}
