// An output folder that is written whole or not at all: the files go into a
// sibling folder of its own (".NAME.partial-XXXXXXXX"), which takes the
// folder's place in one rename when everything is written. Whoever looks at
// the folder sees the files of one run only, never a mix with an older run's
// or files cut short.
//
// The folder is replaced as a whole, so only a folder that this class made
// is ever replaced: each one it writes holds a marker file (kMarker). A new
// folder, an empty one, or one with the marker is taken (files put into a
// marked folder by hand are gone with it), and so is one an earlier kit
// wrote before the marker (the demo's files alone, its trace a demo's); any other folder is refused before
// anything is written, and again at Commit if it changed meanwhile.
//
// Not thread safe.
#pragma once

#include <filesystem>
#include <string>

namespace RurazeDevkit {

class OutputFolder
{
public:
    // The file that marks a folder as one this class wrote.
    static constexpr const char* kMarker = ".ruraze-demo";

    explicit OutputFolder(std::filesystem::path folder);
    // Removes the sibling folder when the run did not commit it.
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Refuses a folder it may not replace; makes the folder's parent (when
    // missing) and the sibling to write into, with the marker in it.
    bool Create(std::string* error);
    // Where the files are written until Commit.
    const std::filesystem::path& Work() const { return m_work; }
    const std::filesystem::path& Final() const { return m_final; }
    // Puts the written folder in the place of the old one (which is removed).
    // Every file in it must be closed.
    bool Commit(std::string* error);

    // Why `folder` may not be replaced by a new run's folder; "" when it may
    // (it does not exist, is empty, holds the marker or an earlier kit's
    // demo files alone).
    static std::string Refusal(const std::filesystem::path& folder);

private:
    std::filesystem::path m_given;
    std::filesystem::path m_final;
    std::filesystem::path m_work;
    bool m_committed = false;
};

} // namespace RurazeDevkit
