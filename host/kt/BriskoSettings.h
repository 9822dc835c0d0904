#pragma once

#include "ktds.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The per-user settings store: one INI file in the user's configuration folder
// ($XDG_CONFIG_HOME/Brisko, or the folder named by BRISKO_CONFIG_HOME when it is set).
// It holds the registry below, the configuration values of BriskoConfig and the user
// settings among the system variables.

// The folder of the store, and the INI file in it.
std::string briskoSettingsFolder();
std::string briskoSettingsFile();

// The folder of the files that come with the program (colour books, linetype files): the
// folder named by BRISKO_SUPPORT_DIR when it is set, else "support" beside the program's
// folder (<program folder>/../support) when it exists, else the one of the source tree
// the program was built from.
std::string briskoSupportFolder();

// A key of the per-user registry. Paths are backslash-separated as under HKEY_CURRENT_USER
// ("Software\Brisko\R1\Profiles"); a leading "HKEY_CURRENT_USER\" is accepted. Key and
// value names compare without regard to case. A value is a string or a 32-bit number; the
// empty value name is the key's default value. A change that cannot be written to the file
// gives eFileError.
class BriskoRegKey {
public:
    enum Access { kRead, kWrite };

    // eKeyNotFound when the key does not exist.
    Morv::ErrorStatus open(std::string_view path, Access access = kRead);
    // Opens the key for writing, creating it and the keys above it when missing.
    Morv::ErrorStatus create(std::string_view path);
    void close();
    bool isOpen() const { return open_; }
    const std::string& path() const { return path_; }

    // eKeyNotFound when the value is missing; eNotThatKindOfClass when it has the other type;
    // eNotOpenForWrite when the key was opened for reading.
    Morv::ErrorStatus getString(std::string_view valueName, std::string& value) const;
    Morv::ErrorStatus setString(std::string_view valueName, std::string_view value);
    Morv::ErrorStatus getDword(std::string_view valueName, std::uint32_t& value) const;
    Morv::ErrorStatus setDword(std::string_view valueName, std::uint32_t value);
    Morv::ErrorStatus deleteValue(std::string_view valueName);
    std::vector<std::string> subKeyNames() const;

    static bool exists(std::string_view path);
    // Deletes the key with its values and every key below it; eKeyNotFound when missing.
    static Morv::ErrorStatus deleteKey(std::string_view path);

private:
    std::string path_;
    bool open_ = false;
    bool writable_ = false;
};

// The host's configuration values: typed values (kRtShort, kRtLong, kRtReal, kRtStr) by
// name below a path. The path kind says where the path starts.
class BriskoConfig {
public:
    enum PathKind : int {
        kProduct = 0,        // below the product's registry root, shared by every profile
        kCurrentProfile = 4, // below the current profile
    };

    // kRtNorm with the value in result (a string allocated with new[], the caller's), or
    // kRtError when it is missing or the kind is unknown.
    int getValue(int pathKind, const char* path, const char* name, resbuf* result) const;
    // Stores the value, replacing one of that name; kRtError for an unsupported type or when
    // the store cannot be written.
    int setValue(int pathKind, const char* path, const char* name, const resbuf* value);
    // Stores the value only when there is none of that name yet: kRtNorm when it was
    // added, kRtError when one was present (it is left as it is).
    int addValue(int pathKind, const char* path, const char* name, const resbuf* value);
};

BriskoConfig* morvConfig();

class KtApDocument;
class KtCmColor;

// What the host application tells its modules about itself.
class BriskoHostServices {
public:
    // "Software\Brisko\R1": the product's key under HKEY_CURRENT_USER. Asking for it makes
    // sure that "\Profiles" exists and names a current profile in its default value.
    std::string userRegistryProductRootKey() const;
    // The default value of the root key's "\Profiles".
    std::string currentProfileName() const;
    // Where per-user files ("LayerPaletteSet.xml") live: the settings store's folder,
    // created when missing.
    std::string userSettingsFolder() const;
    std::string productName() const;
    // Whether an edit must lock its document. True unless the host is set otherwise.
    bool isDocumentLockNeeded() const;
    void setDocumentLockNeeded(bool needed);

    // The linetype chooser of the user-interface service: the user picks one of db's
    // linetypes (and may load more into db from a linetype file), starting on current
    // (may be null). kRtNorm with chosen set, kRtCan when cancelled, kRtError without a
    // database.
    int chooseLinetype(KtDbDatabase* db, KtDbObjectId current, KtDbObjectId& chosen) const;
    // The same on the current document's drawing, starting on the linetype named preset
    // (null or empty: none). kRtNorm with result "HANDLE,NAME" (the chosen linetype's
    // handle and name; the name is the last comma-separated piece), kRtCan, kRtError.
    int chooseLinetype(const char* preset, std::string& result) const;

    // The colour-book lookup: the colour named by a book colour's key "BOOK$NAME" (split
    // at the first '$'; both names without regard to case) in the colour books of the
    // support folder, as a true colour carrying the book's spelling of the names. False
    // when the book or the colour is unknown (color unchanged).
    bool findBookColor(std::string_view bookColorKey, KtCmColor& color) const;

    // Whether the layer palette is up: its module says so when it shows or hides it, and
    // the host's menus and workspace read it back.
    void setLayerPaletteShown(bool shown) { layerPaletteShown_ = shown; }
    bool isLayerPaletteShown() const { return layerPaletteShown_; }

    // The palette edit scope: a change made in a palette outside any command is one undo
    // group of the current document, so that UNDO takes it back like a command.
    // beginPaletteEdit opens the group (inside a running command it joins that command's
    // group) and answers whether it did; false without a document or its undo.
    bool beginPaletteEdit();
    // A mark inside the open palette edit after which a later step could be taken back
    // alone; its handle (from 1), or 0 when no palette edit is open.
    long markPaletteEdit();
    // Closes the step a mark opened; a handle that is not the last open mark is ignored.
    void endPaletteEditMark(long mark);
    // Closes the group that the matching beginPaletteEdit opened.
    void endPaletteEdit();
    // Palette edits open now (nesting), and marks not ended yet.
    int paletteEditDepth() const { return static_cast<int>(paletteEdits_.size()); }
    int openPaletteEditMarks() const { return openMarks_; }

private:
    bool lockNeeded_ = true;
    bool layerPaletteShown_ = false;
    // The documents whose undo each open palette edit began on, innermost last.
    std::vector<KtApDocument*> paletteEdits_;
    int openMarks_ = 0;
};

BriskoHostServices* briskoHostServices();
// The host application service as modules name it: the same object.
BriskoHostServices* briskoMainAppService();
