// read-split DRAWING: the floor that loading a drawing is measured against. It reads the
// whole file into memory with plain reads, as the loader does, and splits it into its
// groups (code and value) without keeping anything: ASCII files line by line, binary files
// by each group code's value type. It prints the number of groups and a checksum of their
// lengths so that the work cannot be optimised away.
#include "KtDbTagList.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Split {
    std::uint64_t groups = 0;
    std::uint64_t checksum = 0;
    bool ok = true;
};

// The 22 bytes that open a binary drawing end in CR LF, SUB and NUL.
bool isBinary(std::string_view b) {
    return b.size() >= 22 && b.substr(18, 4) == std::string_view("\r\n\x1a\0", 4);
}

Split splitAscii(std::string_view b) {
    Split s;
    std::uint64_t lines = 0;
    const char* p = b.data();
    const char* end = p + b.size();
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
        const char* stop = nl ? nl : end;
        std::size_t len = static_cast<std::size_t>(stop - p);
        if (len && stop[-1] == '\r')
            --len;
        s.checksum += len ^ lines;
        ++lines;
        p = nl ? nl + 1 : end;
    }
    s.groups = lines / 2;
    return s;
}

Split splitBinary(std::string_view b) {
    Split s;
    std::size_t i = 22;
    while (i + 2 <= b.size()) {
        const int code = static_cast<std::int16_t>(static_cast<unsigned char>(b[i]) |
                                                   static_cast<unsigned char>(b[i + 1]) << 8);
        i += 2;
        std::size_t len = 0;
        switch (ktdbValueTypeOf(code)) {
        case KtDbValueType::kReal:
        case KtDbValueType::kInt64:
            len = 8;
            break;
        case KtDbValueType::kInt32:
            len = 4;
            break;
        case KtDbValueType::kInt16:
            len = 2;
            break;
        case KtDbValueType::kBool:
            len = 1;
            break;
        case KtDbValueType::kBinary:
            if (i >= b.size()) {
                s.ok = false;
                return s;
            }
            len = static_cast<unsigned char>(b[i++]);
            break;
        default: {
            const void* nul = std::memchr(b.data() + i, '\0', b.size() - i);
            if (!nul) {
                s.ok = false;
                return s;
            }
            len = static_cast<std::size_t>(static_cast<const char*>(nul) - (b.data() + i)) + 1;
        }
        }
        if (i + len > b.size()) {
            s.ok = false;
            return s;
        }
        s.checksum += len ^ s.groups;
        ++s.groups;
        i += len;
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: read-split DRAWING\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        std::fprintf(stderr, "read-split: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    std::vector<char> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t size = 0;
    while (size < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + size, bytes.size() - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            std::fprintf(stderr, "read-split: %s: %s\n", argv[1],
                         n < 0 ? std::strerror(errno) : "file shrank while read");
            return 1;
        }
        size += static_cast<std::size_t>(n);
    }
    ::close(fd);
    const std::string_view b(bytes.data(), size);
    const bool binary = isBinary(b);
    const Split s = binary ? splitBinary(b) : splitAscii(b);
    if (!s.ok) {
        std::fprintf(stderr, "read-split: %s: a group runs past the end\n", argv[1]);
        return 1;
    }
    std::printf("%s: %zu bytes, %s, %llu groups (checksum %llu)\n", argv[1], size,
                binary ? "binary" : "ASCII", static_cast<unsigned long long>(s.groups),
                static_cast<unsigned long long>(s.checksum));
    return 0;
}
