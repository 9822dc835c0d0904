// Palette sets in a main window: docking, floating, roll-up, their state in XML, the title
// strip's style and the idle update.

#include "KtUiFrame.h"
#include "KtUiPaletteSet.h"
#include "KtUiStyle.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QEnterEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

#include <sys/resource.h>

namespace {

// Counts idle updates into a caller-owned int, where a null pointer means nothing is counted. It
// also reports a fixed 300x180 size, so the docked-size checks below compare against known
// numbers.
class CountingPaletteSet : public CJdUiPaletteSet {
public:
    explicit CountingPaletteSet(int* idleCalls = nullptr) : idleCalls_(idleCalls) {}
    void onIdleUpdate() override {
        if (idleCalls_)
            ++*idleCalls_;
    }
    QSize paletteSetSize() const override { return QSize(300, 180); }

private:
    // Not owned. It must be null or outlive the set, because every idle update writes through it.
    int* idleCalls_;
};

// Appends the argument of each onPaletteShown call in order, so a test can compare the whole show
// and hide sequence.
class RecordingPalette : public CJdUiPalette {
public:
    using CJdUiPalette::CJdUiPalette;
    QList<bool> shown;

protected:
    void onPaletteShown(bool s) override { shown << s; }
};

// Adds user and system CPU time of this process in microseconds. For example, 1 s user plus 250000
// µs system gives 1250000. Measuring CPU rather than wall time shows whether an idle loop really
// slept.
long cpuMicroseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1000000L + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_sec * 1000000L + usage.ru_stime.tv_usec;
}

// Runs a real nested event loop until the single-shot timer quits it, so timers and posted events
// get delivered over the whole span. A single processEvents call handles only what is already
// queued.
void runEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Each test gets its own shown 760x560 main window, registered as the frame that palette sets are
// created in.
class PaletteSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame_ = std::make_unique<QMainWindow>();
        frame_->setCentralWidget(new QLabel(QStringLiteral("drawing")));
        frame_->setGeometry(0, 0, 760, 560);
        frame_->show();
        // create depends on this registration; the first test shows it failing without one.
        ktedSetMorvFrame(frame_.get());
    }
    void TearDown() override {
        // The registration is cleared before the window is destroyed, so it never refers to a
        // deleted window.
        ktedSetMorvFrame(nullptr);
        frame_.reset();
    }

    // A palette set with one palette, created in the frame as a module does it.
    CJdUiPaletteSet* makeSet(const QString& name = QStringLiteral("Layers")) {
        // Returns a raw pointer. Tests that need the set destroyed before they end wrap it in a
        // unique_ptr themselves.
        auto* set = new CountingPaletteSet;
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(set->create(name));
        auto* palette = new CJdUiPalette(QStringLiteral("Layer list"));
        auto* layout = new QVBoxLayout(palette);
        layout->addWidget(new QLabel(QStringLiteral("0\nWalls\nDoors\nDimensions")));
        set->addPalette(palette);
        set->enableDocking(0xF001);
        set->ShowControlBar(true);
        return set;
    }

    std::unique_ptr<QMainWindow> frame_;
};

TEST_F(PaletteSetTest, CreateNeedsAFrameAndDocksLeftInIt) {
    // Without a frame, create must fail. The frame is registered again before makeSet, which needs
    // it.
    ktedSetMorvFrame(nullptr);
    CJdUiPaletteSet orphan;
    EXPECT_FALSE(orphan.create(QStringLiteral("Layers")));
    ktedSetMorvFrame(frame_.get());

    CJdUiPaletteSet* set = makeSet();
    EXPECT_EQ(set->frame(), frame_.get());
    EXPECT_EQ(frame_->dockWidgetArea(set), Qt::LeftDockWidgetArea);
    EXPECT_EQ(set->dockBarId(), CJdUiPaletteSet::kDockBarLeft);
    EXPECT_EQ(set->objectName(), QStringLiteral("PaletteSet_Layers"));
    EXPECT_EQ(set->sizeHint(), QSize(300, 180));
    // Docked, it gets the size it asks for across the dock area.
    QCoreApplication::processEvents();
    // Docked at the left, its width is the 300 from paletteSetSize. Once docked at the bottom, its
    // height is the 180.
    EXPECT_EQ(set->width(), 300);
    set->dockTo(CJdUiPaletteSet::kDockBarBottom);
    QCoreApplication::processEvents();
    EXPECT_EQ(set->height(), 180);
}

TEST_F(PaletteSetTest, DockStyleLimitsTheSidesItDocksOn) {
    CJdUiPaletteSet* set = makeSet();
    // Only left and right are allowed now, so top and the value 12345 are refused and the set
    // stays on the right.
    set->enableDocking(CJdUiPaletteSet::kAlignLeft | CJdUiPaletteSet::kAlignRight);
    EXPECT_TRUE(set->dockTo(CJdUiPaletteSet::kDockBarRight));
    EXPECT_FALSE(set->dockTo(CJdUiPaletteSet::kDockBarTop));
    EXPECT_FALSE(set->dockTo(12345));
    EXPECT_EQ(set->dockBarId(), CJdUiPaletteSet::kDockBarRight);
    EXPECT_EQ(set->dockStyle(), CJdUiPaletteSet::kAlignLeft | CJdUiPaletteSet::kAlignRight);
}

// Each way of docking or floating survives a round trip through XML into a fresh set.
TEST_F(PaletteSetTest, DockingStateRoundTripsThroughXmlIntoAFreshSet) {
    // Sets docked top or bottom are expected to have an upright caption; left, right and floating
    // sets are not.
    struct Case {
        int bar;
        bool verticalCaption;
    };
    const Case cases[] = {
        {CJdUiPaletteSet::kDockBarLeft, false},     {CJdUiPaletteSet::kDockBarRight, false},
        {CJdUiPaletteSet::kDockBarTop, true},       {CJdUiPaletteSet::kDockBarBottom, true},
        {CJdUiPaletteSet::kDockBarFloating, false},
    };
    const QRect floatRect(120, 80, 260, 300);
    const int kDraggedSize = 222;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bar);
        QDomDocument doc;
        QDomElement element = doc.createElement(QStringLiteral("LayerPalette"));
        doc.appendChild(element);
        {
            // The first set is destroyed before the fresh one restores, so the state carried over
            // lives only in the XML element.
            std::unique_ptr<CJdUiPaletteSet> set(makeSet());
            // Docking right first makes right the last docked side, which the floating case then
            // checks in the saved dockBar.
            set->dockTo(CJdUiPaletteSet::kDockBarRight);
            if (c.bar == CJdUiPaletteSet::kDockBarFloating) {
                set->floatAt(floatRect);
                set->setAutoRollup(true);
            } else {
                // For top and bottom the dragged size is a height, so resizeDocks is given a
                // vertical orientation; for the sides it is a width.
                ASSERT_TRUE(set->dockTo(c.bar));
                // The user drags the dock's edge.
                frame_->resizeDocks({set.get()}, {kDraggedSize},
                                    c.verticalCaption ? Qt::Vertical : Qt::Horizontal);
                QCoreApplication::processEvents();
            }
            ASSERT_EQ(set->dockBarId(), c.bar);
            EXPECT_EQ(set->hasVerticalCaption(), c.verticalCaption);
            set->saveState(element);
        }
        // The fresh set starts docked left from makeSet, so restoreState must move and resize it.
        std::unique_ptr<CJdUiPaletteSet> fresh(makeSet());
        ASSERT_TRUE(fresh->restoreState(element));
        EXPECT_EQ(fresh->dockBarId(), c.bar);
        EXPECT_EQ(fresh->isFloating(), c.bar == CJdUiPaletteSet::kDockBarFloating);
        EXPECT_EQ(fresh->hasVerticalCaption(), c.verticalCaption);
        EXPECT_TRUE(fresh->isVisible());
        QCoreApplication::processEvents();
        if (c.bar != CJdUiPaletteSet::kDockBarFloating) {
            // Expects 222, the dragged size, rather than the 300 or 180 the set asks for by
            // default.
            EXPECT_EQ(c.verticalCaption ? fresh->height() : fresh->width(), kDraggedSize);
        } else {
            EXPECT_EQ(fresh->geometry(), floatRect);
            EXPECT_EQ(fresh->floatingRect(), floatRect);
            EXPECT_TRUE(fresh->autoRollup());
            // Docked again, it goes back to the side it last docked on.
            EXPECT_EQ(element.attribute(QStringLiteral("dockBar")).toInt(),
                      CJdUiPaletteSet::kDockBarRight);
        }
    }
}

TEST_F(PaletteSetTest, HiddenStateIsRestoredHidden) {
    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("LayerPalette"));
    {
        std::unique_ptr<CJdUiPaletteSet> set(makeSet());
        // The set is hidden before saving, and the restored set is expected to stay hidden.
        set->ShowControlBar(false);
        set->saveState(element);
    }
    std::unique_ptr<CJdUiPaletteSet> fresh(makeSet());
    EXPECT_TRUE(fresh->restoreState(element));
    EXPECT_FALSE(fresh->isVisible());
}

TEST_F(PaletteSetTest, UnusableStateDocksLeft) {
    // The cases are a missing, an empty, a non-numeric and two numeric dockBar values. Each is
    // expected to make restoreState fail and leave the set docked left, even though the set was
    // floating and the element says floating.
    const char* dockBars[] = {nullptr, "", "abc", "12", "59420x"};
    for (const char* dockBar : dockBars) {
        SCOPED_TRACE(dockBar ? dockBar : "(missing)");
        QDomDocument doc;
        QDomElement element = doc.createElement(QStringLiteral("LayerPalette"));
        element.setAttribute(QStringLiteral("floating"), 1);
        element.setAttribute(QStringLiteral("x"), 50);
        if (dockBar)
            element.setAttribute(QStringLiteral("dockBar"), QString::fromLatin1(dockBar));
        std::unique_ptr<CJdUiPaletteSet> set(makeSet());
        // Floating first makes the fallback to the left dock visible as a change.
        set->floatAt(QRect(100, 100, 200, 200));
        EXPECT_FALSE(set->restoreState(element));
        EXPECT_FALSE(set->isFloating());
        EXPECT_EQ(set->dockBarId(), CJdUiPaletteSet::kDockBarLeft);
    }
    std::unique_ptr<CJdUiPaletteSet> set(makeSet());
    set->dockTo(CJdUiPaletteSet::kDockBarRight);
    // A null element also fails, and it moves the set from the right back to the left.
    EXPECT_FALSE(set->restoreState(QDomElement()));
    EXPECT_EQ(set->dockBarId(), CJdUiPaletteSet::kDockBarLeft);
}

TEST_F(PaletteSetTest, FloatingRectangleIsKeptOnAScreen) {
    std::unique_ptr<CJdUiPaletteSet> set(makeSet());
    // The rectangle lies far outside any screen. The size is expected to be kept and the position
    // moved inside the available geometry.
    set->floatAt(QRect(5000, -4000, 250, 300));
    QRect on = set->geometry();
    EXPECT_EQ(on.size(), QSize(250, 300));
    EXPECT_TRUE(set->screen()->availableGeometry().contains(on));
}

TEST_F(PaletteSetTest, AutoRollupShrinksToTheTitleWhenTheMouseLeavesAndUnrollsOnEntry) {
    std::unique_ptr<CJdUiPaletteSet> set(makeSet());
    set->floatAt(QRect(100, 100, 260, 320));
    set->setAutoRollup(true);

    QEvent leave(QEvent::Leave);
    // sendEvent delivers the event at once, so the roll-up state can be checked on the next line.
    QCoreApplication::sendEvent(set.get(), &leave);
    EXPECT_TRUE(set->isRolledUp());
    // Rolled up, the set is shorter than 80 but no shorter than its title bar, and its width stays
    // 260.
    EXPECT_LT(set->height(), 80);
    EXPECT_EQ(set->width(), 260);
    EXPECT_GE(set->height(), set->titleBarWidget()->sizeHint().height());

    // The local point (5,5) and the global point (105,105) both lie inside the set's frame at
    // 100,100.
    QEnterEvent enter(QPointF(5, 5), QPointF(105, 105), QPointF(105, 105));
    QCoreApplication::sendEvent(set.get(), &enter);
    EXPECT_FALSE(set->isRolledUp());
    // Unrolling restores the exact floating geometry from before the roll-up.
    EXPECT_EQ(set->geometry(), QRect(100, 100, 260, 320));

    // Rolled up and then docked, it docks whole; docked, leaving does nothing.
    QCoreApplication::sendEvent(set.get(), &leave);
    ASSERT_TRUE(set->isRolledUp());
    // Docking a rolled-up set unrolls it and shows its content again.
    set->dockTo(CJdUiPaletteSet::kDockBarLeft);
    EXPECT_FALSE(set->isRolledUp());
    EXPECT_TRUE(set->widget()->isVisible());
    QCoreApplication::sendEvent(set.get(), &leave);
    EXPECT_FALSE(set->isRolledUp());

    // Without auto-rollup a floating set stays open.
    set->floatAt(QRect(100, 100, 260, 320));
    // floatAt alone leaves auto-rollup on; turning it off is what keeps the set open.
    set->setAutoRollup(false);
    QCoreApplication::sendEvent(set.get(), &leave);
    EXPECT_FALSE(set->isRolledUp());
}

TEST_F(PaletteSetTest, ShowingAndHidingIsReportedToTheSetAndItsPalette) {
    std::unique_ptr<CJdUiPaletteSet> set(makeSet());
    auto* palette = new RecordingPalette(QStringLiteral("Second"));
    set->addPalette(palette);
    QList<bool> setShown;
    QObject::connect(set.get(), &CJdUiPaletteSet::paletteSetShown,
                     [&setShown](bool s) { setShown << s; });

    // Activating the palette reports true to it. Hiding reports false to both the set and the
    // palette, and showing reports true to both again.
    set->setActivePalette(palette);
    set->ShowControlBar(false);
    set->ShowControlBar(true);
    EXPECT_EQ(setShown, (QList<bool>{false, true}));
    EXPECT_EQ(palette->shown, (QList<bool>{true, false, true}));
    EXPECT_EQ(set->activePalette(), palette);
    EXPECT_EQ(palette->paletteSet(), set.get());
    // Two palettes: one from makeSet and the one added here.
    EXPECT_EQ(set->paletteCount(), 2);
}

TEST_F(PaletteSetTest, TitleFollowsTheHostSchemeUntilItIsGivenAStyleOfItsOwn) {
    KtUiStyleManager* styles = ktuiStyleManager();
    styles->setColorScheme(KtUiStyleManager::kLight);
    std::unique_ptr<CJdUiPaletteSet> set(makeSet());
    const QString title = QLatin1String(KtUiStyleManager::kToolPaletteTitle);
    // With no style of its own, the set's style tracks the current scheme, light and then dark.
    EXPECT_EQ(set->uiStyle(), styles->style(title, KtUiStyleManager::kLight));
    styles->setColorScheme(KtUiStyleManager::kDark);
    EXPECT_EQ(set->uiStyle(), styles->style(title, KtUiStyleManager::kDark));

    KtUiStyle own = styles->style(title);
    own.backgroundColor = Qt::darkGreen;
    set->setUiStyle(own);
    styles->setColorScheme(KtUiStyleManager::kLight);
    // Once given its own style, the set keeps it when the scheme changes.
    EXPECT_EQ(set->uiStyle().backgroundColor, QColor(Qt::darkGreen));
}

// The title strip's background is painted in the style's colour: look at the pixels.
TEST_F(PaletteSetTest, TitleStripIsPaintedInItsStyle) {
    // A long name tests the title strip with more text than the short default.
    std::unique_ptr<CJdUiPaletteSet> set(makeSet(QStringLiteral("Layer Properties Manager")));
    KtUiStyle style = ktuiStyleManager()->style(QLatin1String(KtUiStyleManager::kToolPaletteTitle));
    style.backgroundColor = QColor(0x20, 0x60, 0xa0);
    style.textColor = Qt::white;
    set->setUiStyle(style);

    set->floatAt(QRect(100, 100, 300, 260));
    // grab renders the widget into an image. The file is only saved for inspection, and the check
    // reads the image in memory.
    QImage floating = set->grab().toImage();
    floating.save(QStringLiteral("/tmp/palette-floating.png"));
    // Samples 70 pixels in from the right, 4 down, in the title strip along the top of the
    // floating set.
    EXPECT_EQ(floating.pixelColor(floating.width() - 70, 4), style.backgroundColor);

    // Docked top, the caption is upright, as the round-trip test expects, so the strip runs down
    // the left edge.
    set->dockTo(CJdUiPaletteSet::kDockBarTop);
    QCoreApplication::processEvents();
    QImage window = frame_->grab().toImage();
    window.save(QStringLiteral("/tmp/palette-docked-top.png"));
    QImage docked = set->grab().toImage();
    // Upright strip at the left edge, near its foot.
    EXPECT_EQ(docked.pixelColor(2, docked.height() - 3), style.backgroundColor);
}

// The first set is never created or shown, yet it still gets an idle call while it exists. After
// it is deleted, only the second set's count grows.
TEST_F(PaletteSetTest, IdleUpdateReachesLiveSetsOnlyAndAQuietLoopStaysQuiet) {
    int firstCalls = 0, secondCalls = 0;
    auto* first = new CountingPaletteSet(&firstCalls);
    auto second = std::make_unique<CountingPaletteSet>(&secondCalls);
    ASSERT_TRUE(second->create(QStringLiteral("Shown")));
    second->floatAt(QRect(200, 150, 240, 200));

    // Runs one idle pass at once, outside any event loop.
    ktuiRunIdle();
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 1);

    delete first;
    ktuiRunIdle();
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 2);

    // The application runs it by itself once it has nothing else to do, and does not keep
    // waking up to run it again while nothing happens.
    secondCalls = 0;
    // Over 300 ms the loop should run the idle update once to three times and use under 100000 µs
    // of CPU, a third of the wall time.
    const long cpuBefore = cpuMicroseconds();
    runEventLoopFor(300);
    const long cpuUsed = cpuMicroseconds() - cpuBefore;
    EXPECT_GE(secondCalls, 1);
    EXPECT_LE(secondCalls, 3);
    EXPECT_LT(cpuUsed, 100000);

    // Another burst of events gives another pass.
    int before = secondCalls;
    // An empty timer callback is enough to wake the loop, which then gets another idle pass.
    QTimer::singleShot(50, [] {});
    runEventLoopFor(150);
    EXPECT_GT(secondCalls, before);
}

} // namespace

namespace {

// An update that runs an event loop of its own (a modal dialog) is not entered again from
// that loop's idle time.
class NestingPaletteSet : public CJdUiPaletteSet {
public:
    // depth is the current nesting, deepest is its highest value so far, and calls counts every
    // entry.
    int depth = 0, deepest = 0, calls = 0;
    void onIdleUpdate() override {
        ++calls;
        deepest = std::max(deepest, ++depth);
        // Only the first call spins a 100 ms nested loop. If idle re-entered from that loop, depth
        // would reach 2.
        if (calls == 1)
            runEventLoopFor(100);
        --depth;
    }
};

TEST_F(PaletteSetTest, IdleUpdateIsNotReenteredFromANestedEventLoop) {
    // This set is never created in the frame; the previous test shows that idle reaches such sets
    // too.
    NestingPaletteSet set;
    runEventLoopFor(300);
    EXPECT_GE(set.calls, 1);
    EXPECT_EQ(set.deepest, 1);
}

} // namespace
