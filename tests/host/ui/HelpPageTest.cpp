// Help pages: the desktop opens the user guide's page of a topic in the browser as a file
// URL with its anchor; a topic that names no page of the guide opens nothing.

#include "BriskoQtUiService.h"
#include "KtEdHelp.h"
#include "KtEdInput.h"
#include "ktds.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

TEST(HelpPage, TheDesktopOpensTheTopicsPageOfTheGuideInTheBrowser) {
    // The browser: a text browser shows the page it is handed.
    QTextBrowser browser;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "setSource");
    BriskoQtUiService service;
    BriskoUiService* previous = briskoSetUiService(&service);

    EXPECT_EQ(ktedHelp("layer-states#restore"), kRtNorm);
    const QUrl url = browser.source();
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(url.fragment(), QStringLiteral("restore"));
    EXPECT_TRUE(url.toLocalFile().endsWith(QStringLiteral("/layer-states.html")));
    EXPECT_TRUE(QFileInfo(url.toLocalFile()).isFile());

    // No page, or a topic that is not a page name: nothing opens.
    for (const char* topic : {"no-such-page", "../guide/layer-states", "layer-states#a/b"})
        EXPECT_EQ(ktedHelp(topic), kRtError) << topic;
    EXPECT_EQ(browser.source(), url);

    briskoSetUiService(previous);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

} // namespace
