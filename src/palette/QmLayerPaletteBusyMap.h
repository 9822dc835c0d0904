#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class KtApDocument;

// The commands during which the palette must not change a drawing's layers, counted per
// document. A command is counted only when its global name is one of the busy list exactly
// (case matters: "zoom" is not "ZOOM"); a document is busy while its count is at least 1.
class QmLayerPaletteBusyMap {
public:
    static bool isBusyCommand(std::string_view globalName);

    // Counts the document up (a command of the list started) or down (it ended, was
    // cancelled or failed). The count goes down on the document the command started in,
    // also when it ends with another one current (OPEN, NEW). A command that started
    // before the count began is not counted down below 0.
    void commandStarted(const KtApDocument* doc, std::string_view globalName);
    void commandFinished(const KtApDocument* doc, std::string_view globalName);

    // Adds the document with count 0 unless it is there.
    void add(const KtApDocument* doc) { counts_.try_emplace(doc, 0); }
    void remove(const KtApDocument* doc);
    void clear();

    bool contains(const KtApDocument* doc) const { return counts_.count(doc) > 0; }
    std::int32_t count(const KtApDocument* doc) const;
    bool isBusy(const KtApDocument* doc) const { return count(doc) >= 1; }

private:
    struct Running {
        const KtApDocument* doc;
        std::string name;
    };
    std::unordered_map<const KtApDocument*, std::int32_t> counts_;
    // The counted commands that run now, innermost last.
    std::vector<Running> running_;
};
