/*
 * Finds a compiled-in front-end file by exact path with a linear scan, or gives null.
 */
#include "host/core/embedded_files.h"

namespace velk::host {

const EmbeddedFile* EmbeddedFileSet::find(std::string_view path) const {
    for (const EmbeddedFile& file : files_) {
        if (file.path == path) return &file;
    }
    return nullptr;
}

}  // namespace velk::host
