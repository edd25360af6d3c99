#include "os/DirectoryWatch.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace os {

namespace {

constexpr DWORD kFirstBufferSize = 1024;
// Past this the buffer stops doubling: a directory with that many changes
// between two waits is reported as changed with no names.
constexpr DWORD kLargestBufferSize = 64 * 1024;

// A name reported by the system, in UTF-16, as narrow text of the ANSI code
// page, as the script engine keeps its names.
std::string Narrow(const wchar_t* name, int length)
{
    int size = ::WideCharToMultiByte(CP_ACP, 0, name, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string narrow(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, name, length, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

void CloseIfOpen(HANDLE handle)
{
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle);
}

} // namespace

std::string FoldPathCase(std::string path)
{
    for (char& c : path) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return path;
}

struct DirectoryWatch::Handles
{
    HANDLE wake = nullptr; // manual-reset: signalled from the first Notify on
    int wakeError = 0;
    HANDLE directory = INVALID_HANDLE_VALUE;
    HANDLE completed = nullptr; // auto-reset: the change request completed
    OVERLAPPED overlapped{};
    std::vector<DWORD> buffer; // DWORDs: the records must be DWORD-aligned
    bool pending = false;      // a change request is in flight
    DWORD requestError = 0;    // why the last change request could not be issued

    ~Handles()
    {
        if (pending) {
            ::CancelIoEx(directory, &overlapped);
            DWORD ignored = 0;
            ::GetOverlappedResult(directory, &overlapped, &ignored, TRUE);
        }
        CloseIfOpen(directory);
        CloseIfOpen(completed);
        CloseIfOpen(wake);
    }

    // Asks for the next changes; the request runs while nobody waits, so no
    // write between two waits is missed.
    void Request()
    {
        std::fill(buffer.begin(), buffer.end(), 0);
        overlapped = OVERLAPPED{};
        overlapped.hEvent = completed;
        const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(DWORD));
        pending = ::ReadDirectoryChangesW(directory, buffer.data(), bytes, FALSE,
                                          FILE_NOTIFY_CHANGE_LAST_WRITE, nullptr, &overlapped, nullptr) != 0;
        requestError = pending ? 0 : ::GetLastError();
    }
};

DirectoryWatch::DirectoryWatch() : m_handles(std::make_unique<Handles>())
{
    m_handles->wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (m_handles->wake == nullptr)
        m_handles->wakeError = static_cast<int>(::GetLastError());
}

DirectoryWatch::~DirectoryWatch() = default;

int DirectoryWatch::WakeError() const
{
    return m_handles->wakeError;
}

int DirectoryWatch::Open(const std::string& directory)
{
    Handles& h = *m_handles;
    if (h.directory != INVALID_HANDLE_VALUE)
        return ERROR_BUSY;
    // Opening with backup semantics succeeds for a plain file too; only a
    // directory can be watched.
    const DWORD attributes = ::GetFileAttributesA(directory.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return static_cast<int>(::GetLastError());
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return ERROR_DIRECTORY;
    h.completed = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (h.completed == nullptr)
        return static_cast<int>(::GetLastError());
    h.directory = ::CreateFileA(directory.c_str(), FILE_LIST_DIRECTORY,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (h.directory == INVALID_HANDLE_VALUE)
        return static_cast<int>(::GetLastError());
    h.buffer.assign(kFirstBufferSize / sizeof(DWORD), 0);
    h.Request();
    return 0;
}

namespace {

// The names of the files the completed request reports as modified.
std::vector<std::string> ModifiedNames(const std::vector<DWORD>& buffer, DWORD filled)
{
    std::vector<std::string> names;
    const char* base = reinterpret_cast<const char*>(buffer.data());
    DWORD offset = 0;
    while (offset + sizeof(FILE_NOTIFY_INFORMATION) <= filled) {
        const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + offset);
        if (record->Action == FILE_ACTION_MODIFIED) {
            std::string name =
                Narrow(record->FileName, static_cast<int>(record->FileNameLength / sizeof(wchar_t)));
            if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(std::move(name));
        }
        if (record->NextEntryOffset == 0)
            break;
        offset += record->NextEntryOffset;
    }
    return names;
}

} // namespace

DirectoryWatch::Result DirectoryWatch::Wait()
{
    Handles& h = *m_handles;
    Result result;
    if (h.wake == nullptr || h.directory == INVALID_HANDLE_VALUE) {
        result.error = ERROR_INVALID_HANDLE;
        return result;
    }
    if (!h.pending) {
        // The wake-up wins, as it does over changes.
        if (::WaitForSingleObject(h.wake, 0) == WAIT_OBJECT_0) {
            result.outcome = Outcome::Exit;
            return result;
        }
        result.outcome =
            h.requestError == ERROR_INVALID_FUNCTION ? Outcome::Unsupported : Outcome::RequestFailed;
        result.error = static_cast<int>(h.requestError);
        return result;
    }
    HANDLE handles[2] = {h.wake, h.completed};
    const DWORD woken = ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (woken == WAIT_OBJECT_0) {
        result.outcome = Outcome::Exit;
        return result;
    }
    if (woken != WAIT_OBJECT_0 + 1) {
        result.error = static_cast<int>(::GetLastError());
        return result;
    }
    DWORD filled = 0;
    const BOOL finished = ::GetOverlappedResult(h.directory, &h.overlapped, &filled, FALSE);
    const DWORD error = finished ? 0 : ::GetLastError();
    h.pending = false;
    result.outcome = Outcome::Changed;
    if (finished && filled > 0) {
        result.modified = ModifiedNames(h.buffer, filled);
    } else if (error == ERROR_NOTIFY_ENUM_DIR || (finished && filled == 0)) {
        // The changes did not fit: ask again with a buffer twice as large.
        const std::size_t doubled =
            std::min<std::size_t>(h.buffer.size() * 2, kLargestBufferSize / sizeof(DWORD));
        h.buffer.assign(doubled, 0);
    } else if (!finished) {
        result.outcome = Outcome::Failed;
        result.error = static_cast<int>(error);
    }
    h.Request();
    return result;
}

void DirectoryWatch::Notify()
{
    if (m_handles->wake != nullptr)
        ::SetEvent(m_handles->wake);
}

} // namespace os
