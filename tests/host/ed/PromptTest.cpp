/*
 * Tests the editor's prompt functions with scripted input. It covers how a script source splits
 * text into items with line numbers, and how keyword, integer, real, point, string and entity-pick
 * prompts read, check, retry or cancel. It also covers what each prompt tells an input source.
 * ktedInitGet sets flags and keywords for the next prompt only, so each prompt that needs them
 * calls it first. Answers come from ScriptedInput or from a pushed source, and output is captured
 * so the printed messages can be checked.
 */
#include "EdFixture.h"
#include "KtEdSysVar.h"

#include <gtest/gtest.h>

namespace {

// Returns ERRNO's integer value; a failed read fails the calling test.
int errnoVar() {
    resbuf rb{};
    EXPECT_EQ(ktedGetVar("ERRNO", &rb), kRtNorm);
    return rb.resval.rint;
}

TEST(ScriptSource, TokensLinesBlankLinesCommentsAndQuotes) {
    // The double space yields nothing, an empty line and the tab-only line each yield "", the line
    // holding only a comment yields no item, text after ';' is dropped, and the quoted words form
    // one item.
    KtEdScriptSource src("-LAYER F  L1\n\n; a note\nSet \"My layer\" ; why\n\t\nend");
    std::vector<std::pair<std::string, int>> got;
    std::string item;
    while (src.next(item) == KtEdInputResult::Item)
        got.emplace_back(item, src.line());
    std::vector<std::pair<std::string, int>> want = {{"-LAYER", 1}, {"F", 1},   {"L1", 1},
                                                     {"", 2},       {"Set", 4}, {"My layer", 4},
                                                     {"", 5},       {"end", 6}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(src.next(item), KtEdInputResult::End);
}

TEST(ScriptSource, AFinalNewlineIsNoEnter) {
    // The newline after "a" only closes its line; it adds no empty item, as a blank line would.
    KtEdScriptSource src("a\n");
    std::string item;
    EXPECT_EQ(src.next(item), KtEdInputResult::Item);
    EXPECT_EQ(src.next(item), KtEdInputResult::End);
}

TEST(GetKword, AnswersWithTheKeywordAsListed) {
    CapturedOutput out;
    // The answer x matches eXit, the empty line gives kRtNone, bogus is refused and und then gives
    // Undo; after that the input has run out.
    ScriptedInput in("x\n\nbogus\nund\n");
    std::string kw;
    ASSERT_EQ(ktedInitGet(0, "eXit Undo Settings"), kRtNorm);
    EXPECT_EQ(ktedGetKword("Option: ", kw), kRtNorm);
    // The keyword comes back spelled as it is listed, not as it was typed.
    EXPECT_EQ(kw, "eXit");
    ktedInitGet(0, "eXit Undo Settings");
    EXPECT_EQ(ktedGetKword("Option: ", kw), kRtNone);
    // An unknown answer is told and asked again; the setup still holds for the retry.
    ktedInitGet(0, "eXit Undo Settings");
    EXPECT_EQ(ktedGetKword("Option: ", kw), kRtNorm);
    EXPECT_EQ(kw, "Undo");
    EXPECT_NE(out.text().find("Invalid option keyword."), std::string::npos);
    // The input has run out: the prompt is cancelled.
    ktedInitGet(0, "eXit");
    EXPECT_EQ(ktedGetKword("Option: ", kw), kRtCan);
}

TEST(GetKword, ArbitraryInputPassesAsTyped) {
    CapturedOutput out;
    ScriptedInput in("Whatever\n");
    std::string kw;
    // With kKtedArbitrary, text that matches no keyword is returned as typed.
    ktedInitGet(kKtedArbitrary, "Yes No");
    EXPECT_EQ(ktedGetKword("? ", kw), kRtNorm);
    EXPECT_EQ(kw, "Whatever");
}

TEST(GetKword, RefusesEnterWhenAnAnswerIsRequired) {
    CapturedOutput out;
    ScriptedInput in("\nn\n");
    std::string kw;
    ktedInitGet(kKtedNoNull, "Yes No");
    // The empty answer is refused under kKtedNoNull, so the next answer, n, gives No.
    EXPECT_EQ(ktedGetKword("? ", kw), kRtNorm);
    EXPECT_EQ(kw, "No");
}

TEST(GetKword, ABufferTooSmallIsAnErrorNotACutAnswer) {
    CapturedOutput out;
    ScriptedInput in("Settings\n");
    char small[4];
    ktedInitGet(0, "Settings");
    // Settings needs 9 bytes with its terminator, and the 4-byte buffer makes the call fail rather
    // than return a cut word.
    EXPECT_EQ(ktedGetKword("? ", small, sizeof small), kRtError);
}

TEST(GetInt, KeywordsValuesAndRefusals) {
    CapturedOutput out;
    // m gives the keyword Mark; abc, 0 and -2 are refused with the messages checked below, and
    // 40000 is not accepted either, since 7 is the value returned.
    ScriptedInput in("m\nabc\n0\n-2\n40000\n7\n");
    int v = 0;
    ktedInitGet(kKtedNoZero | kKtedNoNegative, "Mark Back");
    EXPECT_EQ(ktedGetInt("n: ", &v), kRtKword);
    std::string input;
    // After kRtKword, the keyword text itself is read with ktedGetInput.
    EXPECT_EQ(ktedGetInput(input), kRtNorm);
    EXPECT_EQ(input, "Mark");
    ktedInitGet(kKtedNoZero | kKtedNoNegative, "Mark Back");
    EXPECT_EQ(ktedGetInt("n: ", &v), kRtNorm);
    EXPECT_EQ(v, 7);
    EXPECT_NE(out.text().find("Requires an integer"), std::string::npos);
    EXPECT_NE(out.text().find("nonzero"), std::string::npos);
    EXPECT_NE(out.text().find("positive"), std::string::npos);
}

TEST(GetInt, TheSetupIsForOnePromptOnly) {
    CapturedOutput out;
    ScriptedInput in("a\n0\n");
    int v = -1;
    std::string text;
    ktedInitGet(kKtedNoZero, nullptr);
    EXPECT_EQ(ktedGetString(0, "t: ", text), kRtNorm); // uses up the setup
    // This prompt runs without kKtedNoZero, so 0 is accepted.
    EXPECT_EQ(ktedGetInt("n: ", &v), kRtNorm);
    EXPECT_EQ(v, 0);
}

TEST(GetRealAndPoint, ParseValuesAndPoints) {
    CapturedOutput out;
    // 2.5 answers the real prompt; "1,2" is a point with z set to 0; "1" is refused; "-1.5,2,3e1"
    // gives z 30; x is left for the arbitrary prompt.
    ScriptedInput in("2.5\n1,2\n1\n-1.5,2,3e1\nx\n");
    double r = 0;
    EXPECT_EQ(ktedGetReal("r: ", &r), kRtNorm);
    EXPECT_DOUBLE_EQ(r, 2.5);
    ktds_point p;
    EXPECT_EQ(ktedGetPoint(nullptr, "p: ", p), kRtNorm);
    EXPECT_DOUBLE_EQ(p[0], 1);
    EXPECT_DOUBLE_EQ(p[1], 2);
    EXPECT_DOUBLE_EQ(p[2], 0);
    // "1" is no point: told, then the next answer is taken.
    EXPECT_EQ(ktedGetPoint(nullptr, "p: ", p), kRtNorm);
    EXPECT_DOUBLE_EQ(p[0], -1.5);
    EXPECT_DOUBLE_EQ(p[2], 30);
    EXPECT_NE(out.text().find("Invalid point."), std::string::npos);
    ktedInitGet(kKtedArbitrary, nullptr);
    // Under kKtedArbitrary, x is not a point and comes back as kRtKword, with its text read by
    // ktedGetInput.
    EXPECT_EQ(ktedGetPoint(nullptr, "p: ", p), kRtKword);
    std::string input;
    ktedGetInput(input);
    EXPECT_EQ(input, "x");
}

TEST(NEntSelP, WithoutADrawingAPickFindsNothingAndSaysSoThroughErrno) {
    TempSettingsHome home;
    CapturedOutput out;
    // "3,4" picks in no drawing, s gives Settings, foo passes as arbitrary input, the empty line
    // gives kRtNone, and after that the input has run out.
    ScriptedInput in("3,4\ns\nfoo\n\n");
    // The name and the references are seeded with nonzero values, so the checks show that the pick
    // reset them.
    ktds_name ent = {1, 1};
    ktds_point pt;
    ktds_matrix xf;
    resbuf* refs = reinterpret_cast<resbuf*>(1);
    ktedInitGet(kKtedArbitrary, "eXit Undo Settings");
    EXPECT_EQ(ktedNEntSelP("Select: ", ent, pt, 0, xf, &refs), kRtError);
    EXPECT_EQ(errnoVar(), 7);
    EXPECT_EQ(ent[0], 0);
    EXPECT_DOUBLE_EQ(pt[0], 3);
    EXPECT_DOUBLE_EQ(pt[1], 4);
    EXPECT_DOUBLE_EQ(xf[2][2], 1);
    EXPECT_EQ(refs, nullptr);
    std::string input;
    ktedInitGet(kKtedArbitrary, "eXit Undo Settings");
    EXPECT_EQ(ktedNEntSelP("Select: ", ent, pt, 0, xf, &refs), kRtKword);
    ktedGetInput(input);
    EXPECT_EQ(input, "Settings");
    ktedInitGet(kKtedArbitrary, "eXit Undo Settings");
    EXPECT_EQ(ktedNEntSelP("Select: ", ent, pt, 0, xf, &refs), kRtKword);
    ktedGetInput(input);
    EXPECT_EQ(input, "foo");
    // No ktedInitGet here: the empty answer gives kRtNone and sets ERRNO to 52.
    EXPECT_EQ(ktedNEntSelP("Select: ", ent, pt, 0, xf, &refs), kRtNone);
    EXPECT_EQ(errnoVar(), 52);
    EXPECT_EQ(ktedNEntSelP("Select: ", ent, pt, 0, xf, &refs), kRtCan);
    // ERRNO lives for the session: later tests start from 0.
    resbuf zero{};
    zero.restype = kRtShort;
    ASSERT_EQ(ktedSetVar("ERRNO", &zero), kRtNorm);
}

// A source that records what each prompt told it and answers from a list.
class PromptRecorder : public KtEdInputSource {
public:
    // Records each prompt it is told about and answers from the list in order, ending once the
    // list is used up.
    explicit PromptRecorder(std::vector<std::string> answers) : answers_(std::move(answers)) {}
    void prompt(const KtEdPrompt& p) override { prompts.push_back(p); }
    KtEdInputResult next(std::string& item) override {
        if (pos_ >= answers_.size())
            return KtEdInputResult::End;
        item = answers_[pos_++];
        return KtEdInputResult::Item;
    }
    std::vector<KtEdPrompt> prompts;

private:
    std::vector<std::string> answers_;
    std::size_t pos_ = 0;
};

TEST(Prompts, TellTheSourceWhatIsAskedWithTheKeywordsAndTheirShortcuts) {
    CapturedOutput out;
    PromptRecorder src({"x", "7", "2.5", "1,2", "some text"});
    ktedPushInputSource(&src);
    std::string text;
    int i = 0;
    double r = 0;
    ktds_point p;
    // The expectations show that only the keywords before "_" are reported, each with its capital
    // letters as the shortcut, or the whole word when it has none, as with lt.
    ktedInitGet(0, "eXit Undo lt _ Exit Undo Lt");
    EXPECT_EQ(ktedGetKword("Option [eXit/Undo/lt]: ", text), kRtNorm);
    ktedInitGet(0, "Mark");
    // Mark is set up for the integer prompt only, so the real prompt after it reports no keywords.
    EXPECT_EQ(ktedGetInt("Count: ", &i), kRtNorm);
    EXPECT_EQ(ktedGetReal("Size: ", &r), kRtNorm);
    EXPECT_EQ(ktedGetPoint(nullptr, "Where: ", p), kRtNorm);
    EXPECT_EQ(ktedGetString(1, "Name: ", text), kRtNorm);
    ktedPopInputSource();

    struct Want {
        KtEdPromptKind kind;
        const char* text;
        std::vector<std::pair<std::string, std::string>> keywords;
    };
    const std::vector<Want> want = {
        {KtEdPromptKind::Keyword,
         "Option [eXit/Undo/lt]: ",
         {{"eXit", "X"}, {"Undo", "U"}, {"lt", "lt"}}},
        {KtEdPromptKind::Integer, "Count: ", {{"Mark", "M"}}},
        {KtEdPromptKind::Real, "Size: ", {}},
        {KtEdPromptKind::Point, "Where: ", {}},
        {KtEdPromptKind::String, "Name: ", {}},
    };
    ASSERT_EQ(src.prompts.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        SCOPED_TRACE(want[k].text);
        EXPECT_EQ(src.prompts[k].kind, want[k].kind);
        EXPECT_EQ(src.prompts[k].text, want[k].text);
        std::vector<std::pair<std::string, std::string>> got;
        for (const KtEdPromptKeyword& kw : src.prompts[k].keywords)
            got.emplace_back(kw.keyword, kw.shortcut);
        EXPECT_EQ(got, want[k].keywords);
    }
}

TEST(Prompts, BetweenCommandsTheSourceIsAskedForACommand) {
    CapturedOutput out;
    PromptRecorder src({"UNDO"});
    // ktedRunInput reads commands from src, and the first prompt it gives is of kind Command.
    ktedRunInput(src);
    ASSERT_FALSE(src.prompts.empty());
    EXPECT_EQ(src.prompts.front().kind, KtEdPromptKind::Command);
}

TEST(Printf, FormatsIntoTheOutput) {
    CapturedOutput out;
    // Non-ASCII text passes through %s unchanged.
    EXPECT_EQ(ktutPrintf("\nLayer \"%s\" frozen, %d left.", "Wände", 3), kRtNorm);
    EXPECT_EQ(out.text(), "\nLayer \"Wände\" frozen, 3 left.");
}

} // namespace
