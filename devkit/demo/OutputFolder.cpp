/*
 * Prepares a run's output beside its destination and swaps it in by renaming. Create must succeed
 * first, the caller then fills Work(), and Commit does the swap. The destructor deletes the work
 * folder unless m_committed is set; that flag means "leave the files alone" and is also set when a
 * swap fails. Failures return false with the reason in *error, which must not be null.
 */
#include "devkit/demo/OutputFolder.h"

#include <cstdio>
#include <random>
#include <system_error>

namespace RurazeDevkit {

namespace fs = std::filesystem;

namespace {

std::string Suffix()
{
    std::random_device random;
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(random()));
    return text;
}

fs::path Sibling(const fs::path& folder, const char* kind)
{
    // Staying in the same parent keeps the later rename a plain move: "/a/demo" gives
    // "/a/.demo.partial-" plus eight hex digits.
    return folder.parent_path() / ("." + folder.filename().string() + "." + kind + "-" + Suffix());
}

} // namespace

OutputFolder::OutputFolder(fs::path folder) : m_final(fs::absolute(folder).lexically_normal())
{
    // "out/demo/" normalizes with its trailing slash and has no filename; dropping the slash keeps
    // Sibling from building its path inside the folder.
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

bool OutputFolder::Create(std::string* error)
{
    std::error_code ec;
    if (fs::exists(m_final, ec) && !fs::is_directory(m_final, ec)) {
        *error = "'" + m_final.string() + "' is a file, not a folder";
        return false;
    }
    fs::create_directories(m_final.parent_path(), ec);
    if (ec) {
        *error = "cannot make the folder '" + m_final.parent_path().string() + "': " + ec.message();
        return false;
    }
    m_work = Sibling(m_final, "partial");
    fs::create_directory(m_work, ec);
    if (ec) {
        *error = "cannot make the folder '" + m_work.string() + "': " + ec.message();
        // An empty path tells the destructor there is nothing to remove.
        m_work.clear();
        return false;
    }
    return true;
}

bool OutputFolder::Commit(std::string* error)
{
    std::error_code ec;
    fs::path old;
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
        std::error_code ignored;
        // The old folder exists only if it was moved aside above.
        if (!old.empty())
            fs::rename(old, m_final, ignored);
        m_committed = true; // keep the new files where they are
        return false;
    }
    m_committed = true;
    // The new folder is already in place, so a failed removal still counts as success.
    if (!old.empty())
        fs::remove_all(old, ec);
    return true;
}

} // namespace RurazeDevkit
