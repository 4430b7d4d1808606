#pragma once

#include "framework/Bars.h"
#include "framework/FrameBase.h"

#include <QLabel>

// The main window: 600 x 600 at the top-left corner when restored, a tool bar in a
// band at the top and a status bar at the bottom around the view.
class CMainFrame : public CFrameBase {
public:
    CMainFrame();
    ~CMainFrame() override;

    CStatusBar& StatusBar() { return m_wndStatusBar; }
    CToolBar& ToolBar() { return m_wndToolBar; }

    // The readout pane, left of the lock indicators; hidden unless shown.
    void ShowReadout(bool shown);
    bool ReadoutShown() const;
    void SetReadoutText(const QString& text);
    QString ReadoutText() const;

protected:
    bool PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate() override;

private:
    // Declared in this order so they go in reverse: rebar, tool bar, status bar.
    CStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar;
    CReBar m_wndReBar;
    QLabel* m_readout = nullptr; // owned by the status bar
    bool m_readoutShown = false;
};
