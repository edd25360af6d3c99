// An output folder that is written whole or not at all: the files go into a
// sibling folder of its own (".NAME.partial-XXXXXXXX"), which takes the
// folder's place in one rename when everything is written. Whoever looks at
// the folder sees the files of one run only, never a mix with an older run's
// or files cut short. The folder is replaced as a whole: files put into it by
// hand are gone with it.
//
// Not thread safe.
#pragma once

#include <filesystem>
#include <string>

namespace RurazeDevkit {

class OutputFolder
{
public:
    explicit OutputFolder(std::filesystem::path folder);
    // Removes the sibling folder when the run did not commit it.
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Makes the folder's parent (when missing) and the sibling to write into.
    bool Create(std::string* error);
    // Where the files are written until Commit.
    const std::filesystem::path& Work() const { return m_work; }
    const std::filesystem::path& Final() const { return m_final; }
    // Puts the written folder in the place of the old one (which is removed).
    // Every file in it must be closed.
    bool Commit(std::string* error);

private:
    std::filesystem::path m_final;
    std::filesystem::path m_work;
    bool m_committed = false;
};

} // namespace RurazeDevkit
