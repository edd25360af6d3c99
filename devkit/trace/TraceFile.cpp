/*
 * Reads and writes traces as text with one JSON record per line. Reading goes on past lines it
 * cannot use and lists them with their place and reason; it fails only when the file does not open
 * or no record is left. Writing goes from Open, which checks the folder first, through Write to
 * Close, which tells whether the stream was still good.
 */
#include "devkit/trace/TraceFile.h"

#include "devkit/client/RequestBuilder.h"
#include "devkit/common/KitVersion.h"
#include "devkit/router/FeedRecord.h"

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <set>
#include <system_error>

namespace RurazeDevkit {

namespace fs = std::filesystem;

namespace {

// The kinds Read keeps. A new kind of record has to be added here too, or Read will skip it.
const std::set<std::string>& KnownEvents()
{
    static const std::set<std::string> known = {"Header",  "Message", "Register",   "Unregister",
                                                "Garbage", "Step",    "StepResult", "End"};
    return known;
}

} // namespace

// Only builds the record and writes nothing. Its "Format" is the number Read compares with
// kFormat.
Json::Value TraceFile::Header(const std::string& command)
{
    Json::Value header(Json::objectValue);
    header["Event"] = "Header";
    header["Format"] = kFormat;
    header["Tool"] = std::string("ruraze ") + KitVersion::Text();
    header["Command"] = command;
    header["Time"] = FeedRecord::NowText();
    return header;
}

// The path "-" reads standard input. A failure writes to `error` without a test, so it must not be
// null.
std::optional<TraceFile::Contents> TraceFile::Read(const std::string& path, std::string* error)
{
    if (path == "-")
        return Read(std::cin, kStandardInput, error);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read the trace '" + path + "'";
        return std::nullopt;
    }
    return Read(in, path, error);
}

std::optional<TraceFile::Contents> TraceFile::Read(std::istream& in, const std::string& path,
                                                   std::string* error)
{
    Contents contents;
    std::string text;
    std::size_t number = 0;
    bool newerFormat = false;
    while (std::getline(in, text)) {
        // Blank lines count too, so that the reported numbers match the file's own lines.
        ++number;
        // The file is opened in binary, so a line ended by CR LF still has its CR here; without it
        // a line that is otherwise empty counts as blank.
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        if (text.find_first_not_of(" \t") == std::string::npos)
            continue;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        auto record = RequestBuilder::ParseJson(text, nullptr);
        // Valid JSON that is not an object, such as an array, is skipped as well.
        if (!record || !record->isObject()) {
            contents.skipped.push_back(where + "not a JSON object (a line cut short?)");
            continue;
        }
        const std::string event = FeedRecord::Text(*record, "Event");
        if (!KnownEvents().count(event)) {
            contents.skipped.push_back(where + (event.empty()
                                                    ? std::string("a record without \"Event\"")
                                                    : "a record of the unknown kind '" + event + "'"));
            continue;
        }
        // A later header is where another trace was written after this one
        // (`cat day1.jsonl day2.jsonl`): no fault, the records go on.
        if (event == "Header") {
            // Reported for the first such header only; the header and the records after it are
            // still kept.
            if (!newerFormat && (*record)["Format"].isIntegral() && (*record)["Format"].asInt() > kFormat) {
                newerFormat = true;
                contents.skipped.push_back(where + "the header of a newer format (" +
                                           FeedRecord::Text(*record, "Format") + "); read as far as known");
            }
            // The first header stands for the whole trace. It is copied here because the record
            // itself is moved into the list below, where every header stays in its place.
            if (contents.header.isNull())
                contents.header = *record;
        }
        contents.records.push_back({number, std::move(*record)});
    }
    // A lone header is enough to succeed. Otherwise the first skipped line is quoted as the likely
    // cause.
    if (contents.records.empty()) {
        *error = "the trace '" + path + "' holds no record" +
                 (contents.skipped.empty() ? std::string() : " (" + contents.skipped.front() + ")");
        return std::nullopt;
    }
    return contents;
}

std::string TraceFile::FolderProblem(const std::string& path)
{
    const fs::path file(path);
    // A bare "out.jsonl" has no parent path and would give an empty folder name, so the current
    // folder is checked instead.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    std::error_code ec;
    // With an error code these calls do not throw; a lookup that fails counts as a folder that
    // does not exist.
    if (!fs::exists(folder, ec))
        return "the folder '" + folder.string() + "' does not exist";
    if (!fs::is_directory(folder, ec))
        return "'" + folder.string() + "' is not a folder";
    if (fs::is_directory(file, ec))
        return "it is a folder";
    return {};
}

bool TraceFile::Open(const std::string& path, std::string* error)
{
    m_path = path;
    if (std::string problem = FolderProblem(path); !problem.empty()) {
        *error = "cannot write '" + path + "': " + problem;
        return false;
    }
    // Opening a stream need not set errno, so an older value is cleared lest it be reported as the
    // cause.
    errno = 0;
    // Truncates an existing file; binary keeps "\n" as it is on Windows.
    m_out.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!m_out) {
        *error = "cannot write '" + path + "': " +
                 (errno != 0 ? std::generic_category().message(errno) : std::string("it does not open"));
        return false;
    }
    return true;
}

void TraceFile::Write(const Json::Value& record)
{
    // Does nothing while no file is open. The flush after each record hands it on at once, so a
    // run that ends abruptly leaves the earlier records in the file.
    if (m_out.is_open())
        m_out << FeedRecord::Compact(record) << "\n" << std::flush;
}

bool TraceFile::Close(std::string* error)
{
    if (!m_out.is_open())
        return true;
    // Taken before closing: a write or flush that failed earlier has left its mark on the stream,
    // and that is the result. Here `error` may be null.
    const bool good = static_cast<bool>(m_out);
    m_out.close();
    if (!good && error)
        *error = "writing '" + m_path + "' failed (is the disk full?)";
    return good;
}

} // namespace RurazeDevkit
