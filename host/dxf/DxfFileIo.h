#pragma once

#include <string>
#include <string_view>

// A whole file read into memory in one go. The reader hands back the part it is done
// with, so that a drawing in memory and the rest of its file together stay small.
class KtDxfFileImage {
public:
    KtDxfFileImage() = default;
    ~KtDxfFileImage();
    KtDxfFileImage(const KtDxfFileImage&) = delete;
    KtDxfFileImage& operator=(const KtDxfFileImage&) = delete;

    // On failure why says what went wrong (without the path).
    bool read(const std::string& path, std::string& why);
    std::string_view bytes() const;
    // Gives the memory of the bytes before p back to the system; they read as zeros after.
    void releaseBefore(const char* p);

private:
    char* map_ = nullptr;
    std::size_t mapSize_ = 0;
    std::size_t size_ = 0;
    std::size_t released_ = 0;
    std::string other_; // what is not a regular file (a pipe) is read into a string
};

// Replaces a file safely, written piece by piece: open() makes a temporary file beside the
// target, write() adds to it, commit() flushes it to the disk and renames it over the target,
// keeping the previous file as "<path>.bak". Each returns false with the reason (strerror)
// on failure; the target is then as it was and the temporary file is gone, as it is when the
// object goes away without a commit.
class KtDxfSafeFile {
public:
    explicit KtDxfSafeFile(std::string path);
    ~KtDxfSafeFile();
    KtDxfSafeFile(const KtDxfSafeFile&) = delete;
    KtDxfSafeFile& operator=(const KtDxfSafeFile&) = delete;

    bool open(std::string& why);
    bool write(std::string_view data, std::string& why);
    bool commit(std::string& why);

private:
    bool fail(const char* what, int err, std::string& why);
    void abandon();

    std::string path_, tmp_;
    int fd_ = -1;
    bool existed_ = false;
};

// The same in one call: writes a temporary file beside it, flushes it to the disk and
// renames it over the target, keeping the previous file as "<path>.bak". On failure the
// target is as it was, no temporary file is left and why says what went wrong.
bool ktdxfWriteFileSafely(const std::string& path, std::string_view data, std::string& why);
