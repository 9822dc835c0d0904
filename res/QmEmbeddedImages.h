// The images compiled into the resource library (see EmbedImages.cmake).
#pragma once

struct QmEmbeddedImage {
    const char* name;           // file name without the extension
    const unsigned char* bytes; // the file's bytes, followed by a zero
    int size;                   // without the zero
};

// All embedded images, sorted by name.
__attribute__((visibility("hidden"))) const QmEmbeddedImage* qmEmbeddedImages(int* count);
