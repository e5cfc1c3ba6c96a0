#pragma once

#include <functional>
#include <memory>
#include <string>

struct libmnt_fs;
struct libmnt_table;

namespace tavelin {

// A mount table or an fstab as libmount reads it: escapes such as \040 undone, comments and
// malformed lines passed over. The table and its entries are freed with the object.
class LibmountTable {
  public:
    // The kernel's mount table of this process, merged with what libmount records of mounts
    // made by users; any other path is read as a mountinfo or fstab file (a test fixture).
    static LibmountTable mounted(const std::string& mountInfoPath);
    // An fstab file, or a folder of them.
    static LibmountTable fstab(const std::string& path);
    // A table's text, mountinfo or fstab, as a file of it would hold it.
    static LibmountTable fromText(const std::string& text);

    // False when the table could not be read.
    bool valid() const { return valid_; }
    // Every entry, in the order of the table.
    void forEach(const std::function<void(libmnt_fs&)>& visit) const;

  private:
    struct Unref {
        void operator()(libmnt_table* table) const;
    };
    using Handle = std::unique_ptr<libmnt_table, Unref>;

    LibmountTable(Handle table, bool valid) : table_(std::move(table)), valid_(valid) {}

    Handle table_;
    bool valid_ = false;
};

} // namespace tavelin
