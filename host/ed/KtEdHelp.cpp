/*
 * Turns a help topic into the path of an HTML page in the user guide folder and asks the UI
 * service to show it. The folder is taken from an environment variable if set, otherwise from the
 * install layout beside the running executable, and otherwise from a folder set at build time.
 */
#include "KtEdHelp.h"

#include "BriskoUiService.h"
#include "KtEdInput.h"
#include "ktds.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A page name or an anchor: nothing that could lead out of the guide's folder.
bool plainName(std::string_view s) {
    if (s.empty())
        return false;
    // Only ASCII letters, digits, hyphens and underscores pass, so "../x" and "a/b" are refused.
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_'))
            return false;
    return true;
}

} // namespace

std::string ktedGuideFolder() {
    QString env = qEnvironmentVariable("BRISKO_GUIDE_DIR");
    if (!env.isEmpty())
        return QDir::cleanPath(env).toStdString();
    // On Linux, /proc/self/exe is a symlink to the running program, and the folder of its target
    // anchors the installed guide path.
    QFileInfo program(QStringLiteral("/proc/self/exe"));
    const QString installed = QDir::cleanPath(QFileInfo(program.symLinkTarget()).absolutePath() +
                                              QStringLiteral("/../share/doc/brisko/guide"));
    // The installed folder is used only when it exists; otherwise the build-time folder is used if
    // defined, and the unchecked installed path is the last resort.
    if (!program.symLinkTarget().isEmpty() && QFileInfo(installed).isDir())
        return installed.toStdString();
#ifdef BRISKO_SOURCE_GUIDE_DIR
    return BRISKO_SOURCE_GUIDE_DIR;
#else
    return installed.toStdString();
#endif
}

std::string ktedHelpPage(std::string_view topic) {
    std::string_view name = topic;
    std::string_view anchor;
    // For example, "layers#freeze" checks for layers.html and returns its path with "#freeze"
    // appended. The anchor's text is checked, but the page is not searched for it.
    if (const std::size_t hash = topic.find('#'); hash != std::string_view::npos) {
        name = topic.substr(0, hash);
        anchor = topic.substr(hash + 1);
        if (!plainName(anchor))
            return {};
    }
    if (!plainName(name))
        return {};
    const QString page = QDir(QString::fromStdString(ktedGuideFolder()))
                             .absoluteFilePath(QString::fromUtf8(name.data(), name.size()) +
                                               QStringLiteral(".html"));
    if (!QFileInfo(page).isFile())
        return {};
    std::string path = page.toStdString();
    if (!anchor.empty())
        path += "#" + std::string(anchor);
    return path;
}

int ktedHelp(const char* topic) {
    const std::string page = ktedHelpPage(topic ? topic : "");
    // Both a refused topic and a missing page land here, and the message names the folder that was
    // searched.
    if (page.empty()) {
        ktutPrintf("\nThe user guide has no page on \"%s\" (looked in %s).\n", topic ? topic : "",
                   ktedGuideFolder().c_str());
        return kRtError;
    }
    return briskoUiService()->showHelpPage(page) ? kRtNorm : kRtError;
}
