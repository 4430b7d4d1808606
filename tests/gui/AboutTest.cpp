// Help, About: the box from its template, closed by OK or by Escape.
#include "GuiTestSupport.h"

#include "framework/StandardIds.h"

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

// The box is read and closed by a callback that must be registered with OnNextModal before the
// menu item is clicked. The callback only records what it sees in a local struct, and the checks
// follow once the click has returned. The first pass closes the box with its default button, the
// second with Escape.
TEST_F(AppTest, AboutBoxShowsNameAndVersionAndClosesWithOkOrEscape) {
    Start();
    struct Seen {
        QString caption;
        QStringList texts;
        QString defaultButton;
        bool hasIcon = false;
    };
    for (const bool useEscape : {false, true}) {
        Seen seen;
        const auto done = OnNextModal([&](QWidget* modal) {
            seen.caption = modal->windowTitle();
            for (const QLabel* label : modal->findChildren<QLabel*>()) {
                // Labels without text are skipped, so one that carries only a picture adds no
                // empty entry to the list compared below.
                if (!label->text().isEmpty()) {
                    seen.texts.append(label->text());
                }
                seen.hasIcon = seen.hasIcon || !label->pixmap().isNull();
            }
            for (QPushButton* button : modal->findChildren<QPushButton*>()) {
                if (button->isDefault()) {
                    seen.defaultButton = button->text();
                    if (!useEscape) {
                        QTest::mouseClick(button, Qt::LeftButton);
                    }
                }
            }
            if (useEscape) {
                QTest::keyClick(modal, Qt::Key_Escape);
            }
        });
        QMenu* help = OpenMenu(QStringLiteral("Help"));
        ClickMenuItem(help, App().Router().FindAction(ID_APP_ABOUT));
        // If the callback never ran, seen would still hold its defaults, so this is checked first.
        ASSERT_TRUE(*done);
        EXPECT_EQ(seen.caption, QStringLiteral("About Orvane"));
        EXPECT_EQ(seen.texts, QStringList{QStringLiteral("Orvane Version 1.0")});
        EXPECT_EQ(seen.defaultButton, QStringLiteral("OK"));
        EXPECT_TRUE(seen.hasIcon);
        // The next pass must not begin while this box is still the active modal widget.
        EXPECT_TRUE(
            QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, kWaitMs));
    }
}
