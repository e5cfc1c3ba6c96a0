/*
 * Runs the versions command. ScopeArgument turns a PATH or a --task NAME with an optional relative
 * path into a destination base and a relative part. VersionCatalog lists the current copy and the
 * kept versions under them. The list is printed either as a JSON array or as text grouped by file.
 */
#include "cli/VersionsCommand.h"

#include "cli/Arguments.h"
#include "cli/ByteSize.h"
#include "cli/Context.h"
#include "cli/ExitCode.h"
#include "cli/Json.h"
#include "cli/JsonKeys.h"
#include "cli/JsonObject.h"
#include "cli/ScopeArgument.h"
#include "cli/StoreOpener.h"
#include "cli/TerminalText.h"
#include "cli/UsageHint.h"
#include "core/restore/DestinationScope.h"
#include "core/restore/VersionCatalog.h"

#include <optional>
#include <ostream>

namespace tavelin::cli {

std::string VersionsCommand::summary() const {
    return "list the current copy and the kept versions of files in a destination";
}

std::string VersionsCommand::usage() const {
    return "usage: tavelin-cli versions PATH [--json] [--bytes]\n"
           "       tavelin-cli versions --task NAME [RELATIVE-PATH] [--json] [--bytes] [--db "
           "FILE]\n"
           "  PATH                   a file or folder inside a destination; the destination is\n"
           "                         the nearest folder at or above it that holds\n"
           "                         .tavelin-versions (without one, PATH's own folder, and\n"
           "                         only current copies are listed)\n"
           "  --task NAME            the destination of the task NAME; RELATIVE-PATH is below it\n"
           "  --json                 print a JSON array: one object per copy with path\n"
           "                         (below the destination), current, modified, kept (null for\n"
           "                         the current copy), size and stored (where it lies)\n"
           "  --bytes                sizes as exact numbers of bytes\n"
           "  --db FILE              the task file (default: as tasks uses it)\n"
           "For each file: the current copy, then every kept version, newest first, with its\n"
           "modification time (the source's time it carries), when it was kept (replaced),\n"
           "its size and where it is stored. A file that is only among the versions is\n"
           "listed too.\n";
}

namespace {

// Prints a JSON array of one object per copy, with commas only between objects. The modification
// time keeps whole seconds only (tv_sec). "kept" is null for the current copy even when a kept
// time is present.
void printJson(std::ostream& out, const std::vector<KeptCopy>& copies) {
    using K = JsonKeys;
    out << "[";
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const auto& c = copies[i];
        out << (i ? "," : "");
        JsonObject(out)
            .text(K::kPath, c.path)
            .boolean(K::kCurrent, c.current)
            .time(K::kModified, Instant{c.modified.tv_sec})
            .time(K::kKept, c.kept && !c.current ? std::optional(Instant{*c.kept}) : std::nullopt)
            .number(K::kSize, c.size)
            .text(K::kStored, c.stored);
    }
    out << "]\n";
}

// Prints a file's path once, on the first of its copies, then indents each copy below it. This
// relies on the copies of one path being next to each other in `copies`.
void printText(std::ostream& out, const std::vector<KeptCopy>& copies, bool rawBytes) {
    // Points into `copies`, which stays unchanged during the loop, so the pointer remains valid.
    const std::string* last = nullptr;
    for (const auto& c : copies) {
        if (last == nullptr || *last != c.path) {
            out << TerminalText::escape(c.path) << "\n";
            last = &c.path;
        }
        const std::string when =
            c.current ? std::string("current")
                      : "kept " + (c.kept ? Instant{*c.kept}.display() : std::string("(unknown)"));
        std::string column = when;
        // Pads to at least 24 characters so the "modified" column lines up; a longer text is left
        // whole, not cut.
        column.resize(std::max<std::size_t>(column.size(), 24), ' ');
        out << "  " << column << "  modified " << Instant{c.modified.tv_sec}.display() << "  "
            << ByteSize::text(c.size, rawBytes) << "  " << TerminalText::escape(c.stored) << "\n";
    }
}

} // namespace

int VersionsCommand::run(const std::vector<std::string>& args, Context& context) {
    auto parsed = Arguments::parse(args, {"--json", "--bytes"}, {"--task", "--db"});
    if (!parsed) {
        UsageHint::print(context.err, "versions", parsed.error().message);
        return kUsage;
    }
    const bool json = parsed->has("--json");
    const auto failed = [&](const std::string& message) {
        context.err << "tavelin-cli versions: " << TerminalText::escape(message) << "\n";
        if (json) {
            Json::printError(context.out, message);
        }
        return kUsage;
    };
    // The scope is only read, so the task file is opened for reading.
    auto where = ScopeArgument::from(*parsed, context, StoreOpener::Use::Read);
    if (!where) {
        // Only errors flagged as usage errors get the help hint; the rest go through `failed`,
        // which also prints a JSON error under --json.
        if (where.error().usage) {
            UsageHint::print(context.err, "versions", where.error().message);
            return kUsage;
        }
        return failed(where.error().message);
    }
    const DestinationScope& scope = where->scope;
    auto copies = VersionCatalog::list(scope.base, scope.relative);
    if (!copies) {
        return failed(copies.error().message);
    }
    if (json) {
        printJson(context.out, *copies);
    } else {
        printText(context.out, *copies, parsed->has("--bytes"));
    }
    // An empty list also ends with kDone.
    return kDone;
}

} // namespace tavelin::cli
