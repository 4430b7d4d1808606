#pragma once

#include "framework/LockKeys.h"
#include "framework/ResourceTables.h"

#include <QObject>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class CCommandRouter;
class QLabel;
class QMainWindow;
class QStatusBar;
class QTimer;
class QToolBar;

// The property that carries a bar's id, which the View menu's commands look for.
inline constexpr char kBarIdProperty[] = "barId";

// The three bars of a main window. Each owns its widget, so a frame that embeds
// them as members destroys them in reverse order of declaration.

// A flat tool bar whose buttons are the router's actions. It shows no tool tips and
// puts no prompts in the status bar.
class CToolBar {
public:
    CToolBar();
    ~CToolBar();
    CToolBar(const CToolBar&) = delete;
    CToolBar& operator=(const CToolBar&) = delete;

    bool CreateEx(QMainWindow* parent, CommandId id);
    // Adds the resource's buttons, with images cut from its bitmap. False when the
    // bitmap cannot be read.
    bool LoadToolBar(const ToolBarResource& resource, CCommandRouter& router);

    QToolBar* Widget() const { return m_bar.get(); }
    CommandId Id() const { return m_id; }

private:
    std::unique_ptr<QToolBar> m_bar;
    std::unique_ptr<QObject> m_tipFilter;
    CommandId m_id = 0;
};

// The band host at the top of the frame: a bar added to it is docked at the top
// with a gripper and cannot float.
class CReBar {
public:
    bool Create(QMainWindow* parent, CommandId id);
    bool AddBar(CToolBar& bar);

private:
    QMainWindow* m_frame = nullptr;
    CommandId m_id = 0;
};

// The status bar: a message pane ("Ready", or the prompt of the menu item under the
// pointer) and indicator panes for the lock keys, which follow the keyboard.
class CStatusBar : public QObject {
public:
    CStatusBar();
    ~CStatusBar() override;
    CStatusBar(const CStatusBar&) = delete;
    CStatusBar& operator=(const CStatusBar&) = delete;

    bool Create(QMainWindow* parent, CommandId id, const ResourceTables& resources);
    // Lays out the panes: ID_SEPARATOR is the message pane, the indicator ids
    // (ID_INDICATOR_CAPS, _NUM, _SCRL) show their string while their key is locked.
    bool SetIndicators(const CommandId* ids, int count);

    void SetMessageText(const QString& text);
    QString MessageText() const;
    // The text pane `index` shows now (empty for an indicator that is off).
    QString PaneText(int index) const;
    QLabel* MessagePane() const { return m_message; }
    // A text pane of the program's own, placed after the message pane and before the
    // indicators, hidden until the program shows it; the bar owns it. Not counted by
    // PaneText. Null before Create.
    QLabel* AddTextPane(const QString& objectName);
    QStatusBar* Widget() const { return m_bar.get(); }

    // Reads the lock keys again and updates the indicator panes.
    void UpdateIndicators();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pane {
        CommandId id;
        QLabel* label;
        QString text;
    };
    std::unique_ptr<QStatusBar> m_bar;
    const ResourceTables* m_resources = nullptr;
    std::vector<Pane> m_panes;
    QPointer<QLabel> m_message;
    QTimer* m_pollTimer = nullptr;
    QPointer<QMainWindow> m_frame;
};
