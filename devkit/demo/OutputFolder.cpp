/*
 * Builds a run's folder beside its target and swaps it in by renaming. The constructor only works
 * out the absolute target; Create vets it and makes the working sibling, the caller fills Work(),
 * and Commit vets the target again and swaps. Refusal is the one rule both use for what may be
 * replaced. m_committed tells the destructor to leave the working folder alone, so it is also set
 * when the swap fails and the new files should survive.
 */
#include "devkit/demo/OutputFolder.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>
#include <vector>

namespace RurazeDevkit {

namespace fs = std::filesystem;

namespace {

std::string Suffix()
{
    // One random number as eight hex digits, padded with zeros: 0xab12 gives "0000ab12". With the
    // closing zero that takes 9 of the 16 bytes.
    std::random_device random;
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(random()));
    return text;
}

fs::path Sibling(const fs::path& folder, const char* kind)
{
    // For /x/demo and "old" this gives /x/.demo.old-0000ab12. Keeping the same parent lets Commit
    // move folders with a plain rename, which does not copy across file systems.
    return folder.parent_path() / ("." + folder.filename().string() + "." + kind + "-" + Suffix());
}

// A few of the folder's entries, to show what would have been lost.
std::string SomeEntries(const fs::path& folder)
{
    constexpr std::size_t kShown = 4;
    std::vector<std::string> names;
    std::size_t count = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Counting goes on after four names, so six entries give four names and ", ... (6
        // entries)", while four or fewer are listed without a count.
        if (names.size() < kShown)
            names.push_back(it->path().filename().string());
        ++count;
    }
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : ", ") + name;
    if (count > names.size())
        text += ", ... (" + std::to_string(count) + " entries)";
    return text;
}

// A folder that an earlier kit wrote, before folders were marked: the demo's
// files alone, with the demo's trace header first.
bool WrittenByEarlierDemo(const fs::path& folder)
{
    static const char* const kFiles[] = {"trace.jsonl", "sequence.svg", "plugin.log", "router.log",
                                         "host.log"};
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (std::find(std::begin(kFiles), std::end(kFiles), name) == std::end(kFiles))
            return false;
    }
    // A missing trace leaves `header` empty, which fails the "{" test. The two members are
    // searched as plain text, so a header with blanks after the colons does not count.
    std::ifstream trace(folder / "trace.jsonl");
    std::string header;
    std::getline(trace, header);
    return !ec && header.rfind("{", 0) == 0 && header.find("\"Command\":\"demo\"") != std::string::npos &&
           header.find("\"Event\":\"Header\"") != std::string::npos;
}

} // namespace

OutputFolder::OutputFolder(fs::path folder) : m_given(std::move(folder))
{
    // An empty or unresolvable path leaves m_final empty; Create turns that into an error text, as
    // the constructor reports nothing.
    if (m_given.empty())
        return;
    std::error_code ec;
    m_final = fs::absolute(m_given, ec).lexically_normal();
    if (ec) {
        m_final.clear();
        return;
    }
    // "out/demo/" normalizes to a path ending in a separator, which has no file name; its parent
    // is the same folder without the separator. A root stays a root here and is refused in Create.
    if (!m_final.has_filename())
        m_final = m_final.parent_path();
}

OutputFolder::~OutputFolder()
{
    if (!m_committed && !m_work.empty()) {
        std::error_code ignored;
        fs::remove_all(m_work, ignored);
    }
}

std::string OutputFolder::Refusal(const fs::path& folder)
{
    std::error_code ec;
    // Looks at the link itself, not its target, so a link to a folder is refused below instead of
    // passing as a folder.
    const fs::file_status status = fs::symlink_status(folder, ec);
    if (!fs::exists(status))
        return {};
    if (fs::is_symlink(status))
        return "'" + folder.string() + "' is a symbolic link; the demo writes into a folder of its own";
    if (!fs::is_directory(status))
        return "'" + folder.string() + "' is a file, not a folder";
    if (fs::is_empty(folder, ec) && !ec)
        return {};
    if (fs::is_regular_file(folder / kMarker, ec) || WrittenByEarlierDemo(folder))
        return {};
    return "'" + folder.string() + "' holds files that no demo wrote (" + SomeEntries(folder) +
           "); the demo replaces its folder whole, so it writes only into a new or empty folder or one "
           "an earlier demo wrote: give another --out";
}

bool OutputFolder::Create(std::string* error)
{
    if (m_given.empty()) {
        *error = "the output folder is empty text; give a folder, such as --out out/demo";
        return false;
    }
    if (m_final.empty()) {
        *error = "the output folder '" + m_given.string() + "' cannot be made absolute";
        return false;
    }
    if (m_final == m_final.root_path() || !m_final.has_filename()) {
        *error = "'" + m_final.string() +
                 "' is the root of a file system; the demo writes into a folder of "
                 "its own, such as --out out/demo";
        return false;
    }
    if (std::string refusal = Refusal(m_final); !refusal.empty()) {
        *error = refusal;
        return false;
    }
    // Nothing is written before this point, so a refused target leaves the disk as it was.
    std::error_code ec;
    fs::create_directories(m_final.parent_path(), ec);
    if (ec) {
        *error = "cannot make the folder '" + m_final.parent_path().string() + "': " + ec.message();
        return false;
    }
    m_work = Sibling(m_final, "partial");
    fs::create_directory(m_work, ec);
    if (ec) {
        *error = "cannot make the folder '" + m_work.string() + "': " + ec.message();
        // The folder was not made, so the destructor must have nothing to remove.
        m_work.clear();
        return false;
    }
    std::ofstream marker(m_work / kMarker, std::ios::out | std::ios::trunc);
    marker << "written by ruraze demo: the next demo into this folder replaces it whole\n";
    // Closing flushes the text, so a failed write shows in the stream's state below. On that
    // failure m_work stays set and the destructor removes the folder.
    marker.close();
    if (!marker) {
        *error = "cannot write into the folder '" + m_work.string() + "'";
        return false;
    }
    return true;
}

bool OutputFolder::Commit(std::string* error)
{
    std::error_code ec;
    fs::path old;
    // What is there now may have changed since Create looked.
    if (std::string refusal = Refusal(m_final); !refusal.empty()) {
        *error = refusal + "; the new files are in " + m_work.string();
        m_committed = true; // keep them
        return false;
    }
    if (fs::exists(m_final, ec)) {
        // A folder cannot be renamed onto one that holds files: the old one
        // steps aside first, and comes back when the new one cannot take its
        // place.
        old = Sibling(m_final, "old");
        fs::rename(m_final, old, ec);
        if (ec) {
            *error = "cannot move the old '" + m_final.string() + "' aside: " + ec.message() +
                     "; the new files are in " + m_work.string();
            m_committed = true; // keep them
            return false;
        }
    }
    fs::rename(m_work, m_final, ec);
    if (ec) {
        *error = "cannot rename '" + m_work.string() + "' to '" + m_final.string() + "': " + ec.message();
        // A separate error code keeps the first failure's text intact while the old folder is put
        // back.
        std::error_code ignored;
        if (!old.empty())
            fs::rename(old, m_final, ignored);
        m_committed = true; // keep the new files where they are
        return false;
    }
    m_committed = true;
    // The new folder is already in place, so failing to delete the old one does not make Commit
    // fail.
    if (!old.empty())
        fs::remove_all(old, ec);
    return true;
}

} // namespace RurazeDevkit
