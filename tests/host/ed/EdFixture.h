#pragma once

#include "KtEdInput.h"
#include "TempSettingsHome.h"

#include <gtest/gtest.h>

#include <string>

// Collects what the editor prints.
class CapturedOutput : public KtEdOutputSink {
public:
    CapturedOutput() { previous_ = ktedSetOutputSink(this); }
    ~CapturedOutput() override { ktedSetOutputSink(previous_); }
    void write(std::string_view text) override { text_ += text; }
    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }

private:
    std::string text_;
    KtEdOutputSink* previous_ = nullptr;
};

// Feeds a script to the prompts for the life of the object.
class ScriptedInput {
public:
    explicit ScriptedInput(std::string_view script) : source_(script) {
        ktedPushInputSource(&source_);
    }
    ~ScriptedInput() { ktedPopInputSource(); }

private:
    KtEdScriptSource source_;
};
