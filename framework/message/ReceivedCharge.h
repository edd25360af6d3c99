// The bytes of one received payload, counted against the receive bound of
// the channel that read them until whatever was made of them is gone.
//
// Made with the payload, it travels with it: in the channel's queue, then
// inside the package read from it (Package::Charge), through the request
// queue to the processing thread. Whoever drops the last of it releases the
// bytes, which may let a paused channel read again, and counts them towards
// its own thread's give-back of memory (ThreadGiveBack). It cannot be copied, so
// the bytes are released once, wherever the request's life ends (handled,
// dropped at a stop, lost to a failed allocation).
#pragma once

#include <cstddef>
#include <memory>

namespace ZivovaZeruz {

// What a charge hands its bytes back to (the channel's receive bound).
class ReceivedBytesAccount
{
public:
    // Must not throw: a charge releases from destructors.
    virtual void Release(std::size_t bytes) noexcept = 0;

protected:
    ~ReceivedBytesAccount() = default;
};

class ReceivedCharge
{
public:
    ReceivedCharge() = default;
    // The account is kept alive by the charge, so that bytes released after
    // the channel's last other owner let go still reach a living counter.
    ReceivedCharge(std::shared_ptr<ReceivedBytesAccount> account, std::size_t bytes) noexcept
        : m_account(std::move(account)), m_bytes(m_account ? bytes : 0)
    {
    }
    ReceivedCharge(ReceivedCharge&& other) noexcept;
    ReceivedCharge& operator=(ReceivedCharge&& other) noexcept;
    ReceivedCharge(const ReceivedCharge&) = delete;
    ReceivedCharge& operator=(const ReceivedCharge&) = delete;
    ~ReceivedCharge() { Release(); }

    // Hands the bytes back now; the charge is empty after.
    void Release() noexcept;

    std::size_t Bytes() const { return m_bytes; }

private:
    std::shared_ptr<ReceivedBytesAccount> m_account;
    std::size_t m_bytes = 0;
};

} // namespace ZivovaZeruz
