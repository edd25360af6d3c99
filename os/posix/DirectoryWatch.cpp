#include "os/DirectoryWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace os {

namespace {

// A write to a file shows as IN_MODIFY while it happens and IN_CLOSE_WRITE when
// the writer closes it; either counts as the file having been written.
constexpr std::uint32_t kWrittenMask = IN_MODIFY | IN_CLOSE_WRITE;

void CloseIfOpen(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

} // namespace

std::string FoldPathCase(std::string path)
{
    return path;
}

struct DirectoryWatch::Handles
{
    int wake = -1; // eventfd: readable from the first Notify on, never drained
    int wakeError = 0;
    int changes = -1; // inotify instance with the directory's watch

    ~Handles()
    {
        CloseIfOpen(changes);
        CloseIfOpen(wake);
    }
};

DirectoryWatch::DirectoryWatch() : m_handles(std::make_unique<Handles>())
{
    m_handles->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_handles->wake < 0)
        m_handles->wakeError = errno;
}

DirectoryWatch::~DirectoryWatch() = default;

int DirectoryWatch::WakeError() const
{
    return m_handles->wakeError;
}

int DirectoryWatch::Open(const std::string& directory)
{
    if (m_handles->changes >= 0)
        return EBUSY;
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return errno;
    if (::inotify_add_watch(fd, directory.c_str(), kWrittenMask | IN_ONLYDIR) < 0) {
        int error = errno;
        ::close(fd);
        return error;
    }
    m_handles->changes = fd;
    return 0;
}

namespace {

// Drains what the inotify instance holds now (it is non-blocking) into the
// names of written files.
DirectoryWatch::Result ReadChanges(int fd)
{
    DirectoryWatch::Result result;
    result.outcome = DirectoryWatch::Outcome::Changed;
    // Room for many records; a single record needs at most
    // sizeof(inotify_event) + NAME_MAX + 1 bytes.
    alignas(inotify_event) char buffer[16 * 1024];
    ssize_t length = ::read(fd, buffer, sizeof buffer);
    if (length < 0) {
        if (errno == EAGAIN || errno == EINTR)
            return result;
        result.outcome = DirectoryWatch::Outcome::Failed;
        result.error = errno;
        return result;
    }
    std::size_t offset = 0;
    while (offset + sizeof(inotify_event) <= static_cast<std::size_t>(length)) {
        inotify_event header;
        std::memcpy(&header, buffer + offset, sizeof header);
        const char* name = buffer + offset + sizeof header;
        offset += sizeof header + header.len;
        // Records without a name are about the directory itself; an overflow
        // record says changes were lost, and there is nothing to name then.
        if (header.len == 0 || (header.mask & kWrittenMask) == 0)
            continue;
        std::string written(name, ::strnlen(name, header.len));
        if (std::find(result.modified.begin(), result.modified.end(), written) == result.modified.end())
            result.modified.push_back(std::move(written));
    }
    return result;
}

} // namespace

DirectoryWatch::Result DirectoryWatch::Wait()
{
    Result result;
    if (m_handles->wake < 0 || m_handles->changes < 0) {
        result.error = EBADF;
        return result;
    }
    pollfd fds[2] = {{m_handles->wake, POLLIN, 0}, {m_handles->changes, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) >= 0)
            break;
        if (errno != EINTR) {
            result.error = errno;
            return result;
        }
    }
    // The wake-up wins over changes that came in the same instant.
    if (fds[0].revents != 0) {
        result.outcome = Outcome::Exit;
        return result;
    }
    if ((fds[1].revents & POLLIN) != 0)
        return ReadChanges(m_handles->changes);
    result.error = EIO;
    return result;
}

void DirectoryWatch::Notify()
{
    if (m_handles->wake < 0)
        return;
    const std::uint64_t one = 1;
    // A failure can only be EAGAIN, when the counter is already far from
    // zero: the wake-up stays readable either way.
    [[maybe_unused]] ssize_t written = ::write(m_handles->wake, &one, sizeof one);
}

} // namespace os
