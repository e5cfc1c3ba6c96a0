/*
 * Wraps libmount's table parsing in three named constructors that differ only in what they read,
 * plus a forEach that walks the parsed entries. Each constructor creates an empty table, fills it
 * with the matching libmount parser and records whether parsing succeeded. The Handle's Unref
 * drops libmount's reference to the table when the object goes.
 */
#include "core/platform/LibmountTable.h"

#include <cstdio>
#include <libmount/libmount.h>

namespace tavelin {

namespace {

constexpr const char* kKernelTable = "/proc/self/mountinfo";

struct IterFree {
    void operator()(libmnt_iter* iter) const { mnt_free_iter(iter); }
};

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

void LibmountTable::Unref::operator()(libmnt_table* table) const {
    mnt_unref_table(table);
}

LibmountTable LibmountTable::mounted(const std::string& mountInfoPath) {
    Handle table(mnt_new_table());
    if (!table) {
        // A table that could not be created leaves a null handle, which forEach treats as empty.
        return {nullptr, false};
    }
    // Only the kernel's own table is merged with libmount's records (/run/mount/utab); a
    // fixture stands alone.
    const int rc = mountInfoPath == kKernelTable
                       ? mnt_table_parse_mtab(table.get(), mountInfoPath.c_str())
                       : mnt_table_parse_file(table.get(), mountInfoPath.c_str());
    return {std::move(table), rc == 0};
}

LibmountTable LibmountTable::fstab(const std::string& path) {
    Handle table(mnt_new_table());
    // A failure to create the table and a failure to parse both mark the result invalid.
    const bool read = table && mnt_table_parse_fstab(table.get(), path.c_str()) == 0;
    return {std::move(table), read};
}

LibmountTable LibmountTable::fromText(const std::string& text) {
    Handle table(mnt_new_table());
    if (!table || text.empty()) {
        // Empty text gives an empty table that still counts as valid, so an empty fstab lists no
        // mount points instead of failing.
        return {std::move(table), table != nullptr};
    }
    // Read-only: fmemopen never writes to the buffer in mode "r".
    const std::unique_ptr<std::FILE, FileClose> stream(
        ::fmemopen(const_cast<char*>(text.data()), text.size(), "r"));
    const bool read =
        stream && mnt_table_parse_stream(table.get(), stream.get(), "mount table text") == 0;
    return {std::move(table), read};
}

void LibmountTable::forEach(const std::function<void(libmnt_fs&)>& visit) const {
    if (!table_) {
        return;
    }
    const std::unique_ptr<libmnt_iter, IterFree> iter(mnt_new_iter(MNT_ITER_FORWARD));
    if (!iter) {
        return;
    }
    libmnt_fs* fs = nullptr;
    // The walk stops when mnt_table_next_fs reports the end (1) or an error (negative); each entry
    // stays owned by the table, so visit must not keep it beyond the table's life.
    while (mnt_table_next_fs(table_.get(), iter.get(), &fs) == 0) {
        visit(*fs);
    }
}

} // namespace tavelin
