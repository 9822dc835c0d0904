/*
 * Keeps the program's registry-style settings in one INI file through QSettings. Backslash paths
 * are split by splitPath and turned into groups by groupOf, and BriskoRegKey reads, writes and
 * deletes typed values under those groups. BriskoConfig resolves a path kind to a key below the
 * product root or the current profile and converts between stored text and resbuf values. Every
 * access goes through openStore, which keeps one QSettings object for the current settings file;
 * every change is synced at once and bumps the generation that briskoSettingsGeneration reports.
 * BriskoHostServices makes sure the Profiles key and a default profile exist before a profile path
 * is built.
 */
#include "BriskoSettings.h"
#include "BriskoSettingsStore.h"

#include "KtDbNames.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <cstring>
#include <optional>

// Layout of the INI file. Every registry key is a group below "Registry"; each path part
// is folded (names compare without regard to case) and percent-encoded (so that '/' in a
// name cannot split it) and carries the prefix 'k'. A key's "." entry marks that it exists
// and keeps its name as written. Values carry the prefix 'v' with the folded, encoded name
// ("v" alone is the default value); their text starts with the type: "s:" string, "d:" 32-bit
// number, "h:" 16-bit number and "r:" real (the last two only from BriskoConfig).

namespace {

constexpr const char* kRootKey = "Software\\Brisko\\R1";
constexpr const char* kDefaultProfile = "Default";

// The part is folded, then percent-encoded with '.' encoded as well, so "My/Key" becomes
// "my%2Fkey": no encoded part holds a '/' that would split a QSettings key, nor a literal dot.
QString encodePart(std::string_view part) {
    return QString::fromUtf8(QUrl::toPercentEncoding(QString::fromUtf8(ktdbFoldCase(part).c_str()),
                                                     QByteArray(), QByteArray(".")));
}

// A leading HKEY_CURRENT_USER, in any case, is dropped only when a '\' or the end follows it, so
// "HKEY_CURRENT_USERX" stays. Empty parts are skipped: "\Software\\X\" gives Software and X, and
// an empty path gives no parts.
std::vector<std::string> splitPath(std::string_view path) {
    constexpr std::string_view hkcu = "HKEY_CURRENT_USER";
    if (path.size() >= hkcu.size() && ktdbEqualNoCase(path.substr(0, hkcu.size()), hkcu) &&
        (path.size() == hkcu.size() || path[hkcu.size()] == '\\'))
        path.remove_prefix(hkcu.size());
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// With no parts this is "Registry" itself.
QString groupOf(const std::vector<std::string>& parts) {
    QString g = QStringLiteral("Registry");
    for (const std::string& p : parts)
        g += QStringLiteral("/k") + encodePart(p);
    return g;
}

QString valueKey(const QString& group, std::string_view valueName) {
    return group + QStringLiteral("/v") + encodePart(valueName);
}

// One QSettings object serves every call; it is made anew when the store's folder changes
// (tests point each case at a fresh one). Reads come from memory; each change is written
// through at once so that a crash loses nothing the user set.
std::uint64_t generation = 0;

// The old object is destroyed before the new one is made for the other file, and the change of
// file bumps generation.
QSettings* openStore() {
    static std::unique_ptr<QSettings> store;
    static std::string storePath;
    std::string path = briskoSettingsFile();
    if (!store || path != storePath) {
        store.reset();
        store = std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat);
        storePath = path;
        ++generation;
    }
    return store.get();
}

// A stored value: its type letter and its text.
struct RawValue {
    char type;
    QString text;
};

// A stored text shorter than a type letter and a colon reads as absent; "d:42" gives 'd' and "42",
// and "s:" an empty string.
std::optional<RawValue> readRaw(const QString& key) {
    QSettings* s = openStore();
    QVariant v = s->value(key);
    if (!v.isValid())
        return std::nullopt;
    QString t = v.toString();
    if (t.size() < 2 || t[1] != QLatin1Char(':'))
        return std::nullopt;
    return RawValue{static_cast<char>(t[0].toLatin1()), t.mid(2)};
}

// Writes the change through; false when the file could not be written (the change stays
// in memory for this session, but the caller must not report it as kept).
bool flush(QSettings* s) {
    // generation changes even when the sync fails, since the change is already in memory.
    ++generation;
    s->sync();
    return s->status() == QSettings::NoError;
}

bool writeRaw(const QString& key, char type, const QString& text) {
    QSettings* s = openStore();
    s->setValue(key, QString(QLatin1Char(type)) + QLatin1Char(':') + text);
    return flush(s);
}

bool keyExists(const std::vector<std::string>& parts) {
    return openStore()->contains(groupOf(parts) + QStringLiteral("/."));
}

// Marks every prefix of the path, so each ancestor also exists and lists its children. A marker
// already there is kept, so a key keeps the spelling it was first created with; everything is
// synced once at the end.
bool createKey(const std::vector<std::string>& parts) {
    QSettings* s = openStore();
    std::vector<std::string> prefix;
    for (const std::string& p : parts) {
        prefix.push_back(p);
        QString marker = groupOf(prefix) + QStringLiteral("/.");
        if (!s->contains(marker))
            s->setValue(marker, QString::fromStdString(p));
    }
    return flush(s);
}

// Empty parts are skipped, so a null sub-path adds no trailing '\'.
std::string joinPath(std::initializer_list<std::string_view> parts) {
    std::string r;
    for (std::string_view p : parts) {
        if (p.empty())
            continue;
        if (!r.empty())
            r += '\\';
        r += p;
    }
    return r;
}

} // namespace

std::string briskoSettingsFolder() {
    // BRISKO_CONFIG_HOME, when set and not empty, replaces the user's configuration folder.
    QByteArray home = qgetenv("BRISKO_CONFIG_HOME");
    if (!home.isEmpty())
        return home.toStdString();
    return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/Brisko"))
        .toStdString();
}

std::string briskoSettingsFile() {
    return briskoSettingsFolder() + "/Brisko.ini";
}

std::string briskoSupportFolder() {
    // BRISKO_SUPPORT_DIR, when set, wins over every other place.
    QString env = qEnvironmentVariable("BRISKO_SUPPORT_DIR");
    if (!env.isEmpty())
        return QDir::cleanPath(env).toStdString();
    // The program is installed as <prefix>/bin/brisko beside <prefix>/support; the running
    // program's own file is known without an application object.
    QFileInfo program(QStringLiteral("/proc/self/exe"));
    QString installed = QDir::cleanPath(QFileInfo(program.symLinkTarget()).absolutePath() +
                                        QStringLiteral("/../support"));
    // The installed folder is used only when the program's file is known and the folder exists;
    // otherwise the folder named when building wins, and without one the computed path is returned
    // even though it is not a folder.
    if (!program.symLinkTarget().isEmpty() && QFileInfo(installed).isDir())
        return installed.toStdString();
#ifdef BRISKO_SOURCE_SUPPORT_DIR
    return BRISKO_SOURCE_SUPPORT_DIR;
#else
    return installed.toStdString();
#endif
}

std::uint64_t briskoSettingsGeneration() {
    // Opens the store first, so a changed settings folder bumps the generation before it is
    // reported.
    openStore();
    return generation;
}

// ---- BriskoRegKey ----------------------------------------------------------------------

Morv::ErrorStatus BriskoRegKey::open(std::string_view path, Access access) {
    // The key must already exist. path_ keeps the text as given and every value access splits it
    // again; only kWrite allows the set and delete calls.
    close();
    std::vector<std::string> parts = splitPath(path);
    if (parts.empty() || !keyExists(parts))
        return Morv::eKeyNotFound;
    path_ = std::string(path);
    open_ = true;
    writable_ = access == kWrite;
    return Morv::eOk;
}

Morv::ErrorStatus BriskoRegKey::create(std::string_view path) {
    // Creates the key and all its ancestors, and is always writable; eFileError when the sync
    // fails.
    close();
    std::vector<std::string> parts = splitPath(path);
    if (parts.empty())
        return Morv::eInvalidInput;
    if (!createKey(parts))
        return Morv::eFileError;
    path_ = std::string(path);
    open_ = true;
    writable_ = true;
    return Morv::eOk;
}

void BriskoRegKey::close() {
    path_.clear();
    open_ = false;
    writable_ = false;
}

Morv::ErrorStatus BriskoRegKey::getString(std::string_view valueName, std::string& value) const {
    if (!open_)
        return Morv::eKeyNotFound;
    std::optional<RawValue> raw = readRaw(valueKey(groupOf(splitPath(path_)), valueName));
    if (!raw)
        return Morv::eKeyNotFound;
    // A value of another type is not converted to text.
    if (raw->type != 's')
        return Morv::eNotThatKindOfClass;
    value = raw->text.toStdString();
    return Morv::eOk;
}

Morv::ErrorStatus BriskoRegKey::setString(std::string_view valueName, std::string_view value) {
    if (!open_)
        return Morv::eKeyNotFound;
    if (!writable_)
        return Morv::eNotOpenForWrite;
    return writeRaw(valueKey(groupOf(splitPath(path_)), valueName), 's',
                    QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())))
               ? Morv::eOk
               : Morv::eFileError;
}

Morv::ErrorStatus BriskoRegKey::getDword(std::string_view valueName, std::uint32_t& value) const {
    if (!open_)
        return Morv::eKeyNotFound;
    std::optional<RawValue> raw = readRaw(valueKey(groupOf(splitPath(path_)), valueName));
    if (!raw)
        return Morv::eKeyNotFound;
    // Values written as 16-bit numbers through BriskoConfig read here as well.
    if (raw->type != 'd' && raw->type != 'h')
        return Morv::eNotThatKindOfClass;
    bool ok = false;
    qlonglong n = raw->text.toLongLong(&ok);
    if (!ok)
        return Morv::eInvalidInput;
    value = static_cast<std::uint32_t>(n);
    return Morv::eOk;
}

Morv::ErrorStatus BriskoRegKey::setDword(std::string_view valueName, std::uint32_t value) {
    if (!open_)
        return Morv::eKeyNotFound;
    if (!writable_)
        return Morv::eNotOpenForWrite;
    // Always stored as 'd', whatever type the value held before.
    return writeRaw(valueKey(groupOf(splitPath(path_)), valueName), 'd', QString::number(value))
               ? Morv::eOk
               : Morv::eFileError;
}

Morv::ErrorStatus BriskoRegKey::deleteValue(std::string_view valueName) {
    if (!open_)
        return Morv::eKeyNotFound;
    if (!writable_)
        return Morv::eNotOpenForWrite;
    QString key = valueKey(groupOf(splitPath(path_)), valueName);
    QSettings* s = openStore();
    // Removing a value that does not exist is reported, not ignored.
    if (!s->contains(key))
        return Morv::eKeyNotFound;
    s->remove(key);
    return flush(s) ? Morv::eOk : Morv::eFileError;
}

std::vector<std::string> BriskoRegKey::subKeyNames() const {
    std::vector<std::string> names;
    if (!open_)
        return names;
    QSettings* s = openStore();
    s->beginGroup(groupOf(splitPath(path_)));
    // Groups are named by the encoded form, so the name as written is read from each child's "."
    // marker.
    for (const QString& g : s->childGroups())
        if (g.startsWith(QLatin1Char('k')))
            names.push_back(s->value(g + QStringLiteral("/.")).toString().toStdString());
    s->endGroup();
    return names;
}

bool BriskoRegKey::exists(std::string_view path) {
    std::vector<std::string> parts = splitPath(path);
    return !parts.empty() && keyExists(parts);
}

Morv::ErrorStatus BriskoRegKey::deleteKey(std::string_view path) {
    std::vector<std::string> parts = splitPath(path);
    if (parts.empty() || !keyExists(parts))
        return Morv::eKeyNotFound;
    QSettings* s = openStore();
    // Removing the group takes every value and sub-key under it along.
    s->remove(groupOf(parts));
    return flush(s) ? Morv::eOk : Morv::eFileError;
}

// ---- BriskoConfig ----------------------------------------------------------------------

namespace {

// kProduct gives root\sub and kCurrentProfile root\Profiles\<profile>\sub; any other kind gives
// nothing, which the callers turn into kRtError.
std::optional<std::string> configKeyPath(int pathKind, const char* path) {
    std::string sub = path ? path : "";
    switch (pathKind) {
    case BriskoConfig::kProduct:
        return joinPath({briskoHostServices()->userRegistryProductRootKey(), sub});
    case BriskoConfig::kCurrentProfile: {
        BriskoHostServices* host = briskoHostServices();
        return joinPath(
            {host->userRegistryProductRootKey(), "Profiles", host->currentProfileName(), sub});
    }
    default:
        return std::nullopt;
    }
}

} // namespace

int BriskoConfig::getValue(int pathKind, const char* path, const char* name, resbuf* result) const {
    std::optional<std::string> key = configKeyPath(pathKind, path);
    // The key must already exist; getValue creates nothing.
    if (!key || !name || !result || !BriskoRegKey::exists(*key))
        return kRtError;
    std::optional<RawValue> raw = readRaw(valueKey(groupOf(splitPath(*key)), name));
    if (!raw)
        return kRtError;
    bool ok = true;
    switch (raw->type) {
    case 's': {
        QByteArray utf8 = raw->text.toUtf8();
        result->restype = kRtStr;
        // The string is allocated with new[], NUL included, so the caller owns it and must free it
        // with delete[].
        result->resval.rstring = new char[static_cast<std::size_t>(utf8.size()) + 1];
        std::memcpy(result->resval.rstring, utf8.constData(),
                    static_cast<std::size_t>(utf8.size()) + 1);
        return kRtNorm;
    }
    case 'h':
        result->restype = kRtShort;
        // The text is read as an int and cut to short; a text that does not parse makes the result
        // kRtError.
        result->resval.rint = static_cast<short>(raw->text.toInt(&ok));
        break;
    case 'd':
        result->restype = kRtLong;
        result->resval.rlong = static_cast<std::int32_t>(raw->text.toLongLong(&ok));
        break;
    case 'r':
        result->restype = kRtReal;
        result->resval.rreal = raw->text.toDouble(&ok);
        break;
    default:
        return kRtError;
    }
    return ok ? kRtNorm : kRtError;
}

int BriskoConfig::setValue(int pathKind, const char* path, const char* name, const resbuf* value) {
    std::optional<std::string> key = configKeyPath(pathKind, path);
    if (!key || !name || !value)
        return kRtError;
    char type = 0;
    QString text;
    switch (value->restype) {
    case kRtStr:
        if (!value->resval.rstring)
            return kRtError;
        type = 's';
        text = QString::fromUtf8(value->resval.rstring);
        break;
    case kRtShort:
        type = 'h';
        text = QString::number(value->resval.rint);
        break;
    case kRtLong:
        type = 'd';
        text = QString::number(value->resval.rlong);
        break;
    case kRtReal:
        type = 'r';
        // 17 significant digits, so that the double reads back unchanged.
        text = QString::number(value->resval.rreal, 'g', 17);
        break;
    default:
        return kRtError;
    }
    std::vector<std::string> parts = splitPath(*key);
    // The key and its ancestors are created first, so setValue works on a path that did not exist
    // yet.
    return createKey(parts) && writeRaw(valueKey(groupOf(parts), name), type, text) ? kRtNorm
                                                                                    : kRtError;
}

int BriskoConfig::addValue(int pathKind, const char* path, const char* name, const resbuf* value) {
    std::optional<std::string> key = configKeyPath(pathKind, path);
    if (!key || !name)
        return kRtError;
    // Refuses when the name already holds a readable value of any type; otherwise the same as
    // setValue.
    if (readRaw(valueKey(groupOf(splitPath(*key)), name)))
        return kRtError;
    return setValue(pathKind, path, name, value);
}

BriskoConfig* morvConfig() {
    // One instance for the whole program, made on first use.
    static BriskoConfig config;
    return &config;
}

// ---- BriskoHostServices ----------------------------------------------------------------

std::string BriskoHostServices::userRegistryProductRootKey() const {
    std::string profiles = joinPath({kRootKey, "Profiles"});
    BriskoRegKey key;
    std::string current;
    // When Profiles is missing or names no profile, the key is created, its default value is set
    // to Default and the Default profile key is made; the root returned never changes.
    if (key.open(profiles) != Morv::eOk || key.getString("", current) != Morv::eOk ||
        current.empty()) {
        key.create(profiles);
        key.setString("", kDefaultProfile);
        BriskoRegKey profile;
        profile.create(joinPath({profiles, kDefaultProfile}));
    }
    return kRootKey;
}

std::string BriskoHostServices::currentProfileName() const {
    BriskoRegKey key;
    std::string name;
    // Falls back to Default when Profiles or its default value cannot be read.
    if (key.open(joinPath({userRegistryProductRootKey(), "Profiles"})) != Morv::eOk ||
        key.getString("", name) != Morv::eOk)
        return kDefaultProfile;
    return name;
}

std::string BriskoHostServices::userSettingsFolder() const {
    std::string folder = briskoSettingsFolder();
    // The folder is created, with its parents, on every call, so the caller can write into it at
    // once.
    QDir().mkpath(QString::fromStdString(folder));
    return folder;
}

std::string BriskoHostServices::productName() const {
    return "Brisko";
}

bool BriskoHostServices::isDocumentLockNeeded() const {
    return lockNeeded_;
}

void BriskoHostServices::setDocumentLockNeeded(bool needed) {
    lockNeeded_ = needed;
}

BriskoHostServices* briskoHostServices() {
    // One instance for the whole program, made on first use.
    static BriskoHostServices services;
    return &services;
}
