# Writes a C++ source that holds every SVG file of IMAGE_DIR as a byte array, named after
# its file without the extension. Run with cmake -P; needs IMAGE_DIR and OUT.
file(GLOB IMAGES ${IMAGE_DIR}/*.svg)
set(_body "")
set(_table "")
set(_n 0)
list(SORT IMAGES)
foreach(_file IN LISTS IMAGES)
    get_filename_component(_name ${_file} NAME_WE)
    file(READ ${_file} _hex HEX)
    string(LENGTH "${_hex}" _len)
    math(EXPR _size "${_len} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
    string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" _bytes "${_bytes}")
    string(APPEND _body "static const unsigned char kImage${_n}[] = {\n${_bytes}0x00};\n")
    string(APPEND _table "    {\"${_name}\", kImage${_n}, ${_size}},\n")
    math(EXPR _n "${_n} + 1")
endforeach()
file(WRITE ${OUT} "// Generated from res/images by EmbedImages.cmake; do not edit.\n"
    "#include \"QmEmbeddedImages.h\"\n\nnamespace {\n${_body}\n"
    "const QmEmbeddedImage kImages[] = {\n${_table}};\n} // namespace\n\n"
    "const QmEmbeddedImage* qmEmbeddedImages(int* count) {\n"
    "    *count = static_cast<int>(sizeof(kImages) / sizeof(kImages[0]));\n"
    "    return kImages;\n}\n")
