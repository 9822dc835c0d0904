/*
 * Splits a script into answers for the command line, each tagged with its line number, and hands
 * them out in order; a file is read whole first. Spaces, tabs and carriage returns separate
 * tokens, a semicolon starts a comment, and a double-quoted token may hold spaces. KtEdListSource
 * hands out a ready list of items the same way.
 */
#include "KtEdInput.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

} // namespace

KtEdScriptSource::KtEdScriptSource(std::string_view text) {
    int lineNo = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        ++lineNo;
        const bool lastLine = end == text.size();
        start = end + 1;
        // The end of the text is no empty line of its own.
        if (lastLine && line.empty())
            break;
        std::size_t before = items_.size();
        bool onlyComment = false;
        std::size_t i = 0;
        while (i < line.size()) {
            if (isSpace(line[i])) {
                ++i;
                continue;
            }
            if (line[i] == ';') {
                onlyComment = items_.size() == before;
                break;
            }
            std::string token;
            // An unclosed quote runs to the end of the line, a semicolon inside quotes is kept,
            // and "" gives an empty item that counts as Enter. A quote inside a word stays a
            // character.
            if (line[i] == '"') {
                std::size_t close = line.find('"', i + 1);
                if (close == std::string_view::npos)
                    close = line.size();
                token = std::string(line.substr(i + 1, close - i - 1));
                i = close + 1;
            } else {
                while (i < line.size() && !isSpace(line[i]) && line[i] != ';')
                    token += line[i++];
            }
            items_.push_back({std::move(token), lineNo});
        }
        // A blank line is Enter; a line holding only a comment is nothing.
        if (items_.size() == before && !onlyComment)
            items_.push_back({std::string(), lineNo});
        if (lastLine)
            break;
    }
}

bool KtEdScriptSource::fromFile(const std::string& path, std::unique_ptr<KtEdScriptSource>& source,
                                std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read script " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Only a failing stream is an error; an empty file gives a source with no items.
    if (in.bad()) {
        error = "cannot read script " + path;
        return false;
    }
    source = std::make_unique<KtEdScriptSource>(text.str());
    return true;
}

KtEdInputResult KtEdScriptSource::next(std::string& item) {
    if (pos_ >= items_.size())
        return KtEdInputResult::End;
    // line_ keeps the line of the item last handed out.
    line_ = items_[pos_].line;
    item = items_[pos_++].text;
    return KtEdInputResult::Item;
}

KtEdInputResult KtEdListSource::next(std::string& item) {
    if (pos_ >= items_.size())
        return KtEdInputResult::End;
    item = items_[pos_++];
    return KtEdInputResult::Item;
}
