#pragma once

// Palette sets: dockable windows of the host that hold one or more palettes. A palette set
// docks on any side of the main frame or floats; floating, it can roll up to its title
// strip while the mouse is elsewhere. Its title strip is painted in a UI style. It writes
// its docking state into an XML element and reads it back, and it gets an idle update from
// the host's idle processing (KtUiFrame.h).

#include "KtUiStyle.h"

#include <QDockWidget>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QDomElement;
class QMainWindow;
class QTabWidget;
class CJdUiPaletteSet;
class KtUiTitleStrip;

// One page of a palette set.
class CJdUiPalette : public QWidget {
    Q_OBJECT
public:
    explicit CJdUiPalette(const QString& name = {}, QWidget* parent = nullptr);

    const QString& name() const { return name_; }
    void setName(const QString& name);
    // The palette set that holds this palette, or null.
    CJdUiPaletteSet* paletteSet() const;

protected:
    // Called when the palette is shown (true) or hidden (false) by the program, not when
    // the window system hides it with its frame.
    virtual void onPaletteShown(bool shown);
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString name_;
};

class CJdUiPaletteSet : public QDockWidget {
    Q_OBJECT
public:
    // Dock bar ids as the host numbers them.
    enum DockBarId : int {
        kDockBarTop = 59419,
        kDockBarLeft = 59420,
        kDockBarRight = 59421,
        kDockBarBottom = 59422,
        kDockBarFloating = 59423,
    };
    // Dock style bits: the sides a palette set may dock on. Other bits of a style are kept
    // (dockStyle) but change nothing.
    enum DockStyle : unsigned {
        kAlignLeft = 0x1000,
        kAlignTop = 0x2000,
        kAlignRight = 0x4000,
        kAlignBottom = 0x8000,
        kAlignAny = 0xF000,
    };

    explicit CJdUiPaletteSet(QWidget* parent = nullptr);
    ~CJdUiPaletteSet() override;

    // Adds the palette set to the frame (the host's main frame when null), docked on the
    // left, with the name as its title. The object name used by QMainWindow::saveState is
    // derived from the name unless one was set before. False when there is no frame.
    bool create(const QString& name, QMainWindow* frame = nullptr);
    QMainWindow* frame() const;

    QString name() const { return windowTitle(); }
    void setName(const QString& name) { setWindowTitle(name); }

    // Adds a palette (the palette set takes it); the first is shown; with more than one a
    // tab bar chooses among them.
    void addPalette(CJdUiPalette* palette);
    int paletteCount() const;
    CJdUiPalette* palette(int index) const;
    CJdUiPalette* activePalette() const;
    void setActivePalette(CJdUiPalette* palette);

    void ShowControlBar(bool show);

    // The sides it may dock on (kAlign* bits; kAlignAny or 0xF001 for all).
    void enableDocking(unsigned dockStyle);
    unsigned dockStyle() const { return dockStyle_; }
    // kDockBarFloating when floating, else the bar of its dock area; kDockBarLeft when it
    // is in no frame yet.
    int dockBarId() const;
    // Docks on the bar (a dock bar id other than floating); false for an unknown id or a
    // side that docking does not allow.
    bool dockTo(int dockBarId);
    // Floats with the given frame rectangle (global coordinates), kept on a visible screen.
    void floatAt(const QRect& rect);
    // The rectangle it floats at when floating, or last floated at.
    QRect floatingRect() const;

    // Auto-rollup: while floating, the window shrinks to its title strip when the mouse
    // leaves it and unrolls when the mouse comes back.
    void setAutoRollup(bool on);
    bool autoRollup() const { return autoRollup_; }
    bool isRolledUp() const { return rolledUp_; }
    // Shrinks to the title strip (only while floating) and unrolls again; the pointer's
    // comings and goings call them when auto-rollup is on.
    virtual void rollUp();
    virtual void rollOut();

    // The style in which the title strip is painted. Until one is set, the host's
    // "ToolPaletteTitle" is used and followed when the scheme changes.
    void setUiStyle(const KtUiStyle& style);
    const KtUiStyle& uiStyle() const { return uiStyle_; }
    // Whether the caption is written vertically (docked at the top or bottom).
    bool hasVerticalCaption() const;

    // The idle update: the host's idle processing calls it; the base does nothing.
    virtual void onIdleUpdate();
    // The size the palette set asks for; the base answers its minimum size.
    virtual QSize paletteSetSize() const;
    QSize sizeHint() const override;

    // Writes the docking state as attributes of the element: floating (0 or 1), dockBar
    // (the side it is or was last docked on), the floating rectangle (x, y, width,
    // height), the docked size (dockedWidth, dockedHeight), visible, autoRollup and
    // dockStyle.
    void saveState(QDomElement& element) const;
    // Reads what saveState wrote. A null element or a missing or bad dock bar docks it on
    // the left and gives false; other missing or bad values keep their current ones.
    bool restoreState(const QDomElement& element);

signals:
    // Emitted when the palette set is shown (true) or hidden (false) by the program.
    void paletteSetShown(bool shown);

protected:
    // Called before paletteSetShown is emitted.
    virtual void onPaletteSetShown(bool shown);
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class CJdUiPalette;
    void paletteRenamed(CJdUiPalette* palette);
    void onTopLevelChanged(bool floating);
    void onLocationChanged(Qt::DockWidgetArea area);
    void updateCaptionOrientation();
    void dockLeftFallback();
    void followHostStyle();

    QTabWidget* tabs_ = nullptr;
    KtUiTitleStrip* title_ = nullptr;
    unsigned dockStyle_ = kAlignAny;
    bool autoRollup_ = false;
    bool rolledUp_ = false;
    bool ownStyle_ = false;
    int unrolledHeight_ = 0;
    int lastDockBar_ = kDockBarLeft;
    QRect floatingRect_;
    QSize dockedSize_;
    KtUiStyle uiStyle_;
};
