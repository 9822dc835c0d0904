#pragma once

// The editor's prompts, its command line and where its input comes from.
//
// A command asks the user with the ktedGet* calls; each takes the next item of the current
// input source: a script, the list given to ktedCommand, or (in the desktop application)
// the command line. Results are the list-interface codes of ktds.h: kRtNorm, kRtNone
// (Enter), kRtCan (Escape, or the input ran out inside a command), kRtKword (a keyword,
// read it with ktedGetInput) and kRtError.

#include "KtGePoint3d.h"
#include "ktds.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef double ktds_point[3];
typedef double ktds_matrix[4][4];

// ---- Input and output ------------------------------------------------------------------

enum class KtEdInputResult {
    Item,   // an item was given; an empty item is Enter
    Cancel, // the user pressed Escape
    End,    // the source has nothing more
};

// What the editor asks for next: a command name between commands, else the answer to a
// prompt of the running command.
enum class KtEdPromptKind {
    Command,
    Keyword,
    String,
    Point,
    Object, // a point that picks an object
    Integer,
    Real,
};

// One keyword a prompt accepts, as the command spelt it ("eXit"), and the shortest text
// that answers to it ("X"; the whole keyword when it has no capitals).
struct KtEdPromptKeyword {
    std::string keyword;
    std::string shortcut;
};

// The prompt an input source is about to be asked to answer.
struct KtEdPrompt {
    KtEdPromptKind kind = KtEdPromptKind::Command;
    std::string text; // as the command words it; empty between commands
    std::vector<KtEdPromptKeyword> keywords;
};

// Where the editor's input comes from. Each item is what the user typed before Enter (or
// before a space where a space ends the input): a command name, a keyword, a value or a
// point "x,y[,z]".
class KtEdInputSource {
public:
    virtual ~KtEdInputSource() = default;
    // Told before each next() what the item will answer; scripts and lists ignore it.
    virtual void prompt(const KtEdPrompt& /*prompt*/) {}
    virtual KtEdInputResult next(std::string& item) = 0;
    // The pick aperture, in drawing units, that goes with the point given last by next(), for
    // a source that knows it (a click in a view: its pick box); false to use the user setting.
    virtual bool pickAperture(double& /*drawingUnits*/) const { return false; }
};

// Input from the text of a script: each line, and each space-separated token of a line, is
// one item; an empty line is Enter; ";" starts a comment to the end of the line; a token in
// double quotes may hold spaces.
class KtEdScriptSource : public KtEdInputSource {
public:
    explicit KtEdScriptSource(std::string_view text);
    // Reads a script file; false with the reason in error when it cannot be read.
    static bool fromFile(const std::string& path, std::unique_ptr<KtEdScriptSource>& source,
                         std::string& error);
    KtEdInputResult next(std::string& item) override;
    // The 1-based script line of the item given last (0 before the first).
    int line() const { return line_; }

private:
    struct Item {
        std::string text;
        int line;
    };
    std::vector<Item> items_;
    std::size_t pos_ = 0;
    int line_ = 0;
};

// Input from a fixed list of items (ktedCommand's list).
class KtEdListSource : public KtEdInputSource {
public:
    explicit KtEdListSource(std::vector<std::string> items) : items_(std::move(items)) {}
    KtEdInputResult next(std::string& item) override;

private:
    std::vector<std::string> items_;
    std::size_t pos_ = 0;
};

// Where the editor's output (prompts, messages, ktutPrintf) goes.
class KtEdOutputSink {
public:
    virtual ~KtEdOutputSink() = default;
    virtual void write(std::string_view text) = 0;
};

// Makes a source the current one until the matching pop; sources nest (ktedCommand pushes
// its list over the script that runs it). The caller keeps the source alive.
void ktedPushInputSource(KtEdInputSource* source);
void ktedPopInputSource();
// Output goes to the given sink (standard output when null); returns the previous sink.
KtEdOutputSink* ktedSetOutputSink(KtEdOutputSink* sink);

// ---- Prompts ---------------------------------------------------------------------------

// Flags of ktedInitGet.
constexpr int kKtedNoNull = 1;      // Enter is not accepted
constexpr int kKtedNoZero = 2;      // 0 is not accepted
constexpr int kKtedNoNegative = 4;  // negative numbers are not accepted
constexpr int kKtedArbitrary = 128; // any input that is not a value is given as a keyword

// Sets flags and keywords for the next prompt only. The keyword list is space-separated;
// capitals mark a keyword's shortcut ("eXit" answers to X and to EXIT). A list of the form
// "Local1 Local2 _ Global1 Global2" pairs local keywords with global ones; a typed keyword
// with a leading underscore is looked up among the global ones. kRtError for a list that
// cannot be used (an empty keyword).
int ktedInitGet(int flags, const char* keywordList);
// Asks for a keyword: kRtNorm with the keyword as the list gives it (its global form when
// the list has one), kRtNone on Enter, kRtCan on Escape or when the input ends. An unknown
// answer is told and asked again; with kKtedArbitrary it is given back as it was typed.
int ktedGetKword(const char* prompt, char* result, std::size_t resultSize = 512);
int ktedGetKword(const char* prompt, std::string& result);
// The keyword or arbitrary input that gave the last kRtKword result.
int ktedGetInput(char* result, std::size_t resultSize = 512);
int ktedGetInput(std::string& result);
// Asks for a text. Without allowSpaces an item ends at its first space.
int ktedGetString(int allowSpaces, const char* prompt, char* result, std::size_t resultSize = 512);
int ktedGetString(int allowSpaces, const char* prompt, std::string& result);
// Asks for a point "x,y" or "x,y,z" (z is 0 when missing); the base point may be null.
int ktedGetPoint(const double* basePoint, const char* prompt, ktds_point result);
int ktedGetInt(const char* prompt, int* result);
int ktedGetReal(const char* prompt, double* result);
// Asks for an object pick: a point, and the topmost shown entity within the pick aperture
// of it (see KtEdPick.h), looked for inside block and external references too. kRtNorm
// gives that entity, the pick point, the matrix from the entity's block to the drawing
// (a point p maps to xform * [x y z 1], the translation in the last column) and the chain
// of references that hold it, innermost first (kRtEname items, null at the top level; the
// caller frees it with ktutRelRb). An entity inside an external reference belongs to the
// referenced drawing, and so may the inner references. A pick that finds nothing ends with
// kRtError and "ERRNO" 7. Enter gives kRtNone (ERRNO 52), keywords kRtKword, Escape
// kRtCan; on these the entity is null, the matrix the identity and the chain null.
int ktedNEntSelP(const char* prompt, ktds_name entity, ktds_point point, int pickFlag,
                 ktds_matrix xform, resbuf** containers);

// Prints to the editor's output, printf-style (UTF-8). Returns kRtNorm.
int ktutPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The running command gives back no value to an expression that called it. Returns kRtNorm.
int ktedRetVoid();

// ---- Commands --------------------------------------------------------------------------

// Runs a command with a list of inputs as a script would: (type, value) pairs ending with
// 0; kRtStr takes const char*, kRtShort int, kRtLong std::int32_t, kRtReal double,
// kRtPoint and kRt3dPoint const double*; kRtNone stands for Enter. The command sees only
// these inputs: running out of them inside the command cancels it. kRtNorm when the
// command completed, kRtCan when it was cancelled, kRtError when it failed or is unknown.
int ktedCommand(int restype, ...);
// The same with the inputs as a chain.
int ktedCmd(const resbuf* inputs);
// The same with text items.
int ktedCommandItems(const std::vector<std::string>& items);

// What running the input of a source through the command line did.
struct KtEdRunReport {
    int commands = 0;                // commands started
    int failed = 0;                  // commands that failed or were cancelled, unknown names
    bool endedInCommand = false;     // the input ran out while a command was asking
    bool quit = false;               // a QUIT command ended the session
    std::vector<std::string> errors; // one line for each failure, in order
};
// Reads items from the source as the command line does: each item outside a command is a
// command name (with its "_", "-" and "'" prefixes) or a system variable's name; Enter
// outside a command does nothing. Runs until the source ends or QUIT.
KtEdRunReport ktedRunInput(KtEdInputSource& source);
