// Router addresses: the text forms a channel accepts, and the address file
// a "sock://" address names.
#include "framework/transport/ChannelAddress.h"
#include "tests/support/Platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using ZivovaZeruz::AddressKind;
using ZivovaZeruz::ParseAddress;

// One text and what ParseAddress should make of it. A refused text is expected to come back with
// empty host and path and port 0, so a parser that leaves half-read fields behind an Invalid kind
// fails its row.
struct AddressRow
{
    const char* address;
    AddressKind kind;
    const char* host;
    int port;
    const char* path;
};

TEST(ParseAddress, Table)
{
    const AddressRow rows[] = {
        {"tcp://127.0.0.1:80", AddressKind::Tcp, "127.0.0.1", 80, ""},
        {"tcp://0.0.0.0:80", AddressKind::Tcp, "0.0.0.0", 80, ""},
        {"tcp://10.1.2.254:65535", AddressKind::Tcp, "10.1.2.254", 65535, ""},
        {"tcp://1.0.0.1:1", AddressKind::Tcp, "1.0.0.1", 1, ""},
        {"tcp://255.255.255.254:8080", AddressKind::Tcp, "255.255.255.254", 8080, ""},
        {"tcp://10.1.2.255:80", AddressKind::Invalid, "", 0, ""},
        {"tcp://0.1.2.3:80", AddressKind::Invalid, "", 0, ""},
        {"tcp://1.2.3.0:80", AddressKind::Invalid, "", 0, ""},
        {"tcp://1.256.1.1:80", AddressKind::Invalid, "", 0, ""},
        {"tcp://1.2.256.1:80", AddressKind::Invalid, "", 0, ""},
        {"tcp://1.02.3.4:80", AddressKind::Invalid, "", 0, ""},
        {"tcp://01.2.3.4:80", AddressKind::Invalid, "", 0, ""},
        {"tcp://1.00.3.4:80", AddressKind::Invalid, "", 0, ""},
        {"tcp://1.2.3.4:0", AddressKind::Invalid, "", 0, ""},
        {"tcp://1.2.3.4:65536", AddressKind::Invalid, "", 0, ""},
        {"tcp://1.2.3.4:080", AddressKind::Invalid, "", 0, ""},
        {"tcp://1.2.3.4:100000", AddressKind::Invalid, "", 0, ""},
        {"TCP://1.2.3.4:80", AddressKind::Invalid, "", 0, ""},
        {"tcp://1.2.3.4:80/", AddressKind::Invalid, "", 0, ""},
        {"tcp://1.2.3.4", AddressKind::Invalid, "", 0, ""},
        {"tcp://1.2.3:80", AddressKind::Invalid, "", 0, ""},
        {"tcp://1.2.3.4.5:80", AddressKind::Invalid, "", 0, ""},
        {"tcp://1..3.4:80", AddressKind::Invalid, "", 0, ""},
        {"tcp://1.2.3.4:", AddressKind::Invalid, "", 0, ""},
        {"tcp://:80", AddressKind::Invalid, "", 0, ""},
        {"tcp://+1.2.3.4:80", AddressKind::Invalid, "", 0, ""},
        {"tcp://1.2.3.4:+80", AddressKind::Invalid, "", 0, ""},
        {"tcp://1.2.3.4:8 0", AddressKind::Invalid, "", 0, ""},
        {"tcp://localhost:80", AddressKind::Invalid, "", 0, ""},
        {"tcp://0.0.0.00:80", AddressKind::Invalid, "", 0, ""},
        {" tcp://1.2.3.4:80", AddressKind::Invalid, "", 0, ""},
        {"tcp://1.2.3.4:80 ", AddressKind::Invalid, "", 0, ""},
        {"tcp://1.2.3.4:80\n", AddressKind::Invalid, "", 0, ""},
        {"tcp://1.2.3.4:80 trailing", AddressKind::Invalid, "", 0, ""},
        {"tcp:/1.2.3.4:80", AddressKind::Invalid, "", 0, ""},
        {"", AddressKind::Invalid, "", 0, ""},
        {"sock:///run/router.addr", AddressKind::Sock, "", 0, "/run/router.addr"},
        {"sock://relative path with spaces", AddressKind::Sock, "", 0, "relative path with spaces"},
        {"sock://", AddressKind::Sock, "", 0, ""},
        {"sock://a\nb", AddressKind::Invalid, "", 0, ""},
        {"SOCK:///run/router.addr", AddressKind::Invalid, "", 0, ""},
        {" sock:///run/router.addr", AddressKind::Invalid, "", 0, ""},
    };
    for (const AddressRow& row : rows) {
        ZivovaZeruz::ParsedAddress parsed = ParseAddress(row.address);
        // The quotes around the address make a leading or trailing blank visible in the failure
        // message.
        EXPECT_EQ(parsed.kind, row.kind) << '"' << row.address << '"';
        EXPECT_EQ(parsed.host, row.host) << '"' << row.address << '"';
        EXPECT_EQ(parsed.port, row.port) << '"' << row.address << '"';
        EXPECT_EQ(parsed.path, row.path) << '"' << row.address << '"';
    }
}

// These texts can't be rows of the table, since its const char* column would end at the first NUL.
TEST(ParseAddress, TextWithNulBytesIsInvalid)
{
    using namespace std::string_literals;
    // The s suffix keeps the NUL, so the text is 17 bytes long. Code that treated it as a C string
    // would see the 16 valid bytes before it and accept them.
    EXPECT_EQ(ParseAddress("tcp://1.2.3.4:80\0"s).kind, AddressKind::Invalid);
    // Here the part before the NUL has no port, but skipping the NUL would join host and port into
    // a valid address.
    EXPECT_EQ(ParseAddress("tcp://1.2.3.4\0:80"s).kind, AddressKind::Invalid);
}

// Gives each test a directory of its own, made before the test body and removed after it, even
// when an assertion ends the body early.
class AddressFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side apart, and the test name does
        // the same for tests within one process.
        m_dir = std::filesystem::temp_directory_path() /
                ("ruraze-address-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Puts content into the one address file of the test and returns its path. A second call
    // replaces what the first wrote, so use a path before writing again.
    std::string Write(const std::string& content)
    {
        std::string path = (m_dir / "router.addr").string();
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // content is complete before the path is handed out.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    std::filesystem::path m_dir;
};

TEST_F(AddressFile, FirstWordOnly)
{
    struct Row
    {
        const char* content;
        const char* word;
    };
    // Blanks and line ends before the word are skipped, and the next one ends it, a carriage
    // return included. A file with no word gives an empty string.
    const Row rows[] = {
        {"tcp://127.0.0.1:9000", "tcp://127.0.0.1:9000"},
        {"  \n\t tcp://127.0.0.1:9000 and the rest\nmore", "tcp://127.0.0.1:9000"},
        {"tcp://127.0.0.1:9000\r\n", "tcp://127.0.0.1:9000"},
        {"", ""},
        {" \n ", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ZivovaZeruz::ReadAddressFile(Write(row.content)), row.word) << '"' << row.content << '"';
}

// Failure to read is reported as an empty string, the same result as for an empty file, so a
// caller cannot tell the two apart.
TEST_F(AddressFile, MissingFileOrDirectoryGivesNothing)
{
    EXPECT_EQ(ZivovaZeruz::ReadAddressFile((m_dir / "absent").string()), "");
    // On Linux a directory can be opened for reading and only the read fails, so a successful open
    // alone proves nothing.
    EXPECT_EQ(ZivovaZeruz::ReadAddressFile(m_dir.string()), "");
    EXPECT_EQ(ZivovaZeruz::ReadAddressFile(""), "");
}

TEST_F(AddressFile, PipeWithoutWriterIsNotOpened)
{
    // Opening a pipe that nobody writes would block the reading thread for ever.
    RurazeTest::PipeWithoutWriter pipe(m_dir.string());
    // A missing file gives an empty string too, so without a pipe in place the next check would
    // pass for the wrong reason.
    ASSERT_TRUE(pipe.IsOpen());
    EXPECT_EQ(ZivovaZeruz::ReadAddressFile(pipe.Path()), "");
}

TEST_F(AddressFile, OnlyTheHeadOfALargeFileIsRead)
{
    std::string content = "tcp://127.0.0.1:9000";
    // The 20 bytes of the address and the 1048576 that follow hold no blank, so the whole file is
    // one word.
    content.append(1 << 20, 'x');
    EXPECT_LE(ZivovaZeruz::ReadAddressFile(Write(content)).size(), 4096u);
    // The filler runs straight on from the port, so the word that was cut short must not pass as
    // port 9000.
    EXPECT_EQ(ZivovaZeruz::ResolveSockAddress(Write(content)).kind, AddressKind::Invalid);
    // Now a blank follows the address at byte 21, well inside the head, and the filler behind it
    // does no harm.
    EXPECT_EQ(ZivovaZeruz::ReadAddressFile(Write("tcp://127.0.0.1:9000 " + std::string(1 << 20, 'x'))),
              "tcp://127.0.0.1:9000");
}

TEST_F(AddressFile, ResolvesOnlyTcpAddresses)
{
    // Blanks before the address and words after it are ignored here as well, as in
    // ReadAddressFile.
    ZivovaZeruz::ParsedAddress tcp = ZivovaZeruz::ResolveSockAddress(Write(" tcp://0.0.0.0:9000 x"));
    EXPECT_EQ(tcp.kind, AddressKind::Tcp);
    EXPECT_EQ(tcp.host, "0.0.0.0");
    EXPECT_EQ(tcp.port, 9000);

    // ParseAddress accepts this text as Sock, but inside an address file it is refused, so one
    // file cannot lead on to another.
    EXPECT_EQ(ZivovaZeruz::ResolveSockAddress(Write("sock:///elsewhere")).kind, AddressKind::Invalid);
    EXPECT_EQ(ZivovaZeruz::ResolveSockAddress(Write("tcp://1.2.3.4:0")).kind, AddressKind::Invalid);
    EXPECT_EQ(ZivovaZeruz::ResolveSockAddress((m_dir / "absent").string()).kind, AddressKind::Invalid);
}

} // namespace
