// The host's named UI styles and the colour scheme kept in the configuration.

#include "BriskoSettings.h"
#include "KtUiStyle.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Returns the stored scheme, -1 when the read fails as when the value is missing, and -2 when a
// value is there but is not a short.
short storedScheme() {
    resbuf value{};
    if (morvConfig()->getValue(BriskoConfig::kCurrentProfile, KtUiStyleManager::kSchemeSection,
                               KtUiStyleManager::kSchemeValue, &value) != kRtNorm)
        return -1;
    return value.restype == kRtShort ? value.resval.rint : -2;
}

// An ASSERT failure inside this void helper ends only the helper, not the calling test.
void storeScheme(short scheme) {
    resbuf value{};
    value.restype = kRtShort;
    value.resval.rint = scheme;
    ASSERT_EQ(morvConfig()->setValue(BriskoConfig::kCurrentProfile,
                                     KtUiStyleManager::kSchemeSection,
                                     KtUiStyleManager::kSchemeValue, &value),
              kRtNorm);
}

TEST(UiStyle, EveryNamedStyleHasADarkAndALightForm) {
    KtUiStyleManager* styles = ktuiStyleManager();
    // Exactly five named styles; each is checked in both its light and dark form.
    ASSERT_EQ(styles->styleNames().size(), 5);
    for (const QString& name : styles->styleNames()) {
        SCOPED_TRACE(name.toStdString());
        KtUiStyle light = styles->style(name, KtUiStyleManager::kLight);
        KtUiStyle dark = styles->style(name, KtUiStyleManager::kDark);
        // QColor lightness runs from 0 to 255, so the margins of 100 below ask for a strong
        // contrast.
        EXPECT_GT(light.backgroundColor.lightness(), dark.backgroundColor.lightness());
        // Text stands out from its background in both.
        EXPECT_LT(light.textColor.lightness(), light.backgroundColor.lightness() - 100);
        EXPECT_GT(dark.textColor.lightness(), dark.backgroundColor.lightness() + 100);
        // Names are matched without regard to case.
        EXPECT_TRUE(styles->hasStyle(name.toUpper()));
    }
    // The one-argument form uses the current scheme.
    EXPECT_TRUE(styles->style(QStringLiteral("LayerPalListCtrl")).scrollBarColor.isValid());
    EXPECT_FALSE(styles->hasStyle(QStringLiteral("NoSuchStyle")));
    // An unknown name still yields a style with a valid background.
    EXPECT_TRUE(styles->style(QStringLiteral("NoSuchStyle")).backgroundColor.isValid());
}

TEST(UiStyle, SchemeComesFromTheConfigurationAndIsWrittenBack) {
    KtUiStyleManager* styles = ktuiStyleManager();
    int changes = 0;
    QObject::connect(styles, &KtUiStyleManager::styleChanged, styles, [&changes] { ++changes; });
    const QString list = QStringLiteral("LayerPalListCtrl");

    // Light is set first so the switch to dark is a real change; the count is reset after it.
    styles->setColorScheme(KtUiStyleManager::kLight);
    changes = 0;
    EXPECT_TRUE(styles->setColorScheme(KtUiStyleManager::kDark));
    // Dark is written as 0.
    EXPECT_EQ(storedScheme(), 0);
    EXPECT_TRUE(styles->isDark());
    EXPECT_EQ(styles->style(list), styles->style(list, KtUiStyleManager::kDark));
    EXPECT_EQ(changes, 1);
    // Setting the scheme it already has sends no signal.
    styles->setColorScheme(KtUiStyleManager::kDark);
    EXPECT_EQ(changes, 1);

    // Written by someone else and read again: 1 is light, any other number dark.
    struct Case {
        short stored;
        KtUiStyleManager::ColorScheme scheme;
    };
    for (Case c : {Case{1, KtUiStyleManager::kLight}, Case{0, KtUiStyleManager::kDark},
                   Case{7, KtUiStyleManager::kDark}}) {
        storeScheme(c.stored);
        // reload reads the scheme again from the configuration.
        styles->reload();
        EXPECT_EQ(styles->colorScheme(), c.scheme) << c.stored;
    }
    styles->setColorScheme(KtUiStyleManager::kLight);
    // styles is shared across tests and the lambda holds a reference to the local changes, so the
    // connection must go before the test returns.
    QObject::disconnect(styles, &KtUiStyleManager::styleChanged, styles, nullptr);
}

TEST(UiStyle, AMissingSchemeIsLightAndIsStoredForModulesToRead) {
    BriskoHostServices* host = briskoHostServices();
    // The scheme's section under the current profile in the user registry.
    std::string key = host->userRegistryProductRootKey() + "\\Profiles\\" +
                      host->currentProfileName() + "\\" + KtUiStyleManager::kSchemeSection;
    BriskoRegKey reg;
    ASSERT_EQ(reg.create(key), Morv::eOk);
    // The value may already be missing, so the delete's result is not checked; storedScheme then
    // asserts it is gone.
    reg.deleteValue(KtUiStyleManager::kSchemeValue);
    ASSERT_EQ(storedScheme(), -1);

    // A new manager, not the shared one, so its construction reads the missing value, falls back
    // to light and writes 1.
    KtUiStyleManager fresh;
    EXPECT_EQ(fresh.colorScheme(), KtUiStyleManager::kLight);
    EXPECT_EQ(storedScheme(), 1);
}

TEST(UiStyle, ApplyingAStyleSetsTheWidgetsFontAndColours) {
    KtUiStyleManager* styles = ktuiStyleManager();
    QTreeWidget tree;
    // applyTo sets the palette's Base and Text roles and the font from the named style.
    styles->applyTo(&tree, QStringLiteral("LayerPalTreeCtrl"));
    KtUiStyle style = styles->style(QStringLiteral("LayerPalTreeCtrl"));
    EXPECT_EQ(tree.palette().color(QPalette::Base), style.backgroundColor);
    EXPECT_EQ(tree.palette().color(QPalette::Text), style.textColor);
    EXPECT_EQ(tree.font(), style.font());
}

} // namespace
