#pragma once

// Status codes of the host programming interface. The numbers are part of the interface:
// callers compare against them, so each keeps one meaning.
namespace Morv {

enum ErrorStatus : int {
    eOk = 0,
    eNullObjectId = 15,        // no object: a null id, or an id whose object was never made
    eInvalidId = 16,           // the id belongs to no open database
    eKeyNotFound = 22,         // a dictionary or table has no entry of that name
    eNotThatKindOfClass = 46,  // the object is not of the class the caller asked for
    eWasErased = 80,           // the object is erased and the caller did not ask for erased ones
    eWasOpenForWrite = 82,     // already open for write
    eWasOpenForRead = 83,      // already open for read, so it cannot be opened for write
    eNotOpenForWrite = 86,     // a change was asked of an object not open for write
    eOnLockedLayer = 87,       // the entity is on a locked layer
    eWasOpenForNotify = 90,    // open for notify; no other open is possible
    eRefused = 105,            // the operation is refused (a layer that may not change this way)
    eNoDatabase = 124,         // there is no current drawing
    eEntryNotFound = 346,      // the entry is not in the list the caller keeps
    eRemoveFailed = 608,       // removing the entry failed
    // Host-internal statuses that the module does not rely on by number.
    eInvalidInput = 1000,      // a value that does not fit the operation
    eDuplicateKey = 1001,      // a name that is already taken
    eFileError = 1002,         // a file could not be read or written
    eNotInTransaction = 1003,  // no transaction is active
    eOutOfRange = 1004,        // an index or value outside its range
};

} // namespace Morv
