#include "os/Random.h"

#include "os/DebugOutput.h"

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <atomic>
#include <mutex>
#include <string>

namespace os {

namespace {

constexpr const wchar_t* kKeyContainer = L"OrvanePackage";

// The process's handle to the default cryptographic provider: acquired by
// the first draw that finds none, held until the library is unloaded. A
// failed acquisition is tried again by the next draw.
class CryptoProvider
{
public:
    ~CryptoProvider()
    {
        if (m_handle != 0)
            ::CryptReleaseContext(m_handle, 0);
    }

    // The held handle, acquiring it first if there is none yet; 0 without one.
    HCRYPTPROV Handle()
    {
        HCRYPTPROV held = m_acquired.load(std::memory_order_acquire);
        if (held != 0)
            return held;
        std::lock_guard<std::mutex> lock(m_acquiring);
        if (m_handle == 0)
            m_handle = Acquire();
        m_acquired.store(m_handle, std::memory_order_release);
        return m_handle;
    }

private:
    static HCRYPTPROV Acquire()
    {
        HCRYPTPROV handle = 0;
        if (::CryptAcquireContextW(&handle, kKeyContainer, nullptr, PROV_RSA_FULL, 0)) {
            std::wstring text = L"A cryptographic context with the ";
            text += kKeyContainer;
            text += L" key container has been acquired.\n";
            DebugOutput(text.c_str());
            return handle;
        }
        if (::GetLastError() != static_cast<DWORD>(NTE_BAD_KEYSET)) {
            DebugOutput(L"A cryptographic service handle could not be acquired.\n");
            return 0;
        }
        if (::CryptAcquireContextW(&handle, kKeyContainer, nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET)) {
            DebugOutput(L"A new key container has been created.\n");
            return handle;
        }
        DebugOutput(L"Could not create a new key container.\n");
        return 0;
    }

    std::mutex m_acquiring;
    HCRYPTPROV m_handle = 0;               // guarded by m_acquiring
    std::atomic<HCRYPTPROV> m_acquired{0}; // m_handle once it is set
};

CryptoProvider& Provider()
{
    static CryptoProvider provider;
    return provider;
}

} // namespace

bool RandomUInt32(std::uint32_t& value)
{
    HCRYPTPROV handle = Provider().Handle();
    if (handle == 0)
        return false;
    std::uint32_t drawn = 0;
    if (!::CryptGenRandom(handle, sizeof drawn, reinterpret_cast<BYTE*>(&drawn))) {
        std::wstring text = L"CryptGenRandom() failed: " + std::to_wstring(::GetLastError()) + L"\n";
        DebugOutput(text.c_str());
        return false;
    }
    value = drawn;
    return true;
}

} // namespace os
