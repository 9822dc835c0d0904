/*
 * Keeps, per user in the registry, whether a notice is not to be shown again, keyed by its message
 * id. suppressed reads the stored number, and any failed open or read counts as 0.
 */
#include "QmNoticeChoice.h"

#include "BriskoSettings.h"

QmNoticeChoice::QmNoticeChoice(int messageId) : messageId_(messageId) {}

std::string QmNoticeChoice::keyPath() const {
    return briskoHostServices()->userRegistryProductRootKey() +
           "\\Settings\\UserConfig\\Config\\MsgBoxSettings";
}

std::string QmNoticeChoice::valueName() const {
    return "ID" + std::to_string(messageId_);
}

std::uint32_t QmNoticeChoice::suppressed() const {
    BriskoRegKey key;
    if (key.open(keyPath(), BriskoRegKey::kRead) != Morv::eOk)
        return 0;
    std::uint32_t value = 0;
    if (key.getDword(valueName(), value) != Morv::eOk)
        return 0;
    return value;
}

// The stored flag is set to true at first, so that Cancel reports nothing unwritten; only an OK
// can set it to false.
std::uint32_t QmNoticeChoice::close(bool ok, bool checked, bool* stored) const {
    if (stored)
        *stored = true;
    if (!ok)
        return 0;
    const std::uint32_t value = checked ? 1 : 0;
    BriskoRegKey key;
    bool written =
        key.create(keyPath()) == Morv::eOk && key.setDword(valueName(), value) == Morv::eOk;
    if (stored)
        *stored = written;
    return value;
}
