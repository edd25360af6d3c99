/*
 * Exercises OutputFolder on real directories: which existing folders it refuses, and what is on
 * disk after a refusal, after a successful run and after a commit that fails. The fixture gives
 * each test its own root under the system's temporary directory, which the tests fill through
 * Touch. A run goes through Create, then files written under Work(), then Commit, which brings
 * them to the target path.
 */
#include "devkit/demo/OutputFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
using RurazeDevkit::OutputFolder;

void Touch(const fs::path& path, const std::string& text = "x")
{
    // An output stream does not create missing directories, so the parents come first. Opening
    // truncates, so a second call for the same path replaces the text.
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class OutputFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The random number keeps test processes that run at the same time out of each other's
        // folders.
        m_root =
            fs::temp_directory_path() / ("ruraze-output-folder-" + std::to_string(std::random_device{}()));
        fs::create_directories(m_root);
    }
    void TearDown() override
    {
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    fs::path m_root;
};

TEST_F(OutputFolderTest, OnlyANewAnEmptyOrAMarkedFolderMayBeReplaced)
{
    Touch(m_root / "marked" / OutputFolder::kMarker);
    // A foreign file beside the marker: the marker outweighs it, while the similar file in "notes"
    // leads to a refusal.
    Touch(m_root / "marked" / "by-hand.txt");
    Touch(m_root / "notes" / "notes.txt");
    Touch(m_root / "work" / ".git" / "HEAD");
    Touch(m_root / "plain");
    fs::create_directories(m_root / "empty");
    // Folders of a kit from before the marker: the demo's files alone.
    const std::string demoHeader = R"({"Command":"demo","Event":"Header","Format":1})";
    Touch(m_root / "earlier" / "trace.jsonl", demoHeader + "\n");
    Touch(m_root / "earlier" / "sequence.svg");
    Touch(m_root / "earlier-and-notes" / "trace.jsonl", demoHeader + "\n");
    Touch(m_root / "earlier-and-notes" / "notes.txt");
    // The same file name as in "earlier", but its header's Command is "monitor", so the name alone
    // does not make a folder replaceable.
    Touch(m_root / "monitored" / "trace.jsonl", R"({"Command":"monitor","Event":"Header","Format":1})"
                                                "\n");
    const struct
    {
        const char* folder;
        const char* refusal; // a part of the reason; "" when it may be replaced
    } cases[] = {
        {"absent", ""},
        {"empty", ""},
        {"marked", ""},
        {"notes", "holds files that no demo wrote (notes.txt)"},
        {"work", "(.git)"},
        {"earlier", ""},
        {"earlier-and-notes", "no demo wrote"},
        {"monitored", "no demo wrote (trace.jsonl)"},
        {"plain", "is a file, not a folder"},
    };
    for (const auto& c : cases) {
        const std::string refusal = OutputFolder::Refusal(m_root / c.folder);
        // Every string contains the empty string, so a search would pass for any refusal; the
        // replaceable cases need equality.
        if (std::string(c.refusal).empty())
            EXPECT_EQ(refusal, "") << c.folder;
        else
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.folder << ": " << refusal;
    }
}

TEST_F(OutputFolderTest, ARefusedFolderIsNotTouched)
{
    Touch(m_root / "notes" / "notes.txt", "mine");
    OutputFolder folder(m_root / "notes");
    std::string error;
    EXPECT_FALSE(folder.Create(&error));
    EXPECT_NE(error.find("notes.txt"), std::string::npos) << error;
    EXPECT_TRUE(fs::exists(m_root / "notes" / "notes.txt"));
    // Only "notes" may be in the root; a working folder left beside it would make the count 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root), fs::directory_iterator()), 1)
        << "no sibling is made";
}

TEST_F(OutputFolderTest, AWrittenFolderIsMarkedAndReplacedByTheNextRun)
{
    // Run 0 finds no folder and run 1 finds the marked one of run 0, so the file must end up
    // holding "1".
    for (int run = 0; run < 2; ++run) {
        OutputFolder folder(m_root / "demo");
        std::string error;
        ASSERT_TRUE(folder.Create(&error)) << error;
        Touch(folder.Work() / "trace.jsonl", std::to_string(run));
        ASSERT_TRUE(folder.Commit(&error)) << error;
        EXPECT_TRUE(fs::exists(m_root / "demo" / OutputFolder::kMarker));
    }
    std::ifstream trace(m_root / "demo" / "trace.jsonl");
    std::string text;
    trace >> text;
    EXPECT_EQ(text, "1");
}

TEST_F(OutputFolderTest, FilesPutIntoANewFolderDuringTheRunAreKept)
{
    OutputFolder folder(m_root / "demo");
    std::string error;
    ASSERT_TRUE(folder.Create(&error)) << error;
    // Written after Create has accepted the path, so Commit cannot rely on what Create found
    // there.
    Touch(m_root / "demo" / "notes.txt", "mine");
    Touch(folder.Work() / "trace.jsonl");
    EXPECT_FALSE(folder.Commit(&error));
    EXPECT_NE(error.find(folder.Work().string()), std::string::npos) << error;
    EXPECT_TRUE(fs::exists(m_root / "demo" / "notes.txt"));
    EXPECT_TRUE(fs::exists(folder.Work() / "trace.jsonl")) << "the new files are kept where they are";
}

TEST_F(OutputFolderTest, NoFolderAndTheRootAreRefused)
{
    for (const fs::path& given : {fs::path(), m_root.root_path()}) {
        OutputFolder folder(given);
        std::string error;
        EXPECT_FALSE(folder.Create(&error)) << given;
        EXPECT_FALSE(error.empty()) << given;
    }
}

} // namespace
