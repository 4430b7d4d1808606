/*
 * Drives the desktop program from inside its own process: it starts the application, sends key and
 * mouse events to its widgets, answers its modal windows, and reads the result back from the
 * screen or from the global renderer. A modal dialog can hold the calling code in a nested event
 * loop, so the dialog handlers are timers that have to be armed before the input that opens the
 * dialog. Waits run the event loop until a condition holds or kWaitMs passes. The renderer and the
 * no-volume flag are globals that outlive an application object, so they are reset separately from
 * closing the program.
 */
#include "GuiTestSupport.h"

#include "renderer/SpectrumRenderer.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cmath>

// Polls every 10 ms for an active, visible modal widget, because the code that opened it may be
// blocked until it closes. If none shows up within `timeoutMs`, the timer gives up quietly and the
// flag stays false, so the caller has to check the flag.
std::shared_ptr<bool> OnNextModal(const std::function<void(QWidget*)>& act, int timeoutMs) {
    auto ran = std::make_shared<bool>(false);
    auto* timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->isVisible()) {
            // Stopped before `act`, which may itself run an event loop in which another tick would
            // call it a second time. The timer is deleted later because its own signal is still
            // being delivered.
            timer->stop();
            timer->deleteLater();
            *ran = true;
            act(modal);
        } else if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
    return ran;
}

MessageBoxCollector::MessageBoxCollector(int answer)
    : m_seen(std::make_shared<std::vector<SeenMessage>>()), m_timer(new QTimer(qApp)) {
    // The handler holds its own share of the list instead of `this`, so it does not depend on the
    // collector's address.
    auto seen = m_seen;
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [seen, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A box can still be the active one on a later tick; the property marks it as handled, so
        // it is recorded and answered once.
        if (box == nullptr || !box->isVisible() || box->property("seen").toBool()) {
            return;
        }
        box->setProperty("seen", true);
        // Recorded before any button is clicked, while the box is still open.
        seen->push_back(SeenMessage{box->windowTitle(), box->text(),
                                    static_cast<int>(box->buttons().size()),
                                    box->icon() != QMessageBox::NoIcon});
        // OK wins over `answer`. The default answer 0 is NoButton, which matches no button, so a
        // box without OK is then rejected.
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
        } else if (QAbstractButton* chosen =
                       box->button(static_cast<QMessageBox::StandardButton>(answer))) {
            chosen->click();
        } else {
            box->reject();
        }
    });
    m_timer->start(10);
}

MessageBoxCollector::~MessageBoxCollector() {
    // The timer belongs to qApp and would go on dismissing boxes after the collector is gone.
    delete m_timer;
}

QStringList MessageBoxCollector::Texts() const {
    QStringList texts;
    for (const SeenMessage& message : *m_seen) {
        texts.append(message.text);
    }
    return texts;
}

// The layout is three 16-bit extents followed by the voxels, x fastest and z slowest. A 16 x 16 x
// 16 volume gives 3 + 4096 = 4099 values, or 8198 bytes. Each extent has to fit in a signed 16-bit
// value.
void WriteVolume(const QString& path, int dimX, int dimY, int dimZ,
                 const std::function<std::int16_t(int, int, int)>& voxel) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    std::vector<std::int16_t> data;
    data.reserve(3 + static_cast<std::size_t>(dimX) * dimY * dimZ);
    data.push_back(static_cast<std::int16_t>(dimX));
    data.push_back(static_cast<std::int16_t>(dimY));
    data.push_back(static_cast<std::int16_t>(dimZ));
    for (int z = 0; z < dimZ; ++z) {
        for (int y = 0; y < dimY; ++y) {
            for (int x = 0; x < dimX; ++x) {
                data.push_back(voxel(x, y, z));
            }
        }
    }
    // The machine is little-endian, as the format is.
    const auto bytes = static_cast<qint64>(data.size()) * qint64{sizeof(std::int16_t)};
    ASSERT_EQ(file.write(reinterpret_cast<const char*>(data.data()), bytes), bytes);
}

// With edge 16 and variant 1 the centre is at x = 8 + 1 - 1 = 8, the radius is 16 * 0.25 = 4 and
// the ball's value is 800. The offset repeats every 3 variants and the radius every 4, while the
// value keeps growing; it fits 16 bits up to variant 107.
void WriteBallVolume(const QString& path, int edge, int variant) {
    const double centre = edge / 2.0 + (variant % 3) - 1.0;
    const double radius = edge * (0.2 + 0.05 * (variant % 4));
    WriteVolume(path, edge, edge, edge, [=](int x, int y, int z) -> std::int16_t {
        const double dx = x - centre;
        const double dy = y - edge / 2.0;
        const double dz = z - edge / 2.0;
        return std::sqrt(dx * dx + dy * dy + dz * dz) < radius
                   ? static_cast<std::int16_t>(500 + 300 * variant)
                   : std::int16_t{0};
    });
}

int ImageMismatches(const QImage& grab, const CSpectrumRenderer& renderer) {
    const int width = renderer.m_imageWidth;
    const int height = renderer.m_imageHeight;
    if (width == 0 || height == 0) {
        // No image gives -1 rather than 0, so a test that expects 0 mismatches cannot pass on an
        // empty renderer.
        return -1;
    }
    int mismatches = 0;
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            const int grey = renderer.m_image[3 * (static_cast<std::size_t>(j) * width + i)];
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const int x = 250 + 2 * i + dx;
                    // Image rows run upwards from the bottom of the view, while the grab's run
                    // downwards. In a grab 600 pixels high, image pixel (0, 0) covers x 250 to 251
                    // and y 499 down to 498.
                    const int y = grab.height() - 1 - (100 + 2 * j + dy);
                    if (x >= grab.width() || y < 0) {
                        // Parts of the image outside the grab count as mismatches, so a view too
                        // small to show it all does not compare equal.
                        ++mismatches;
                        continue;
                    }
                    const QRgb pixel = grab.pixel(x, y);
                    if (qRed(pixel) != grey || qGreen(pixel) != grey || qBlue(pixel) != grey) {
                        ++mismatches;
                    }
                }
            }
        }
    }
    return mismatches;
}

void ExpectSameFrame(const CSpectrumRenderer& actual, const CSpectrumRenderer& expected) {
    for (const auto member : {&CSpectrumRenderer::m_xEnd, &CSpectrumRenderer::m_yEnd,
                              &CSpectrumRenderer::m_zEnd, &CSpectrumRenderer::m_eye}) {
        EXPECT_EQ((actual.*member).x, (expected.*member).x);
        EXPECT_EQ((actual.*member).y, (expected.*member).y);
        EXPECT_EQ((actual.*member).z, (expected.*member).z);
    }
}

QStringList RecentMenuEntries(QMenu* file) {
    QStringList entries;
    for (QAction* action : file->actions()) {
        // Takes texts such as "&1 name" and passes over "&Open". A text that starts with "&" needs
        // a second character for at(1).
        if (action->isVisible() && action->text().startsWith('&') &&
            action->text().at(1).isDigit()) {
            entries.append(action->text());
        }
    }
    return entries;
}

int LitPixels(const QImage& grab) {
    int lit = 0;
    for (int y = 0; y < grab.height(); ++y) {
        for (int x = 0; x < grab.width(); ++x) {
            // The mask drops alpha, since opaque black is 0xFF000000 and would otherwise count as
            // lit.
            if ((grab.pixel(x, y) & 0xFFFFFFu) != 0) {
                ++lit;
            }
        }
    }
    return lit;
}

void AppTest::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    // One process runs one test under CTest; this keeps a hand run of several
    // tests honest too.
    ResetProcessState();
}

void AppTest::ResetProcessState() {
    g_noVolume = true;
    g_renderer.ChooseExposureAgain();
    g_renderer.ResetView();
    // Faults apply to views made afterwards, so a test sets its own after SetUp and before Start.
    COrvaneView::SetFaultsForNewViews({});
}

void AppTest::TearDown() {
    Close();
}

void AppTest::Start(const QStringList& arguments, WaitFor waitFor) {
    m_app = std::make_unique<COrvaneApp>();
    m_app->SetArguments(QStringList{QStringLiteral("orvane")} + arguments);
    // A failed ASSERT here leaves only Start, not the test that called it.
    ASSERT_TRUE(m_app->InitInstance());
    ASSERT_NE(m_app->MainFrame(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_app->MainFrame(), kWaitMs));
    if (waitFor == WaitFor::ViewCreated) {
        ASSERT_TRUE(QTest::qWaitFor([this] { return View().IsCreated(); }, kWaitMs));
    } else {
        ASSERT_TRUE(QTest::qWaitFor([this] { return View().PresentedFrames() > 0; }, kWaitMs));
    }
}

void AppTest::Close() {
    // Lets TearDown follow a test that has already closed the program. After Close, Frame() and
    // View() have no application to refer to until the next Start.
    if (m_app == nullptr) {
        return;
    }
    if (m_app->MainFrame() != nullptr) {
        m_app->MainFrame()->close();
    }
    m_app.reset();
    // Objects handed to deleteLater normally wait for an event loop; this destroys them now, so
    // they do not linger into a restart or the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

CMainFrame& AppTest::Frame() {
    return *m_app->Frame();
}

COrvaneView& AppTest::View() {
    return *m_app->View();
}

void AppTest::Activate() {
    // Without a window manager a focus request that reaches the X server while a
    // closing message box still holds the focus can be lost on a busy machine: ask
    // again until the frame is active.
    const bool active = QTest::qWaitFor(
        [this] {
            if (Frame().isActiveWindow()) {
                return true;
            }
            Frame().activateWindow();
            Frame().raise();
            return false;
        },
        kWaitMs);
    ASSERT_TRUE(active);
}

void AppTest::PressKeys(QKeyCombination keys) {
    QTest::keyClick(&Frame(), keys.key(), keys.keyboardModifiers());
}

QMenu* AppTest::OpenMenu(const QString& title) {
    QMenuBar* bar = Frame().menuBar();
    for (QAction* action : bar->actions()) {
        // text() returns a copy, so removing the "&" leaves the menu's own title and mnemonic
        // alone.
        if (action->text().remove(QLatin1Char('&')) == title) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(action).center());
            QMenu* menu = action->menu();
            EXPECT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, kWaitMs));
            return menu;
        }
    }
    ADD_FAILURE() << "no menu " << title.toStdString();
    return nullptr;
}

void AppTest::ClickMenuItem(QMenu* menu, QAction* action) {
    const QPoint centre = menu->actionGeometry(action).center();
    QTest::mouseMove(menu, centre);
    QTest::mouseClick(menu, Qt::LeftButton, {}, centre);
}

void AppTest::OpenThroughDialog(const QString& path, const std::function<void()>& onChosen) {
    ChooseInFileDialog(Qt::CTRL | Qt::Key_O, path, onChosen);
}

void AppTest::ChooseInFileDialog(QKeyCombination keys, const QString& path,
                                 const std::function<void()>& onChosen) {
    // Armed before the keys are pressed: a dialog run in a nested event loop keeps PressKeys from
    // returning until this handler has closed it.
    const auto typed = OnNextModal([path, onChosen](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr) << "expected the file dialog";
        if (onChosen) {
            // Emitted while the dialog closes, before its caller gets the path.
            QObject::connect(dialog, &QDialog::accepted, dialog, onChosen);
        }
        // The name of the line edit inside Qt's own file dialog; a native platform dialog has no
        // such child.
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        // Set rather than typed: typing opens the completer's list, which takes the
        // keys that follow for itself.
        edit->setFocus();
        edit->setText(path);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    Activate();
    PressKeys(keys);
    ASSERT_TRUE(QTest::qWaitFor([typed] { return *typed; }, kWaitMs));
}

void AppTest::CancelOpenDialog() {
    const auto cancelled = OnNextModal([](QWidget* modal) {
        ASSERT_NE(qobject_cast<QFileDialog*>(modal), nullptr);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    Activate();
    PressKeys(Qt::CTRL | Qt::Key_O);
    ASSERT_TRUE(QTest::qWaitFor([cancelled] { return *cancelled; }, kWaitMs));
    // The handler having run does not mean the dialog has gone, so this also waits until no modal
    // widget is left to take the next input.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, kWaitMs));
}

void AppTest::RightDrag(QPoint from, const std::vector<QPoint>& moves) {
    QTest::mousePress(&View(), Qt::RightButton, {}, from);
    for (const QPoint& point : moves) {
        QTest::mouseMove(&View(), point);
    }
    // With no moves, the release happens at `from`, which makes a plain right click.
    QTest::mouseRelease(&View(), Qt::RightButton, {}, moves.empty() ? from : moves.back());
}

QImage AppTest::GrabPresentedFrame() {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !View().IsPaintPending(); }, kWaitMs));
    // Reads the window's pixels from the screen instead of asking the widget to draw again, so the
    // picture is what was really presented.
    return View().screen()->grabWindow(View().winId()).toImage();
}

QImage AppTest::RepaintAndGrab() {
    // Read before the request, so that the wait ends only on a frame presented after it and not on
    // an earlier one.
    const int before = View().PresentedFrames();
    View().Invalidate();
    EXPECT_TRUE(View().IsPaintPending());
    EXPECT_TRUE(QTest::qWaitFor([&] { return View().PresentedFrames() > before; }, kWaitMs));
    return GrabPresentedFrame();
}

QString AppTest::SampleVolume() const {
    return QStringLiteral(ORVANE_SAMPLE_VOLUME);
}
