#include "devkit/demo/OutputFolder.h"
#include "devkit/trace/TraceFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;
using RurazeDevkit::OutputFolder;
using RurazeDevkit::TraceFile;

// A fresh folder of its own under the system's temporary one, removed again.
class Scratch
{
public:
    Scratch()
    {
        // A random number in the name keeps runs that overlap in the shared temporary folder
        // apart.
        std::random_device random;
        m_path = fs::temp_directory_path() / ("ruraze-test-" + std::to_string(random()));
        fs::create_directories(m_path);
    }
    ~Scratch()
    {
        // The overload taking an error code is used because an exception leaving a destructor
        // would end the whole test program. A folder that cannot be removed therefore doesn't fail
        // a test.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

void Write(const fs::path& path, const std::string& text)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file can be read at once. An existing file is emptied first. Binary mode keeps "\n" and
    // "\r\n" as given on every platform. The parent folder must already exist.
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadAll(const fs::path& path)
{
    // Stream buffer iterators take each byte, whitespace included. A file that cannot be opened
    // yields an empty string, so a missing file shows up as a failed comparison.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TraceFile, ReadsTheRecordsAndNamesEveryLineItSkips)
{
    Scratch scratch;
    const fs::path trace = scratch.Path() / "t.jsonl";
    Write(trace, "{\"Event\":\"Header\",\"Format\":1,\"Command\":\"monitor\"}\n"
                 "{\"Event\":\"Message\",\"Package\":{}}\n"
                 "\n"
                 "not json\n"
                 "{\"NoEvent\":1}\n"
                 "{\"Event\":\"Surprise\"}\n"
                 "{\"Event\":\"Register\",\"Name\":\"A\"}\r\n"
                 "{\"Event\":\"Mess");
    std::string error;
    auto contents = TraceFile::Read(trace.string(), &error);
    ASSERT_TRUE(contents) << error;
    ASSERT_EQ(contents->records.size(), 3u);
    // Numbers count physical lines from 1, blank and skipped ones included, so the third record
    // carries 7 and not 3.
    EXPECT_EQ(contents->records[2].number, 7u);
    EXPECT_EQ(contents->header["Command"], "monitor");
    const std::string where = trace.string() + ":";
    // The blank third line is passed over silently: four entries, not five.
    ASSERT_EQ(contents->skipped.size(), 4u);
    EXPECT_EQ(contents->skipped[0], where + "4: not a JSON object (a line cut short?)");
    EXPECT_EQ(contents->skipped[1], where + "5: a record without \"Event\"");
    EXPECT_EQ(contents->skipped[2], where + "6: a record of the unknown kind 'Surprise'");
    EXPECT_EQ(contents->skipped[3], where + "8: not a JSON object (a line cut short?)");

    // Overwrites the first trace. A file that opens but has only blank lines is a failure of the
    // whole read, with a message different from that for a file that isn't there.
    Write(trace, "\n\n");
    EXPECT_FALSE(TraceFile::Read(trace.string(), &error));
    EXPECT_NE(error.find("holds no record"), std::string::npos) << error;
    EXPECT_FALSE(TraceFile::Read((scratch.Path() / "none.jsonl").string(), &error));
    EXPECT_NE(error.find("cannot read the trace"), std::string::npos) << error;
}

TEST(TraceFile, WritesOneLineARecordAndSaysWhyItCannot)
{
    Scratch scratch;
    TraceFile trace;
    std::string error;
    ASSERT_TRUE(trace.Open((scratch.Path() / "t.jsonl").string(), &error)) << error;
    Json::Value header = TraceFile::Header("monitor");
    trace.Write(header);
    // Flushed at once: the line is there before the file is closed.
    EXPECT_EQ(ReadAll(scratch.Path() / "t.jsonl")
                  .find("{\"Command\":\"monitor\",\"Event\":\"Header\",\"Format\":1,"),
              0u);
    // Close reports through its result as well, so an error that surfaces only at the end can
    // still reach the caller.
    EXPECT_TRUE(trace.Close(&error)) << error;

    TraceFile bad;
    // The parent folder isn't created on demand; the message names that folder rather than the
    // trace file. The same object is opened again below, after this failure.
    EXPECT_FALSE(bad.Open((scratch.Path() / "missing" / "t.jsonl").string(), &error));
    EXPECT_NE(error.find("the folder '" + (scratch.Path() / "missing").string() + "' does not exist"),
              std::string::npos)
        << error;
    // Here the parent path exists but is a regular file, which must give a different message from
    // a missing folder.
    Write(scratch.Path() / "file", "x");
    EXPECT_FALSE(bad.Open((scratch.Path() / "file" / "t.jsonl").string(), &error));
    EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;
}

TEST(OutputFolder, ReplacesTheOldFolderWholeOnlyWhenCommitted)
{
    Scratch scratch;
    const fs::path out = scratch.Path() / "runs" / "demo";
    fs::create_directories(out);
    // An earlier run's folder: only such a folder is replaced.
    Write(out / OutputFolder::kMarker, "");
    Write(out / "old-picture.svg", "old");
    {
        OutputFolder folder(out);
        std::string error;
        ASSERT_TRUE(folder.Create(&error)) << error;
        EXPECT_EQ(folder.Work().parent_path(), out.parent_path());
        Write(folder.Work() / "trace.jsonl", "new");
        // Until the commit the old folder is untouched.
        EXPECT_EQ(ReadAll(out / "old-picture.svg"), "old");
        ASSERT_TRUE(folder.Commit(&error)) << error;
    }
    EXPECT_EQ(ReadAll(out / "trace.jsonl"), "new");
    EXPECT_FALSE(fs::exists(out / "old-picture.svg"));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out.parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1u) << "no partial or old folder is left beside it";

    {
        OutputFolder abandoned(out);
        std::string error;
        ASSERT_TRUE(abandoned.Create(&error)) << error;
        Write(abandoned.Work() / "trace.jsonl", "never committed");
    }
    EXPECT_EQ(ReadAll(out / "trace.jsonl"), "new");
    entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out.parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1u) << "an abandoned run leaves nothing";

    Write(scratch.Path() / "a-file", "x");
    OutputFolder onAFile(scratch.Path() / "a-file");
    std::string error;
    EXPECT_FALSE(onAFile.Create(&error));
    EXPECT_NE(error.find("is a file, not a folder"), std::string::npos) << error;
}

} // namespace
