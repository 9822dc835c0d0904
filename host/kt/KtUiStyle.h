#pragma once

// Named user-interface styles of the host: the fonts and colours in which the host and its
// modules paint palette title strips, layer lists and trees, for a light and a dark scheme.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

struct KtUiStyle {
    // "SystemFont" or empty stands for the application's default font.
    QString fontFamily;
    // Pixel height of the font; 0 keeps the default font's size.
    int fontHeight = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor textColor;
    QColor backgroundColor;
    // Scroll bars of list styles; invalid when the style does not set them.
    QColor scrollBarColor;

    QFont font() const;
    bool operator==(const KtUiStyle&) const = default;
};

class KtUiStyleManager : public QObject {
    Q_OBJECT
public:
    // The host configuration value that holds the scheme: a 16-bit integer below the current
    // profile, section "General". 0 selects the dark scheme, 1 the light one; a missing or
    // unreadable value counts as light, and the manager stores 1 there when it first starts
    // so that modules reading the value see the scheme the host shows.
    static constexpr const char* kSchemeSection = "General";
    static constexpr const char* kSchemeValue = "COLORSCHEME";
    enum ColorScheme { kDark = 0, kLight = 1 };

    // The style names the host defines.
    static constexpr const char* kToolPaletteTitle = "ToolPaletteTitle";
    static constexpr const char* kLayerPalListCtrl = "LayerPalListCtrl";
    static constexpr const char* kLayerPalListHeader = "LayerPalListHeader";
    static constexpr const char* kLayerPaletteWnd = "LayerPaletteWnd";
    static constexpr const char* kLayerPalTreeCtrl = "LayerPalTreeCtrl";

    explicit KtUiStyleManager(QObject* parent = nullptr);

    ColorScheme colorScheme() const { return scheme_; }
    bool isDark() const { return scheme_ == kDark; }
    // Stores the scheme in the configuration; emits styleChanged when it differs. False
    // when the configuration could not be written (the scheme is switched all the same).
    bool setColorScheme(ColorScheme scheme);
    // Reads the configuration value again, after someone else may have written it; emits
    // styleChanged when the scheme changed.
    void reload();

    // The style of that name (names compare without regard to case) in the current scheme;
    // an unknown name gives the application's font and window colours.
    KtUiStyle style(const QString& name) const;
    bool hasStyle(const QString& name) const;
    QStringList styleNames() const;
    // The style as the other scheme has it, whatever the current one is.
    KtUiStyle style(const QString& name, ColorScheme scheme) const;

    // Gives the widget the style's font and its colours in the widget's palette (text,
    // window and base roles; the scroll bar colour goes to the button role of its scroll
    // bars when the style has one).
    void applyTo(QWidget* widget, const QString& name) const;

signals:
    void styleChanged();

private:
    ColorScheme scheme_ = kLight;
};

// The host's style manager, created on first use; needs a QGuiApplication for fonts.
KtUiStyleManager* ktuiStyleManager();
