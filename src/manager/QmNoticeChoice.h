#pragma once

#include <cstdint>
#include <string>

// What the notice box decides and stores, without its window: whether the user asked not
// to see a notice again, and the answer the box ends with. The choice lives per user in
// the registry below the product's root key, as a number named "ID<message id>" that is
// not 0 when the notice is not to be shown again.
class QmNoticeChoice {
public:
    explicit QmNoticeChoice(int messageId);

    int messageId() const { return messageId_; }
    // "<product root>\Settings\UserConfig\Config\MsgBoxSettings" and "ID<message id>".
    std::string keyPath() const;
    std::string valueName() const;

    // The stored value when it is there and not 0 (the notice is then not shown); else 0.
    std::uint32_t suppressed() const;

    // The box closed: with OK the check box state is stored and returned; any other way
    // of closing stores nothing and returns 0. False in stored when the registry could
    // not be written (the answer stands all the same).
    std::uint32_t close(bool ok, bool checked, bool* stored = nullptr) const;

private:
    int messageId_;
};
