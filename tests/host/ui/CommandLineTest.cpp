/*
 * Drives the command line widget through scripted sessions and checks what the editor's prompts
 * receive. SetUp registers five test commands under one group on the editor's command stack, and
 * TearDown removes that group, so each test starts with the same commands. The commands write the
 * codes and texts they get into g_codes and g_answers, or bump g_counted, and SetUp clears all
 * three. Each test hands runUiSession a list of steps that type, click or press keys on the line.
 * It then compares the recorded results with the widget's prompt, history and keyword buttons.
 */
#include "BriskoCommandLine.h"
#include "BriskoGuiInput.h"
#include "KtEdCommandStack.h"
#include "UiSession.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// What the test commands got from their prompts.
std::vector<std::string> g_answers;
// One return code per prompt, in the order the prompts returned, matched by index with g_answers.
std::vector<int> g_codes;
int g_counted = 0;

void keywordCommand() {
    // Sets the keywords the next prompt accepts; typing l answers bLue in the first test, so the
    // capital letter acts as the shortcut.
    ktedInitGet(0, "Red Green bLue");
    std::string kw;
    g_codes.push_back(ktedGetKword("Colour [Red/Green/bLue]: ", kw));
    g_answers.push_back(kw);
}

void pointCommand() {
    ktds_point p = {0, 0, 0};
    g_codes.push_back(ktedGetPoint(nullptr, "Where: ", p));
    // The point is stored as truncated integers, so an answer of 5,6 is recorded as "5,6".
    g_answers.push_back(std::to_string(int(p[0])) + "," + std::to_string(int(p[1])));
}

// Asks for points until eXit, the way a command that repeats its prompt after each pick does.
void repeatCommand() {
    for (;;) {
        // The keywords are set again before every pick; the second test checks that asking again
        // does not add a second row of buttons.
        ktedInitGet(0, "eXit Undo Settings");
        ktds_point p = {0, 0, 0};
        int r = ktedGetPoint(nullptr, "Pick [eXit/Undo/Settings]: ", p);
        std::string kw;
        // The keyword text is read only on a keyword answer; after a point pick kw stays empty,
        // which is why g_answers holds "" for picks.
        if (r == kRtKword)
            ktedGetInput(kw);
        g_codes.push_back(r);
        g_answers.push_back(kw);
        // Cancel and an empty answer end the loop as well as eXit does.
        if (r == kRtCan || r == kRtNone || kw == "eXit")
            return;
    }
}

void countCommand() {
    ++g_counted;
}

void transparentCommand() {
    ktutPrintf("in between\n");
}

constexpr const char* kGroup = "UI_CMDLINE_TEST";

class CommandLine : public testing::Test {
protected:
    void SetUp() override {
        g_answers.clear();
        g_codes.clear();
        g_counted = 0;
        KtEdCommandStack* stack = ktedRegCmds();
        stack->addCommand(kGroup, "KWTEST", "KWTEST", KtEd::kModal, keywordCommand);
        stack->addCommand(kGroup, "PTTEST", "PTTEST", KtEd::kModal, pointCommand);
        stack->addCommand(kGroup, "REPEAT", "REPEAT", KtEd::kModal, repeatCommand);
        stack->addCommand(kGroup, "COUNT", "COUNT", KtEd::kModal, countCommand);
        // BETWEEN is registered transparent, so it can be started with a leading apostrophe while
        // another command's prompt is waiting.
        stack->addCommand(kGroup, "BETWEEN", "BETWEEN", KtEd::kTransparent, transparentCommand);
    }
    void TearDown() override { ktedRegCmds()->removeGroup(kGroup); }
    QLineEdit* line() const { return commandLine.inputLine(); }
    void type(const char* text) { typeLine(line(), text); }

    // The texts of the keyword buttons on the line, whatever the widget says it holds.
    std::string shownButtons() const {
        QStringList texts;
        // Looks at every visible push button child rather than at keywordButtons(), so stale or
        // duplicated buttons left on the line show up in the text.
        for (const QPushButton* b : commandLine.findChildren<QPushButton*>())
            if (!b->isHidden())
                texts << b->text();
        return texts.join(' ').toStdString();
    }
    // The application runs the editor from its event loop, and the editor asks in nested
    // loops; the session here runs the same way.
    KtEdRunReport runFromEventLoop(std::vector<UiStep> steps) {
        // ktedRunInput starts from a zero-time timer inside a local QEventLoop, so the editor runs
        // with an event loop under it and its prompts nest further loops; the loop quits once the
        // run returns its report.
        return runUiSession(input, std::move(steps), [this] {
            KtEdRunReport report;
            QEventLoop loop;
            QTimer::singleShot(0, &loop, [&] {
                report = ktedRunInput(input);
                loop.quit();
            });
            loop.exec();
            return report;
        });
    }

    BriskoGuiInput input;
    BriskoCommandLine commandLine{&input};
};

TEST_F(CommandLine, AnswersAKeywordPromptTypedAndClicked) {
    std::vector<QString> shown;
    QString prompt;
    runUiSession(input, {
                            [&] { type("KWTEST"); },
                            [&] {
                                // Read while the keyword prompt waits; the expectation below shows
                                // the prompt without its trailing space.
                                prompt = commandLine.promptText();
                                for (QPushButton* b : commandLine.keywordButtons())
                                    shown.push_back(b->text());
                                type("l"); // the shortcut of bLue
                            },
                            [&] { type("KWTEST"); },
                            [&] { commandLine.keywordButtons().at(1)->click(); },
                        });
    EXPECT_EQ(prompt, "Colour [Red/Green/bLue]:");
    EXPECT_EQ(shown, (std::vector<QString>{"Red", "Green", "bLue"}));
    EXPECT_EQ(g_answers, (std::vector<std::string>{"bLue", "Green"}));
    EXPECT_EQ(g_codes, (std::vector<int>{kRtNorm, kRtNorm}));
    EXPECT_TRUE(commandLine.historyText().contains("Command: KWTEST"));
    // When a command ends, the line goes back to "Command:" and its keyword buttons are removed.
    EXPECT_EQ(commandLine.promptText(), "Command:");
    EXPECT_TRUE(commandLine.keywordButtons().empty());
}

TEST_F(CommandLine, APromptAskedAgainShowsItsKeywordsOnceAndTheyGoWhenItEnds) {
    const std::string keywords = "eXit Undo Settings";
    std::vector<std::string> seen;
    auto look = [&] { seen.push_back(shownButtons()); };
    auto clickUndo = [&] {
        for (QPushButton* b : commandLine.keywordButtons())
            if (b->text() == "Undo")
                b->click();
    };
    runFromEventLoop({
        [&] { type("REPEAT"); },
        [&] { look(), type("1,1"); },
        [&] { look(), clickUndo(); },
        [&] { look(), type("2,2"); },
        [&] { look(), pressKey(line(), Qt::Key_Escape); },
        [&] { look(), type("REPEAT"); },
        [&] { look(), type("x"); },
        [&] { look(); },
    });
    // There are seven looks, one per step after the first. The same three keywords show while
    // REPEAT prompts, none after Escape ends it, the keywords again once it restarts, and none
    // after x answers eXit.
    EXPECT_EQ(seen,
              (std::vector<std::string>{keywords, keywords, keywords, keywords, "", keywords, ""}));
    EXPECT_EQ(g_answers, (std::vector<std::string>{"", "Undo", "", "", "eXit"}));
    // 1,1 is a point, Undo a keyword, 2,2 a point, Escape a cancel and x the eXit keyword.
    EXPECT_EQ(g_codes, (std::vector<int>{kRtNorm, kRtKword, kRtNorm, kRtCan, kRtKword}));
}

TEST_F(CommandLine, UpAndDownBrowseWhatWasEntered) {
    std::vector<QString> seen;
    auto key = [&](int k) {
        pressKey(line(), k);
        seen.push_back(line()->text());
    };
    runUiSession(input, {
                            [&] { type("COUNT"); },
                            [&] { type("PTTEST"); },
                            [&] { type("3,4"); },
                            [&] {
                                // This text is typed but not sent; Down past the newest entry
                                // brings it back.
                                line()->setText("unsent");
                                for (int k : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up,
                                              Qt::Key_Down, Qt::Key_Down, Qt::Key_Down})
                                    key(k);
                            },
                        });
    // Three Ups walk back from 3,4 to COUNT, and the fourth stays on the oldest entry. Three Downs
    // then return through PTTEST and 3,4 to the unsent text.
    EXPECT_EQ(seen,
              (std::vector<QString>{"3,4", "PTTEST", "COUNT", "COUNT", "PTTEST", "3,4", "unsent"}));
}

TEST_F(CommandLine, EnterOnAnEmptyLineRepeatsTheLastCommandOnlyBetweenCommands) {
    runUiSession(input, {
                            [&] { type(""); }, // nothing to repeat yet
                            [&] { type("COUNT"); },
                            [&] { type(""); },
                            [&] { type(""); },
                            [&] { type("PTTEST"); },
                            [&] { type(""); }, // Enter answers the point prompt
                            [&] { type(""); }, // and repeats PTTEST
                            [&] { type("1,2"); },
                        });
    // COUNT ran once when typed and twice more from empty Enters; the first empty Enter had
    // nothing to repeat.
    EXPECT_EQ(g_counted, 3);
    // The empty Enter at the point prompt answers kRtNone rather than repeating; the repeated
    // PTTEST then gets 1,2.
    EXPECT_EQ(g_codes, (std::vector<int>{kRtNone, kRtNorm}));
}

TEST_F(CommandLine, EscapeCancelsTheRunningCommandAndAMenuCommandCancelsItFirst) {
    KtEdRunReport report = runUiSession(input, {
                                                   [&] { type("PTTEST"); },
                                                   [&] { pressKey(line(), Qt::Key_Escape); },
                                                   [&] { type("PTTEST"); },
                                                   [&] { input.runCommand({"COUNT"}); },
                                               });
    // runCommand cancels the waiting PTTEST before running COUNT, so both PTTEST runs end in
    // kRtCan and COUNT still runs once.
    EXPECT_EQ(g_codes, (std::vector<int>{kRtCan, kRtCan}));
    EXPECT_EQ(g_counted, 1);
    EXPECT_EQ(report.failed, 2); // both were cancelled
    EXPECT_TRUE(commandLine.historyText().contains("*Cancel*"));
}

TEST_F(CommandLine, ATransparentCommandRunsInsideAPromptThatIsAskedAgain) {
    runUiSession(input, {
                            [&] { type("PTTEST"); },
                            [&] { type("'BETWEEN"); },
                            [&] { type("5,6"); },
                        });
    // BETWEEN does not end PTTEST: the same point prompt is asked again and gets 5,6, so only one
    // code is recorded.
    EXPECT_EQ(g_codes, (std::vector<int>{kRtNorm}));
    EXPECT_EQ(g_answers, (std::vector<std::string>{"5,6"}));
    EXPECT_TRUE(commandLine.historyText().contains("in between"));
}

} // namespace
