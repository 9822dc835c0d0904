// The prompts commands ask the user with. Every prompt reads its answers from the command
// line's current source; a wrong answer is told and asked again, so a command only ever
// sees a value, a keyword, Enter or a cancel.

#include "KtEdCommandLine.h"
#include "KtEdPick.h"
#include "KtEdSysVar.h"

#include <charconv>
#include <cstdarg>
#include <cstring>
#include <limits>

namespace {

// The flags and keywords set by ktedInitGet, which each prompt takes from the command line at its
// start.
struct Setup {
    int flags = 0;
    KtEdKeywordList keywords;
};

Setup takeSetup() {
    Setup s;
    KtEdCommandLine::instance().takeInitGet(s.flags, s.keywords);
    return s;
}

// Allows leading spaces and one plus sign, which std::from_chars refuses, then needs all the rest
// to be a number: " +2.5" gives 2.5, while "2.5x", "2.5 " and "" fail.
bool parseReal(std::string_view text, double& value) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Reads two or three comma-separated reals, and a missing z is 0, so "1,2" gives (1,2,0), while
// "1", "1,,2", "1,2," and "1,2,3,4" fail; pt is written only on success.
bool parsePoint(std::string_view text, ktds_point pt) {
    double v[3] = {0, 0, 0};
    int n = 0;
    while (n < 3) {
        std::size_t comma = text.find(',');
        if (!parseReal(text.substr(0, comma), v[n++]))
            return false;
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
        // A comma after the third field means a fourth one, so "1,2,3,4" is refused here instead
        // of ignored.
        if (n == 3)
            return false;
    }
    // One number alone is no point.
    if (n < 2)
        return false;
    pt[0] = v[0];
    pt[1] = v[1];
    pt[2] = v[2];
    return true;
}

// Checks an answer and says why it is refused; true when it is taken.
using Check = bool (*)(const std::string& item, const Setup& s, void* out, std::string& why);

// The loop that all value prompts share: Enter, Escape and keywords first, then the value.
int ask(const char* prompt, KtEdPromptKind kind, Setup s, Check check, void* out) {
    KtEdCommandLine& cl = KtEdCommandLine::instance();
    const KtEdPrompt asked{kind, prompt ? prompt : "", s.keywords.promptKeywords()};
    for (;;) {
        std::string item;
        KtEdInputResult r = cl.read(asked, item);
        // Any result but an item, such as End when the source runs out, ends the prompt as kRtCan.
        if (r != KtEdInputResult::Item)
            return kRtCan;
        if (item.empty()) {
            if (s.flags & kKtedNoNull) {
                cl.writeError("An answer is required here.\n");
                continue;
            }
            return kRtNone;
        }
        // Keywords are tried before the value, so an answer that matches a keyword comes back as
        // kRtKword, with what match returns kept in lastInput for ktedGetInput, even if it would
        // parse as a value.
        if (std::optional<std::string> kw = s.keywords.match(item)) {
            cl.lastInput = *kw;
            return kRtKword;
        }
        std::string why;
        if (check(item, s, out, why))
            return kRtNorm;
        // With kKtedArbitrary, text that is no valid value is handed back as a keyword in
        // lastInput instead of being refused.
        if (s.flags & kKtedArbitrary) {
            cl.lastInput = item;
            return kRtKword;
        }
        cl.writeError(why + "\n");
    }
}

// Zero passes kKtedNoNegative, so 0 is refused only under kKtedNoZero.
bool checkSign(double v, const Setup& s, std::string& why) {
    if ((s.flags & kKtedNoZero) && v == 0) {
        why = "Value must be nonzero.";
        return false;
    }
    if ((s.flags & kKtedNoNegative) && v < 0) {
        why = "Value must be positive.";
        return false;
    }
    return true;
}

// Needs size to exceed the text length to hold the terminating zero: "abc" fits in 4 bytes but not
// in 3. A missing or short buffer is told, gives kRtError and leaves result unchanged.
int copyOut(const std::string& text, char* result, std::size_t size) {
    if (!result || text.size() >= size) {
        KtEdCommandLine::instance().writeError("The answer is too long.\n");
        return kRtError;
    }
    std::memcpy(result, text.c_str(), text.size() + 1);
    return kRtNorm;
}

} // namespace

// A keyword list that fails to parse gives kRtError and stores nothing.
int ktedInitGet(int flags, const char* keywordList) {
    KtEdKeywordList keywords;
    if (keywordList && !keywords.parse(keywordList))
        return kRtError;
    KtEdCommandLine::instance().initGet(flags, std::move(keywords));
    return kRtNorm;
}

// The same loop as ask but with no value check, and a matched keyword or, under kKtedArbitrary,
// any other text comes back as kRtNorm in result rather than as kRtKword, without touching
// lastInput.
int ktedGetKword(const char* prompt, std::string& result) {
    Setup s = takeSetup();
    KtEdCommandLine& cl = KtEdCommandLine::instance();
    const KtEdPrompt asked{KtEdPromptKind::Keyword, prompt ? prompt : "",
                           s.keywords.promptKeywords()};
    for (;;) {
        std::string item;
        if (cl.read(asked, item) != KtEdInputResult::Item)
            return kRtCan;
        if (item.empty()) {
            if (s.flags & kKtedNoNull) {
                cl.writeError("An answer is required here.\n");
                continue;
            }
            return kRtNone;
        }
        if (std::optional<std::string> kw = s.keywords.match(item)) {
            result = *kw;
            return kRtNorm;
        }
        if (s.flags & kKtedArbitrary) {
            result = item;
            return kRtNorm;
        }
        cl.writeError("Invalid option keyword.\n");
    }
}

// Only a kRtNorm answer is copied; other results pass through and leave the buffer as it was.
int ktedGetKword(const char* prompt, char* result, std::size_t resultSize) {
    std::string text;
    int r = ktedGetKword(prompt, text);
    return r == kRtNorm ? copyOut(text, result, resultSize) : r;
}

// lastInput is set only where ask ends a value prompt with kRtKword.
int ktedGetInput(std::string& result) {
    result = KtEdCommandLine::instance().lastInput;
    return kRtNorm;
}

int ktedGetInput(char* result, std::size_t resultSize) {
    return copyOut(KtEdCommandLine::instance().lastInput, result, resultSize);
}

int ktedGetString(int allowSpaces, const char* prompt, std::string& result) {
    takeSetup(); // a text prompt takes no keywords, but uses up the setup all the same
    std::string item;
    // There is no kRtNone here: Enter gives kRtNorm with an empty result, so callers must test for
    // empty text themselves.
    if (KtEdCommandLine::instance().read(prompt ? prompt : "", item) != KtEdInputResult::Item)
        return kRtCan;
    // A source may give a quoted text with spaces; without allowSpaces the first word counts.
    if (!allowSpaces) {
        // Without allowSpaces, "Red Green" becomes "Red".
        std::size_t space = item.find(' ');
        if (space != std::string::npos)
            item.erase(space);
    }
    result = std::move(item);
    return kRtNorm;
}

int ktedGetString(int allowSpaces, const char* prompt, char* result, std::size_t resultSize) {
    std::string text;
    int r = ktedGetString(allowSpaces, prompt, text);
    return r == kRtNorm ? copyOut(text, result, resultSize) : r;
}

int ktedGetPoint(const double* /*basePoint: rubber band only*/, const char* prompt,
                 ktds_point result) {
    return ask(
        prompt, KtEdPromptKind::Point, takeSetup(),
        [](const std::string& item, const Setup&, void* out, std::string& why) {
            // The point is parsed straight into result, which parsePoint changes only when the
            // whole answer is a point.
            if (parsePoint(item, static_cast<double*>(out)))
                return true;
            why = "Invalid point.";
            return false;
        },
        result);
}

int ktedGetInt(const char* prompt, int* result) {
    return ask(
        prompt, KtEdPromptKind::Integer, takeSetup(),
        [](const std::string& item, const Setup& s, void* out, std::string& why) {
            int v = 0;
            std::string_view t = item;
            // std::from_chars takes no plus sign; leading spaces are not skipped here, unlike in
            // parseReal.
            if (!t.empty() && t.front() == '+')
                t.remove_prefix(1);
            auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
            // "+40000" fails the range and "12.5" fails because parsing stops at the dot.
            if (ec != std::errc() || end != t.data() + t.size() || v < -32768 || v > 32767) {
                why = "Requires an integer between -32768 and 32767.";
                return false;
            }
            if (!checkSign(v, s, why))
                return false;
            *static_cast<int*>(out) = v;
            return true;
        },
        result);
}

int ktedGetReal(const char* prompt, double* result) {
    return ask(
        prompt, KtEdPromptKind::Real, takeSetup(),
        [](const std::string& item, const Setup& s, void* out, std::string& why) {
            double v = 0;
            // std::from_chars also reads "nan" and "inf": v != v refuses NaN and the magnitude
            // test refuses infinities.
            if (!parseReal(item, v) || v != v || std::abs(v) > std::numeric_limits<double>::max()) {
                why = "Requires a number.";
                return false;
            }
            if (!checkSign(v, s, why))
                return false;
            *static_cast<double*>(out) = v;
            return true;
        },
        result);
}

int ktedNEntSelP(const char* prompt, ktds_name entity, ktds_point point, int /*pickFlag*/,
                 ktds_matrix xform, resbuf** containers) {
    // The outputs are reset first, so any failure leaves a null name, an identity matrix and no
    // container list.
    entity[0] = entity[1] = 0;
    point[0] = point[1] = point[2] = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            xform[r][c] = r == c ? 1 : 0;
    if (containers)
        *containers = nullptr;
    int r = ask(
        prompt, KtEdPromptKind::Object, takeSetup(),
        [](const std::string& item, const Setup&, void* out, std::string& why) {
            if (parsePoint(item, static_cast<double*>(out)))
                return true;
            why = "Invalid point or option keyword.";
            return false;
        },
        point);
    // A cancel or keyword returns as it is, with the entity left null.
    if (r == kRtNone) {
        ktedSetVarInt("ERRNO", 52); // Enter
    } else if (r == kRtNorm) {
        // A click in a view picks within the view's pick box, a typed point within the
        // user's aperture.
        double aperture = 0;
        if (!KtEdCommandLine::instance().itemPickAperture(aperture))
            aperture = ktedPickAperture();
        KtGePickResult hit;
        // A miss returns kRtError with point still holding the parsed point but no entity.
        if (!ktedPickAt({point[0], point[1], point[2]}, aperture, hit)) {
            ktedSetVarInt("ERRNO", 7); // nothing picked
            return kRtError;
        }
        ktdbGetJdsName(entity, hit.entity);
        hit.xform.copyTo(xform);
        if (containers) {
            // tail points at the link to fill next, so the ids are chained in hit.containers order
            // starting at the caller's head.
            resbuf** tail = containers;
            for (KtDbObjectId id : hit.containers) {
                *tail = ktutNewRb(kRtEname);
                ktdbGetJdsName((*tail)->resval.rlname, id);
                tail = &(*tail)->rbnext;
            }
        }
    }
    return r;
}

int ktutPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // A first vsnprintf with no buffer measures the text, and the second writes it into n + 1
    // bytes; a va_list can be walked only once, hence the copy.
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // An empty text or a format error (n <= 0) writes nothing, yet kRtNorm is returned either way.
    if (n > 0) {
        std::string text(static_cast<std::size_t>(n) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(n));
        KtEdCommandLine::instance().write(text);
    }
    va_end(again);
    return kRtNorm;
}

int ktedRetVoid() {
    // Commands here are not called from an expression, so there is no value to hold back;
    // the call stays valid for the commands that end with it.
    return kRtNorm;
}
