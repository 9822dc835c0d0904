#pragma once

// The user guide: HTML pages that come with the program, one per topic ("layer-states").
// Help buttons and commands open the page of their topic in the user's browser.

#include <string>
#include <string_view>

// The folder of the guide's pages: BRISKO_GUIDE_DIR when set, else the one installed with
// the program (<program folder>/../share/doc/brisko/guide) when it exists, else the guide
// of the source tree the program was built from.
std::string ktedGuideFolder();

// The page of a topic as an absolute path, with "#anchor" kept when the topic has one
// ("layer-states#restore"). Empty when the topic is not a plain page name (letters,
// digits, '-' and '_') or the guide has no such page.
std::string ktedHelpPage(std::string_view topic);

// Shows the page of the topic: the desktop opens it in the browser, a batch run says
// where it is. kRtNorm when shown, kRtError when there is no page for the topic (which is
// told on the command line).
int ktedHelp(const char* topic);
