#include "DxfFileIo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;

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

} // namespace

KtDxfFileImage::~KtDxfFileImage() {
    if (map_)
        ::munmap(map_, mapSize_);
}

std::string_view KtDxfFileImage::bytes() const {
    return map_ ? std::string_view(map_, size_) : std::string_view(other_);
}

void KtDxfFileImage::releaseBefore(const char* p) {
    if (!map_ || p < map_ || p > map_ + size_)
        return;
    // Whole large pages, so that none is split to give back a part of it.
    std::size_t upTo = static_cast<std::size_t>(p - map_) / kLargePage * kLargePage;
    if (upTo > released_ && ::madvise(map_ + released_, upTo - released_, MADV_DONTNEED) == 0)
        released_ = upTo;
}

bool KtDxfFileImage::read(const std::string& path, std::string& why) {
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
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        // Private anonymous memory, so that the part already read can be given back; the
        // file itself is not mapped, since a file cut short by another program would then
        // fault instead of failing to read.
        mapSize_ = static_cast<std::size_t>(st.st_size);
        void* m =
            ::mmap(nullptr, mapSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) {
            why = reason("cannot read", errno);
            return false;
        }
        map_ = static_cast<char*>(m);
        // Large pages where the system gives them: a large file faults in a few hundred
        // pieces instead of tens of thousands. Only advice; the read works without.
        if (mapSize_ >= kLargePage * 4)
            ::madvise(map_, mapSize_, MADV_HUGEPAGE);
        while (size_ < mapSize_) {
            ssize_t n = ::read(f.fd, map_ + size_, mapSize_ - size_);
            if (n == 0)
                break;
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                why = reason("cannot read", errno);
                return false;
            }
            size_ += static_cast<std::size_t>(n);
        }
        return true;
    }
    char chunk[1 << 16];
    for (;;) {
        ssize_t n = ::read(f.fd, chunk, sizeof chunk);
        if (n > 0) {
            other_.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return true;
        } else if (errno != EINTR) {
            why = reason("cannot read", errno);
            return false;
        }
    }
}

KtDxfSafeFile::KtDxfSafeFile(std::string path) : path_(std::move(path)) {}

KtDxfSafeFile::~KtDxfSafeFile() {
    abandon();
}

void KtDxfSafeFile::abandon() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!tmp_.empty())
        ::unlink(tmp_.c_str());
    tmp_.clear();
}

bool KtDxfSafeFile::fail(const char* what, int err, std::string& why) {
    why = reason(what, err);
    abandon();
    return false;
}

bool KtDxfSafeFile::open(std::string& why) {
    std::string tmp = path_ + ".XXXXXX";
    fd_ = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd_ < 0)
        return fail("cannot create a file beside it", errno, why);
    tmp_ = tmp;
    // The new file gets the old one's permissions, or the usual ones for a new file.
    struct stat old {};
    existed_ = ::stat(path_.c_str(), &old) == 0;
    // A folder by that name would be moved aside as the .bak, and the file put in its place.
    if (existed_ && S_ISDIR(old.st_mode))
        return fail("cannot replace a directory", EISDIR, why);
    mode_t mode = 0666;
    if (existed_) {
        mode = old.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    if (::fchmod(fd_, mode) != 0)
        return fail("cannot set permissions", errno, why);
    return true;
}

bool KtDxfSafeFile::write(std::string_view data, std::string& why) {
    while (!data.empty()) {
        ssize_t n = ::write(fd_, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail("cannot write", errno, why);
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool KtDxfSafeFile::commit(std::string& why) {
    if (::fsync(fd_) != 0)
        return fail("cannot flush to disk", errno, why);
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        return fail("cannot write", errno, why);

    if (existed_) {
        // A hard link keeps the previous file as .bak while the target never goes missing.
        std::string bak = path_ + ".bak";
        if (::unlink(bak.c_str()) != 0 && errno != ENOENT)
            return fail("cannot replace the .bak file", errno, why);
        if (::link(path_.c_str(), bak.c_str()) != 0) {
            // Without hard links the target is moved aside and put back if the swap fails.
            if (::rename(path_.c_str(), bak.c_str()) != 0)
                return fail("cannot keep the previous file as .bak", errno, why);
            if (::rename(tmp_.c_str(), path_.c_str()) != 0) {
                int err = errno;
                ::rename(bak.c_str(), path_.c_str());
                return fail("cannot replace the file", err, why);
            }
            tmp_.clear();
            return true;
        }
    }
    if (::rename(tmp_.c_str(), path_.c_str()) != 0)
        return fail("cannot replace the file", errno, why);
    tmp_.clear();
    Fd dir{::open(parentDir(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0)
        ::fsync(dir.fd);
    return true;
}

bool ktdxfWriteFileSafely(const std::string& path, std::string_view data, std::string& why) {
    KtDxfSafeFile f(path);
    return f.open(why) && f.write(data, why) && f.commit(why);
}
