// The menu, accelerators and tool bar are built from the resource tables, and a
// command without a handler is disabled wherever it appears.
#include "GuiTestSupport.h"

#include "app/Resource.h"
#include "framework/ResourceTables.h"
#include "renderer/SpectrumRenderer.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolTip>

namespace {

// The tests start the application and compare its window with the tables that OrvaneResources
// returns, or work its menus, keys and tool buttons as a user would. The router's FindAction is
// the link between the parts: a command's shortcuts and tool button belong to the one QAction it
// returns, so state read from that action holds for both. Digest lets a test show that a file's
// bytes have not changed, by hashing it before and after.
QByteArray Digest(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

TEST_F(AppTest, MenuAcceleratorsAndToolBarMatchTheTables) {
    Start();
    const ResourceTables& resources = OrvaneResources();
    const QList<QAction*> titles = Frame().menuBar()->actions();
    ASSERT_EQ(titles.size(), static_cast<qsizetype>(resources.menu.size()));
    for (std::size_t m = 0; m < resources.menu.size(); ++m) {
        const MenuEntry& entry = resources.menu[m];
        QAction* title = titles[static_cast<qsizetype>(m)];
        EXPECT_EQ(title->text(), QString::fromUtf8(entry.title));
        // The ampersand marks the mnemonic letter in a title and is removed because OpenMenu is
        // given plain names such as "File".
        QMenu* menu = OpenMenu(title->text().remove('&'));
        ASSERT_NE(menu, nullptr);
        QList<QAction*> shown;
        for (QAction* action : menu->actions()) {
            // Hidden actions are left out so that index i means the same row in the menu and in
            // the table. The size check that follows keeps shown[i] within range.
            if (action->isVisible()) {
                shown.append(action);
            }
        }
        ASSERT_EQ(shown.size(), static_cast<qsizetype>(entry.items.size())) << entry.title;
        for (std::size_t i = 0; i < entry.items.size(); ++i) {
            const MenuItemEntry& item = entry.items[i];
            QAction* action = shown[static_cast<qsizetype>(i)];
            // A null text marks a separator row, which has no command to look up.
            if (item.text == nullptr) {
                EXPECT_TRUE(action->isSeparator());
                continue;
            }
            EXPECT_EQ(action->text(), QString::fromUtf8(item.text));
            // An item greyed in the table stays disabled even if its command has a handler.
            const bool handled = !item.greyed && App().Router().HasHandler(item.id);
            EXPECT_EQ(action->isEnabled(), handled) << item.text;
        }
        menu->close();
    }

    for (const AcceleratorEntry& accelerator : resources.accelerators) {
        QAction* action = App().Router().FindAction(accelerator.id);
        ASSERT_NE(action, nullptr);
        // The test asks for containment, not equality, because several accelerator rows may name
        // the same command and one action then carries all their keys.
        EXPECT_TRUE(action->shortcuts().contains(QKeySequence(accelerator.keys)))
            << QKeySequence(accelerator.keys).toString().toStdString();
    }

    const QList<QAction*> buttons = Frame().ToolBar().Widget()->actions();
    ASSERT_EQ(buttons.size(), static_cast<qsizetype>(resources.toolBar.items.size()));
    for (std::size_t i = 0; i < resources.toolBar.items.size(); ++i) {
        const CommandId id = resources.toolBar.items[i];
        QAction* button = buttons[static_cast<qsizetype>(i)];
        if (id == ID_SEPARATOR) {
            EXPECT_TRUE(button->isSeparator());
        } else {
            EXPECT_EQ(button, App().Router().FindAction(id));
            EXPECT_FALSE(button->icon().isNull());
        }
    }
}

TEST_F(AppTest, UnhandledCommandsAreDisabledAndNeverTouchTheVolumeFile) {
    const QString volume = TempPath(QStringLiteral("keep.dat"));
    WriteBallVolume(volume, 16, 2);
    // The digest is taken before the application starts, so a write during opening would show up
    // as well as one from a command.
    const QByteArray before = Digest(volume);
    Start();
    OpenThroughDialog(volume);

    for (const CommandId id :
         {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_PRINT, ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY,
          ID_EDIT_PASTE, ID_NEXT_PANE, ID_PREV_PANE}) {
        ASSERT_NE(App().Router().FindAction(id), nullptr);
        EXPECT_FALSE(App().Router().FindAction(id)->isEnabled()) << std::hex << id;
    }
    // Whatever opened now would be a command that should not run.
    const auto opened = OnNextModal([](QWidget* modal) { modal->close(); }, 5000);
    // Qt delivers shortcuts only in the active window, so without this the key presses below could
    // prove nothing.
    Activate();
    for (const AcceleratorEntry& accelerator : OrvaneResources().accelerators) {
        // These open a dialog by design.
        if (accelerator.id != ID_FILE_NEW && accelerator.id != ID_FILE_OPEN &&
            accelerator.id != ID_FILE_EXPORT_VIEW) {
            PressKeys(accelerator.keys);
        }
    }
    QToolBar* bar = Frame().ToolBar().Widget();
    // Clicks go to the tool buttons as well, because they reach a command by another way than the
    // keys do.
    for (const CommandId id : {ID_FILE_SAVE, ID_EDIT_CUT, ID_FILE_PRINT}) {
        QWidget* button = bar->widgetForAction(App().Router().FindAction(id));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The callback sets this flag if any modal window appears, and also closes that window, so an
    // unexpected dialog gives a failed check instead of a test that hangs.
    EXPECT_FALSE(*opened);
    EXPECT_EQ(Digest(volume), before);
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Orvane - keep.dat"));
    EXPECT_TRUE(g_renderer.HasVolume());
}

TEST_F(AppTest, ViewMenuShowsAndHidesEachBarWithACheckMark) {
    Start();
    struct Case {
        CommandId id;
        QWidget* bar;
    };
    const Case cases[] = {{ID_VIEW_TOOLBAR, Frame().ToolBar().Widget()},
                          {ID_VIEW_STATUS_BAR, Frame().StatusBar().Widget()}};
    for (const Case& c : cases) {
        QAction* item = App().Router().FindAction(c.id);
        // Both bars start visible. The first pass hides the bar and the second, starting from
        // hidden, shows it again, so the next case finds the window as it was.
        for (const bool shownBefore : {true, false}) {
            QMenu* view = OpenMenu(QStringLiteral("View"));
            EXPECT_EQ(item->isChecked(), shownBefore);
            EXPECT_EQ(c.bar->isVisible(), shownBefore);
            ClickMenuItem(view, item);
            EXPECT_EQ(c.bar->isVisible(), !shownBefore);
        }
        QMenu* view = OpenMenu(QStringLiteral("View"));
        EXPECT_TRUE(item->isChecked());
        view->close();
    }
}

TEST_F(AppTest, MenuItemsShowTheirPromptAndToolButtonsShowNone) {
    Start();
    Activate();
    QMenu* file = OpenMenu(QStringLiteral("File"));
    QAction* open = App().Router().FindAction(ID_FILE_OPEN);
    // Hovering over the item brings up its prompt. The text may arrive through later events, hence
    // the wait.
    QTest::mouseMove(file, file->actionGeometry(open).center());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return Frame().StatusBar().MessageText() == QStringLiteral("Open an existing document");
        },
        kWaitMs));
    // Closing the menu must bring back "Ready" before the tool button is tried, or the last check
    // could see the menu's prompt and blame the button.
    QTest::keyClick(file, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Frame().StatusBar().MessageText() == QStringLiteral("Ready"); }, kWaitMs));

    QWidget* button = Frame().ToolBar().Widget()->widgetForAction(open);
    ASSERT_NE(button, nullptr);
    QTest::mouseMove(button);
    // This is the event Qt sends after the pointer has rested on a widget. Sending it directly
    // avoids waiting for that delay, and sendEvent returns only after it has been handled.
    QHelpEvent help(QEvent::ToolTip, button->rect().center(),
                    button->mapToGlobal(button->rect().center()));
    QApplication::sendEvent(button, &help);
    EXPECT_FALSE(QToolTip::isVisible());
    EXPECT_EQ(Frame().StatusBar().MessageText(), QStringLiteral("Ready"));
}
