// velk-tool check --game DIR [--json]: reads every file of an installation
// that the engine has a reader for and reports, per format, how many files
// read and every file that did not, with the reader's message. Exit status
// 1 when any file fails. On a terminal a progress line runs on standard
// error while the files are read.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/data/json_writer.h"
#include "tools/velk-tool/command_check_formats.h"
#include "tools/velk-tool/commands.h"
#include "tools/velk-tool/tool_files.h"

namespace velk::tool {
namespace {

struct Failure {
    std::string path;
    std::string message;
};

struct FormatTally {
    std::string_view name;
    std::size_t passed = 0;
    std::vector<Failure> failures;
};

struct CheckReport {
    std::vector<FormatTally> formats;
    std::size_t unread = 0;  // files no reader reads (sounds, videos, texture lists, ...)
    std::size_t failed = 0;
};

// One line rewritten in place; cleared when the check ends, so that what
// follows on the terminal starts on a clean line.
class ProgressLine {
public:
    ProgressLine() : shown_(isatty(STDERR_FILENO) != 0) {}
    ~ProgressLine() {
        if (shown_) std::fprintf(stderr, "\r\033[K");
    }
    void show(std::size_t done, std::size_t total, const std::string& path) {
        if (!shown_) return;
        std::fprintf(stderr, "\r\033[Kchecking %zu/%zu %.60s", done, total, path.c_str());
        std::fflush(stderr);
    }

private:
    bool shown_;
};

CheckReport checkInstallation(const std::filesystem::path& root) {
    const std::vector<CatalogueRecord> records = listFolder(root);
    const CheckContext context{root, &records};
    CheckReport report;
    for (const CheckedFormat& format : checkedFormats()) report.formats.push_back({format.name, 0, {}});
    std::vector<std::pair<const CatalogueRecord*, std::size_t>> work;  // file, index of its format
    for (const CatalogueRecord& record : records) {
        const CheckedFormat* format = formatOf(context, record.path);
        if (!format) {
            ++report.unread;
            continue;
        }
        work.emplace_back(&record, std::size_t(format - checkedFormats().data()));
    }
    ProgressLine progress;
    for (std::size_t i = 0; i < work.size(); ++i) {
        const auto& [record, index] = work[i];
        progress.show(i + 1, work.size(), record->path);
        FormatTally& tally = report.formats[index];
        if (auto checked = checkedFormats()[index].check(context, record->path); checked) {
            ++tally.passed;
        } else {
            tally.failures.push_back({record->path, checked.error().message()});
            ++report.failed;
        }
    }
    return report;
}

std::string reportJson(const CheckReport& report) {
    JsonWriter json;
    json.beginObject().key("formats").beginArray();
    for (const FormatTally& tally : report.formats) {
        json.beginObject().key("format").value(tally.name).key("passed").value(std::uint64_t{tally.passed});
        json.key("failed").beginArray();
        for (const Failure& failure : tally.failures) {
            json.beginObject().key("path").value(failure.path).key("message").value(failure.message).endObject();
        }
        json.endArray().endObject();
    }
    json.endArray().key("failed").value(std::uint64_t{report.failed});
    json.key("unread").value(std::uint64_t{report.unread}).endObject();
    return json.take();
}

std::string reportText(const CheckReport& report) {
    std::string text;
    for (const FormatTally& tally : report.formats) {
        text += std::string(tally.name) + ": " + std::to_string(tally.passed) + " passed, " +
                std::to_string(tally.failures.size()) + " failed\n";
        for (const Failure& failure : tally.failures) text += "  " + failure.path + ": " + failure.message + "\n";
    }
    text += report.failed == 0 ? "every file read" : std::to_string(report.failed) + " files failed";
    text += " (" + std::to_string(report.unread) + " files of other formats not read)";
    return text;
}

int usage() {
    std::fprintf(stderr, "usage: velk-tool check --game DIR [--json]\n");
    return 2;
}

}  // namespace

int runCheck(Arguments arguments) {
    std::string folder;
    bool asJson = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--game" && i + 1 < arguments.size()) {
            folder = std::string(arguments[++i]);
        } else if (arguments[i] == "--json") {
            asJson = true;
        } else {
            return usage();
        }
    }
    if (folder.empty()) return usage();
    if (!std::filesystem::is_directory(folder)) return failWith(Error("Not a folder: " + folder));
    const CheckReport report = checkInstallation(folder);
    printAnswer(asJson ? reportJson(report) : reportText(report));
    return report.failed == 0 ? 0 : 1;
}

}  // namespace velk::tool
