#include "DxfFileIo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes a descriptor when the scope ends.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
    int release() {
        int f = fd;
        fd = -1;
        return f;
    }
};

std::string reason(const char* what, int err) {
    return std::string(what) + ": " + std::strerror(err);
}

std::string parentDir(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, std::string_view data, std::string& why) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            why = reason("cannot write", errno);
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

bool ktdxfReadWholeFile(const std::string& path, std::string& bytes, std::string& why) {
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) {
        why = reason("cannot open", errno);
        return false;
    }
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) {
        why = reason("cannot read", errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        why = "cannot read: it is a directory";
        return false;
    }
    bytes.clear();
    if (S_ISREG(st.st_mode))
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[1 << 16];
    for (;;) {
        // Regular files are read straight into the buffer; anything else in chunks.
        std::size_t room = bytes.capacity() - bytes.size();
        if (room > sizeof chunk) {
            std::size_t at = bytes.size();
            bytes.resize(bytes.capacity());
            ssize_t n = ::read(f.fd, bytes.data() + at, room);
            bytes.resize(at + (n > 0 ? static_cast<std::size_t>(n) : 0));
            if (n > 0)
                continue;
            if (n == 0)
                break;
        } else {
            ssize_t n = ::read(f.fd, chunk, sizeof chunk);
            if (n > 0) {
                bytes.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0)
                break;
        }
        if (errno == EINTR)
            continue;
        why = reason("cannot read", errno);
        return false;
    }
    return true;
}

bool ktdxfWriteFileSafely(const std::string& path, std::string_view data, std::string& why) {
    std::string tmp = path + ".XXXXXX";
    Fd f{::mkostemp(tmp.data(), O_CLOEXEC)};
    if (f.fd < 0) {
        why = reason("cannot create a file beside it", errno);
        return false;
    }
    auto abandon = [&](std::string text) {
        ::close(f.release());
        ::unlink(tmp.c_str());
        why = std::move(text);
        return false;
    };

    // The new file gets the old one's permissions, or the usual ones for a new file.
    struct stat old {};
    const bool existed = ::stat(path.c_str(), &old) == 0;
    mode_t mode = 0666;
    if (existed) {
        mode = old.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    if (::fchmod(f.fd, mode) != 0)
        return abandon(reason("cannot set permissions", errno));
    if (!writeAll(f.fd, data, why))
        return abandon(why);
    if (::fsync(f.fd) != 0)
        return abandon(reason("cannot flush to disk", errno));
    if (::close(f.release()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        why = reason("cannot write", err);
        return false;
    }

    if (existed) {
        // A hard link keeps the previous file as .bak while the target never goes missing.
        std::string bak = path + ".bak";
        if (::unlink(bak.c_str()) != 0 && errno != ENOENT) {
            int err = errno;
            ::unlink(tmp.c_str());
            why = reason("cannot replace the .bak file", err);
            return false;
        }
        if (::link(path.c_str(), bak.c_str()) != 0) {
            // Without hard links the target is moved aside and put back if the swap fails.
            if (::rename(path.c_str(), bak.c_str()) != 0) {
                int err = errno;
                ::unlink(tmp.c_str());
                why = reason("cannot keep the previous file as .bak", err);
                return false;
            }
            if (::rename(tmp.c_str(), path.c_str()) != 0) {
                int err = errno;
                ::rename(bak.c_str(), path.c_str());
                ::unlink(tmp.c_str());
                why = reason("cannot replace the file", err);
                return false;
            }
            return true;
        }
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        why = reason("cannot replace the file", err);
        return false;
    }
    Fd dir{::open(parentDir(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0)
        ::fsync(dir.fd);
    return true;
}
