// Keys and values the business logic exchanges with the platform.
#pragma once

namespace XDict {

inline constexpr char KEY_RURAZE_WINDOWS_STATUS[] = "RURAZE_Windows_Status";
inline constexpr char VALUE_RURAZE_WINDOWS_SHARE[] = "Share";
inline constexpr char VAL_STATUS_UNUSED[] = "UnUsed";

} // namespace XDict
