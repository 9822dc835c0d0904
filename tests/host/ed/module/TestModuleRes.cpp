// The test module's resource library: its texts by number.

extern "C" const char* ktrxResourceString(int id) {
    switch (id) {
    case 6120:
        return "PROBEBEFEHL";
    default:
        return nullptr;
    }
}
