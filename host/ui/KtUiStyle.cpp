/*
 * Named UI styles, each in a light and a dark version, and a process-wide manager that chooses
 * between them by a colour scheme kept in the host configuration. The scheme is read once when the
 * manager is built and written back as a default if it is absent. setColorScheme changes it and
 * reload reads it again, and both emit styleChanged only when the scheme actually differs. style()
 * looks a name up case-insensitively in a fixed table and falls back to the application palette.
 * applyTo pushes a style's font and colours into a widget's palette and, when the style has a
 * scroll-bar colour, into its child scroll bars.
 */
#include "KtUiStyle.h"

#include "BriskoSettings.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QScrollBar>
#include <QWidget>

#include <array>

namespace {

struct NamedStyle {
    const char* name;
    KtUiStyle light;
    KtUiStyle dark;
};

// A height of 0 keeps the application font size (see font()). The default scroll-bar colour is
// invalid, which makes applyTo leave scroll bars alone.
KtUiStyle makeStyle(int height, bool bold, QColor text, QColor background, QColor scrollBar = {}) {
    KtUiStyle s;
    s.fontHeight = height;
    s.bold = bold;
    s.textColor = text;
    s.backgroundColor = background;
    s.scrollBarColor = scrollBar;
    return s;
}

const std::array<NamedStyle, 5>& namedStyles() {
    // The table is a function-local static, built on first use and kept until exit, so the
    // pointers that findStyle returns stay valid.
    static const std::array<NamedStyle, 5> styles{{
        {KtUiStyleManager::kToolPaletteTitle,
         makeStyle(12, true, {0x20, 0x24, 0x2a}, {0xd5, 0xda, 0xe1}),
         makeStyle(12, true, {0xe8, 0xea, 0xee}, {0x3a, 0x42, 0x4f})},
        {KtUiStyleManager::kLayerPalListCtrl,
         makeStyle(0, false, {0x00, 0x00, 0x00}, {0xff, 0xff, 0xff}, {0xd0, 0xd0, 0xd0}),
         makeStyle(0, false, {0xdc, 0xde, 0xe2}, {0x2b, 0x2f, 0x36}, {0x4a, 0x50, 0x5a})},
        {KtUiStyleManager::kLayerPalListHeader,
         makeStyle(0, false, {0x20, 0x20, 0x20}, {0xe8, 0xe8, 0xe8}),
         makeStyle(0, false, {0xd0, 0xd3, 0xd8}, {0x3a, 0x3f, 0x47})},
        {KtUiStyleManager::kLayerPaletteWnd,
         makeStyle(0, false, {0x00, 0x00, 0x00}, {0xf0, 0xf0, 0xf0}),
         makeStyle(0, false, {0xdc, 0xde, 0xe2}, {0x33, 0x38, 0x40})},
        {KtUiStyleManager::kLayerPalTreeCtrl,
         makeStyle(0, false, {0x00, 0x00, 0x00}, {0xff, 0xff, 0xff}),
         makeStyle(0, false, {0xdc, 0xde, 0xe2}, {0x2b, 0x2f, 0x36})},
    }};
    return styles;
}

// A linear, case-insensitive search; an unknown name gives nullptr.
const NamedStyle* findStyle(const QString& name) {
    for (const NamedStyle& s : namedStyles())
        if (name.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

// Light only for 1 (or no value at all): modules test the value for 1 to pick their light
// look, so any other number must mean dark here too.
KtUiStyleManager::ColorScheme readScheme(bool& present) {
    // present is true only when getValue returns kRtNorm; a missing value reads as light.
    resbuf value{};
    present =
        morvConfig()->getValue(BriskoConfig::kCurrentProfile, KtUiStyleManager::kSchemeSection,
                               KtUiStyleManager::kSchemeValue, &value) == kRtNorm;
    if (!present)
        return KtUiStyleManager::kLight;
    long number = 0;
    // Short, long and string values are accepted. Any other type leaves number at 0, which reads
    // as dark. A string such as " 1 " trims to 1 and gives light; text that is not a number
    // converts to 0 and gives dark.
    switch (value.restype) {
    case kRtShort:
        number = value.resval.rint;
        break;
    case kRtLong:
        number = value.resval.rlong;
        break;
    case kRtStr:
        number = QString::fromUtf8(value.resval.rstring).trimmed().toLong();
        // The string buffer that getValue filled in is released here; the short and long cases
        // hold no allocation.
        delete[] value.resval.rstring;
        break;
    default:
        break;
    }
    return number == 1 ? KtUiStyleManager::kLight : KtUiStyleManager::kDark;
}

// Stores the scheme as a short. The constructor passes true to go through addValue, and
// setColorScheme passes false to go through setValue. Returns true only when the call returns
// kRtNorm.
bool writeScheme(KtUiStyleManager::ColorScheme scheme, bool onlyWhenMissing) {
    resbuf value{};
    value.restype = kRtShort;
    value.resval.rint = static_cast<short>(scheme);
    BriskoConfig* config = morvConfig();
    const char* section = KtUiStyleManager::kSchemeSection;
    const char* name = KtUiStyleManager::kSchemeValue;
    int rc = onlyWhenMissing
                 ? config->addValue(BriskoConfig::kCurrentProfile, section, name, &value)
                 : config->setValue(BriskoConfig::kCurrentProfile, section, name, &value);
    return rc == kRtNorm;
}

} // namespace

QFont KtUiStyle::font() const {
    // Starts from the application font. The family is replaced unless it is empty or "SystemFont"
    // in any case, and the pixel size is replaced only when it is above 0. Bold, italic and
    // underline are always set, so an application font that is bold becomes plain when bold is
    // false.
    QFont f = QGuiApplication::font();
    if (!fontFamily.isEmpty() &&
        fontFamily.compare(QLatin1String("SystemFont"), Qt::CaseInsensitive))
        f.setFamily(fontFamily);
    if (fontHeight > 0)
        f.setPixelSize(fontHeight);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

KtUiStyleManager::KtUiStyleManager(QObject* parent) : QObject(parent) {
    bool present = false;
    scheme_ = readScheme(present);
    // When no value is stored, the light scheme that readScheme returned is written back as the
    // default.
    if (!present)
        writeScheme(scheme_, true);
}

bool KtUiStyleManager::setColorScheme(ColorScheme scheme) {
    // The scheme is written even when it is unchanged. The scheme in memory changes even if the
    // write fails, and the return value reports only the write.
    bool written = writeScheme(scheme, false);
    if (scheme != scheme_) {
        scheme_ = scheme;
        emit styleChanged();
    }
    return written;
}

void KtUiStyleManager::reload() {
    bool present = false;
    // A value that has disappeared since the last read counts as light, because present is not
    // checked here.
    ColorScheme scheme = readScheme(present);
    if (scheme != scheme_) {
        scheme_ = scheme;
        emit styleChanged();
    }
}

KtUiStyle KtUiStyleManager::style(const QString& name) const {
    return style(name, scheme_);
}

KtUiStyle KtUiStyleManager::style(const QString& name, ColorScheme scheme) const {
    if (const NamedStyle* s = findStyle(name))
        return scheme == kDark ? s->dark : s->light;
    // For an unknown name only the text and background colours come from the palette; the other
    // fields keep their defaults.
    KtUiStyle fallback;
    QPalette palette = QGuiApplication::palette();
    fallback.textColor = palette.color(QPalette::WindowText);
    fallback.backgroundColor = palette.color(QPalette::Window);
    return fallback;
}

bool KtUiStyleManager::hasStyle(const QString& name) const {
    return findStyle(name) != nullptr;
}

QStringList KtUiStyleManager::styleNames() const {
    // The names come out in table order.
    QStringList names;
    for (const NamedStyle& s : namedStyles())
        names << QLatin1String(s.name);
    return names;
}

void KtUiStyleManager::applyTo(QWidget* widget, const QString& name) const {
    if (!widget)
        return;
    KtUiStyle s = style(name);
    widget->setFont(s.font());
    QPalette palette = widget->palette();
    // Three text roles and three background roles are set so that labels, item views and buttons
    // all take the style's colours. Auto-fill makes the widget paint its Window colour itself.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, s.textColor);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase})
        palette.setColor(role, s.backgroundColor);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
    if (!s.scrollBarColor.isValid())
        return;
    // Only scroll bars that exist at this moment are styled; ones added later keep their own
    // palette.
    for (QScrollBar* bar : widget->findChildren<QScrollBar*>()) {
        QPalette barPalette = bar->palette();
        barPalette.setColor(QPalette::Button, s.scrollBarColor);
        barPalette.setColor(QPalette::Window, s.backgroundColor);
        bar->setPalette(barPalette);
    }
}

// One manager per process, built on the first call, which is when the configuration is first read.
KtUiStyleManager* ktuiStyleManager() {
    static KtUiStyleManager manager;
    return &manager;
}
